// The tool windows as panels in the page: the Pixel-Lupe, the Betrachter, the Histogramm and
// "Schritt für Schritt". Their texts, numbers and pixels come from the core (fl_lupe, fl_walk,
// …); this file only draws them, places them where the desktop's rule puts a tool window, and
// wires their controls and keys.

import { Core } from "./core.js";
import { element } from "./dom.js";

// What the window hands the panels: the core, the entries as typed (so that the Lupe and the
// walk follow typing before a press), and the view's canvas.
export interface PanelHost {
    core(): Core | null;
    applyTyping(): void;
}

export interface Panel {
    name: string; // the element's id: panel-<name>
    title: string;
    command: string; // the desktop's menu item
    width: number; // the panel's size at first, and the least it shrinks to
    height: number;
    minWidth: number;
    minHeight: number;
    build(body: HTMLElement): void;
    refresh(): void;
    // A key while the focus is in the panel; true when the panel took it.
    key?(event: KeyboardEvent, key: string): boolean;
    opened?(): void;
    closed?(): void;
}

let host: PanelHost;
export const made = element;
export const button = (caption: string, name: string, tip: string, work: () => void) => {
    const control = made("button", { type: "button", "data-name": name, title: tip }, caption);
    control.addEventListener("click", work);
    return control;
};
const onCore = (work: (core: Core) => void) => {
    const core = host.core();
    if (core)
        work(core);
};
const json = (name: string, ...args: (string | number)[]) => {
    const core = host.core();
    return core ? JSON.parse(core.text(name, ...args)) : null;
};

// Copies text as "Kopieren" does: the clipboard where the browser grants it, else the old way.
async function copyText(text: string) {
    if (!text)
        return;
    document.body.dataset.kopiert = text.length.toString();
    try {
        await navigator.clipboard.writeText(text);
        return;
    } catch {
        // file:// pages may lack the permission; a selection copied in the gesture works there.
    }
    const field = made("textarea");
    field.value = text;
    document.body.append(field);
    field.select();
    document.execCommand("copy");
    field.remove();
}

// --- Which pixel of the view lies under a pointer ----------------------------------------

export function viewPixel(event: MouseEvent): { x: number; y: number } | null {
    const canvas = document.getElementById("I1") as HTMLCanvasElement;
    const rect = canvas.getBoundingClientRect();
    if (canvas.hidden || rect.width === 0 || rect.height === 0)
        return null;
    const x = Math.floor(((event.clientX - rect.left) * canvas.width) / rect.width);
    const y = Math.floor(((event.clientY - rect.top) * canvas.height) / rect.height);
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height)
        return null;
    return { x, y };
}

// --- The Pixel-Lupe ----------------------------------------------------------------------

const kCells = 11; // pixels across
const kCell = 13; // page pixels a picture pixel
let lupePixel: { x: number; y: number } | null = null;
let lupePinned = false;
let lupeCopied = "";

function drawNeighbourhood(canvas: HTMLCanvasElement, rgba: Uint8ClampedArray) {
    const context = canvas.getContext("2d")!;
    context.fillStyle = "rgb(160, 160, 160)";
    context.fillRect(0, 0, canvas.width, canvas.height);
    if (!lupePixel)
        return;
    for (let y = 0; y < kCells; ++y) {
        for (let x = 0; x < kCells; ++x) {
            const at = (y * kCells + x) * 4;
            if (rgba[at + 3] === 0)
                continue;
            context.fillStyle = `rgb(${rgba[at]}, ${rgba[at + 1]}, ${rgba[at + 2]})`;
            context.fillRect(x * kCell, y * kCell, kCell, kCell);
        }
    }
    const half = Math.floor(kCells / 2) * kCell;
    context.strokeStyle = "#fff";
    context.strokeRect(half - 0.5, half - 0.5, kCell + 1, kCell + 1);
    context.strokeStyle = "#000";
    context.strokeRect(half + 0.5, half + 0.5, kCell - 2, kCell - 2);
}

function showMarker() {
    const marker = document.getElementById("lupe-marke");
    const canvas = document.getElementById("I1") as HTMLCanvasElement;
    if (!marker)
        return;
    const shown = isOpen("Lupe") && lupePinned && lupePixel !== null;
    marker.hidden = !shown;
    if (shown) {
        marker.style.left = `${canvas.offsetLeft + lupePixel!.x - 2}px`;
        marker.style.top = `${canvas.offsetTop + lupePixel!.y - 2}px`;
    }
}

