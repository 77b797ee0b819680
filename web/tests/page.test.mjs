// The page in headless Chromium from file://: what a user sees and does, each view compared
// byte for byte with the native command line's output for the same input and operations.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import {
    bmp24,
    bmpPixels,
    builtInPhoto,
    difference,
    fixture,
    dropFile,
    launch,
    missing,
    nativeBmp,
    nativeFile,
    nativePath,
    openPage,
    png,
    removeWork,
    viewDifference,
    viewOf,
    withOrientation,
} from "./harness.mjs";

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

// The page with the window ready; every test starts on a page of its own.
async function fresh(viewport) {
    return openPage(browser, viewport);
}

async function typeInto(page, id, text) {
    await page.fill(`#${id}`, text);
}

// The kernel row by row into the grid's cells, as a user types it.
async function typeKernel(page, kernel, factor) {
    for (let index = 0; index < 9; ++index)
        await typeInto(page, `SG1-${index % 3}-${Math.floor(index / 3)}`, String(kernel[index]));
    await typeInto(page, "Edit1", String(factor));
}

async function menuCommand(page, menu, command) {
    await page.click(`#${menu}`);
    await page.click(`[data-command="${command}"]`);
}

async function errorText(page) {
    await page.waitForSelector("#fehler[open]");
    return page.$eval("#fehler", (box) => box.textContent);
}

describe("the window at start", { skip }, () => {
    it("shows the start values, the captions and the built-in photograph centred", async () => {
        const page = await fresh();
        const state = await page.evaluate(() => ({
            cells: [...document.querySelectorAll("#SG1 input")].map((cell) => cell.value),
            factor: document.getElementById("Edit1").value,
            preset: document.getElementById("C1").value,
            border: document.querySelector("input[name=rg1]:checked").id,
            autoReset: document.getElementById("CB1").checked,
            focus: document.activeElement.id,
            disabled: [...document.querySelectorAll("#P5 button")].filter((b) => b.disabled).map((b) => b.id),
            captions: Object.fromEntries(
                [...document.querySelectorAll("#P5 > button:not(.speed)")].map((b) => [b.id, b.textContent]),
            ),
        }));
        assert.deepEqual(state.cells, ["-1", "-1", "-1", "-1", "9", "-1", "-1", "-1", "-1"]);
        assert.equal(state.factor, "1");
        assert.equal(state.preset, "Hipass-Verfahren");
        assert.equal(state.border, "rg1-2");
        assert.equal(state.autoReset, true);
        assert.equal(state.focus, "SG1-0-0");
        assert.deepEqual(state.disabled, []);
        assert.deepEqual(state.captions, {
            D1: "Abbildung laden", D2: "Filter anwenden", D3: "Zurücksetzen",
            D4: "Graustufenbild", D5: "Bild invertieren", D6: "Helligkeit erhöhen",
            D7: "Kontrast erhöhen", D8: "Mittelwertbild", D11: "Rot", D12: "Grün", D13: "Blau",
            D14: "R-G", D15: "R-B", D10: "G-B", D9: "Sepia-Tönung", D16: "R inv", D17: "G inv",
            D18: "B inv",
        });
        const shown = await viewOf(page);
        assert.deepEqual([shown.width, shown.height, shown.left, shown.top], [640, 559, 83, 82]);
        assert.equal(difference(shown, bmpPixels(nativeBmp(builtInPhoto))), "");
        assert.deepEqual(page.errors, []);
    });

    it("is scaled down as a whole where the page is smaller, full size where it fits", async () => {
        for (const [width, height, expected] of [
            [1280, 800, 1],
            [1280, 650, 650 / 742],
            [800, 1000, 800 / 1008],
        ]) {
            const page = await fresh({ width, height });
            const box = await page.$eval("#gfilter", (window_) => {
                const rect = window_.getBoundingClientRect();
                return { width: rect.width, height: rect.height, right: rect.right, bottom: rect.bottom };
            });
            assert.ok(Math.abs(box.width - 1008 * expected) < 0.5, `${width}×${height}: width ${box.width}`);
            assert.ok(Math.abs(box.height - 742 * expected) < 0.5, `${width}×${height}: height ${box.height}`);
            assert.ok(box.right <= width + 0.5 && box.bottom <= height + 0.5, `${width}×${height} overflows`);
            // The canvas still holds the view 1:1 at the picture's size.
            const shown = await viewOf(page);
            assert.deepEqual([shown.width, shown.height], [640, 559]);
            await page.context().close();
        }
    });
});

