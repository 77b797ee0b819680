// What the page asks of the core (the project's image, ops, model and lesson layers compiled to
// WebAssembly). Only this file knows how the compiled module spells it; the page speaks to
// `Core`, so the window's code reads as the desktop's handlers do.

export interface OperationRow {
    id: string; // the command line's id, "graustufen"
    caption: string; // the button's or preset's German caption
    description: string; // the tooltip
    control: string; // "D4", "S1"; empty for an operation without a button
    kind: "Filter" | "Preset" | "Pixels" | "Turn";
}

// The typed settings of the filter as the fields hold them: nine cells row by row, the factor.
export interface Entries {
    cells: string[];
    factor: string;
    border: number; // 0 "Spiegeln", 1 "Erweitern", 2 "Ignorieren"
}

export interface View {
    width: number;
    height: number;
    left: number; // the place of the view in the view panel, as the centring left it
    top: number;
    // width × height pixels, opaque; valid until the next call into the core
    rgba: Uint8ClampedArray<ArrayBuffer>;
}

// A parameter of an item of the menu "Verfahren" as its dialog shows it (the filter settings,
// which the main window holds, left out).
export interface VerfahrenParameter {
    id: string;
    label: string; // "Anteil:"
    access: number; // the place of the label's access key, -1 for none
    tooltip: string;
    kind: "integer" | "integerOrName" | "choice";
    minimum: number;
    maximum: number;
    default: number; // the number until one is given, also beside a name chosen
    range: string; // "(0 bis 100)", with the minus sign
    list: boolean; // a Choice of many names, shown as a list
    names: { id: string; shown: string }[];
}

export interface VerfahrenItem {
    id: string;
    text: string; // the item's text, "Median …"
    access: number; // the place of its access key in the text, -1 for none
    caption: string; // the dialog's title and the step's name
    description: string;
    readsPanel: boolean; // it names what of the filter panel it uses
    readsKernel: boolean; // it offers kernels to type into the grid
    usesTooltip: string;
    parameters: VerfahrenParameter[];
}

// A parameter's value in a dialog: a whole number or the index of a name.
export type VerfahrenValue = { number: number } | { name: number };

export interface KernelChoice {
    caption: string;
    kernel: number[]; // row by row from the top left
    factor: number;
}

export interface Core {
    operations(): OperationRow[];
    // The menu "Verfahren": its groups of items in order.
    verfahrenMenu(): VerfahrenItem[][];
    verfahrenKernels(): KernelChoice[];
    // The values the item's next run takes, one for each of its parameters.
    verfahrenValues(id: string): VerfahrenValue[];
    // What of the filter panel its dialog says it uses, as the entries stand; empty for none.
    verfahrenUses(id: string): string;
    // The result with these values shown in place of the view (after setEntries); empty, or the
    // text saying why there is none.
    verfahrenPreview(id: string, values: VerfahrenValue[]): string;
    verfahrenEndPreview(): void;
    // OK: the values kept for the next time, the operation applied as one step.
    verfahrenApply(id: string, values: VerfahrenValue[]): void;
    // The tooltip of a control that runs no operation ("SG1", "CB1"), empty for none.
    controlTip(control: string): string;
    setEntries(entries: Entries): void;
    // The entries as a step left them, with the caption the preset list shows.
    entries(): Entries & { preset: string; autoReset: boolean };
    setAutoReset(on: boolean): void;
    // Runs the operation as its press does (by id or control name); throws an Error with the
    // message the error box shows.
    press(id: string): void;
    // The entry (0..8 the cells, 9 the factor) whose text the last press could not convert.
    failedEntry(): number;
    zuruecksetzen(): void;
    view(): View;
    undo(): void;
    redo(): void;
    undoName(): string; // empty when there is nothing to undo
    redoName(): string;
    // A picture file the core decodes itself (BMP, PNG); throws with the desktop's message.
    loadFile(name: string, bytes: Uint8Array): void;
    // A picture the browser decoded: RGBA without premultiplication, composed on white there.
    loadPixels(name: string, width: number, height: number, rgba: Uint8ClampedArray): void;
    loadBuiltIn(): void;
    // The work afresh: the built-in photograph taken over, the start settings, no history.
    start(): void;
    // The view as a file of the kind ("png", "bmp").
    encode(kind: "png" | "bmp"): Uint8Array;
    // The file name the save proposes, without extension ("astronaut-hipass").
    proposedName(): string;
    kurzanleitung(menuKeys: { keys: string[]; item: string; menu: string }[]): string;
    version(): string;
    // Which build of the core runs: "simd", or "scalar" where the browser lacks WebAssembly SIMD.
    build(): string;
    // The panels' functions (web/API.md, "The panels"): a number, a string, the core's memory
    // (read anew after every call).
    call(name: string, ...args: (string | number)[]): number;
    text(name: string, ...args: (string | number)[]): string;
    memory(): Uint8Array<ArrayBuffer>;
    // The plain calls, for the page's modules with functions of their own (web/API.md).
    raw: RawCore;
}

