// The worksheet printed from the page: its text, page by page, against the PDF the native
// command line writes for the same picture, settings and pixels (both read with pdftotext).

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { dropFile, fixture, launch, missing, nativePath, openPage, png, removeWork, work } from "./harness.mjs";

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

// A picture whose neighbourhoods differ in every channel, wider than high.
const kWidth = 24;
const kHeight = 17;
const input = () =>
    fixture("blatt.png", png(kWidth, kHeight, 3, 8, (x, y, c) => (x * 37 + y * 53 + c * 91 + ((x * y) % 7) * 11) % 256));

function pdfText(pdf, page) {
    return execFileSync("pdftotext", ["-f", String(page), "-l", String(page), pdf, "-"], { encoding: "utf8" });
}

// Each page's words, sorted: the two PDFs draw the same texts in another order, and the browser
// may wrap a paragraph a word earlier or later than the desktop.
function pagesOf(pdf) {
    const count = Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [pdf], { encoding: "utf8" }))[1]);
    const pages = [];
    for (let page = 1; page <= count; ++page)
        pages.push(pdfText(pdf, page).split(/\s+/).filter((word) => word !== "").sort());
    return pages;
}

// The whole text with every run of white space as one space.
const flowing = (pdf) => execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");

async function pageWithPicture() {
    const page = await openPage(browser);
    await dropFile(page, input(), "image/png");
    await page.waitForFunction(() => document.body.dataset.geladen === "blatt.png");
    // The print dialog is the browser's; the test prints the page itself.
    await page.evaluate(() => {
        window.print = () => (window.gedruckt = (window.gedruckt ?? 0) + 1);
    });
    return page;
}

// A click in the view at a pixel's centre, wherever the window's scale puts it.
async function clickPixel(page, x, y) {
    const box = await page.locator("#I1").boundingBox();
    await page.mouse.click(box.x + ((x + 0.5) * box.width) / kWidth, box.y + ((y + 0.5) * box.height) / kHeight);
}

