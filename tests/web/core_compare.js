// The browser's core beside the native program: every operation of the table at each border
// option, typed kernels of 16- and 32-bit sums, a chain with undo and redo, and the PNG and BMP
// files of the test data loaded, each view saved as BMP by both and compared byte for byte, in
// the SIMD build and the scalar one. A conversion message and the PNG's pixels are checked too.
//
//   [FARBLABOR_PNGSUITE=folder] node tests/web/core_compare.js NATIVE_FARBLABOR build/web/farblabor-core.js
//
// Exits 1 with the differing cases listed.

"use strict";
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const [native, loader] = process.argv.slice(2);
if (!native || !loader) {
    console.error("usage: node core_compare.js NATIVE_FARBLABOR farblabor-core.js");
    process.exit(2);
}
const root = path.resolve(__dirname, "../..");
const createFarblaborCore = require(path.resolve(loader));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "farblabor-core-"));
const photograph = path.join(root, "resources/demo.bmp");
const borders = ["spiegeln", "erweitern", "ignorieren"];

function nativeView(input, args) {
    const out = path.join(scratch, "native.bmp");
    execFileSync(native, [...args, "--force", "-o", out, input], { stdio: ["ignore", "ignore", "pipe"] });
    return fs.readFileSync(out);
}

// The core's calls as the page makes them.
function wrap(core) {
    const call = (name, ...args) =>
        core.ccall(name, "number", args.map((a) => (typeof a === "string" ? "string" : "number")), args);
    const text = (name, ...args) => core.UTF8ToString(call(name, ...args));
    const checked = (name, ...args) => {
        if (call(name, ...args) !== 0)
            throw new Error(`${name}: ${text("fl_error")}`);
    };
    return {
        call,
        text,
        checked,
        load(file) {
            const bytes = fs.readFileSync(file);
            const address = call("fl_alloc", bytes.length);
            core.HEAPU8.set(bytes, address);
            try {
                checked("fl_load_file", address, bytes.length, path.basename(file));
            } finally {
                call("fl_free", address);
            }
        },
        savedBmp() {
            checked("fl_save_bmp");
            const address = call("fl_saved_address");
            return Buffer.from(core.HEAPU8.slice(address, address + call("fl_saved_length")));
        },
        savedPng() {
            checked("fl_save_png");
            const address = call("fl_saved_address");
            return Buffer.from(core.HEAPU8.slice(address, address + call("fl_saved_length")));
        },
    };
}

// A press of each operation as the command line runs it: the automatic reset off, the border
// option and any kernel typed into the entries first.
function press(c, { ops, border, kernel, factor }) {
    c.checked("fl_start");
    c.call("fl_set_auto_reset", 0);
    c.call("fl_set_border", borders.indexOf(border));
    if (kernel)
        kernel.forEach((k, i) => c.call("fl_set_cell", i, String(k)));
    if (factor !== undefined)
        c.call("fl_set_factor", String(factor));
    for (const op of ops)
        c.checked("fl_press", op);
}

function argsOf({ ops, border, kernel, factor }) {
    const args = ["--border", border];
    if (kernel)
        args.push("--kernel", kernel.join(","));
    if (factor !== undefined)
        args.push("--factor", String(factor));
    for (const op of ops)
        args.push("--apply", op);
    return args;
}