describe("every button and preset gives the native program's picture", { skip }, () => {
    it("each operation button and speed button from the built-in photograph", async () => {
        const page = await fresh();
        const buttons = await page.$$eval("#P5 button[data-operation]", (all) =>
            all.map((button) => ({ id: button.id, operation: button.dataset.operation })),
        );
        assert.equal(buttons.length, 19); // D2, D4 … D18 and S1 … S3
        for (const { id, operation } of buttons) {
            await page.click(`#${id}`);
            assert.equal(await viewDifference(page, builtInPhoto, ["--apply", operation]), "", `${id} (${operation})`);
        }
    });

    it("the scalar build for browsers without SIMD gives the same pictures", async () => {
        const page = await fresh({ query: "?kern=scalar" });
        await menuCommand(page, "Hilfe", "UeberItem");
        assert.match(await page.textContent("#ueber .kern"), /ohne SIMD/);
        await page.click("#ueber button");
        for (const id of ["D2", "D7", "D9", "S3"]) {
            await page.click(`#${id}`);
            const operation = await page.getAttribute(`#${id}`, "data-operation");
            assert.equal(await viewDifference(page, builtInPhoto, ["--apply", operation]), "", id);
        }
        await page.check("#rg1-1");
        await page.click("#C1-knopf");
        await page.click("#C1-8");
        assert.equal(await viewDifference(page, builtInPhoto, ["--border", "erweitern", "--apply", "prewitt"]), "");
    });

    it("each preset chosen from the list, with the border option Spiegeln", async () => {
        const page = await fresh();
        await page.check("#rg1-0");
        const presets = await page.$$eval("#C1-liste li", (all) => all.map((item) => item.dataset.operation));
        assert.equal(presets.length, 12);
        for (const [index, operation] of presets.entries()) {
            await page.click("#C1-knopf");
            await page.click(`#C1-${index}`);
            assert.equal(
                await viewDifference(page, builtInPhoto, ["--border", "spiegeln", "--apply", operation]),
                "",
                operation,
            );
        }
        // The last preset's kernel and factor stay in the grid and the factor field.
        assert.equal(await page.inputValue("#C1"), "Anti-Aliasing-Filter");
        // The arrow keys in the list's field choose the neighbouring preset at once; typing does
        // not choose one.
        await page.focus("#C1");
        await page.keyboard.press("ArrowUp");
        assert.equal(await page.inputValue("#C1"), "Rechteck-Filter");
        assert.equal(await viewDifference(page, builtInPhoto, ["--border", "spiegeln", "--apply", "rechteck"]), "");
        await page.fill("#C1", "Laplace-Verfahren");
        assert.equal(await viewDifference(page, builtInPhoto, ["--border", "spiegeln", "--apply", "rechteck"]), "");
    });

    it("by touch: a tap on a button, on the list and on its preset", async () => {
        const page = await fresh({ width: 1280, height: 650, hasTouch: true });
        await page.tap("#D13");
        assert.equal(await viewDifference(page, builtInPhoto, ["--apply", "nur-blau"]), "");
        await page.tap("#C1-knopf");
        await page.tap("#C1-3");
        assert.equal(await viewDifference(page, builtInPhoto, ["--apply", "schaerfe"]), "");
        await page.tap("#S2");
        assert.equal(await viewDifference(page, builtInPhoto, ["--apply", "spiegeln-vertikal"]), "");
    });
});

