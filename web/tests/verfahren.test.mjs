// The page's menu "Verfahren" in headless Chromium: each item's dialog with the fields its
// operation declares, the preview taken back exactly, OK as one step compared byte for byte with
// the native command line, and the values kept for the next dialog.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { bmpPixels, builtInPhoto, difference, launch, missing, nativeBmp, openPage, removeWork, viewOf } from "./harness.mjs";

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

const native = (args) => bmpPixels(nativeBmp(builtInPhoto, args));
const kSobelX = [-1, 0, 1, -2, 0, 2, -1, 0, 1];

// Each item's dialog as the operation declares it: its number fields with their ranges, its
// named choices, and whether it names what of the filter panel it uses.
const kDialogs = {
    vorzeichen: { choices: { negativ: ["abschneiden", "betrag", "versatz"] }, uses: "Matrix", kernels: true },
    kantenstaerke: { uses: "Randoption" },
    median: { uses: "Randoption" },
    minimum: { uses: "Randoption" },
    maximum: { uses: "Randoption" },
    "rauschen-salz": { numbers: { anteil: [0, 100], saat: [0, 4294967295] } },
    "rauschen-gauss": { numbers: { staerke: [0, 100], saat: [0, 4294967295] } },
    schwelle: { numbers: { schwelle: [0, 255] }, choices: { schwelle: ["zahl", "otsu"] } },
    ausgleich: {},
    helligkeit: { numbers: { betrag: [-255, 255] } },
    kontrast: { numbers: { prozent: [0, 255] } },
};

async function openDialog(page, id) {
    await page.click("#Verfahren");
    await page.click(`[data-operation="${id}"]`);
    await page.waitForSelector("#verfahren[open]");
}

async function undoCaption(page) {
    return page.$eval('[data-command="Rueckgaengig"] .caption', (item) => item.textContent);
}

describe("the menu Verfahren", { skip }, () => {
    it("stands between Ansicht and Hilfe as on the desktop, its groups parted, each access letter its own", async () => {
        const page = await openPage(browser);
        const menu = await page.evaluate(() => ({
            titles: [...document.querySelectorAll("#MM1 .menutitel")].map((title) => title.id),
            entries: [...document.getElementById("Verfahren").nextElementSibling.children].map((entry) =>
                entry.dataset.operation
                    ? { id: entry.dataset.operation, text: entry.textContent, letter: entry.querySelector("u")?.textContent }
                    : "|",
            ),
        }));
        assert.deepEqual(menu.titles, ["M5", "Bearbeiten", "Ansicht", "Verfahren", "Hilfe"]);
        assert.deepEqual(
            menu.entries.map((entry) => (entry === "|" ? entry : entry.id)),
            ["vorzeichen", "kantenstaerke", "|", "median", "minimum", "maximum", "|", "rauschen-salz", "rauschen-gauss",
                "|", "schwelle", "ausgleich", "|", "helligkeit", "kontrast"],
        );
        const items = menu.entries.filter((entry) => entry !== "|");
        const letters = items.map((item) => item.letter?.toLowerCase());
        assert.equal(new Set(letters).size, items.length, `letters ${letters}`);
        assert.equal(items.find((item) => item.id === "helligkeit").text, "Helligkeit ändern …");
        assert.equal(items.find((item) => item.id === "kontrast").text, "Kontrast erhöhen um …");
        assert.equal(items.find((item) => item.id === "median").text, "Median …");
        assert.deepEqual(page.errors, []);
    });

    it("every item opens its dialog with the declared fields and ranges, and Esc closes it alone", async () => {
        const page = await openPage(browser);
        const start = await viewOf(page);
        for (const [id, expected] of Object.entries(kDialogs)) {
            await openDialog(page, id);
            const shown = await page.evaluate(() => {
                const box = document.getElementById("verfahren");
                return {
                    numbers: Object.fromEntries(
                        [...box.querySelectorAll("input[role=spinbutton]")].map((input) => [
                            input.id,
                            [Number(input.getAttribute("aria-valuemin")), Number(input.getAttribute("aria-valuemax")),
                                input.closest(".feld").querySelector(".bereich").textContent, input.inputMode],
                        ]),
                    ),
                    radios: [...box.querySelectorAll("input[type=radio]")].map((input) => input.id),
                    uses: box.querySelector("#verfahren-verwendet")?.textContent ?? "",
                    kernels: [...box.querySelectorAll("[data-kern]")].map((button) => button.dataset.kern),
                    focus: document.activeElement.id,
                };
            });
            const numbers = Object.fromEntries(
                Object.entries(expected.numbers ?? {}).map(([param, [min, max]]) => [
                    `param-${param}`,
                    [min, max, `(${String(min).replace("-", "\u2212")} bis ${max})`, min < 0 ? "text" : "numeric"],
                ]),
            );
            assert.deepEqual(shown.numbers, numbers, id);
            const radios = Object.entries(expected.choices ?? {}).flatMap(([param, names]) =>
                names.map((name) => `param-${param}-${name}`),
            );
            assert.deepEqual(shown.radios, radios, id);
            if (expected.uses)
                assert.match(shown.uses, new RegExp(`^Verwendet .*${expected.uses}.*: Ignorieren$`), id);
            else
                assert.equal(shown.uses, "", id);
            assert.deepEqual(shown.kernels, expected.kernels ? ["Sobel x", "Sobel y", "Prewitt x", "Prewitt y", "Laplace"] : [], id);
            assert.ok(shown.focus.startsWith("param-") || shown.focus === "verfahren-ok", `${id}: focus on ${shown.focus}`);
            await page.keyboard.press("Escape");
            assert.equal(await page.$("#verfahren[open]"), null, id);
        }
        // Esc closed each dialog and did not end the work: nothing happened to the picture.
        assert.equal(difference(await viewOf(page), start), "");
        assert.equal(await undoCaption(page), "Rückgängig");
        assert.deepEqual(page.errors, []);
    });

    it("the keyboard opens the menu and an item by its letter; Enter is OK", async () => {
        const page = await openPage(browser);
        await page.keyboard.press("Alt+V");
        const letter = await page.$eval('[data-operation="median"] u', (u) => u.textContent);
        await page.keyboard.press(letter.toLowerCase());
        await page.waitForSelector("#verfahren[open]");
        await page.keyboard.press("Enter");
        assert.equal(await page.$("#verfahren[open]"), null);
        assert.equal(difference(await viewOf(page), native(["--apply", "median"])), "");
        assert.equal(await undoCaption(page), "Rückgängig: Median");
        assert.deepEqual(page.errors, []);
    });
});