const lupe: Panel = {
    name: "Lupe",
    title: "Pixel-Lupe",
    command: "PixelLupe",
    width: 470,
    height: 600,
    minWidth: 440,
    minHeight: 420,
    build(body) {
        body.append(made("p", { class: "position" }));
        const pictures = made("div", { class: "nachbarn" });
        for (const side of ["vorher", "nachher"]) {
            const figure = made("figure");
            figure.append(made("figcaption", {}, side));
            figure.append(made("canvas", { class: side, width: `${kCells * kCell}`, height: `${kCells * kCell}` }));
            pictures.append(figure);
        }
        body.append(pictures, made("p", { class: "werte" }));
        body.append(made("h3", {}, "Wie die Ansicht entstand"), made("textarea", { class: "entstehung", readonly: "", tabindex: "-1" }));
        body.append(made("h3", {}, "Nächster Filter"), made("textarea", { class: "rechenweg", readonly: "", tabindex: "-1" }));
        body.append(made("p", { class: "hinweis" }));
        const buttons = made("div", { class: "knoepfe" });
        buttons.append(button("Kopieren", "Kopieren", "Den Rechenweg als Text in die Zwischenablage", () => void copyText(lupeCopied)));
        body.append(buttons);
    },
    refresh() {
        const body = panelBody("Lupe");
        host.applyTyping();
        onCore((core) => {
            const texts = lupePixel ? json("fl_lupe", lupePixel.x, lupePixel.y, lupePinned ? 1 : 0) : json("fl_lupe", -1, -1, 0);
            body.querySelector(".position")!.textContent = texts.position;
            body.querySelector(".werte")!.textContent = lupePixel ? texts.values : "";
            (body.querySelector(".entstehung") as HTMLTextAreaElement).value = lupePixel ? texts.origin : "";
            (body.querySelector(".rechenweg") as HTMLTextAreaElement).value = lupePixel ? texts.nextFilter : "";
            body.querySelector(".hinweis")!.textContent = lupePixel ? texts.hint : "";
            lupeCopied = lupePixel ? texts.copied : "";
            const address = core.call("fl_lupe_rgba", lupePixel?.x ?? -100, lupePixel?.y ?? -100);
            const one = kCells * kCells * 4;
            const bytes = new Uint8ClampedArray(core.memory().buffer, address, 2 * one);
            drawNeighbourhood(body.querySelector("canvas.vorher")!, bytes.subarray(0, one));
            drawNeighbourhood(body.querySelector("canvas.nachher")!, bytes.subarray(one));
        });
        showMarker();
    },
    key(event, key) {
        const steps: Record<string, [number, number]> = {
            ArrowLeft: [-1, 0],
            ArrowRight: [1, 0],
            ArrowUp: [0, -1],
            ArrowDown: [0, 1],
        };
        if (steps[key] && lupePixel) {
            const canvas = document.getElementById("I1") as HTMLCanvasElement;
            lupePixel = {
                x: Math.min(Math.max(0, canvas.width - 1), Math.max(0, lupePixel.x + steps[key][0])),
                y: Math.min(Math.max(0, canvas.height - 1), Math.max(0, lupePixel.y + steps[key][1])),
            };
            lupePinned = true;
            lupe.refresh();
            return true;
        }
        if (key === "Strg+C") {
            void copyText(lupeCopied);
            return true;
        }
        return false;
    },
    closed: showMarker,
};

// The Lupe at a pixel of the view: pinned by a click, followed by the pointer while not pinned.
export function showLupePixel(x: number, y: number, pin: boolean) {
    lupePixel = { x, y };
    lupePinned = pin;
    if (isOpen("Lupe"))
        lupe.refresh();
}

// --- The Betrachter ----------------------------------------------------------------------

const kGridZoom = 8;
const kValuesZoom = 48;
let betrachterState: any = null;
let betrachterPointer: { x: number; y: number } | null = null;

function betrachterDo(command: string, a = 0, b = 0, c = 0) {
    betrachterState = json("fl_betrachter_do", command, a, b, c);
    drawBetrachter();
}

function drawBetrachter() {
    const body = panelBody("Betrachter");
    const canvas = body.querySelector("canvas") as HTMLCanvasElement;
    const state = betrachterState;
    onCore((core) => {
        if (!state || canvas.width === 0 || canvas.height === 0)
            return;
        const context = canvas.getContext("2d")!;
        const address = core.call("fl_betrachter_rgba");
        const pixels = new Uint8ClampedArray(core.memory().buffer, address, canvas.width * canvas.height * 4);
        context.putImageData(new ImageData(pixels, canvas.width, canvas.height), 0, 0);
        const zoom = state.zoom;
        // From kGridZoom a thin line parts the pixels; from kValuesZoom each carries its values.
        if (zoom >= kGridZoom) {
            context.fillStyle = "rgba(128, 128, 128, 0.6)";
            const startX = ((state.x % zoom) + zoom) % zoom;
            const startY = ((state.y % zoom) + zoom) % zoom;
            for (let x = startX; x < canvas.width; x += zoom)
                context.fillRect(Math.round(x), 0, 1, canvas.height);
            for (let y = startY; y < canvas.height; y += zoom)
                context.fillRect(0, Math.round(y), canvas.width, 1);
            if (zoom >= kValuesZoom) {
                context.font = "10px 'DejaVu Sans', sans-serif";
                context.textAlign = "center";
                context.textBaseline = "middle";
                for (let y = startY - zoom; y < canvas.height; y += zoom)
                    for (let x = startX - zoom; x < canvas.width; x += zoom) {
                        const cx = Math.floor(x + zoom / 2);
                        const cy = Math.floor(y + zoom / 2);
                        if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height)
                            continue;
                        const values = core.text("fl_betrachter_pixel", cx, cy);
                        if (!values)
                            continue;
                        // A practice task's result stays back ("beim Üben verborgen").
                        if (!/^\d/.test(values)) {
                            context.fillStyle = "#fff";
                            context.fillText("verborgen", cx, cy);
                            continue;
                        }
                        const [r, g, b] = values.split(" ").map(Number);
                        const light = (77 * r + 151 * g + 28 * b) >> 8 > 128;
                        context.fillStyle = light ? "#000" : "#fff";
                        ["R " + r, "G " + g, "B " + b].forEach((line, i) => context.fillText(line, cx, cy + (i - 1) * 12));
                    }
            }
        }
        if (state.split) {
            context.fillStyle = "#000";
            context.fillRect(state.divider - 1, 0, 3, canvas.height);
            context.fillStyle = "#fff";
            context.fillRect(state.divider, 0, 1, canvas.height);
            context.font = "12px 'DejaVu Sans', sans-serif";
            context.textBaseline = "top";
            const label = (text: string, x: number, right: boolean) => {
                const width = context.measureText(text).width + 8;
                const left = right ? x - 6 - width : x + 6;
                context.fillStyle = "rgba(0, 0, 0, 0.6)";
                context.fillRect(left, 4, width, 18);
                context.fillStyle = "#fff";
                context.textAlign = "left";
                context.fillText(text, left + 4, 7);
            };
            label(state.left, state.divider, true);
            label(state.right, state.divider, false);
        }
    });
    if (state) {
        const status = betrachterPointer
            ? json("fl_betrachter_do", "status", betrachterPointer.x, betrachterPointer.y, 0)?.status
            : state.status;
        body.querySelector(".status")!.textContent = status ?? "";
        const toggle = (name: string, on: boolean, enabled = true) => {
            const control = body.querySelector<HTMLButtonElement>(`[data-name=${name}]`)!;
            control.setAttribute("aria-pressed", on ? "true" : "false");
            control.disabled = !enabled;
        };
        toggle("VorherNachher", state.split === 1);
        toggle("GemerktAnsicht", state.split === 2, state.gemerkt);
        body.querySelector<HTMLButtonElement>("[data-name=Vergroessern]")!.disabled = !state.canZoomIn;
        body.querySelector<HTMLButtonElement>("[data-name=Verkleinern]")!.disabled = !state.canZoomOut;
    }
}

