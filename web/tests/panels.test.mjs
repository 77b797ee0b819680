// The tool windows as panels in the page: what they copy and show against the native program
// (the lesson layer's texts natively, the command line's pictures), and where they open.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { bmpPixels, builtInPhoto, launch, missing, nativeBmp, openPage, removeWork } from "./harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");
const lupeTextsPath = process.env.FARBLABOR_LUPE_TEXTS ?? join(root, "build/release/tests/farblabor-lupe-texts");
const skip = missing() || (existsSync(lupeTextsPath) ? false : `the Lupe's native texts are missing: ${lupeTextsPath}`);

let browser;
before(async () => {
    if (!skip)
        browser = await launch();
});
after(async () => {
    await browser?.close();
    removeWork();
});

// A page whose "Kopieren" reaches the clipboard, which the test then reads as a user pastes.
async function fresh(viewport) {
    const page = await openPage(browser, viewport);
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    return page;
}
const clipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

// The kernel row by row into the grid, the factor and the border option, as a user types them.
async function typeEntries(page, kernel, factor, border) {
    for (let index = 0; index < 9; ++index)
        await page.fill(`#SG1-${index % 3}-${Math.floor(index / 3)}`, String(kernel[index]));
    await page.fill("#Edit1", String(factor));
    await page.check(`input[name=rg1][value="${border}"]`);
}

// A click or tap on pixel (x, y) of the view, wherever the window's scale puts it.
async function clickViewPixel(page, x, y) {
    const at = await page.evaluate(([x, y]) => {
        const canvas = document.getElementById("I1");
        const rect = canvas.getBoundingClientRect();
        return { x: rect.left + ((x + 0.5) * rect.width) / canvas.width, y: rect.top + ((y + 0.5) * rect.height) / canvas.height };
    }, [x, y]);
    await page.mouse.click(at.x, at.y);
}

// Drags a panel by its title to the page's right edge, so that it leaves the view free.
async function dragAside(page, name) {
    const title = await page.$eval(`#panel-${name} .panel-titel`, (title) => title.getBoundingClientRect().toJSON());
    const width = await page.evaluate(() => innerWidth);
    await page.mouse.move(title.left + 40, title.top + 8);
    await page.mouse.down();
    await page.mouse.move(width - 10, title.top + 8, { steps: 4 });
    await page.mouse.up();
}

const panelButton = (page, panel, name) => page.click(`#panel-${panel} [data-name=${name}]`);
const openPanels = (page) => page.$$eval(".panel:not([hidden])", (panels) => panels.map((panel) => panel.id));

// The counts of a picture as the desktop's Histogramm copies them, counted here from its pixels.
function csvOf({ width, height, rgba }) {
    const counts = [0, 1, 2, 3].map(() => new Array(256).fill(0));
    for (let i = 0; i < width * height * 4; i += 4) {
        const [r, g, b] = [rgba[i], rgba[i + 1], rgba[i + 2]];
        counts[0][r]++;
        counts[1][g]++;
        counts[2][b]++;
        counts[3][(77 * r + 151 * g + 28 * b) >> 8]++;
    }
    let text = "Wert;Rot;Grün;Blau;Helligkeit\n";
    for (let v = 0; v < 256; ++v)
        text += `${v};${counts[0][v]};${counts[1][v]};${counts[2][v]};${counts[3][v]}\n`;
    return text;
}