export interface RawCore {
    number(name: string, ...args: unknown[]): number;
    text(name: string, ...args: unknown[]): string;
    // Throws fl_error()'s text when the call returns 1.
    checked(name: string, ...args: unknown[]): void;
    // Copies the bytes into a block of the core's memory for the call, freed afterwards.
    withBlock(bytes: Uint8Array, work: (address: number) => void): void;
    // Read anew after every call: a grown memory replaces the buffer.
    heap(): Uint8Array<ArrayBuffer>;
}

interface CompiledModule {
    ccall(name: string, returns: string | null, types: string[], args: unknown[]): any;
    UTF8ToString(address: number): string;
    HEAPU8: Uint8Array<ArrayBuffer>;
    farblaborBuild?: string;
}

declare global {
    interface Window {
        createFarblaborCore?: (options?: object) => Promise<CompiledModule>;
        // The WebAssembly the one-file page carries, unpacked before the core starts.
        farblaborWasm?: () => Promise<Uint8Array | undefined>;
        // The built-in photograph as PNG (base64), handed to the core before it starts.
        farblaborFoto?: string;
    }
}

// The table's kinds as the core writes them.
const kKinds: Record<string, OperationRow["kind"]> = {
    filter: "Filter",
    preset: "Preset",
    pixels: "Pixels",
    turn: "Turn",
};

