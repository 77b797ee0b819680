// What the page's tests share: headless Chromium (Debian's, driven by playwright-core) on the
// page opened from file://, the native command line for the expected pictures, and the small
// picture files the tests make.

import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";
import { chromium } from "playwright-core";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");
export const pagePath = process.env.FARBLABOR_PAGE ?? join(root, "build/web/farblabor.html");
export const nativePath = process.env.FARBLABOR_NATIVE ?? join(root, "build/release/src/app/farblabor");
export const builtInPhoto = join(root, "resources/demo.bmp");
export const chromiumPath = process.env.FARBLABOR_CHROMIUM ?? "/usr/bin/chromium";

// Why the page's tests cannot run here, or "" when they can.
export function missing() {
    for (const [what, path] of [
        ["the page (make web)", pagePath],
        ["the native program", nativePath],
        ["Chromium", chromiumPath],
    ]) {
        if (!existsSync(path))
            return `${what} is missing: ${path}`;
    }
    return "";
}

export const work = mkdtempSync(join(tmpdir(), "farblabor-web-"));
export function removeWork() {
    rmSync(work, { recursive: true, force: true });
}

export async function launch() {
    return chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
}

// A page of its own, the window ready (built-in photograph shown, controls enabled).
export async function openPage(browser, { width = 1280, height = 800, hasTouch = false, query = "" } = {}) {
    const context = await browser.newContext({ viewport: { width, height }, hasTouch, acceptDownloads: true });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    page.errors = errors;
    await page.goto("file://" + pagePath + query);
    await page.waitForSelector("body[data-bereit=ja]");
    return page;
}

// The view as the canvas holds it: size, place in the view panel and the RGBA bytes.
export async function viewOf(page) {
    const shown = await page.evaluate(() => {
        const canvas = document.getElementById("I1");
        const data = canvas.width && canvas.height
            ? canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data
            : new Uint8ClampedArray();
        let text = "";
        for (let at = 0; at < data.length; at += 0x8000)
            text += String.fromCharCode(...data.subarray(at, at + 0x8000));
        return {
            width: canvas.width,
            height: canvas.height,
            left: canvas.offsetLeft,
            top: canvas.offsetTop,
            rgba: btoa(text),
        };
    });
    return { ...shown, rgba: Buffer.from(shown.rgba, "base64") };
}

// Runs the native command line on `input` and returns the file of the kind it wrote.
export function nativeFile(input, kind, args = []) {
    const out = join(work, `native-${process.hrtime.bigint()}.${kind}`);
    execFileSync(nativePath, [...args, "-o", out, input], { env: { ...process.env, QT_QPA_PLATFORM: "offscreen" } });
    return readFileSync(out);
}
export const nativeBmp = (input, args = []) => nativeFile(input, "bmp", args);

// Drops the file on the view panel as a user drags it from the file manager.
export async function dropFile(page, path, type) {
    const name = path.slice(path.lastIndexOf("/") + 1);
    const data = readFileSync(path).toString("base64");
    await page.evaluate(
        ({ name, data, type }) => {
            const bytes = Uint8Array.from(atob(data), (char) => char.charCodeAt(0));
            const transfer = new DataTransfer();
            transfer.items.add(new File([bytes], name, { type }));
            const target = document.getElementById("P2");
            for (const kind of ["dragenter", "dragover", "drop"])
                target.dispatchEvent(new DragEvent(kind, { dataTransfer: transfer, bubbles: true, cancelable: true }));
        },
        { name, data, type },
    );
}

// A 24- or 32-bit BMP as RGBA rows top-down.
export function bmpPixels(bytes) {
    const width = bytes.readInt32LE(18);
    const stored = bytes.readInt32LE(22);
    const height = Math.abs(stored);
    const bits = bytes.readUInt16LE(28);
    const offset = bytes.readUInt32LE(10);
    const step = bits / 8;
    const stride = Math.ceil((width * bits) / 32) * 4;
    const rgba = Buffer.alloc(width * height * 4);
    for (let y = 0; y < height; ++y) {
        const row = offset + (stored > 0 ? height - 1 - y : y) * stride;
        for (let x = 0; x < width; ++x) {
            const at = (y * width + x) * 4;
            rgba[at] = bytes[row + x * step + 2];
            rgba[at + 1] = bytes[row + x * step + 1];
            rgba[at + 2] = bytes[row + x * step];
            rgba[at + 3] = 255;
        }
    }
    return { width, height, rgba };
}