// The area follows the panel's size; the picture fitted again where it was fitted.
function sizeBetrachter() {
    const body = panelBody("Betrachter");
    const canvas = body.querySelector("canvas") as HTMLCanvasElement;
    const holder = canvas.parentElement!;
    const width = Math.max(1, Math.floor(holder.clientWidth));
    const height = Math.max(1, Math.floor(holder.clientHeight));
    if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
    }
    betrachterDo("area", width, height);
}

function connectBetrachterCanvas(canvas: HTMLCanvasElement) {
    // Pointers by id, so that two fingers pinch and one drags.
    const pointers = new Map<number, { x: number; y: number }>();
    let holdingDivider = false;
    let moved = false;
    const local = (event: PointerEvent) => {
        const rect = canvas.getBoundingClientRect();
        return {
            x: ((event.clientX - rect.left) * canvas.width) / rect.width,
            y: ((event.clientY - rect.top) * canvas.height) / rect.height,
        };
    };
    canvas.addEventListener("pointerdown", (event) => {
        canvas.setPointerCapture(event.pointerId);
        const at = local(event);
        pointers.set(event.pointerId, at);
        moved = false;
        holdingDivider = pointers.size === 1 && betrachterState?.split && Math.abs(at.x - betrachterState.divider) <= 4;
    });
    canvas.addEventListener("pointermove", (event) => {
        const at = local(event);
        betrachterPointer = { x: Math.floor(at.x), y: Math.floor(at.y) };
        const before = pointers.get(event.pointerId);
        if (!before) {
            drawBetrachter();
            return;
        }
        if (pointers.size === 2) {
            const [other] = [...pointers.entries()].filter(([id]) => id !== event.pointerId).map(([, p]) => p);
            const distance = (a: { x: number; y: number }, b: { x: number; y: number }) => Math.hypot(a.x - b.x, a.y - b.y);
            const was = distance(before, other);
            const now = distance(at, other);
            if (was > 0 && now > 0)
                betrachterDo("wheel", (3 * Math.log2(now / was)), Math.floor((at.x + other.x) / 2), Math.floor((at.y + other.y) / 2));
        } else if (holdingDivider) {
            betrachterDo("divider", Math.round(at.x));
        } else {
            betrachterDo("pan", at.x - before.x, at.y - before.y);
        }
        if (Math.abs(at.x - before.x) + Math.abs(at.y - before.y) > 0)
            moved = true;
        pointers.set(event.pointerId, at);
    });
    const release = (event: PointerEvent) => {
        pointers.delete(event.pointerId);
        holdingDivider = false;
    };
    canvas.addEventListener("pointerup", (event) => {
        // A click on a pixel there places the region of "Schritt für Schritt", as on the desktop.
        if (!moved && pointers.size === 1 && isOpen("Schritt")) {
            const at = local(event);
            const values = json("fl_betrachter_do", "status", Math.floor(at.x), Math.floor(at.y), 0);
            const pixel = /Pixel \((\d+), (\d+)\)/.exec(values?.status ?? "");
            if (pixel)
                walkDo("move", Number(pixel[1]), Number(pixel[2]));
        }
        release(event);
    });
    canvas.addEventListener("pointercancel", release);
    canvas.addEventListener("pointerleave", () => {
        betrachterPointer = null;
        drawBetrachter();
    });
    canvas.addEventListener(
        "wheel",
        (event) => {
            event.preventDefault();
            const at = local(event as unknown as PointerEvent);
            betrachterDo("wheel", -event.deltaY / 100, Math.floor(at.x), Math.floor(at.y));
        },
        { passive: false },
    );
}