async function printed(page, name) {
    await page.click("#arbeitsblatt-erstellen");
    await page.waitForFunction(() => window.gedruckt === 1);
    const path = join(work, `${name}.pdf`);
    writeFileSync(path, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
    return path;
}

function nativeSheet(name, args) {
    const path = join(work, `${name}-native.pdf`);
    execFileSync(nativePath, ["--arbeitsblatt", path, "--force", ...args, input()]);
    return path;
}

describe("the printed worksheet has the desktop's text", { skip }, () => {
    const cases = [
        {
            what: "the filter with a typed kernel, Grün, clicked pixels, mirrored border",
            kernel: [1, 2, 0, -1, 3, 1, 0, -2, 4],
            factor: 3,
            border: 0,
            operation: "filter",
            channel: 1,
            pixels: [[5, 4], [0, 0], [23, 9]],
            native: ["--kernel", "1,2,0,-1,3,1,0,-2,4", "--factor", "3", "--border", "spiegeln", "--kanal", "gruen"],
        },
        {
            what: "the median, Blau, proposed pixels, extended border",
            border: 1,
            operation: "median",
            channel: 2,
            propose: true,
            native: ["--border", "erweitern", "--kanal", "blau", "--verfahren", "median"],
        },
        {
            what: "the edge strength without solutions, ignored border, a title of its own",
            border: 2,
            operation: "kantenstaerke",
            channel: 0,
            pixels: [[12, 8], [23, 16]],
            solutions: false,
            title: "Übung 3 – Kanten & Ränder",
            native: ["--border", "ignorieren", "--verfahren", "kantenstaerke", "--ohne-loesungen", "--titel", "Übung 3 – Kanten & Ränder"],
        },
        {
            what: "the filter with a sign, eight pixels over three pages",
            kernel: [0, 1, 0, 1, -4, 1, 0, 1, 0],
            factor: 1,
            border: 0,
            operation: "vorzeichen",
            channel: 0,
            pixels: [[1, 1], [2, 2], [3, 3], [4, 4], [5, 5], [6, 6], [7, 7], [0, 16]],
            native: ["--kernel", "0,1,0,1,-4,1,0,1,0", "--factor", "1", "--border", "spiegeln", "--verfahren", "vorzeichen"],
        },
    ];
    for (const c of cases) {
        it(c.what, async () => {
            const page = await pageWithPicture();
            if (c.kernel) {
                for (let index = 0; index < 9; ++index)
                    await page.fill(`#SG1-${index % 3}-${Math.floor(index / 3)}`, String(c.kernel[index]));
                await page.fill("#Edit1", String(c.factor));
            }
            await page.check(`#rg1-${c.border}`);
            await page.click("#M5");
            await page.click('[data-command="ArbeitsblattErstellen"]');
            await page.selectOption("#arbeitsblatt-verfahren", c.operation);
            await page.selectOption("#arbeitsblatt-kanal", String(c.channel));
            if (c.propose)
                await page.click("#arbeitsblatt-vorschlagen");
            for (const [x, y] of c.pixels ?? [])
                await clickPixel(page, x, y);
            if (c.solutions === false)
                await page.uncheck("#arbeitsblatt-loesungen");
            if (c.title)
                await page.fill("#arbeitsblatt-titel", c.title);
            const listed = await page.$$eval("#arbeitsblatt-aufgaben option", (items) => items.map((item) => item.textContent));
            assert.equal(listed.length, c.propose ? 3 : c.pixels.length);
            const pixelArgs = (c.pixels ?? []).flatMap(([x, y]) => ["--pixel", `${x},${y}`]);
            const pagePdf = await printed(page, c.operation);
            const nativePdf = nativeSheet(c.operation, [...c.native, ...pixelArgs]);
            assert.deepEqual(pagesOf(pagePdf), pagesOf(nativePdf));
            // The solution lines, each as the desktop prints it.
            const lupe = await page.$$eval("#druck .lupe", (lines) => lines.map((line) => line.textContent));
            assert.equal(lupe.length, c.solutions === false ? 0 : listed.length);
            const desktop = flowing(nativePdf);
            for (const lines of lupe)
                assert.ok(desktop.includes(lines.replace(/\s+/g, " ")), `${lines} is not in the desktop's worksheet`);
            assert.deepEqual(page.errors, []);
            await page.context().close();
        });
    }
});

describe("the worksheet's dialog", { skip }, () => {
    it("takes a clicked pixel out again, refuses a ninth, follows the operation in its title and leaves the window its keys", async () => {
        const page = await pageWithPicture();
        await page.click("#M5");
        await page.click('[data-command="ArbeitsblattErstellen"]');
        assert.equal(await page.inputValue("#arbeitsblatt-titel"), "Arbeitsblatt: Hipass-Verfahren");
        assert.equal(await page.isDisabled("#arbeitsblatt-erstellen"), true);
        await clickPixel(page, 3, 2);
        await clickPixel(page, 0, 16);
        await clickPixel(page, 3, 2);
        const options = () => page.$$eval("#arbeitsblatt-aufgaben option", (items) => items.map((item) => item.textContent));
        assert.deepEqual(await options(), ["1.  Pixel (0, 16) – in der Ecke unten links"]);
        for (let x = 1; x <= 8; ++x)
            await clickPixel(page, x, 5);
        assert.equal((await options()).length, 8);
        assert.equal(await page.isDisabled("#arbeitsblatt-vorschlagen"), true);
        await page.selectOption("#arbeitsblatt-verfahren", "median");
        assert.equal(await page.inputValue("#arbeitsblatt-titel"), "Arbeitsblatt: Median");
        // A title of one's own stays when the operation changes.
        await page.fill("#arbeitsblatt-titel", "Meins");
        await page.selectOption("#arbeitsblatt-verfahren", "filter");
        assert.equal(await page.inputValue("#arbeitsblatt-titel"), "Meins");
        // Not modal: outside it the window keeps its keys, inside it Esc closes it.
        await page.focus("#SG1-1-1");
        await page.keyboard.press("Enter");
        assert.equal(await page.textContent('[data-command="Rueckgaengig"] .caption'), "Rückgängig: Filter anwenden");
        assert.equal(await page.isVisible("#arbeitsblatt"), true);
        await page.focus("#arbeitsblatt-titel");
        await page.keyboard.press("Escape");
        assert.equal(await page.isVisible("#arbeitsblatt"), false);
        assert.equal(await page.textContent('[data-command="Rueckgaengig"] .caption'), "Rückgängig: Filter anwenden");
        await page.context().close();
    });

    it("refuses a kernel entry that is no integer with the grid's message", async () => {
        const page = await pageWithPicture();
        await page.fill("#SG1-1-1", "x");
        await page.click("#M5");
        await page.click('[data-command="ArbeitsblattErstellen"]');
        assert.equal(await page.inputValue("#arbeitsblatt-titel"), "Arbeitsblatt: eigener Filter");
        await clickPixel(page, 3, 2);
        await page.click("#arbeitsblatt-erstellen");
        await page.waitForSelector("#fehler[open]");
        assert.equal(await page.textContent("#fehler .meldung"), "'x' is not a valid integer value.");
        assert.equal(await page.evaluate(() => window.gedruckt ?? 0), 0);
        await page.context().close();
    });
});