describe("the panels' content is the desktop's", { skip }, () => {
    // An asymmetric kernel, so that a transposed or mirrored reading shows.
    const kernel = [1, 2, 0, -1, 3, 0, 0, 1, -2];

    it("the Lupe copies the desktop's text for a pinned pixel, inside and at each kind of corner", async () => {
        // Each pixel clicked, or reached from the one before by the Lupe's arrow keys.
        const cases = [
            { border: 0, pixels: [[120, 45], [0, 0]] },
            { border: 1, pixels: [[638, 558], [639, 558, "ArrowRight"]] },
            { border: 2, pixels: [[0, 558], [639, 3], [639, 2, "ArrowUp"]] },
        ];
        for (const { border, pixels } of cases) {
            const page = await fresh();
            await typeEntries(page, kernel, 4, border);
            await page.click("#D2");
            await page.keyboard.press("F2");
            await dragAside(page, "Lupe");
            for (const [x, y, key] of pixels) {
                if (key) {
                    await page.click("#panel-Lupe .panel-titel span");
                    await page.keyboard.press(key);
                }
                else
                    await clickViewPixel(page, x, y);
                // Its Kopieren lies beyond the page's edge now: Ctrl+C in the panel copies too.
                await page.click("#panel-Lupe .panel-titel span");
                await page.keyboard.press("Control+C");
                const expected = execFileSync(lupeTextsPath, [
                    builtInPhoto, "--kernel", kernel.join(","), "--factor", "4", "--border", String(border), "filter", "--", `${x},${y}`,
                ]).toString().split("\n\f\n")[0];
                assert.equal(await clipboard(page), expected, `border ${border}, pixel (${x}, ${y})`);
                assert.match(await page.textContent("#panel-Lupe .position"), new RegExp(`Pixel \\(${x}, ${y}\\) – festgehalten`));
            }
            assert.deepEqual(page.errors, []);
            await page.close();
        }
    });

    it("the Lupe follows typing in the grid before a press", async () => {
        const page = await fresh();
        await page.keyboard.press("F2");
        await clickViewPixel(page, 10, 20);
        await typeEntries(page, kernel, 3, 1);
        await panelButton(page, "Lupe", "Kopieren");
        const expected = execFileSync(lupeTextsPath, [
            builtInPhoto, "--kernel", kernel.join(","), "--factor", "3", "--border", "1", "--", "10,20",
        ]).toString().split("\n\f\n")[0];
        assert.equal(await clipboard(page), expected);
    });

    it("the step window's last cell is the filter's pixel, at a corner under Spiegeln", async () => {
        const page = await fresh();
        await typeEntries(page, kernel, 4, 0);
        await page.keyboard.press("F5");
        // A click in the view puts the region's top-left there: the picture's corner.
        await clickViewPixel(page, 0, 0);
        await panelButton(page, "Schritt", "Ende");
        assert.equal(await page.getAttribute("#panel-Schritt .panel-inhalt", "data-fertig"), "ja");
        const walk = await page.evaluate(() => {
            const [left, top, right, bottom] = /Pixel \((\d+), (\d+)\) bis \((\d+), (\d+)\)/.exec(document.querySelector("#panel-Schritt .kopf").textContent).slice(1).map(Number);
            return { left, top, right, bottom };
        });
        assert.deepEqual([walk.left, walk.top], [0, 0]);
        // The tooltip of the last result cell, where the pointer rests on it.
        const title = await page.evaluate(async ([right, bottom]) => {
            const canvas = document.querySelector("#panel-Schritt canvas");
            const rect = canvas.getBoundingClientRect();
            // Walk the pointer over the results until it names the last pixel.
            for (let y = rect.top + 1; y < rect.bottom; y += 4)
                for (let x = rect.left + rect.width / 2; x < rect.right; x += 4) {
                    canvas.dispatchEvent(new PointerEvent("pointermove", { clientX: x, clientY: y, bubbles: true }));
                    if (canvas.title.startsWith(`Ergebnis bei (${right}, ${bottom})`))
                        return canvas.title;
                }
            return "";
        }, [walk.right, walk.bottom]);
        const values = /R (\d+)\s+G (\d+)\s+B (\d+)/.exec(title);
        assert.ok(values, `the last result cell's tooltip: "${title}"`);
        const filtered = bmpPixels(nativeBmp(builtInPhoto, ["--apply", "filter", "--kernel", kernel.join(","), "--factor", "4", "--border", "spiegeln"]));
        const at = (walk.bottom * filtered.width + walk.right) * 4;
        assert.deepEqual(values.slice(1).map(Number), [...filtered.rgba.subarray(at, at + 3)]);
        assert.deepEqual(page.errors, []);
    });

    it("the Histogramm copies the counts of the view as the desktop does, after each step", async () => {
        const page = await fresh();
        await page.keyboard.press("F4");
        await panelButton(page, "Histogramm", "Kopieren");
        assert.equal(await clipboard(page), csvOf(bmpPixels(nativeBmp(builtInPhoto))));
        await page.click("#D9"); // Sepia-Tönung
        await panelButton(page, "Histogramm", "Kopieren");
        assert.equal(await clipboard(page), csvOf(bmpPixels(nativeBmp(builtInPhoto, ["--apply", "sepia"]))));
        // Without Autozurücksetzen an inversion and a turn read the view before: their counts
        // follow from those already counted.
        await page.uncheck("#CB1");
        await page.click("#D5"); // Bild invertieren
        await page.click("#S3"); // a quarter turn
        await panelButton(page, "Histogramm", "Kopieren");
        const turned = nativeBmp(builtInPhoto, ["--apply", "sepia", "--apply", "invertieren", "--apply", "drehen"]);
        assert.equal(await clipboard(page), csvOf(bmpPixels(turned)));
        // The table: the brightness before and after (mean and deviation with a decimal comma).
        const rows = await page.$$eval("#panel-Histogramm tr", (rows) => rows.map((row) => row.textContent));
        assert.match(rows[8], /^Helligkeit nachher\d+\d+\d+,\d\d\d+\d+,\d\d$/);
        assert.equal(await page.getAttribute("#panel-Histogramm .panel-inhalt", "data-schwelle"), "");
    });
});