const betrachter: Panel = {
    name: "Betrachter",
    title: "Betrachter",
    command: "BetrachterZeigen",
    width: 440,
    height: 600,
    minWidth: 300,
    minHeight: 320,
    build(body) {
        const zooming = made("div", { class: "werkzeuge" });
        zooming.append(
            button("Einpassen", "Einpassen", "Einpassen (0)", () => betrachterDo("fit")),
            button("1:1", "Originalgroesse", "1:1 (1)", () => betrachterDo("actual")),
            button("Verkleinern", "Verkleinern", "Verkleinern (−)", () => betrachterDo("out")),
            button("Vergrößern", "Vergroessern", "Vergrößern (+)", () => betrachterDo("in")),
        );
        const comparing = made("div", { class: "werkzeuge" });
        comparing.append(
            button("Vorher/Nachher", "VorherNachher", "Vorher/Nachher (V)", () => betrachterDo("split", betrachterState?.split === 1 ? 0 : 1)),
            button("Gemerkt/Ansicht", "GemerktAnsicht", "Gemerkt/Ansicht (V)", () => betrachterDo("split", betrachterState?.split === 2 ? 0 : 2)),
            button("Merken", "Merken", "Die Ansicht merken, um ein späteres Ergebnis neben ihr zu zeigen (M)", () => betrachterDo("merken")),
        );
        const area = made("div", { class: "flaeche" });
        area.append(made("canvas"));
        body.append(zooming, comparing, area, made("pre", { class: "status" }));
        connectBetrachterCanvas(area.querySelector("canvas")!);
        new ResizeObserver(() => {
            if (isOpen("Betrachter"))
                sizeBetrachter();
        }).observe(area);
    },
    refresh() {
        sizeBetrachter();
    },
    key(_event, key) {
        const commands: Record<string, () => void> = {
            "+": () => betrachterDo("in"),
            "Umschalt++": () => betrachterDo("in"),
            "-": () => betrachterDo("out"),
            "0": () => betrachterDo("fit"),
            "1": () => betrachterDo("actual"),
            V: () => betrachterDo("next"),
            M: () => betrachterDo("merken"),
            ArrowLeft: () => betrachterDo("look", -1, 0),
            ArrowRight: () => betrachterDo("look", 1, 0),
            ArrowUp: () => betrachterDo("look", 0, -1),
            ArrowDown: () => betrachterDo("look", 0, 1),
        };
        const command = commands[key];
        command?.();
        return command !== undefined;
    },
};

// --- The Histogramm ----------------------------------------------------------------------

const kCurveNames = ["Rot", "Grün", "Blau", "Helligkeit"];
const kCurveColours = ["rgb(220, 30, 30)", "rgb(30, 170, 30)", "rgb(30, 60, 230)", "rgb(60, 60, 60)"];
const kSchwelleColour = "rgb(230, 110, 0)";
let histogramCounts: any = null;

function drawHistogram() {
    const body = panelBody("Histogramm");
    const canvas = body.querySelector("canvas") as HTMLCanvasElement;
    const holder = canvas.parentElement!;
    canvas.width = Math.max(1, holder.clientWidth);
    canvas.height = Math.max(1, holder.clientHeight);
    const context = canvas.getContext("2d")!;
    context.fillStyle = "#fff";
    context.fillRect(0, 0, canvas.width, canvas.height);
    if (!histogramCounts)
        return;
    const margin = 16;
    const area = { left: margin, top: margin, width: canvas.width - 2 * margin, height: canvas.height - 2 * margin };
    const logarithmic = (body.querySelector(".logarithmisch") as HTMLInputElement).checked;
    const shown = [...body.querySelectorAll<HTMLInputElement>(".kanal")].map((box) => box.checked);
    const height = (count: number) => (logarithmic ? Math.log1p(count) : count);
    let top = 1;
    for (let c = 0; c < 4; ++c)
        if (shown[c])
            for (const side of [histogramCounts.vorher, histogramCounts.nachher])
                for (const count of side.counts[c])
                    top = Math.max(top, height(count));
    const bin = area.width / 256;
    const curve = (counts: number[]) => {
        context.beginPath();
        context.moveTo(area.left, area.top + area.height);
        counts.forEach((count, v) => {
            const y = area.top + area.height - (height(count) / top) * area.height;
            context.lineTo(area.left + v * bin, y);
            context.lineTo(area.left + (v + 1) * bin, y);
        });
        context.lineTo(area.left + area.width, area.top + area.height);
        context.closePath();
    };
    for (let c = 0; c < 4; ++c) {
        if (!shown[c])
            continue;
        curve(histogramCounts.nachher.counts[c]);
        context.globalAlpha = 0.35;
        context.fillStyle = kCurveColours[c];
        context.fill();
        context.globalAlpha = 1;
    }
    for (let c = 0; c < 4; ++c) {
        if (!shown[c])
            continue;
        curve(histogramCounts.vorher.counts[c]);
        context.strokeStyle = kCurveColours[c];
        context.stroke();
    }
    context.strokeStyle = "#888";
    context.strokeRect(area.left - 0.5, area.top - 0.5, area.width + 1, area.height + 1);
    // T between the bins T - 1 and T, where black ends and white begins.
    const schwelle = histogramCounts.schwelle;
    if (schwelle !== null) {
        const x = area.left + schwelle * bin;
        context.fillStyle = kSchwelleColour;
        context.fillRect(x - 1, area.top, 2, area.height);
        context.font = "12px 'DejaVu Sans', sans-serif";
        context.textBaseline = "top";
        const text = `T = ${schwelle}`;
        const width = context.measureText(text).width;
        context.fillText(text, x + 4 + width < area.left + area.width ? x + 4 : x - 4 - width, area.top + 2);
    }
}