describe("typed kernels", { skip }, () => {
    // Asymmetric, so that a transposed or mirrored kernel shows; its sums reach past 0 and 255.
    const kernel = [0, 2, -1, 3, 1, 0, -2, 0, 1];
    const borders = ["spiegeln", "erweitern", "ignorieren"];

    it("Enter in a cell, in the factor field and on a button applies them with each border option", async () => {
        const page = await fresh();
        for (const [option, name] of borders.entries()) {
            await typeKernel(page, kernel, 3);
            await page.check(`#rg1-${option}`);
            // Enter from a different control each time; a focused push button is not pressed.
            const from = ["SG1-2-1", "Edit1", "D4"][option];
            await page.focus(`#${from}`);
            await page.keyboard.press("Enter");
            assert.equal(await page.evaluate(() => document.activeElement.id), from, "the focus stays");
            // With a modifier Enter is the control's own key: the kernel typed now is not applied.
            await typeInto(page, "SG1-0-0", "5");
            for (const key of ["Shift+Enter", "Control+Enter", "Alt+Enter"]) {
                await page.focus(`#${from}`);
                await page.keyboard.press(key);
            }
            await typeInto(page, "SG1-0-0", String(kernel[0]));
            assert.equal(
                await viewDifference(page, builtInPhoto, [
                    "--kernel", kernel.join(","), "--factor", "3", "--border", name, "--apply", "filter",
                ]),
                "",
                `${name}, Enter from ${from}`,
            );
        }
    });

    it("a text that is no integer stops in the error box and then has the focus", async () => {
        const page = await fresh();
        await page.click("#D5"); // the view differs from sicherung: the reset before the error shows
        for (const { field, text, message } of [
            { field: "SG1-2-0", text: "5 ", message: "'5 ' is not a valid integer value." },
            { field: "SG1-0-2", text: "", message: "'' is not a valid integer value." },
            { field: "Edit1", text: "x1g", message: "'x1g' is not a valid integer value." },
        ]) {
            await typeInto(page, field, text);
            await page.keyboard.press("Enter");
            assert.equal(await errorText(page), message);
            // Enter belongs to the box while it is open.
            await page.keyboard.press("Enter");
            await page.waitForSelector("#fehler:not([open])", { state: "attached" });
            // The field takes the focus once the box has closed.
            await page.waitForFunction(
                ({ field, length }) =>
                    document.activeElement.id === field &&
                    document.activeElement.selectionEnd - document.activeElement.selectionStart === length,
                { field, length: text.length },
                { timeout: 2000 },
            );
            assert.equal(await viewDifference(page, builtInPhoto, []), "", "the view is sicherung");
            await typeInto(page, field, "0");
        }
        // A factor of 65536 + 2 acts as 2; hexadecimal and a leading space convert.
        await typeKernel(page, ["$10", " 1", "0x1F", 0, 0, 0, 0, 0, 0], 65538);
        await page.click("#D2");
        assert.equal(
            await viewDifference(page, builtInPhoto, [
                "--kernel", "16,1,31,0,0,0,0,0,0", "--factor", "2", "--apply", "filter",
            ]),
            "",
        );
    });
});