describe("the panels in the page", { skip }, () => {
    for (const height of [800, 650]) {
        it(`open beside or over the view, never over the controls, at 1280 × ${height}`, async () => {
            const page = await fresh({ width: 1280, height });
            for (const key of ["F2", "F3", "F4", "F5", "F6"])
                await page.keyboard.press(key);
            const shown = await page.evaluate(() => {
                const box = (element) => {
                    const r = element.getBoundingClientRect();
                    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
                };
                const controls = [document.getElementById("P5"), ...document.querySelectorAll(".menutitel")].map(box);
                const panels = [...document.querySelectorAll(".panel")].map((panel) => ({ id: panel.id, hidden: panel.hidden, ...box(panel) }));
                return { controls, panels, page: { width: innerWidth, height: innerHeight } };
            });
            const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            assert.equal(shown.panels.length, 5);
            for (const panel of shown.panels) {
                assert.equal(panel.hidden, false, panel.id);
                assert.ok(panel.left >= 0 && panel.top >= 0 && panel.right <= shown.page.width && panel.bottom <= shown.page.height, `${panel.id} inside the page`);
                for (const control of shown.controls)
                    assert.ok(!meets(panel, control), `${panel.id} over the controls at ${JSON.stringify(control)}`);
            }
            assert.deepEqual(page.errors, []);
        });
    }

    it("Esc in a panel closes that panel; Esc elsewhere ends the work and the panels with it", async () => {
        const page = await fresh();
        await page.click("#D9");
        await page.keyboard.press("F2");
        await page.keyboard.press("F4");
        // The focus is in the Histogramm, opened last.
        await page.keyboard.press("Escape");
        assert.deepEqual(await openPanels(page), ["panel-Lupe"]);
        // The work is as it was: sepia can still be undone.
        assert.equal(await page.$eval('[data-command="Rueckgaengig"]', (item) => item.disabled), false);
        await page.click("#panel-Lupe .panel-titel");
        await page.keyboard.press("Escape");
        assert.deepEqual(await openPanels(page), []);
        await page.keyboard.press("F3");
        await page.click("#SG1-1-1");
        await page.keyboard.press("Escape");
        await page.waitForFunction(() => document.querySelector('[data-command="Rueckgaengig"]').disabled);
        assert.deepEqual(await openPanels(page), []);
    });

    it("a panel moves by dragging its title, with the mouse or a finger", async () => {
        const page = await fresh();
        await page.keyboard.press("F4");
        const before = await page.$eval("#panel-Histogramm", (panel) => panel.getBoundingClientRect().toJSON());
        await page.mouse.move(before.left + 60, before.top + 10);
        await page.mouse.down();
        await page.mouse.move(before.left + 10, before.top + 110, { steps: 4 });
        await page.mouse.up();
        const after = await page.$eval("#panel-Histogramm", (panel) => panel.getBoundingClientRect().toJSON());
        assert.deepEqual([after.left - before.left, after.top - before.top], [-50, 100]);
    });

    it("by touch: a tap pins the Lupe's pixel, a finger pans the Betrachter", async () => {
        const page = await fresh({ width: 1280, height: 800, hasTouch: true });
        await page.keyboard.press("F2");
        const view = await page.$eval("#I1", (canvas) => canvas.getBoundingClientRect().toJSON());
        await page.touchscreen.tap(view.left + 50.5, view.top + 60.5);
        assert.equal(await page.textContent("#panel-Lupe .position"), "Pixel (50, 60) – festgehalten");
        await page.click("#panel-Lupe .panel-titel span");
        await page.keyboard.press("Escape");

        await page.keyboard.press("F3");
        await panelButton(page, "Betrachter", "Originalgroesse");
        const area = await page.$eval("#panel-Betrachter canvas", (canvas) => canvas.getBoundingClientRect().toJSON());
        const centre = { x: Math.floor(area.left + area.width / 2), y: Math.floor(area.top + area.height / 2) };
        const pixelUnder = async (x, y) => {
            await page.mouse.move(x, y);
            return /Pixel \((\d+), (\d+)\)/.exec(await page.textContent("#panel-Betrachter .status")).slice(1).map(Number);
        };
        const before = await pixelUnder(centre.x, centre.y);
        const touch = await page.context().newCDPSession(page);
        const finger = (type, x, y) => touch.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
        await finger("touchStart", centre.x, centre.y);
        for (let step = 1; step <= 4; ++step)
            await finger("touchMove", centre.x - 10 * step, centre.y - 5 * step);
        await finger("touchEnd");
        // The picture moved with the finger: what lay under it at the start lies under it now.
        const after = await pixelUnder(centre.x - 40, centre.y - 20);
        assert.deepEqual(after, before);
        assert.deepEqual(page.errors, []);
    });

    it("the Betrachter fits the view, zooms, pans by dragging and splits vorher | nachher", async () => {
        const page = await fresh();
        await page.click("#D9");
        await page.keyboard.press("F3");
        const status = () => page.textContent("#panel-Betrachter .status");
        const fitted = await status();
        assert.match(fitted, /^Zoom \d+,\d %/);
        await panelButton(page, "Betrachter", "Originalgroesse");
        assert.match(await status(), /^Zoom 100 %/);
        await panelButton(page, "Betrachter", "Vergroessern");
        assert.match(await status(), /^Zoom 150 %/);
        // A drag moves the picture under the pointer with it.
        const area = await page.$eval("#panel-Betrachter canvas", (canvas) => canvas.getBoundingClientRect().toJSON());
        const centre = { x: Math.floor(area.left + area.width / 2), y: Math.floor(area.top + area.height / 2) };
        await page.mouse.move(centre.x, centre.y);
        const under = /Pixel \((\d+), (\d+)\)/.exec(await status()).slice(1).map(Number);
        await page.mouse.down();
        await page.mouse.move(centre.x - 30, centre.y - 30, { steps: 3 });
        await page.mouse.up();
        assert.deepEqual(/Pixel \((\d+), (\d+)\)/.exec(await status()).slice(1).map(Number), under);
        await page.focus("#panel-Betrachter");
        await page.keyboard.press("0");
        assert.equal((await status()).split("   ")[0], fitted);
        await page.keyboard.press("v");
        assert.equal(await page.getAttribute("#panel-Betrachter [data-name=VorherNachher]", "aria-pressed"), "true");
        // Left of the divider the photograph as it was, right of it the sepia view.
        const pixels = await page.evaluate(() => {
            const canvas = document.querySelector("#panel-Betrachter canvas");
            const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
            const at = (x, y) => [...data.subarray((y * canvas.width + x) * 4, (y * canvas.width + x) * 4 + 3)];
            return { width: canvas.width, height: canvas.height, at: [at(40, Math.floor(canvas.height / 2)), at(canvas.width - 40, Math.floor(canvas.height / 2))] };
        });
        const [left, right] = pixels.at;
        const sepiaLike = ([r, g, b]) => r >= g && g >= b;
        assert.ok(sepiaLike(right), `nachher ${right}`);
        assert.notDeepEqual(left, right);

        // "Merken" keeps the sepia view; after G-B swapped, a second V shows it beside the view.
        await page.keyboard.press("m");
        await page.click("#D10");
        await page.focus("#panel-Betrachter");
        await page.keyboard.press("v");
        assert.equal(await page.getAttribute("#panel-Betrachter [data-name=GemerktAnsicht]", "aria-pressed"), "true");
        const kept = await page.evaluate(() => {
            const canvas = document.querySelector("#panel-Betrachter canvas");
            const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
            const at = (x, y) => [...data.subarray((y * canvas.width + x) * 4, (y * canvas.width + x) * 4 + 3)];
            return [at(40, Math.floor(canvas.height / 2)), at(canvas.width - 40, Math.floor(canvas.height / 2))];
        });
        // Sepia-Tönung as the Lupe explains it; Autozurücksetzen swaps the photograph's channels.
        const sepia = ([r, g, b]) => {
            const mean = Math.floor((r + g + b) / 3);
            return [Math.min(mean + 68, 255), Math.min(mean + 34, 255), mean];
        };
        assert.deepEqual(kept[0], sepia(left), "gemerkt: the sepia view kept");
        assert.deepEqual(sepia([kept[1][0], kept[1][2], kept[1][1]]), right, "Ansicht: the photograph with G and B swapped");
        assert.match(await page.textContent("#panel-Betrachter .status"), /^Zoom/);
        await page.keyboard.press("v");
        assert.equal(await page.$$eval("#panel-Betrachter [aria-pressed=true]", (pressed) => pressed.length), 0);
        assert.deepEqual(page.errors, []);
    });
});