const histogramm: Panel = {
    name: "Histogramm",
    title: "Histogramm",
    command: "HistogrammZeigen",
    width: 440,
    height: 460,
    minWidth: 380,
    minHeight: 400,
    build(body) {
        const plot = made("div", { class: "flaeche" });
        plot.append(made("canvas"));
        const options = made("div", { class: "optionen" });
        kCurveNames.forEach((name) => {
            const label = made("label");
            const box = made("input", { type: "checkbox", class: "kanal", tabindex: "-1" }) as HTMLInputElement;
            box.checked = true;
            box.addEventListener("change", drawHistogram);
            label.append(box, name);
            options.append(label);
        });
        const log = made("label", { class: "rechts" });
        const logBox = made("input", { type: "checkbox", class: "logarithmisch", tabindex: "-1" }) as HTMLInputElement;
        logBox.addEventListener("change", drawHistogram);
        log.append(logBox, "Logarithmisch");
        options.append(log);
        const table = made("table", { class: "kennzahlen" });
        const head = made("tr");
        head.append(made("th"));
        for (const name of ["Minimum", "Maximum", "Mittelwert", "Median", "Std.-Abw."])
            head.append(made("th", name === "Std.-Abw." ? { title: "Standardabweichung aller Pixel" } : {}, name));
        table.append(head);
        for (const name of kCurveNames)
            for (const side of ["vorher", "nachher"]) {
                const row = made("tr");
                row.append(made("th", {}, `${name} ${side}`));
                for (let i = 0; i < 5; ++i)
                    row.append(made("td"));
                table.append(row);
            }
        const buttons = made("div", { class: "knoepfe" });
        buttons.append(
            button("Kopieren", "Kopieren", "Die Anzahlen des Bildes als Text für eine Tabellenkalkulation kopieren (Strg+C)", () =>
                onCore((core) => void copyText(core.text("fl_histogram_csv"))),
            ),
        );
        body.append(plot, options, table, buttons);
        new ResizeObserver(() => {
            if (isOpen("Histogramm"))
                drawHistogram();
        }).observe(plot);
    },
    refresh() {
        histogramCounts = json("fl_histogram");
        if (histogramCounts) {
            const rows = panelBody("Histogramm").querySelectorAll("table tr");
            histogramCounts.statistics.forEach((values: string[], row: number) =>
                rows[row + 1].querySelectorAll("td").forEach((cell, column) => (cell.textContent = values[column])),
            );
            panelBody("Histogramm").dataset.schwelle = histogramCounts.schwelle === null ? "" : `T = ${histogramCounts.schwelle}`;
        }
        drawHistogram();
    },
    key(_event, key) {
        if (key !== "Strg+C")
            return false;
        onCore((core) => void copyText(core.text("fl_histogram_csv")));
        return true;
    },
};

// --- "Schritt für Schritt" ---------------------------------------------------------------

const kChannelChoices = ["Rot", "Grün", "Blau", "Alle drei"];
let walkState: any = null;
let walkTimer = 0;
// Where drawWalk put the grids: the cell's size, the first row's top, the results' left edge.
let walkLayout = { cell: 0, top: 0, resultsLeft: 0 };

function walkDo(command: string, a = 0, b = 0) {
    const core = host.core();
    if (!core)
        return;
    host.applyTyping();
    core.call("fl_walk_do", command, a, b);
    schritt.refresh();
}

function walkRunning() {
    return walkTimer !== 0;
}
function walkPause() {
    clearInterval(walkTimer);
    walkTimer = 0;
    showWalkButtons();
}
function walkStart() {
    if (!walkState?.walk)
        return;
    if (walkState.done >= walkState.count)
        walkDo("start");
    const speed = Number((panelBody("Schritt").querySelector(".tempo") as HTMLInputElement).value) || 2;
    walkTimer = window.setInterval(() => {
        walkDo("advance");
        if (!walkState?.walk || walkState.done >= walkState.count)
            walkPause();
    }, 1000 / Math.min(20, Math.max(1, speed)));
    showWalkButtons();
}
function showWalkButtons() {
    const control = panelBody("Schritt").querySelector("[data-name=StartPause]");
    if (control)
        control.textContent = walkRunning() ? "Pause" : "Start";
}

