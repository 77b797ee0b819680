// Times the whole page (build/web/farblabor.html from file://, headless Chromium, one thread,
// SIMD build) where the core's own benchmark (bench.html) cannot: the page interactive after
// opening the file, a 24 MP JPEG opened beside createImageBitmap of the same file, a press with
// the Betrachter (fitted) and the Histogramm open, one step of "Schritt für Schritt" with its
// repaint, and keeping a 24 MP session. Prints one line per figure.
//
//   node bench/web/page-bench.mjs WORKDIR
//
// The page is watched, not changed: an init script notes when the view's canvas is painted
// (putImageData on #I1) and when the session's IndexedDB transaction completes.

import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");
const { chromium } = createRequire(join(root, "web/package.json"))("playwright-core");
const work = process.argv[2];
const pagePath = join(root, "build/web/farblabor.html");
const native = join(root, "build/release/src/app/farblabor");

// A 6000 x 4000 picture with a photograph's mix of smooth areas and detail, as a JPEG written
// by the native program (quality 95).
function bigJpeg() {
    const w = 6000, h = 4000, stride = w * 3;
    const header = Buffer.alloc(54);
    header.write("BM", 0);
    header.writeUInt32LE(54 + stride * h, 2);
    header.writeUInt32LE(54, 10);
    header.writeUInt32LE(40, 14);
    header.writeInt32LE(w, 18);
    header.writeInt32LE(-h, 22);
    header.writeUInt16LE(1, 26);
    header.writeUInt16LE(24, 28);
    const pixels = Buffer.alloc(stride * h);
    let s = 12345;
    for (let y = 0; y < h; ++y) {
        for (let x = 0; x < w; ++x) {
            s = (s * 1103515245 + 12345) >>> 0;
            const noise = (s >>> 27) - 16;
            const at = y * stride + x * 3;
            pixels[at] = Math.max(0, Math.min(255, ((x * 255) / w + noise) | 0));
            pixels[at + 1] = Math.max(0, Math.min(255, ((y * 255) / h + noise) | 0));
            pixels[at + 2] = Math.max(0, Math.min(255, (128 + 100 * Math.sin((x + y) / 300) + noise) | 0));
        }
    }
    const bmp = join(work, "gross.bmp"), jpeg = join(work, "gross.jpg");
    writeFileSync(bmp, Buffer.concat([header, pixels]));
    execFileSync(native, ["-o", jpeg, "--force", bmp], { env: { ...process.env, QT_QPA_PLATFORM: "offscreen" } });
    return jpeg;
}

