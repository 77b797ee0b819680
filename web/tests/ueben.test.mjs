// "Üben" as a panel of the page: its tasks against the native command line's (--aufgabe), the
// check of typed answers, and the other panels keeping the task's result back.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import { builtInPhoto, launch, missing, nativePath, openPage, removeWork } from "./harness.mjs";

const skip = missing() || false;

let browser;
before(async () => {
    if (!skip)
        browser = await launch();
});
after(async () => {
    await browser?.close();
    removeWork();
});

// The native command line's task on the built-in photograph, as text.
const nativeTask = (args) => execFileSync(nativePath, ["--aufgabe", ...args, "--mit-loesung", builtInPhoto], { encoding: "utf8" });

// The answers of the channel's line of the Lupe's solution, by field label:
// "Rot: (-1)·194 + … = 180; 180 / 1 = 180 Rest 0; Ergebnis 180" or "Grün: Randpixel bleibt
// unverändert; Ergebnis 148".
function answersOf(text, channel) {
    const line = text.split("\n").find((candidate) => candidate.startsWith(`${channel}: `));
    assert.ok(line, `no line for ${channel} in:\n${text}`);
    const products = [...line.matchAll(/\(?(-?\d+)\)?·(\d+)/g)].map((m) => Number(m[1]) * Number(m[2]));
    const division = /= (-?\d+); -?\d+ \/ (\d+) = (-?\d+) Rest (\d+)/.exec(line);
    return {
        products,
        factors: [...line.matchAll(/\(?(-?\d+)\)?·(\d+)/g)].map((m) => [Number(m[1]), Number(m[2])]),
        Summe: division?.[1],
        Quotient: division?.[3],
        Rest: division?.[4],
        Ergebnis: /Ergebnis (\d+)/.exec(line)[1],
    };
}

// The fields' labels and the values to type, in the fields' order.
async function fieldsOf(page) {
    return page.$$eval("#panel-Ueben .antworten input", (inputs) => inputs.map((input) => input.getAttribute("aria-label")));
}
function typedFor(labels, answers) {
    let product = 0;
    return labels.map((label) => String(label.startsWith("Produkt") ? answers.products[product++] : answers[label]));
}
const marks = (page) => page.$$eval("#panel-Ueben .marke", (spans) => spans.map((span) => span.textContent));
const heading = (page) => page.textContent("#panel-Ueben [data-name=Aufgabe]");

async function openUeben(page) {
    await page.keyboard.press("F6");
    await page.waitForSelector("#panel-Ueben:not([hidden])");
}

// Drags a panel by its title until its right edge is `right` page pixels left of the page's, so
// that it leaves the view free.
async function dragAside(page, name, right = 0) {
    const title = await page.$eval(`#panel-${name} .panel-titel`, (title) => title.getBoundingClientRect().toJSON());
    const width = await page.evaluate(() => innerWidth);
    await page.mouse.move(title.left + 40, title.top + 8);
    await page.mouse.down();
    await page.mouse.move(width - right - title.width + 40, 8, { steps: 4 });
    await page.mouse.up();
}

async function clickViewPixel(page, x, y) {
    const at = await page.evaluate(([x, y]) => {
        const canvas = document.getElementById("I1");
        const rect = canvas.getBoundingClientRect();
        return { x: rect.left + ((x + 0.5) * rect.width) / canvas.width, y: rect.top + ((y + 0.5) * rect.height) / canvas.height };
    }, [x, y]);
    await page.mouse.click(at.x, at.y);
}

// Poses the task at (x, y) in `channel` by a click in the view, the panel moved aside first.
async function poseAt(page, x, y, channel) {
    await page.selectOption("#panel-Ueben [data-name=Kanal]", { label: channel });
    await dragAside(page, "Ueben");
    await clickViewPixel(page, x, y);
    assert.match(await heading(page), new RegExp(`^Pixel \\(${x}, ${y}\\) – .* – Kanal ${channel}$`));
}