async function main() {
    const failures = [];
    const expect = (ok, what) => {
        if (!ok)
            failures.push(what);
    };
    const builds = ["simd", "scalar"];
    const cores = {};
    for (const build of builds)
        cores[build] = wrap(await createFarblaborCore({ build }));

    const operations = JSON.parse(cores.simd.text("fl_operations"));
    const cases = [];
    for (const operation of operations) {
        const filters = operation.kind === "filter" || operation.kind === "preset";
        for (const border of filters ? borders : ["ignorieren"])
            cases.push({ ops: [operation.id], border });
    }
    // The neighbourhood operations read the border option of the filter settings, which a press
    // of the filter applies from the entries.
    for (const op of ["median", "minimum", "maximum", "kantenstaerke"]) {
        for (const border of ["spiegeln", "erweitern"])
            cases.push({ ops: ["filter", op], border });
    }
    // An asymmetric kernel of 16-bit sums, one of 32-bit sums with wrap-around, a zero-sum one and
    // a chain of operations of every kind.
    for (const border of borders) {
        cases.push({ ops: ["filter"], border, kernel: [1, 2, 0, -1, 3, 0, 0, -2, 1], factor: 3 });
        cases.push({ ops: ["filter"], border, kernel: [70000, -3, 5, 1, -200000, 7, 9, 11, 123456], factor: 7 });
        cases.push({ ops: ["filter"], border, kernel: [-1, -2, -1, 0, 0, 0, 1, 2, 1], factor: 1 });
        // 16-bit coefficients whose sums need 32 bits, with and without a division, and a
        // narrow kernel with a coefficient of 128, which no signed byte holds.
        cases.push({ ops: ["filter"], border, kernel: [100, 200, 100, 0, -500, 0, 100, 200, 100], factor: 7 });
        cases.push({ ops: ["filter"], border, kernel: [30000, -30000, 12345, -1, 2, 3, -32768, 32767, 5], factor: 65535 });
        cases.push({ ops: ["filter"], border, kernel: [300, -20, 0, 0, 1, 0, 0, 0, 9], factor: 1 });
        cases.push({ ops: ["filter"], border, kernel: [-128, 0, 0, 0, 128, 0, 0, 0, 127], factor: 3 });
    }
    cases.push({ ops: ["gauss", "drehen", "kontrast", "spiegeln-horizontal", "laplace", "sepia"], border: "spiegeln" });

    const expected = new Map();
    for (const c of cases)
        expected.set(c, nativeView(photograph, argsOf(c)));
    for (const build of builds) {
        for (const c of cases) {
            press(cores[build], c);
            const same = cores[build].savedBmp().equals(expected.get(c));
            expect(same, `${build}: ${c.ops.join(" ")} --border ${c.border} ${c.kernel ? c.kernel.join(",") : ""}`);
        }

        // Undo and redo bring back the views the steps made.
        const chain = cases[cases.length - 1];
        const core = cores[build];
        press(core, chain);
        core.checked("fl_undo");
        core.checked("fl_undo");
        const twoBack = nativeView(photograph, argsOf({ ...chain, ops: chain.ops.slice(0, -2) }));
        expect(core.savedBmp().equals(twoBack), `${build}: two steps undone`);
        expect(core.text("fl_redo_name") === "Laplace-Verfahren", `${build}: the redo step's name`);
        core.checked("fl_redo");
        core.checked("fl_redo");
        expect(core.savedBmp().equals(expected.get(chain)), `${build}: two steps redone`);

        // A cell that is no integer: the desktop's message, the entry named, the picture kept.
        core.checked("fl_start");
        core.call("fl_set_cell", 4, "9a");
        expect(core.call("fl_press", "filter") === 1, `${build}: a press with a wrong cell fails`);
        expect(core.text("fl_error") === "'9a' is not a valid integer value.", `${build}: ${core.text("fl_error")}`);
        expect(core.call("fl_failed_entry") === 4, `${build}: the failed entry`);
    }

    // Pictures loaded from files: the PNG suite (FARBLABOR_PNGSUITE, else beside the checkout),
    // and a BMP the native program writes.
    const inputs = [];
    const pngsuite = process.env.FARBLABOR_PNGSUITE || path.join(root, "..", "shared/testdata/pngsuite");
    if (fs.existsSync(pngsuite)) {
        for (const name of fs.readdirSync(pngsuite).sort()) {
            // x*: files that are broken on purpose; the messages differ in wording.
            if (name.endsWith(".png") && !name.startsWith("x"))
                inputs.push(path.join(pngsuite, name));
        }
    } else {
        console.log("PNG suite missing: PNG files skipped");
    }
    const bmp = path.join(scratch, "gauss.bmp");
    fs.writeFileSync(bmp, nativeView(photograph, ["--apply", "gauss"]));
    inputs.push(bmp);
    for (const input of inputs) {
        const want = nativeView(input, []);
        for (const build of builds) {
            const core = cores[build];
            core.checked("fl_start");
            core.load(input);
            expect(core.savedBmp().equals(want), `${build}: loading ${path.basename(input)}`);
        }
    }

    // The core's PNG holds the view's pixels: the native program reads it back to the same BMP.
    const core = cores.simd;
    press(core, { ops: ["sepia"], border: "ignorieren" });
    const png = path.join(scratch, "sepia.png");
    fs.writeFileSync(png, core.savedPng());
    expect(nativeView(png, []).equals(core.savedBmp()), "the PNG saved holds the view's pixels");

    fs.rmSync(scratch, { recursive: true, force: true });
    const total = cases.length * builds.length + inputs.length * builds.length;
    if (failures.length) {
        console.error(`${failures.length} differ:\n  ${failures.join("\n  ")}`);
        process.exit(1);
    }
    console.log(`core and native program agree: ${total} views and the checks beside them`);
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
