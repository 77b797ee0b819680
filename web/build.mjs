// Puts the page together as one HTML file: the styles, the speed buttons' glyphs as PNG data,
// the core's script (when given) and the compiled page script, so that it opens from file://
// with nothing beside it.
//
//   node build.mjs [--core farblabor-core.js [--wasm farblabor-core.wasm]] [--out farblabor.html]
//
// --core is the script that defines createFarblaborCore (emscripten's factory, or a loader that
// picks a build and defines window.farblaborWasm itself); --wasm carries its WebAssembly as
// base64 in the page, as a separate .wasm is refused from file://.

import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
const args = process.argv.slice(2);
const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args[at + 1] : fallback;
};
const corePath = option("--core", "");
const wasmPath = option("--wasm", "");
const outPath = option("--out", join(root, "build/web-page/farblabor.html"));

// A 4-bit BMP glyph as RGBA, its background (the colour of the bottom-left pixel) transparent,
// as the desktop draws a speed button's glyph.
function glyphPixels(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const offset = view.getUint32(10, true);
    const width = view.getInt32(18, true);
    const height = view.getInt32(22, true);
    if (view.getUint16(28, true) !== 4)
        throw new Error("a glyph has 16 colours");
    const palette = 14 + view.getUint32(14, true);
    const stride = Math.ceil(width / 8) * 4;
    const index = (x, y) => {
        const byte = bytes[offset + (height - 1 - y) * stride + (x >> 1)];
        return x & 1 ? byte & 15 : byte >> 4;
    };
    const background = index(0, height - 1);
    const rgba = Buffer.alloc(width * height * 4);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const i = index(x, y);
            const at = (y * width + x) * 4;
            rgba[at] = bytes[palette + i * 4 + 2];
            rgba[at + 1] = bytes[palette + i * 4 + 1];
            rgba[at + 2] = bytes[palette + i * 4];
            rgba[at + 3] = i === background ? 0 : 255;
        }
    }
    return { width, height, rgba };
}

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
function png({ width, height, rgba }) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8; // bits per sample
    header[9] = 6; // RGBA
    const rows = Buffer.alloc((width * 4 + 1) * height);
    for (let y = 0; y < height; ++y)
        rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        chunk("IDAT", deflateSync(rows)),
        chunk("IEND", Buffer.alloc(0)),
    ]);
}

// The built-in photograph (a 32-bit BMP, rows bottom-up) as an RGB PNG, which the core takes
// over at its start as the desktop takes its resource.
function photographPng() {
    const bytes = readFileSync(join(root, "resources/demo.bmp"));
    const offset = bytes.readUInt32LE(10);
    const width = bytes.readInt32LE(18);
    const height = bytes.readInt32LE(22);
    const step = bytes.readUInt16LE(28) / 8;
    const stride = Math.ceil((width * step) / 4) * 4;
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;
    header[9] = 2; // RGB
    const rows = Buffer.alloc((width * 3 + 1) * height);
    for (let y = 0; y < height; ++y) {
        const from = offset + (height - 1 - y) * stride;
        for (let x = 0; x < width; ++x) {
            const at = y * (width * 3 + 1) + 1 + x * 3;
            rows[at] = bytes[from + x * step + 2];
            rows[at + 1] = bytes[from + x * step + 1];
            rows[at + 2] = bytes[from + x * step];
        }
    }
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        chunk("IDAT", deflateSync(rows, { level: 9 })),
        chunk("IEND", Buffer.alloc(0)),
    ]);
}

const glyphs = {};
for (const name of ["arrow_h", "arrow_v", "arrow_hook"]) {
    const pixels = glyphPixels(readFileSync(join(root, "resources", `${name}.bmp`)));
    glyphs[name] = "data:image/png;base64," + png(pixels).toString("base64");
}

// The compiled modules in the order they use each other, as one script of its own scope.
function pageScript() {
    const parts = ["core", "dom", "layout", "pictures", "panels", "verfahren", "sessions", "worksheet", "ueben", "main"].map((name) => {
        let text = readFileSync(join(root, "build/web-page/js", `${name}.js`), "utf8");
        text = text.replace(/^import\s[\s\S]*?\sfrom\s+"[^"]+";\s*$/gm, "");
        text = text.replace(/^export (?=(async |function |const |let |class ))/gm, "");
        text = text.replace(/^export \{\};\s*$/gm, "");
        if (/^\s*(import|export)\b/m.test(text))
            throw new Error(`${name}.js: a module line is left that one script cannot hold`);
        return withoutIndent(text);
    });
    return `"use strict";\n(() => {\n${parts.join("\n")}\n})();`;
}

// The script without the indentation of its lines, which the file need not carry; a line inside
// a template literal that spans lines keeps its own.
function withoutIndent(text) {
    let inTemplate = false;
    return text
        .split("\n")
        .map((line) => {
            const kept = inTemplate ? line : line.replace(/^\s+/, "");
            if ((line.match(/`/g) ?? []).length % 2)
                inTemplate = !inTemplate;
            return kept;
        })
        .join("\n");
}

// Text inside a <script> element must not close it.
const inScript = (text) => text.replace(/<\/(script)/gi, "<\\/$1");

let page = readFileSync(join(here, "page/index.html"), "utf8");
const fill = (mark, text) => {
    page = page.replace(mark, () => text);
};
fill("/*ICON*/", "data:image/png;base64," + readFileSync(join(root, "resources/star64.png")).toString("base64"));
fill("/*STYLES*/", ["farblabor.css", "arbeitsblatt.css"].map((name) => readFileSync(join(here, "page", name), "utf8")).join("\n"));
// A packed core (make web's) hands the photograph over itself; emscripten's own output with its
// .wasm beside it gets it from the page.
fill(
    "/*GLYPHS*/",
    `window.farblaborGlyphs = ${JSON.stringify(glyphs)};\n` +
        (wasmPath ? `window.farblaborFoto = "${photographPng().toString("base64")}";` : ""),
);
let core = corePath ? readFileSync(corePath, "utf8") : "";
if (wasmPath) {
    const wasm = readFileSync(wasmPath).toString("base64");
    core += `\nwindow.farblaborWasm = async () => Uint8Array.from(atob("${wasm}"), (c) => c.charCodeAt(0));\n`;
}
fill("/*CORE*/", inScript(core));
fill("/*SCRIPT*/", inScript(pageScript()));
mkdirSync(dirname(outPath), { recursive: true });
writeFileSync(outPath, page);
console.log(`${outPath}: ${page.length} bytes`);