describe("Vorschau", { skip }, () => {
    it("shows the result while the dialog is open; Abbrechen and Esc take it back byte for byte", async () => {
        const page = await openPage(browser);
        await page.click("#D4"); // Graustufenbild: a step the preview must leave alone
        const before = await viewOf(page);
        for (const close of ["#verfahren-abbrechen", "Escape"]) {
            await openDialog(page, "rauschen-salz");
            await page.fill("#param-anteil", "30");
            await page.check("#verfahren-vorschau");
            assert.equal(
                difference(await viewOf(page), native(["--apply", "rauschen-salz", "--anteil", "30"])),
                "",
                "the preview reads the picture after the automatic reset",
            );
            // A changed value changes the preview at once.
            await page.fill("#param-saat", "2");
            assert.equal(
                difference(await viewOf(page), native(["--apply", "rauschen-salz", "--anteil", "30", "--saat", "2"])),
                "",
            );
            if (close === "Escape")
                await page.keyboard.press("Escape");
            else
                await page.click(close);
            assert.equal(difference(await viewOf(page), before), "", close);
            assert.equal(await undoCaption(page), "Rückgängig: Graustufenbild", close);
        }
        assert.deepEqual(page.errors, []);
    });

    it("follows a kernel put into the grid, which stays there as if typed", async () => {
        const page = await openPage(browser);
        await openDialog(page, "vorzeichen");
        await page.check("#verfahren-vorschau");
        await page.click('[data-kern="Sobel x"]');
        assert.equal(
            difference(await viewOf(page), native(["--kernel", kSobelX.join(","), "--factor", "1", "--apply", "vorzeichen"])),
            "",
        );
        await page.click("#verfahren-abbrechen");
        const cells = await page.$$eval("#SG1 input", (inputs) => inputs.map((input) => input.value));
        assert.deepEqual(cells, kSobelX.map(String));
        assert.equal(difference(await viewOf(page), native([])), "");
    });
});

describe("an entry that is no integer", { skip }, () => {
    it("leaves no preview but says why, and OK shows the press's message with the entry focused", async () => {
        const page = await openPage(browser);
        await page.fill("#SG1-1-2", "a");
        await openDialog(page, "vorzeichen");
        await page.check("#verfahren-vorschau");
        assert.equal(await page.textContent("#verfahren-stand"), "Keine Vorschau: 'a' is not a valid integer value");
        assert.equal(difference(await viewOf(page), native([])), "");
        await page.click("#verfahren-ok");
        assert.equal(await page.$eval("#fehler", (box) => box.textContent), "'a' is not a valid integer value.");
        await page.click("#fehler button");
        assert.equal(await page.evaluate(() => document.activeElement.id), "SG1-1-2");
        assert.equal(difference(await viewOf(page), native([])), "");
        // A kernel put into the grid mends it: the preview comes.
        await openDialog(page, "vorzeichen");
        await page.check("#verfahren-vorschau");
        await page.click('[data-kern="Laplace"]');
        assert.equal(await page.textContent("#verfahren-stand"), "");
        assert.equal(
            difference(await viewOf(page), native(["--kernel", "0,1,0,1,-4,1,0,1,0", "--apply", "vorzeichen"])),
            "",
        );
        await page.keyboard.press("Escape");
        assert.deepEqual(page.errors, []);
    });
});