// Where two pictures first differ, or "" when they are the same.
export function difference(actual, expected) {
    if (actual.width !== expected.width || actual.height !== expected.height)
        return `size ${actual.width}×${actual.height}, expected ${expected.width}×${expected.height}`;
    if (actual.rgba.equals(expected.rgba))
        return "";
    for (let at = 0; at < expected.rgba.length; ++at) {
        if (actual.rgba[at] !== expected.rgba[at]) {
            const pixel = at >> 2;
            const [x, y] = [pixel % expected.width, Math.floor(pixel / expected.width)];
            return `pixel (${x}, ${y}) channel ${at & 3}: ${actual.rgba[at]}, expected ${expected.rgba[at]}`;
        }
    }
    return "";
}

// The page's view against the native program's output for the same input and arguments.
export async function viewDifference(page, input, args) {
    return difference(await viewOf(page), bmpPixels(nativeBmp(input, args)));
}

// --- Small picture files ----------------------------------------------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k)
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(buffer) {
    let c = 0xffffffff;
    for (const byte of buffer)
        c = crcTable[(c ^ byte) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "latin1");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
}

// A PNG of `width` × `height` with `channels` samples a pixel (3 RGB, 4 RGBA, 2 gray and alpha)
// of `depth` bits each (8 or 16); sample(x, y, c) gives each value.
export function png(width, height, channels, depth, sample) {
    const colourType = { 2: 4, 3: 2, 4: 6 }[channels];
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = depth;
    header[9] = colourType;
    const bytesPerSample = depth / 8;
    const stride = width * channels * bytesPerSample + 1;
    const rows = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            for (let c = 0; c < channels; ++c) {
                const at = y * stride + 1 + (x * channels + c) * bytesPerSample;
                if (depth === 16)
                    rows.writeUInt16BE(sample(x, y, c), at);
                else
                    rows[at] = sample(x, y, c);
            }
        }
    }
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        chunk("IDAT", deflateSync(rows)),
        chunk("IEND", Buffer.alloc(0)),
    ]);
}

// An uncompressed 24-bit BMP, rows bottom-up and padded to whole words.
export function bmp24(width, height, sample) {
    const stride = Math.ceil((width * 3) / 4) * 4;
    const file = Buffer.alloc(54 + stride * height);
    file.write("BM", 0, "latin1");
    file.writeUInt32LE(file.length, 2);
    file.writeUInt32LE(54, 10);
    file.writeUInt32LE(40, 14);
    file.writeInt32LE(width, 18);
    file.writeInt32LE(height, 22);
    file.writeUInt16LE(1, 26);
    file.writeUInt16LE(24, 28);
    file.writeUInt32LE(stride * height, 34);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const at = 54 + (height - 1 - y) * stride + x * 3;
            file[at + 2] = sample(x, y, 0);
            file[at + 1] = sample(x, y, 1);
            file[at] = sample(x, y, 2);
        }
    }
    return file;
}

// The JPEG with an EXIF segment after its start marker that gives the orientation.
export function withOrientation(jpeg, orientation) {
    const tiff = Buffer.alloc(26);
    tiff.write("II", 0, "latin1");
    tiff.writeUInt16LE(42, 2);
    tiff.writeUInt32LE(8, 4); // the first directory
    tiff.writeUInt16LE(1, 8); // one entry
    tiff.writeUInt16LE(0x0112, 10); // Orientation
    tiff.writeUInt16LE(3, 12); // SHORT
    tiff.writeUInt32LE(1, 14);
    tiff.writeUInt16LE(orientation, 18);
    tiff.writeUInt32LE(0, 22); // no next directory
    const body = Buffer.concat([Buffer.from("Exif\0\0", "latin1"), tiff]);
    const segment = Buffer.alloc(4);
    segment.writeUInt16BE(0xffe1, 0);
    segment.writeUInt16BE(body.length + 2, 2);
    return Buffer.concat([jpeg.subarray(0, 2), segment, body, jpeg.subarray(2)]);
}

// Writes a file into the tests' folder and returns its path.
export function fixture(name, bytes) {
    const path = join(work, name);
    writeFileSync(path, bytes);
    return path;
}