// The region with its ring left, the results so far right: each cell its colour and its value
// in the channel chosen (all three stacked).
function drawWalk() {
    const body = panelBody("Schritt");
    const canvas = body.querySelector("canvas") as HTMLCanvasElement;
    const holder = canvas.parentElement!;
    canvas.width = Math.max(1, holder.clientWidth);
    canvas.height = Math.max(1, holder.clientHeight);
    const context = canvas.getContext("2d")!;
    context.fillStyle = "#f4f4f4";
    context.fillRect(0, 0, canvas.width, canvas.height);
    const walk = walkState?.walk;
    if (!walk)
        return;
    const columns = walk.width + 2 + walk.width;
    const rows = walk.height + 2;
    const gap = 24;
    const cell = Math.max(12, Math.floor(Math.min((canvas.width - gap) / columns, (canvas.height - 20) / rows)));
    const channel = walkState.channel;
    const label = (rgb: number[]) => (channel === 3 ? [`${rgb[0]}`, `${rgb[1]}`, `${rgb[2]}`] : [`${rgb[channel]}`]);
    const drawCell = (x: number, y: number, rgb: number[] | null, text: string[], framed: boolean) => {
        context.fillStyle = rgb ? `rgb(${rgb[0]}, ${rgb[1]}, ${rgb[2]})` : "#d0d0d0";
        context.fillRect(x, y, cell - 1, cell - 1);
        if (framed) {
            context.strokeStyle = "#e00";
            context.lineWidth = 2;
            context.strokeRect(x + 1, y + 1, cell - 3, cell - 3);
            context.lineWidth = 1;
        }
        if (!rgb)
            return;
        const light = (77 * rgb[0] + 151 * rgb[1] + 28 * rgb[2]) >> 8 > 128;
        context.fillStyle = light ? "#000" : "#fff";
        const size = Math.max(8, Math.min(13, Math.floor(cell / (text.length + 1))));
        context.font = `${size}px 'DejaVu Sans', sans-serif`;
        context.textAlign = "center";
        context.textBaseline = "middle";
        text.forEach((line, i) => context.fillText(line, x + cell / 2, y + cell / 2 + (i - (text.length - 1) / 2) * size));
    };
    context.fillStyle = "#000";
    context.font = "12px 'DejaVu Sans', sans-serif";
    context.textAlign = "left";
    context.textBaseline = "top";
    context.fillText("Ausschnitt (vorher) mit dem Ring, den der Rahmen liest", 0, 2);
    const resultsLeft = (walk.width + 2) * cell + gap;
    context.fillText("Ergebnis (nachher)", resultsLeft, 2);
    const top = 20;
    walkLayout = { cell, top, resultsLeft };
    // The frame: the 3 × 3 cells the next step reads, around the next result.
    const next = walkState.done < walkState.count ? walkState.done : -1;
    const nx = next >= 0 ? next % walk.width : -10;
    const ny = next >= 0 ? Math.floor(next / walk.width) : -10;
    walk.cells.forEach((c: [number, number, string, number, number, number], i: number) => {
        const column = i % (walk.width + 2);
        const row = Math.floor(i / (walk.width + 2));
        const rgb = c[2] === "nicht" ? null : [c[3], c[4], c[5]];
        const framed = Math.abs(column - 1 - nx) <= 1 && Math.abs(row - 1 - ny) <= 1;
        drawCell(column * cell, top + row * cell, rgb, rgb ? label(rgb) : ["–"], framed);
        // A cell beyond the picture's edge, filled by the border option: dashed.
        if (c[2] === "rand") {
            context.setLineDash([3, 3]);
            context.strokeStyle = "#fff";
            context.strokeRect(column * cell + 3.5, top + row * cell + 3.5, cell - 8, cell - 8);
            context.setLineDash([]);
        }
    });
    walk.results.forEach((rgb: number[], i: number) => {
        const x = resultsLeft + (i % walk.width) * cell;
        const y = top + (Math.floor(i / walk.width) + 1) * cell;
        if (i === walk.kept) {
            // A practice task's result stays back ("beim Üben verborgen").
            context.save();
            context.fillStyle = "#fff";
            context.fillRect(x, y, cell - 1, cell - 1);
            context.fillStyle = "#000";
            context.textAlign = "center";
            context.textBaseline = "middle";
            context.fillText("?", x + cell / 2, y + cell / 2);
            context.restore();
        } else if (i < walkState.done)
            drawCell(x, y, rgb, label(rgb), false);
        else {
            context.strokeStyle = "#bbb";
            context.strokeRect(x + 0.5, y + 0.5, cell - 2, cell - 2);
        }
    });
}

const schritt: Panel = {
    name: "Schritt",
    title: "Schritt für Schritt",
    command: "SchrittFuerSchritt",
    width: 900,
    height: 640,
    minWidth: 560,
    minHeight: 440,
    build(body) {
        body.append(made("p", { class: "kopf" }));
        const settings = made("div", { class: "optionen" });
        const choice = (caption: string, name: string, work: (index: number) => void) => {
            const label = made("label", {}, caption);
            const list = made("select", { "data-name": name, tabindex: "-1" }) as HTMLSelectElement;
            list.addEventListener("change", () => work(list.selectedIndex));
            label.append(list);
            settings.append(label);
            return list;
        };
        choice("Verfahren:", "Verfahren", (index) => walkDo("operation", index));
        choice("Ausschnitt:", "Groesse", (index) => walkDo("size", index));
        const channels = choice("Kanal:", "Kanal", (index) => walkDo("channel", index));
        kChannelChoices.forEach((name) => channels.append(made("option", {}, name)));
        const speed = made("label", {}, "Tempo:");
        const speedField = made("input", { type: "number", class: "tempo", min: "1", max: "20", value: "2", "data-name": "Tempo" }) as HTMLInputElement;
        speedField.addEventListener("change", () => {
            if (walkRunning()) {
                walkPause();
                walkStart();
            }
        });
        speed.append(speedField, " Schritte/s");
        settings.append(speed, made("span", { class: "stand rechts" }));
        const area = made("div", { class: "flaeche" });
        const grids = made("canvas");
        area.append(grids);
        // What lies under the pointer, as the desktop's tooltip says it.
        grids.addEventListener("pointermove", (event) => {
            const walk = walkState?.walk;
            const { cell, top, resultsLeft } = walkLayout;
            if (!walk || cell === 0)
                return;
            const rect = grids.getBoundingClientRect();
            const x = event.clientX - rect.left;
            const row = Math.floor((event.clientY - rect.top - top) / cell) - 1;
            const inResults = x >= resultsLeft;
            const column = Math.floor((inResults ? x - resultsLeft : x) / cell) - (inResults ? 0 : 1);
            const fits = inResults
                ? column >= 0 && column < walk.width && row >= 0 && row < walk.height
                : column >= -1 && column <= walk.width && row >= -1 && row <= walk.height;
            grids.title = fits ? (host.core()?.text("fl_walk_cell_text", column, row, inResults ? 1 : 0) ?? "") : "";
        });
        const text = made("textarea", { class: "rechenweg", readonly: "", tabindex: "-1" });
        const buttons = made("div", { class: "knoepfe" });
        buttons.append(
            button("Start", "StartPause", "Den Rahmen laufen lassen oder anhalten (Leertaste)", () => (walkRunning() ? walkPause() : walkStart())),
            button("Schritt", "Schritt", "Ein Pixel weiter (N oder Strg+Rechts)", () => walkDo("forward")),
            button("Zurück", "Zurueck", "Ein Pixel zurück (B)", () => walkDo("back")),
            button("Anfang", "Anfang", "Noch kein Pixel berechnet (Pos1)", () => walkDo("start")),
            button("Ende", "Ende", "Alle Pixel auf einmal (Ende)", () => walkDo("end")),
            made("span", { class: "rechts" }),
            button("Kopieren", "Kopieren", "Ausschnitt und Ergebnis als Text in die Zwischenablage, für die Tafel (Strg+C)", () => void copyText(walkState?.board ?? "")),
        );
        body.append(settings, area, text, buttons);
        new ResizeObserver(() => {
            if (isOpen("Schritt"))
                drawWalk();
        }).observe(area);
    },
    refresh() {
        const core = host.core();
        if (!core)
            return;
        host.applyTyping();
        walkState = json("fl_walk");
        const body = panelBody("Schritt");
        body.querySelector(".kopf")!.textContent = walkState.walk ? walkState.header : walkState.message;
        body.querySelector(".stand")!.textContent = walkState.progress;
        (body.querySelector(".rechenweg") as HTMLTextAreaElement).value = walkState.stepText;
        const fill = (name: string, items: string[], chosen: number) => {
            const list = body.querySelector<HTMLSelectElement>(`[data-name=${name}]`)!;
            if (list.options.length !== items.length)
                list.replaceChildren(...items.map((item) => made("option", {}, item)));
            list.selectedIndex = chosen;
        };
        fill("Verfahren", walkState.operations, walkState.operation);
        fill("Groesse", walkState.sizes, walkState.size);
        body.querySelector<HTMLSelectElement>("[data-name=Kanal]")!.selectedIndex = walkState.channel;
        body.dataset.fertig = walkState.walk && walkState.done >= walkState.count ? "ja" : "nein";
        drawWalk();
    },
    key(_event, key) {
        const commands: Record<string, () => void> = {
            " ": () => (walkRunning() ? walkPause() : walkStart()),
            N: () => walkDo("forward"),
            "Strg+ArrowRight": () => walkDo("forward"),
            B: () => walkDo("back"),
            Home: () => walkDo("start"),
            End: () => walkDo("end"),
            "Strg+C": () => void copyText(walkState?.board ?? ""),
        };
        const command = commands[key];
        command?.();
        return command !== undefined;
    },
    opened() {
        const core = host.core();
        core?.call("fl_walk_open", lupePinned && lupePixel ? lupePixel.x : -1, lupePinned && lupePixel ? lupePixel.y : -1);
    },
    closed: walkPause,
};