describe("steps", { skip }, () => {
    it("undo and redo name their step and bring its picture back", async () => {
        const page = await fresh();
        await page.click("#D4");
        await page.click("#S3");
        await page.click("#Bearbeiten");
        assert.equal(await page.textContent('[data-command="Rueckgaengig"] .caption'), "Rückgängig: Vierteldrehung");
        assert.equal(await page.isDisabled('[data-command="Wiederholen"]'), true);
        await page.click('[data-command="Rueckgaengig"]');
        assert.equal(await viewDifference(page, builtInPhoto, ["--apply", "graustufen"]), "");
        assert.deepEqual(await page.$eval("#I1", (c) => [c.offsetLeft, c.offsetTop]), [83, 82]);
        await page.keyboard.press("Control+Y");
        const turned = await viewOf(page);
        assert.deepEqual([turned.width, turned.height, turned.left, turned.top], [559, 640, 124, 41]);
        assert.equal(difference(turned, bmpPixels(nativeBmp(builtInPhoto, ["--apply", "drehen"]))), "");
        await page.click("#Bearbeiten");
        assert.equal(await page.textContent('[data-command="Wiederholen"] .caption'), "Wiederholen");
        await page.keyboard.press("Escape"); // closes the menu only
        await page.keyboard.press("Control+Z");
        await page.keyboard.press("Control+Z");
        assert.equal(await viewDifference(page, builtInPhoto, []), "");
    });

    it("undo and redo in a field with typing not yet applied take the typing first", async () => {
        const page = await fresh();
        await page.click("#D4");
        await page.focus("#Edit1");
        await page.keyboard.press("End");
        await page.keyboard.type("7");
        const captions = async () => {
            await page.click("#Bearbeiten");
            const both = await page.$$eval(".menuhalter.offen .caption", (all) => all.map((c) => c.textContent));
            await page.keyboard.press("Escape");
            return both;
        };
        assert.deepEqual(await captions(), ["Rückgängig: Eingabe im Feld", "Wiederholen"]);
        await page.keyboard.press("Control+Z");
        assert.equal(await page.inputValue("#Edit1"), "1");
        assert.deepEqual(await captions(), ["Rückgängig: Graustufenbild", "Wiederholen: Eingabe im Feld"]);
        assert.equal(await viewDifference(page, builtInPhoto, ["--apply", "graustufen"]), "");
        await page.keyboard.press("Control+Shift+Z");
        assert.equal(await page.inputValue("#Edit1"), "17");
        await page.keyboard.press("Control+Z");
        // No typing left in the field: the step is undone.
        await page.keyboard.press("Control+Z");
        assert.equal(await page.inputValue("#Edit1"), "1");
        assert.equal(await viewDifference(page, builtInPhoto, []), "");
    });

    it("the menus by keyboard: F10, the arrows, Enter, and the focus back in its field", async () => {
        const page = await fresh();
        await page.click("#D8");
        await page.focus("#SG1-1-1");
        await page.keyboard.press("End");
        await page.keyboard.type("0");
        const focused = () => page.evaluate(() => document.activeElement.dataset.command ?? document.activeElement.id);
        await page.keyboard.press("F10");
        assert.equal(await focused(), "M6");
        await page.keyboard.press("ArrowUp"); // round to the last item of "Datei"
        assert.equal(await focused(), "Me4");
        await page.keyboard.press("ArrowRight");
        assert.equal(await focused(), "Rueckgaengig");
        await page.keyboard.press("Enter");
        assert.deepEqual([await focused(), await page.inputValue("#SG1-1-1")], ["SG1-1-1", "9"]);
        await page.keyboard.press("Alt+B");
        assert.equal(await focused(), "Rueckgaengig");
        await page.keyboard.press("Enter"); // now the step: "Mittelwertbild" undone
        assert.equal(await viewDifference(page, builtInPhoto, []), "");
        assert.equal(await focused(), "SG1-1-1");
    });

    it("with Autozurücksetzen unticked the operations build on each other", async () => {
        const page = await fresh();
        await page.uncheck("#CB1");
        await page.click("#D6");
        await page.click("#D6");
        await page.click("#S1");
        await page.click("#S3");
        await page.focus("#SG1-1-1");
        await page.keyboard.press("Enter");
        const expected = [
            "--apply", "helligkeit", "--apply", "helligkeit", "--apply", "spiegeln-horizontal",
            "--apply", "drehen", "--apply", "filter",
        ];
        assert.equal(await viewDifference(page, builtInPhoto, expected), "");
        // "Zurücksetzen" shows sicherung where the turned view lay, without centring it.
        await page.click("#D3");
        const reset = await viewOf(page);
        assert.deepEqual([reset.width, reset.height, reset.left, reset.top], [640, 559, 124, 41]);
        assert.equal(difference(reset, bmpPixels(nativeBmp(builtInPhoto))), "");
    });

    it("Esc ends the work: the page starts afresh with the built-in photograph", async () => {
        const page = await fresh();
        await page.uncheck("#CB1");
        await page.check("#rg1-0");
        await page.click("#C1-knopf");
        await page.click("#C1-7");
        await page.click("#S2");
        await page.focus("#D9");
        await page.keyboard.press("Escape");
        await page.waitForFunction(() => document.getElementById("CB1").checked);
        const state = await page.evaluate(() => ({
            cells: [...document.querySelectorAll("#SG1 input")].map((cell) => cell.value).join(" "),
            factor: document.getElementById("Edit1").value,
            preset: document.getElementById("C1").value,
            border: document.querySelector("input[name=rg1]:checked").id,
            undo: document.querySelector('[data-command="Rueckgaengig"]').disabled,
            focus: document.activeElement.id,
        }));
        assert.deepEqual(state, {
            cells: "-1 -1 -1 -1 9 -1 -1 -1 -1",
            factor: "1",
            preset: "Hipass-Verfahren",
            border: "rg1-2",
            undo: true,
            focus: "SG1-0-0",
        });
        assert.equal(await viewDifference(page, builtInPhoto, []), "");
    });
});