const watch = () => {
    window.benchPaints = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        const result = put.apply(this, args);
        if (this.canvas.id === "I1")
            window.benchPaints.push(performance.now());
        return result;
    };
    window.benchStored = [];
    const store = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...args) {
        const started = performance.now();
        this.transaction.addEventListener("complete", () => window.benchStored.push([started, performance.now()]));
        return store.apply(this, args);
    };
    new MutationObserver(() => {
        if (document.body?.dataset.bereit === "ja" && !window.benchReady)
            window.benchReady = performance.now();
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-bereit"] });
};

const best = (values) => Math.min(...values);
const print = (name, ms, goal) => console.log(`${name.padEnd(62)} ${ms}  (${goal})`);

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
try {
    // The page interactive: navigation start to the window ready with the photograph shown.
    const ready = [];
    for (let i = 0; i < 5; ++i) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
        const page = await context.newPage();
        await page.addInitScript(watch);
        await page.goto("file://" + pagePath);
        await page.waitForSelector("body[data-bereit=ja]");
        ready.push(await page.evaluate(() => window.benchReady));
        await context.close();
    }
    print("Seite bedienbar nach dem Öffnen", `${best(ready).toFixed(0)} ms`, "Ziel <= 500 ms");

    const jpeg = bigJpeg();
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript(watch);
    await page.goto("file://" + pagePath);
    await page.waitForSelector("body[data-bereit=ja]");

    // The browser's own decoding of the same bytes, as the page asks for it.
    const bytes = readFileSync(jpeg);
    await page.evaluate((b64) => { window.benchJpeg = new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: "image/jpeg" }); },
        bytes.toString("base64"));
    const decode = [];
    for (let i = 0; i < 3; ++i) {
        decode.push(await page.evaluate(async () => {
            const t = performance.now();
            const bitmap = await createImageBitmap(window.benchJpeg,
                { imageOrientation: "from-image", premultiplyAlpha: "none", colorSpaceConversion: "none" });
            const ms = performance.now() - t;
            bitmap.close();
            return ms;
        }));
    }
    // What the page must do beyond decoding before the core sees a pixel: the bitmap drawn on a
    // canvas and read back (getImageData is the browser's only way to the stored values).
    const readBack = [];
    for (let i = 0; i < 3; ++i) {
        readBack.push(await page.evaluate(async () => {
            const bitmap = await createImageBitmap(window.benchJpeg,
                { imageOrientation: "from-image", premultiplyAlpha: "none", colorSpaceConversion: "none" });
            const t = performance.now();
            const canvas = document.createElement("canvas");
            canvas.width = bitmap.width;
            canvas.height = bitmap.height;
            const context = canvas.getContext("2d", { willReadFrequently: true });
            context.drawImage(bitmap, 0, 0);
            context.getImageData(0, 0, canvas.width, canvas.height);
            bitmap.close();
            return performance.now() - t;
        }));
    }
    // Opening it in the page: the file chosen to the view painted at its size.
    const load = [];
    for (let i = 0; i < 3; ++i) {
        await page.evaluate(() => {
            window.benchPaints = [];
            document.getElementById("OD1").addEventListener("change", () => { window.benchChosen = performance.now(); }, { once: true, capture: true });
        });
        await page.setInputFiles("#OD1", jpeg);
        await page.waitForFunction(() => document.getElementById("I1").width === 6000 && window.benchPaints.length > 0);
        load.push(await page.evaluate(() => window.benchPaints.at(-1) - window.benchChosen));
    }
    const decodeMs = best(decode), loadMs = best(load);
    print("24-MP-JPEG öffnen", `${loadMs.toFixed(0)} ms = ${(loadMs / decodeMs).toFixed(2)} x createImageBitmap (${decodeMs.toFixed(0)} ms; drawImage and getImageData ${best(readBack).toFixed(0)} ms)`, "Ziel <= 1.5 x");

    // One press, the click to the view painted and to the handler's end (the panels update
    // within it), then the next frame.
    const press = async (id) => page.evaluate(async (id) => {
        window.benchPaints = [];
        const t = performance.now();
        document.getElementById(id).click();
        const handled = performance.now();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
        return { painted: (window.benchPaints.at(-1) ?? handled) - t, handled: handled - t, frame: performance.now() - t };
    }, id);
    const presses = async () => {
        const runs = [];
        for (let i = 0; i < 4; ++i)
            runs.push(await press("D5")); // Bild invertieren
        runs.shift();
        return { painted: best(runs.map((r) => r.painted)), handled: best(runs.map((r) => r.handled)), frame: best(runs.map((r) => r.frame)) };
    };
    await presses(); // the first presses grow the memory and fill the history
    const plain = await presses();
    print("Invertieren, 24 MP, ohne Fenster: Ansicht gemalt", `${plain.painted.toFixed(0)} ms (bis zum nächsten Bild ${plain.frame.toFixed(0)} ms)`, "Bezug");
    await page.keyboard.press("F3");
    await page.waitForSelector("#panel-Betrachter");
    await page.keyboard.press("F4");
    await page.waitForSelector("#panel-Histogramm");
    const open = await presses();
    print("  mit Betrachter (eingepasst) und Histogramm: Ansicht gemalt",
        `${open.painted.toFixed(0)} ms = ${(open.painted / plain.painted).toFixed(2)} x`, "Ziel <= 1.2 x");
    print("  beide Fenster aktuell",
        `${open.handled.toFixed(0)} ms = ${(open.handled / plain.painted).toFixed(2)} x (nächstes Bild ${open.frame.toFixed(0)} ms)`, "Ziel <= 3 x");
    await page.keyboard.press("F3");
    await page.keyboard.press("F4");
    const again = await presses();
    print("  wieder ohne Fenster: Ansicht gemalt", `${again.painted.toFixed(0)} ms`, "Bezug");

    // One step of "Schritt für Schritt" on the 24 MP picture: the button's handler, which
    // redraws the panel, then the next frame.
    await page.keyboard.press("F5");
    await page.waitForSelector("#panel-Schritt [data-name=Schritt]");
    const steps = [];
    for (let i = 0; i < 8; ++i) {
        steps.push(await page.evaluate(async () => {
            const t = performance.now();
            document.querySelector("#panel-Schritt [data-name=Schritt]").click();
            const handled = performance.now() - t;
            await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
            return handled;
        }));
    }
    steps.shift();
    print("Ein Schritt von „Schritt für Schritt“ mit Neuzeichnen, 24 MP", `${best(steps).toFixed(1)} ms`, "Ziel <= 5 ms");
    await page.keyboard.press("F5");

    // Keeping the session: Esc ends the work and keeps it; the key to the IndexedDB write done.
    await page.evaluate(() => { window.benchStored = []; });
    const t = await page.evaluate(() => performance.now());
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => window.benchStored.length > 0, null, { timeout: 60000 });
    const [started, done] = await page.evaluate(() => window.benchStored[0]);
    print("24-MP-Sitzung behalten (Bytes und IndexedDB)",
        `${(done - t).toFixed(0)} ms (Bytes ${(started - t).toFixed(0)} ms, Schreiben ${(done - started).toFixed(0)} ms)`, "Ziel <= 1000 ms");
    await context.close();
} finally {
    await browser.close();
}