// --- Panels in the page ------------------------------------------------------------------

const kPanels: Panel[] = [lupe, betrachter, histogramm, schritt];
// Another panel in its own module, added before buildPanels.
export function addPanel(panel: Panel) {
    kPanels.push(panel);
    panelCommands[panel.command] = () => togglePanel(panel.name);
}
const panelOf = (name: string) => document.getElementById(`panel-${name}`) as HTMLElement;
const panelBody = (name: string) => panelOf(name).querySelector(".panel-inhalt") as HTMLElement;
export const isOpen = (name: string) => !panelOf(name).hidden;

const rectOf = (box: DOMRect) => [Math.round(box.left), Math.round(box.top), Math.round(box.width), Math.round(box.height)];

// Where the desktop's rule puts a new tool window: beside the window where the page has room,
// else over the view, never over the controls (the left panel and the menus' titles).
function place(panel: Panel) {
    const core = host.core();
    const frame = panelOf(panel.name);
    const main = document.getElementById("gfilter")!.getBoundingClientRect();
    const view = document.getElementById("P2")!.getBoundingClientRect();
    // Whole page pixels that hold any part of the controls.
    let right = Math.ceil(view.left) - 1;
    for (const title of document.querySelectorAll(".menutitel"))
        right = Math.max(right, Math.ceil(title.getBoundingClientRect().right) - 1);
    const left = Math.floor(main.left);
    const controls = [left, Math.floor(main.top), right - left + 1, Math.ceil(main.bottom) - Math.floor(main.top)];
    const open = kPanels.filter((other) => other !== panel && isOpen(other.name)).map((other) => rectOf(panelOf(other.name).getBoundingClientRect()));
    const numbers = [
        0, 0, innerWidth, innerHeight,
        ...rectOf(main),
        ...controls,
        ...rectOf(view),
        ...open.flat(),
        panel.width, panel.height, panel.minWidth, panel.minHeight,
    ];
    const placed = core ? core.text("fl_place_panel", numbers.join(","), open.length).split(",").map(Number) : [0, 0, panel.width, panel.height];
    frame.style.left = `${placed[0]}px`;
    frame.style.top = `${placed[1]}px`;
    frame.style.width = `${placed[2]}px`;
    frame.style.height = `${placed[3]}px`;
}

export function openPanel(name: string) {
    const panel = kPanels.find((candidate) => candidate.name === name)!;
    const frame = panelOf(name);
    if (frame.hidden) {
        place(panel);
        frame.hidden = false;
        panel.opened?.();
    }
    frame.focus();
    panel.refresh();
}

export function closePanel(name: string) {
    const panel = kPanels.find((candidate) => candidate.name === name)!;
    const frame = panelOf(name);
    if (frame.hidden)
        return;
    const hadFocus = frame.contains(document.activeElement);
    frame.hidden = true;
    panel.closed?.();
    if (hadFocus)
        (document.getElementById("SG1-0-0") as HTMLElement | null)?.focus();
}