describe("help", { skip }, () => {
    it("F1 shows the core's Kurzanleitung with the page's keys; Esc closes it and keeps the work", async () => {
        const page = await fresh();
        await page.click("#D14");
        await page.keyboard.press("F1");
        await page.waitForSelector("#kurzanleitung[open]");
        const text = await page.frameLocator("#kurzanleitung iframe").locator("body").textContent();
        assert.match(text, /Gauß-Weichzeichnung/);
        assert.match(text, /Strg\+Y oder Strg\+Umschalt\+Z\s*Wiederholen \(Menü Bearbeiten/);
        await page.keyboard.press("Escape");
        await page.waitForSelector("#kurzanleitung:not([open])", { state: "attached" });
        assert.equal(await viewDifference(page, builtInPhoto, ["--apply", "tausche-rg"]), "");
        await menuCommand(page, "Hilfe", "UeberItem");
        const version = await page.textContent("#ueber .version");
        assert.equal(`farblabor ${version}`, execFileSync(nativePath, ["--version"]).toString().trim());
    });
});

describe("pictures", { skip }, () => {
    const gradient = (x, y, c) => (x * 37 + y * 11 + c * 71) % 256;
    const cases = [
        { name: "rgb8.png", bytes: () => png(5, 3, 3, 8, gradient) },
        // 16-bit samples whose low bytes decide the rounding to 8 bits.
        { name: "rgb16.png", bytes: () => png(4, 3, 3, 16, (x, y, c) => ((x * 9 + y * 5 + c) * 4099 + 127) % 65536) },
        // Alpha from transparent to opaque: composed on white.
        { name: "alpha.png", bytes: () => png(6, 2, 4, 8, (x, y, c) => (c === 3 ? x * 51 : gradient(x, y, c))) },
        {
            name: "graualpha16.png",
            bytes: () => png(3, 3, 2, 16, (x, y, c) => (c === 1 ? x * 30000 + y * 1000 : y * 20000 + 255)),
        },
        { name: "klein.bmp", bytes: () => bmp24(5, 3, gradient) },
    ];

    it("PNG (8 and 16 bit, with alpha) and BMP from the file chooser read as the native program reads them", async () => {
        const page = await fresh();
        for (const { name, bytes } of cases) {
            const path = fixture(name, bytes());
            const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#D1")]);
            await chooser.setFiles(path);
            await page.waitForFunction((file) => document.body.dataset.geladen === file, name);
            assert.equal(await viewDifference(page, path, []), "", name);
        }
        // "Mitgeliefertes Foto" is a step of its own, which undo takes back.
        await menuCommand(page, "M5", "MitgeliefertesFoto");
        assert.equal(await viewDifference(page, builtInPhoto, []), "");
        await page.keyboard.press("Control+Z");
        assert.equal(await viewDifference(page, fixture("klein.bmp", cases.at(-1).bytes()), []), "");
    });

    it("a dropped JPEG with EXIF orientation 6 stands upright as on the desktop", async () => {
        const page = await fresh();
        const plain = fixture("quer.bmp", bmp24(8, 5, (x, y, c) => (x * 29 + y * 43 + c * 90) % 256));
        const turned = fixture("hochkant.jpg", withOrientation(nativeFile(plain, "jpg"), 6));
        await dropFile(page, turned, "image/jpeg");
        await page.waitForFunction(() => document.body.dataset.geladen === "hochkant.jpg");
        const shown = await viewOf(page);
        assert.deepEqual([shown.width, shown.height], [5, 8]);
        assert.equal(difference(shown, bmpPixels(nativeBmp(turned))), "");
    });

    it("a file that cannot be read shows the desktop's message and changes nothing", async () => {
        const page = await fresh();
        await page.click("#D4");
        for (const { name, bytes, message } of [
            { name: "bild.xyz", bytes: Buffer.from("x"), message: "Unknown picture file extension (.xyz)" },
            { name: "kurz.BMP", bytes: Buffer.from("BM12"), message: "Stream read error." },
            { name: "falsch.bmp", bytes: Buffer.alloc(64, 65), message: "Bitmap image is not valid." },
        ]) {
            await dropFile(page, fixture(name, bytes), "application/octet-stream");
            assert.equal(await errorText(page), message, name);
            await page.click("#fehler button");
            assert.equal(await viewDifference(page, builtInPhoto, ["--apply", "graustufen"]), "", name);
        }
    });
});

describe("saving", { skip }, () => {
    it("BMP has the native program's bytes, PNG its pixels, each under the proposed name", async () => {
        const page = await fresh();
        await page.click("#D9");
        const [bmp] = await Promise.all([
            page.waitForEvent("download"),
            (async () => {
                await menuCommand(page, "M5", "SpeichernUnter");
                await page.selectOption("#speichern-art", "bmp");
                await page.click("#speichern button[value=ok]");
            })(),
        ]);
        assert.equal(bmp.suggestedFilename(), "astronaut-sepia.bmp");
        const expected = nativeBmp(builtInPhoto, ["--apply", "sepia"]);
        assert.ok(readFileSync(await bmp.path()).equals(expected), "the BMP's bytes");

        await page.click("#D7");
        const [saved] = await Promise.all([page.waitForEvent("download"), (async () => {
            await menuCommand(page, "M5", "SpeichernUnter");
            await page.selectOption("#speichern-art", "png");
            await page.click("#speichern button[value=ok]");
        })()]);
        assert.equal(saved.suggestedFilename(), "astronaut-kontrast.png");
        const path = fixture("gespeichert.png", readFileSync(await saved.path()));
        // The native program reads the saved PNG back to the pixels it makes itself.
        assert.equal(
            difference(bmpPixels(nativeBmp(path)), bmpPixels(nativeBmp(builtInPhoto, ["--apply", "kontrast"]))),
            "",
        );
        // Ctrl+S saves again as the kind chosen last.
        const [again] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+S")]);
        assert.equal(again.suggestedFilename(), "astronaut-kontrast.png");
        // A typed name's extension chooses the kind; a name without one gets the list's.
        for (const [typed, listed, file, magic] of [
            ["bild.BMP", "png", "bild.BMP", "BM"],
            ["bild", "jpg", "bild.jpg", "\xff\xd8"],
        ]) {
            const [download] = await Promise.all([page.waitForEvent("download"), (async () => {
                await menuCommand(page, "M5", "SpeichernUnter");
                await page.selectOption("#speichern-art", listed);
                await page.fill("#speichern-name", typed);
                await page.keyboard.press("Enter");
            })()]);
            assert.equal(download.suggestedFilename(), file);
            assert.equal(readFileSync(await download.path()).subarray(0, 2).toString("latin1"), magic);
        }
    });
});