describe("OK", { skip }, () => {
    // What the dialog is given, and the command line that makes the same picture.
    const kCases = [
        { id: "median", given: [], args: ["--apply", "median"] },
        { id: "schwelle", given: [["check", "#param-schwelle-otsu"]], args: ["--apply", "schwelle", "--schwelle", "otsu"] },
        {
            id: "rauschen-salz",
            given: [["fill", "#param-anteil", "12"], ["fill", "#param-saat", "4294967295"]],
            args: ["--apply", "rauschen-salz", "--anteil", "12", "--saat", "4294967295"],
        },
        { id: "helligkeit", given: [["fill", "#param-betrag", "\u221240"]], args: ["--apply", "helligkeit", "--betrag", "-40"] },
        ...[
            ["abschneiden", 2, "ignorieren"],
            ["betrag", 0, "spiegeln"],
            ["versatz", 1, "erweitern"],
        ].map(([rule, border, borderName]) => ({
            id: "vorzeichen",
            border,
            given: [["click", '[data-kern="Sobel x"]'], ["check", `#param-negativ-${rule}`]],
            args: ["--kernel", kSobelX.join(","), "--factor", "1", "--border", borderName, "--apply", "vorzeichen",
                "--negativ", rule],
        })),
    ];
    for (const { id, border, given, args } of kCases) {
        it(args.join(" "), async () => {
            const page = await openPage(browser);
            if (border !== undefined)
                await page.check(`#rg1-${border}`);
            await openDialog(page, id);
            for (const [action, selector, text] of given)
                await (action === "fill" ? page.fill(selector, text) : page[action](selector));
            await page.click("#verfahren-ok");
            assert.equal(await page.$("#verfahren[open]"), null);
            assert.equal(difference(await viewOf(page), native(args)), "");
            assert.match(await undoCaption(page), /^Rückgängig: /);
            // One step: undo brings the built-in photograph back.
            await page.click("#Bearbeiten");
            await page.click('[data-command="Rueckgaengig"]');
            assert.equal(difference(await viewOf(page), native([])), "");
            assert.deepEqual(page.errors, []);
        });
    }

    it("names the step by the operation's caption", async () => {
        const page = await openPage(browser);
        for (const [id, caption] of [["schwelle", "Schwellenwert"], ["helligkeit", "Helligkeit erhöhen"]]) {
            await openDialog(page, id);
            await page.keyboard.press("Enter");
            assert.equal(await undoCaption(page), `Rückgängig: ${caption}`);
        }
    });
});

describe("the values", { skip }, () => {
    it("are kept for the next dialog and the next run, and the buttons keep their own amounts", async () => {
        const page = await openPage(browser);
        await openDialog(page, "helligkeit");
        await page.fill("#param-betrag", "\u221240");
        await page.click("#verfahren-ok");
        await openDialog(page, "schwelle");
        await page.check("#param-schwelle-otsu");
        await page.click("#verfahren-ok");
        await openDialog(page, "rauschen-gauss");
        await page.fill("#param-staerke", "35");
        await page.fill("#param-saat", "7");
        await page.click("#verfahren-ok");

        await openDialog(page, "helligkeit");
        assert.equal(await page.inputValue("#param-betrag"), "\u221240");
        await page.keyboard.press("Enter"); // runs again with −40
        assert.equal(difference(await viewOf(page), native(["--apply", "helligkeit", "--betrag", "-40"])), "");
        await openDialog(page, "schwelle");
        assert.equal(await page.isChecked("#param-schwelle-otsu"), true);
        assert.equal(await page.inputValue("#param-schwelle"), "128", "the number's default beside the name");
        await page.keyboard.press("Escape");
        await openDialog(page, "rauschen-gauss");
        assert.deepEqual([await page.inputValue("#param-staerke"), await page.inputValue("#param-saat")], ["35", "7"]);
        await page.keyboard.press("Escape");

        // "Helligkeit erhöhen" adds 15 whatever the menu keeps.
        await page.click("#D6");
        assert.equal(difference(await viewOf(page), native(["--apply", "helligkeit"])), "");
        assert.deepEqual(page.errors, []);
    });

    it("a number field refuses what its range cannot become and shows its last value when left", async () => {
        const page = await openPage(browser);
        await openDialog(page, "kontrast");
        // Typed text, and what the field holds and shows once left.
        for (const [typed, kept, shown] of [
            ["200", "200", "200"],
            ["300", "200", "200"],
            ["-5", "200", "200"],
            ["", "200", "200"],
            ["abc", "200", "200"],
            ["0", "0", "0"],
        ]) {
            await page.fill("#param-prozent", typed);
            assert.equal(await page.$eval("#param-prozent", (input) => input.dataset.wert), kept, typed);
            await page.focus("#verfahren-ok");
            assert.equal(await page.inputValue("#param-prozent"), shown, typed);
        }
        await page.keyboard.press("Escape");
        await openDialog(page, "helligkeit");
        await page.fill("#param-betrag", "-");
        await page.focus("#param-betrag");
        await page.keyboard.press("ArrowDown");
        assert.equal(await page.inputValue("#param-betrag"), "14");
        await page.fill("#param-betrag", "-255");
        await page.keyboard.press("ArrowDown");
        assert.equal(await page.inputValue("#param-betrag"), "\u2212255");
        await page.keyboard.press("Escape");
    });
});