// Wraps the compiled module's C functions: every call either returns or throws an Error with
// the text the error box shows.
function adapt(module: CompiledModule): Core {
    const types = (args: unknown[]) => args.map((arg) => (typeof arg === "string" ? "string" : "number"));
    const number = (name: string, ...args: unknown[]): number => module.ccall(name, "number", types(args), args);
    const text = (name: string, ...args: unknown[]): string => module.UTF8ToString(number(name, ...args));
    const checked = (name: string, ...args: unknown[]) => {
        if (number(name, ...args) !== 0)
            throw new Error(text("fl_error"));
    };
    const valueText = (values: VerfahrenValue[]) =>
        values.map((value) => ("number" in value ? String(value.number) : `#${value.name}`)).join(";");
    let photographGiven = false;
    // Bytes into the core's memory for the length of one call.
    const withBlock = (bytes: Uint8Array, work: (address: number) => void) => {
        const address = number("fl_alloc", Math.max(1, bytes.length));
        if (address === 0)
            throw new Error("Cannot read picture: not enough memory");
        try {
            module.HEAPU8.set(bytes, address);
            work(address);
        } finally {
            number("fl_free", address);
        }
    };
    return {
        operations: () =>
            JSON.parse(text("fl_operations")).map((row: any) => ({
                id: row.id,
                caption: row.caption,
                description: row.description,
                control: row.control ?? "",
                kind: kKinds[row.kind] ?? "Pixels",
            })),
        verfahrenMenu: () => JSON.parse(text("fl_verfahren_menu")),
        verfahrenKernels: () => JSON.parse(text("fl_verfahren_kernels")),
        verfahrenValues: (id) => JSON.parse(text("fl_verfahren_values", id)),
        verfahrenUses: (id) => text("fl_verfahren_uses", id),
        verfahrenPreview: (id, values) => text("fl_verfahren_preview", id, valueText(values)),
        verfahrenEndPreview: () => void number("fl_verfahren_end_preview"),
        verfahrenApply: (id, values) => checked("fl_verfahren_apply", id, valueText(values)),
        controlTip: (control) => text("fl_control_tip", control),
        setEntries: (entries) => {
            entries.cells.forEach((cellText, index) => number("fl_set_cell", index, cellText));
            number("fl_set_factor", entries.factor);
            number("fl_set_border", entries.border);
        },
        entries: () => {
            const shown = JSON.parse(text("fl_entries"));
            return {
                cells: shown.cells,
                factor: shown.factor,
                border: shown.border,
                preset: shown.preset ?? "",
                autoReset: Boolean(shown.autoReset),
            };
        },
        setAutoReset: (on) => void number("fl_set_auto_reset", on ? 1 : 0),
        press: (id) => checked("fl_press", id),
        failedEntry: () => number("fl_failed_entry"),
        zuruecksetzen: () => checked("fl_reset"),
        view: () => {
            const width = number("fl_view_width");
            const height = number("fl_view_height");
            const left = number("fl_view_left");
            const top = number("fl_view_top");
            const address = width * height > 0 ? number("fl_view_rgba") : 0;
            // A view of the core's memory, not a copy: it holds until the next call into the core
            // (which may grow the memory or change the view), long enough to paint it.
            const rgba = new Uint8ClampedArray(module.HEAPU8.buffer, address, width * height * 4);
            return { width, height, left, top, rgba };
        },
        undo: () => checked("fl_undo"),
        redo: () => checked("fl_redo"),
        undoName: () => (number("fl_can_undo") ? text("fl_undo_name") : ""),
        redoName: () => (number("fl_can_redo") ? text("fl_redo_name") : ""),
        loadFile: (name, bytes) => withBlock(bytes, (address) => checked("fl_load_file", address, bytes.length, name)),
        loadPixels: (name, width, height, rgba) =>
            withBlock(new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.byteLength), (address) =>
                checked("fl_load_rgba", address, width, height, name),
            ),
        loadBuiltIn: () => checked("fl_load_builtin"),
        start: () => {
            if (!photographGiven && window.farblaborFoto) {
                const photograph = Uint8Array.from(atob(window.farblaborFoto), (char) => char.charCodeAt(0));
                withBlock(photograph, (address) => number("fl_set_photograph", address, photograph.length));
                photographGiven = true;
            }
            checked("fl_start");
        },
        encode: (kind) => {
            checked(kind === "png" ? "fl_save_png" : "fl_save_bmp");
            const address = number("fl_saved_address");
            return module.HEAPU8.slice(address, address + number("fl_saved_length"));
        },
        proposedName: () => text("fl_save_name"),
        kurzanleitung: (menuKeys) =>
            text("fl_kurzanleitung", menuKeys.map((item) => `${item.keys.join(", ")}\t${item.item}\t${item.menu}`).join("\n")),
        version: () => text("fl_version"),
        build: () => module.farblaborBuild ?? "simd",
        call: number,
        text,
        memory: () => module.HEAPU8,
        raw: { number, text, checked, withBlock, heap: () => module.HEAPU8 },
    };
}

let loaded: Promise<Core> | null = null;

// The core, compiled once for the page; fl_start makes its work afresh.
export function loadCore(): Promise<Core> {
    loaded ??= (async () => {
        if (!window.createFarblaborCore)
            throw new Error("Der Kern von Farblabor fehlt in dieser Seite.");
        const wasmBinary = window.farblaborWasm ? await window.farblaborWasm() : undefined;
        // "?kern=scalar" runs the build for browsers without SIMD, to try it where SIMD is.
        const build = new URLSearchParams(location.search).get("kern");
        const options = { ...(wasmBinary ? { wasmBinary } : {}), ...(build ? { build } : {}) };
        return adapt(await window.createFarblaborCore(options));
    })();
    return loaded;
}