function togglePanel(name: string) {
    if (isOpen(name) && panelOf(name).contains(document.activeElement))
        closePanel(name);
    else
        openPanel(name);
}

// After every change of the model: the open panels show it.
export function refreshPanels() {
    for (const panel of kPanels)
        if (isOpen(panel.name))
            panel.refresh();
}

// The work ended (Esc): the panels go with it, as the tool windows go with the desktop's window.
export function closePanels() {
    lupePixel = null;
    lupePinned = false;
    for (const panel of kPanels)
        closePanel(panel.name);
}

// A key while the focus is in a panel: Esc closes that panel; the panel's own keys; true when
// taken, so that the window's keys do not see it.
export function panelKey(event: KeyboardEvent, key: string): boolean {
    const frame = (document.activeElement as HTMLElement | null)?.closest<HTMLElement>(".panel");
    if (!frame)
        return false;
    const panel = kPanels.find((candidate) => `panel-${candidate.name}` === frame.id)!;
    if (key === "Escape") {
        event.preventDefault();
        closePanel(panel.name);
        return true;
    }
    // Enter presses nothing from a panel, as in the desktop's tool windows, but where the panel
    // takes it (Üben checks).
    if (key === "Enter") {
        panel.key?.(event, key);
        event.preventDefault();
        return true;
    }
    if (document.activeElement instanceof HTMLInputElement && document.activeElement.type === "number")
        return false;
    if (panel.key?.(event, key)) {
        event.preventDefault();
        return true;
    }
    return false;
}

// The menu's commands: each item opens its panel, or closes it when it has the focus.
export const panelCommands: Record<string, () => void> = Object.fromEntries(kPanels.map((panel) => [panel.command, () => togglePanel(panel.name)]));

// Drags a panel by its title, kept with its title inside the page.
function connectTitle(frame: HTMLElement, title: HTMLElement) {
    let from: { x: number; y: number; left: number; top: number } | null = null;
    title.addEventListener("pointerdown", (event) => {
        if ((event.target as HTMLElement).closest("button"))
            return;
        title.setPointerCapture(event.pointerId);
        from = { x: event.clientX, y: event.clientY, left: frame.offsetLeft, top: frame.offsetTop };
        event.preventDefault();
        frame.focus();
    });
    title.addEventListener("pointermove", (event) => {
        if (!from)
            return;
        const left = Math.min(innerWidth - 40, Math.max(40 - frame.offsetWidth, from.left + event.clientX - from.x));
        const top = Math.min(innerHeight - title.offsetHeight, Math.max(0, from.top + event.clientY - from.y));
        frame.style.left = `${left}px`;
        frame.style.top = `${top}px`;
    });
    const end = () => (from = null);
    title.addEventListener("pointerup", end);
    title.addEventListener("pointercancel", end);
}

export function buildPanels(given: PanelHost) {
    host = given;
    for (const panel of kPanels) {
        const frame = made("section", { class: "panel", id: `panel-${panel.name}`, tabindex: "-1", "aria-label": panel.title });
        frame.hidden = true;
        const title = made("header", { class: "panel-titel" });
        title.append(made("span", {}, panel.title));
        const close = made("button", { type: "button", class: "schliessen", "aria-label": "Schließen", title: "Schließen (Esc)", tabindex: "-1" }, "×");
        close.addEventListener("click", () => closePanel(panel.name));
        title.append(close);
        const body = made("div", { class: "panel-inhalt" });
        frame.append(title, body);
        document.body.append(frame);
        panel.build(body);
        connectTitle(frame, title);
        // A press on a button or the title gives the focus to the panel, not to the button, so
        // that the panel's keys (and Esc) keep working.
        frame.addEventListener("mousedown", (event) => {
            if ((event.target as HTMLElement).closest("button, .panel-titel")) {
                event.preventDefault();
                frame.focus();
            }
        });
    }
    // A smaller page keeps each panel's title within reach.
    addEventListener("resize", () => {
        for (const panel of kPanels) {
            const frame = panelOf(panel.name);
            if (frame.hidden)
                continue;
            frame.style.left = `${Math.min(innerWidth - 40, Math.max(40 - frame.offsetWidth, frame.offsetLeft))}px`;
            frame.style.top = `${Math.min(Math.max(0, innerHeight - 24), Math.max(0, frame.offsetTop))}px`;
        }
    });
    const marker = made("div", { id: "lupe-marke" });
    marker.hidden = true;
    document.getElementById("P2")!.append(marker);

    // The view: the pointer shows its pixel in the Lupe while none is pinned; a click or tap pins
    // one (a click on the pinned one frees it) and places the region of "Schritt für Schritt".
    const canvas = document.getElementById("I1") as HTMLCanvasElement;
    canvas.addEventListener("pointermove", (event) => {
        const at = viewPixel(event);
        if (at && !lupePinned && isOpen("Lupe"))
            showLupePixel(at.x, at.y, false);
    });
    canvas.addEventListener("pointerdown", (event) => {
        const at = viewPixel(event);
        if (!at)
            return;
        if (isOpen("Lupe")) {
            const same = lupePinned && lupePixel?.x === at.x && lupePixel?.y === at.y;
            showLupePixel(at.x, at.y, !same);
        }
        if (isOpen("Schritt"))
            walkDo("move", at.x, at.y);
    });
    // Typing in the window's entries shows at once in the Lupe and the walk.
    const followTyping = () => {
        for (const panel of [lupe, schritt])
            if (isOpen(panel.name))
                panel.refresh();
    };
    document.getElementById("P5")!.addEventListener("input", followTyping);
    document.getElementById("P5")!.addEventListener("change", followTyping);
}