describe("Üben in the page", { skip }, () => {
    it("F6 opens it on the set's first task, the command line's for the same set; Esc closes it", async () => {
        const page = await openPage(browser);
        await openUeben(page);
        assert.equal(await page.inputValue("#panel-Ueben [data-name=Aufgabensatz]"), "1");
        assert.equal(await heading(page), nativeTask(["--aufgabensatz", "1"]).split("\n")[0]);
        // The focus is in the first field, so that Esc belongs to the panel.
        assert.equal(await page.evaluate(() => document.activeElement.dataset.name), "Feld0");
        for (const satz of [7, 424242, 999999999]) {
            await page.fill("#panel-Ueben [data-name=Aufgabensatz]", String(satz));
            await page.press("#panel-Ueben [data-name=Aufgabensatz]", "Enter");
            const native = nativeTask(["--aufgabensatz", String(satz)]).split("\n");
            assert.equal(await heading(page), native[0], `set ${satz}`);
            assert.equal(await page.textContent("#panel-Ueben [data-name=Einstellungen]"), native[1], `set ${satz}`);
        }
        await page.focus("#panel-Ueben [data-name=Feld0]");
        await page.keyboard.press("Escape");
        assert.equal(await page.isHidden("#panel-Ueben"), true);
        assert.deepEqual(page.errors, []);
    });

    it("the right answers typed field by field (Tab) and Enter mark every field right", async () => {
        const page = await openPage(browser, { width: 1920, height: 1080 });
        await openUeben(page);
        const cases = [
            { x: 586, y: 248, channel: "Rot", border: null },
            { x: 0, y: 37, channel: "Grün", border: "Spiegeln" },
            { x: 639, y: 0, channel: "Blau", border: "Erweitern" },
            { x: 0, y: 0, channel: "Rot", border: "Ignorieren" },
        ];
        for (const [index, { x, y, channel, border }] of cases.entries()) {
            if (border)
                await page.check(`input[name=rg1][value="${["Spiegeln", "Erweitern", "Ignorieren"].indexOf(border)}"]`);
            await poseAt(page, x, y, channel);
            const native = nativeTask(["--pixel", `${x},${y}`, "--kanal", channel.toLowerCase(), ...(border ? ["--border", border.toLowerCase()] : [])]);
            const labels = await fieldsOf(page);
            const typed = typedFor(labels, answersOf(native, channel));
            await page.focus("#panel-Ueben [data-name=Feld0]");
            for (const [i, value] of typed.entries()) {
                await page.keyboard.type(value);
                if (i + 1 < typed.length)
                    await page.keyboard.press("Tab");
            }
            await page.keyboard.press("Enter");
            assert.deepEqual(await marks(page), labels.map(() => "✓ richtig"), `${x}, ${y}`);
            assert.equal(await page.textContent("#panel-Ueben [data-name=Hinweis]"), "Alles richtig.");
            assert.match(await page.textContent("#panel-Ueben [data-name=Bilanz]"), new RegExp(`^${index + 1} von ${index + 1} Aufgaben? richtig`));
        }
        assert.deepEqual(page.errors, []);
    });

    it("a wrong product is marked wrong with the lesson's hint; Lösung zeigen gives the Lupe's lines", async () => {
        const page = await openPage(browser, { width: 1920, height: 1080 });
        await openUeben(page);
        await poseAt(page, 300, 200, "Grün");
        const native = nativeTask(["--pixel", "300,200", "--kanal", "gruen"]);
        const answers = answersOf(native, "Grün");
        const labels = await fieldsOf(page);
        const typed = typedFor(labels, answers);
        // The fifth product (the centre) off by 9, as a slip in the multiplication.
        const wrong = answers.products[4] + 9;
        typed[4] = String(wrong);
        for (const [i, value] of typed.entries())
            await page.fill(`#panel-Ueben [data-name=Feld${i}]`, value);
        await page.click("#panel-Ueben [data-name=Pruefen]");
        const expected = labels.map((_, i) => (i === 4 ? "✗ falsch" : "✓ richtig"));
        assert.deepEqual(await marks(page), expected);
        const [factor, value] = answers.factors[4];
        assert.equal(await page.textContent("#panel-Ueben [data-name=Hinweis]"), `${factor < 0 ? `(${factor})` : factor} · ${value} ist ${answers.products[4]}, nicht ${wrong}.`);
        assert.match(await page.textContent("#panel-Ueben [data-name=Bilanz]"), /^0 von 1 Aufgaben? richtig/);

        await page.click("#panel-Ueben [data-name=LoesungZeigen]");
        assert.equal(await page.inputValue("#panel-Ueben [data-name=Feld4]"), String(answers.products[4]));
        assert.equal(await page.inputValue("#panel-Ueben [data-name=Loesung]"), native.split("Lösung:\n")[1].trimEnd());

        // N poses the set's next task: fresh fields, no marks.
        await page.focus("#panel-Ueben [data-name=Feld0]");
        await page.keyboard.press("N");
        assert.notEqual(await heading(page), "Pixel (300, 200) – im Inneren – Kanal Grün");
        assert.equal(await page.inputValue("#panel-Ueben [data-name=Feld0]"), "");
        assert.deepEqual((await marks(page)).filter(Boolean), []);
        assert.deepEqual(page.errors, []);
    });

    it("the Lupe and the Betrachter keep the task's result back until the solution is shown", async () => {
        const page = await openPage(browser, { width: 1920, height: 1080 });
        // A press first, so that the view holds the filter's result.
        await page.focus("#SG1-0-0");
        await page.keyboard.press("Enter");
        await openUeben(page);
        await poseAt(page, 120, 45, "Rot");
        await page.keyboard.press("F2");
        await page.waitForSelector("#panel-Lupe:not([hidden])");
        await dragAside(page, "Lupe", 480);
        await clickViewPixel(page, 120, 45);
        const lupeText = () => page.evaluate(() => {
            const body = document.querySelector("#panel-Lupe .panel-inhalt");
            return [body.querySelector(".werte").textContent, body.querySelector(".rechenweg").value].join("\n");
        });
        // The Lupe was opened after the click posed the task there: the same pixel again.
        assert.match(await heading(page), /^Pixel \(120, 45\)/);
        assert.match(await lupeText(), /Rot: beim Üben verborgen/);
        // "Schritt für Schritt" from the Lupe's pinned pixel: its board keeps the result back.
        await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
        await page.keyboard.press("F5");
        await page.waitForSelector("#panel-Schritt:not([hidden])");
        await page.click("#panel-Schritt [data-name=Ende]");
        await page.click("#panel-Schritt [data-name=Kopieren]");
        const board = await page.evaluate(() => navigator.clipboard.readText());
        assert.match(board, /beim Üben verborgen/);
        assert.deepEqual(await page.evaluate(() => document.querySelector("#panel-Schritt .kopf").textContent.match(/Pixel \(\d+, \d+\)/)[0]), "Pixel (120, 45)");

        await page.click("#panel-Ueben [data-name=LoesungZeigen]");
        assert.doesNotMatch(await lupeText(), /verborgen/);
        await page.click("#panel-Schritt [data-name=Kopieren]");
        assert.doesNotMatch(await page.evaluate(() => navigator.clipboard.readText()), /verborgen/);
        assert.deepEqual(page.errors, []);
    });
});

describe("Üben after the menu Verfahren", { skip }, () => {
    it("a view made by Median poses the median's tasks, and the list says so", async () => {
        const page = await openPage(browser);
        await page.click("#Verfahren");
        await page.click('[data-operation="median"]');
        await page.waitForSelector("#verfahren[open]");
        await page.keyboard.press("Enter");
        await openUeben(page);
        const list = "#panel-Ueben [data-name=Verfahren]";
        assert.equal(await page.$eval(list, (select) => select.selectedOptions[0].textContent), "Median");
        assert.match(await page.textContent("#panel-Ueben [data-name=Einstellungen]"), /^Median/);
        // The nine values sorted and the one chosen.
        assert.equal((await fieldsOf(page)).length, 10);
        // Back to the filter as typed: the same pixel, the filter's thirteen fields.
        const before = await heading(page);
        await page.selectOption(list, { index: 0 });
        assert.equal(await heading(page), before);
        assert.match(await page.textContent("#panel-Ueben [data-name=Einstellungen]"), /^Filter: Matrix/);
        assert.equal((await fieldsOf(page)).length, 13);
        assert.deepEqual(page.errors, []);
    });
});
