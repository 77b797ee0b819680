// "Arbeitsblatt erstellen": the desktop's choices in a dialog beside the view (a click in the view
// takes a pixel), and the lesson layer's worksheet laid out as A4 pages for the browser's print
// dialog, with the tasks, tables and solution lines of the desktop's PDF.

import { Core } from "./core.js";

interface SheetCell {
    text: string;
    note: string;
    shaded: boolean;
    marked: boolean;
}
interface SheetTask {
    number: number;
    x: number;
    y: number;
    heading: string;
    values: SheetCell[];
    products: SheetCell[];
    productsCaption: string;
    fieldLabels: string[];
    sum: string;
    quotient: string;
    result: string;
    lupeLines: string;
}
interface SheetPicture {
    width: number;
    height: number;
    // The pixels printed: fewer than the picture's where it has more than 200 dpi would print.
    printedWidth: number;
    printedHeight: number;
    caption: string;
}
interface SheetMatrix {
    caption: string;
    x: number;
    cell: number;
    cells: string[];
}
export interface Sheet {
    title: string;
    operation: string;
    before: SheetPicture;
    after: SheetPicture;
    matrices: SheetMatrix[];
    textX: number;
    paragraphs: string[];
    valuesCaption: string;
    solutions: boolean;
    tasks: SheetTask[];
}
export interface SheetChoices {
    pixels: { x: number; y: number }[];
    channel: number; // 0 Rot, 1 Grün, 2 Blau
    operation: string; // "filter", "vorzeichen", "kantenstaerke", "median"
    solutions: boolean;
    title: string; // empty: the default
}

const kMaxTasks = 8;
const kHint = `Ein Klick in die Ansicht nimmt ein Pixel als Aufgabe auf, ein Klick auf ein gewähltes nimmt es wieder heraus; höchstens ${kMaxTasks} Aufgaben.`;

// The page's geometry in millimetres, as the desktop's PDF: A4 within 15 mm margins.
const kWidth = 180;
const kHeight = 267;
const kFooter = 6;
const kProductX = 54;
const kValueCell = 15;
const kProductCell = 19;
const kFieldLabelX = 118;
const kFieldX = 140;
const kFieldHeight = 7.5;
const kRowHeight = 9;
const mmPerPx = 25.4 / 96;

const pixelList = (pixels: { x: number; y: number }[]) => pixels.map((p) => `${p.x},${p.y}`).join(";");

// The worksheet's content from the core.
export function makeSheet(core: Core, choices: SheetChoices): { sheet: Sheet; before: ImageData; after: ImageData } {
    core.raw.checked(
        "fl_worksheet",
        pixelList(choices.pixels),
        choices.channel,
        choices.operation,
        choices.solutions ? 1 : 0,
        choices.title,
    );
    const sheet: Sheet = JSON.parse(core.raw.text("fl_worksheet_json"));
    const picture = (which: number, size: SheetPicture) => {
        const address = core.raw.number("fl_worksheet_rgba", which);
        const bytes = core.raw.heap().slice(address, address + size.printedWidth * size.printedHeight * 4);
        return new ImageData(new Uint8ClampedArray(bytes.buffer), size.printedWidth, size.printedHeight);
    };
    return { sheet, before: picture(0, sheet.before), after: picture(1, sheet.after) };
}

function sheetElement<K extends keyof HTMLElementTagNameMap>(tag: K, className = "", text = ""): HTMLElementTagNameMap[K] {
    const made = document.createElement(tag);
    if (className)
        made.className = className;
    if (text)
        made.textContent = text;
    return made;
}

// Something placed in millimetres from the top-left of its block.
function inMm<T extends HTMLElement>(made: T, x: number, y: number, w: number, h: number): T {
    Object.assign(made.style, { left: `${x}mm`, top: `${y}mm`, width: `${w}mm`, height: `${h}mm` });
    return made;
}

function table(x: number, y: number, cell: number, cells: SheetCell[], blank = false): HTMLElement {
    const holder = inMm(sheetElement("div", "tabelle"), x, y, 3 * cell, 3 * kRowHeight);
    cells.forEach((c, i) => {
        const box = inMm(sheetElement("div", "zelle"), (i % 3) * cell, Math.floor(i / 3) * kRowHeight, cell, kRowHeight);
        box.classList.toggle("grau", c.shaded);
        box.classList.toggle("gewaehlt", c.marked && !blank);
        if (!blank) {
            box.append(sheetElement("span", "wert", c.text));
            if (c.note)
                box.append(sheetElement("span", "notiz", c.note));
        }
        holder.append(box);
    });
    return holder;
}

function tables(task: SheetTask, valuesCaption: string, solved: boolean): HTMLElement {
    const block = sheetElement("div", "tabellen");
    block.append(inMm(sheetElement("div", "beschriftung", valuesCaption), 0, 0, kProductX - 2, 5));
    block.append(inMm(sheetElement("div", "beschriftung", task.productsCaption), kProductX, 0, 3 * kProductCell, 5));
    block.append(table(0, 5, kValueCell, task.values));
    block.append(table(kProductX, 5, kProductCell, task.products, !solved));
    const values = solved ? [task.sum, task.quotient, task.result] : ["", "", ""];
    const gap = (3 * kRowHeight - 3 * kFieldHeight) / 2;
    task.fieldLabels.forEach((label, i) => {
        if (!label)
            return;
        const top = 5 + i * (kFieldHeight + gap);
        const name = inMm(sheetElement("div", "feldname", label), kFieldLabelX, top, kFieldX - kFieldLabelX - 2, kFieldHeight);
        const field = inMm(sheetElement("div", "feld", values[i]), kFieldX, top, kWidth - kFieldX, kFieldHeight);
        name.classList.toggle("ergebnis", i === 2);
        field.classList.toggle("ergebnis", i === 2);
        block.append(name, field);
    });
    return block;
}

function pictureBox(image: ImageData, picture: SheetPicture, tasks: SheetTask[], x: number, width: number): HTMLElement {
    const box = inMm(sheetElement("div", "bildfeld"), x, 0, width, 56);
    box.append(inMm(sheetElement("div", "beschriftung", picture.caption), 0, 0, width, 5));
    const inset = 2;
    const areaW = width - 2 * inset;
    const areaH = 56 - 5 - 2 * inset;
    const scale = Math.min(areaW / picture.width, areaH / picture.height);
    const canvas = sheetElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext("2d")!.putImageData(image, 0, 0);
    const shown = inMm(sheetElement("img", "bild"), inset, 5 + inset, picture.width * scale, picture.height * scale);
    shown.src = canvas.toDataURL("image/png");
    shown.alt = picture.caption;
    // A picture printed with all its pixels keeps them sharp, as in the desktop's PDF.
    shown.classList.toggle("pixelig", image.width === picture.width);
    box.append(shown);
    const radius = Math.min(4, Math.max(1.6, scale * 0.5 + 0.8));
    for (const task of tasks) {
        const cx = inset + (task.x + 0.5) * scale;
        const cy = 5 + inset + (task.y + 0.5) * scale;
        box.append(inMm(sheetElement("div", "ring"), cx - radius, cy - radius, 2 * radius, 2 * radius));
        const label = 3.6;
        const right = inset + picture.width * scale;
        const bottom = 5 + inset + picture.height * scale;
        let lx = cx + radius + 0.4;
        let ly = cy - radius - label + 0.6;
        if (lx + label > right)
            lx = cx - radius - 0.4 - label;
        if (ly < 5 + inset)
            ly = cy + radius - 0.6;
        lx = Math.min(Math.max(lx, inset), Math.max(inset, right - label));
        ly = Math.min(Math.max(ly, 5 + inset), Math.max(5 + inset, bottom - label));
        box.append(inMm(sheetElement("div", "nummer", String(task.number)), lx, ly, label, label));
    }
    return box;
}

function headBlock(made: { sheet: Sheet; before: ImageData; after: ImageData }): HTMLElement {
    const { sheet } = made;
    const block = sheetElement("div", "block kopf");
    block.append(sheetElement("h1", "", sheet.title));
    const names = sheetElement("div", "namenszeile");
    names.append(
        inMm(sheetElement("span", "", "Name:"), 0, 0, 14, 7),
        inMm(sheetElement("span", "linie"), 14, 0, 96, 6.5),
        inMm(sheetElement("span", "", "Datum:"), 118, 0, 15, 7),
        inMm(sheetElement("span", "linie"), 133, 0, kWidth - 133, 6.5),
    );
    block.append(names);
    const pictures = sheetElement("div", "bilder");
    const half = (kWidth - 6) / 2;
    pictures.append(pictureBox(made.before, sheet.before, sheet.tasks, 0, half));
    pictures.append(pictureBox(made.after, sheet.after, sheet.tasks, half + 6, half));
    block.append(pictures);
    const filter = sheetElement("div", "filter");
    const matrices = sheetElement("div", "matrizen");
    matrices.style.width = `${sheet.textX}mm`;
    for (const matrix of sheet.matrices) {
        matrices.append(inMm(sheetElement("div", "matrixname", matrix.caption), matrix.x, 0, 3 * matrix.cell, 5));
        const cells = matrix.cells.map((text) => ({ text, note: "", shaded: false, marked: false }));
        matrices.append(table(matrix.x, 5, matrix.cell, cells));
    }
    const text = sheetElement("div", "absaetze");
    text.style.marginLeft = `${sheet.textX}mm`;
    for (const paragraph of sheet.paragraphs)
        text.append(sheetElement("p", "", paragraph));
    filter.append(matrices, text);
    block.append(filter);
    return block;
}

function taskBlock(task: SheetTask, sheet: Sheet, solved: boolean): HTMLElement {
    const block = sheetElement("div", solved ? "block loesung" : "block aufgabe");
    block.append(sheetElement("h2", "", task.heading));
    if (solved)
        block.append(sheetElement("p", "lupe", task.lupeLines));
    block.append(tables(task, sheet.valuesCaption, solved));
    return block;
}

// The blocks on A4 pages: a block that does not fit below the one before starts the next page,
// the solutions always do; each page has the desktop's footer. `holder` is shown while the
// blocks are measured.
export function layOut(holder: HTMLElement, made: { sheet: Sheet; before: ImageData; after: ImageData }) {
    const { sheet } = made;
    const blocks: { block: HTMLElement; newPage: boolean }[] = [{ block: headBlock(made), newPage: false }];
    for (const task of sheet.tasks)
        blocks.push({ block: taskBlock(task, sheet, false), newPage: false });
    if (sheet.solutions) {
        blocks.push({ block: sheetElement("h1", "block loesungen", "Lösungen"), newPage: true });
        for (const task of sheet.tasks)
            blocks.push({ block: taskBlock(task, sheet, true), newPage: false });
    }
    holder.replaceChildren();
    holder.classList.add("messen");
    const measure = sheetElement("div", "seite");
    holder.append(measure);
    const heights = blocks.map(({ block }) => {
        measure.append(block);
        return block.getBoundingClientRect().height * mmPerPx;
    });
    const pages: HTMLElement[][] = [[]];
    let y = 0;
    blocks.forEach(({ block, newPage }, i) => {
        if (pages[pages.length - 1].length > 0 && (newPage || y + heights[i] > kHeight - kFooter)) {
            pages.push([]);
            y = 0;
        }
        pages[pages.length - 1].push(block);
        y += heights[i];
    });
    holder.replaceChildren();
    pages.forEach((content, index) => {
        const page = sheetElement("div", "seite");
        page.append(...content);
        page.append(sheetElement("div", "fuss", `${sheet.title} – Seite ${index + 1} von ${pages.length}`));
        holder.append(page);
    });
    holder.classList.remove("messen");
}

// --- The dialog -------------------------------------------------------------------------

export interface SheetDialog {
    open(): void;
    // A click in the view at a pixel of it: taken as a task, or taken out again.
    choosePixel(x: number, y: number): void;
    isOpen(): boolean;
    refresh(): void;
}

// The dialog follows its heading when dragged, so that it can leave the part of the view the
// pixels are chosen in; it stays inside the page.
function movable(box: HTMLElement, handle: HTMLElement) {
    handle.addEventListener("pointerdown", (event) => {
        const start = box.getBoundingClientRect();
        const [dx, dy] = [event.clientX - start.left, event.clientY - start.top];
        handle.setPointerCapture(event.pointerId);
        const move = (moved: PointerEvent) => {
            const left = Math.min(Math.max(0, moved.clientX - dx), innerWidth - start.width);
            const top = Math.min(Math.max(0, moved.clientY - dy), innerHeight - start.height);
            Object.assign(box.style, { left: `${left}px`, top: `${top}px`, right: "auto" });
        };
        handle.addEventListener("pointermove", move);
        handle.addEventListener("pointerup", () => handle.removeEventListener("pointermove", move), { once: true });
        event.preventDefault();
    });
}

// `takeEntries` hands the entries as typed to the core, as a press does.
export function sheetDialog(
    core: () => Core | null,
    takeEntries: () => void,
    showError: (message: string) => Promise<void>,
): SheetDialog {
    const box = sheetElement("dialog");
    box.id = "arbeitsblatt";
    box.setAttribute("aria-label", "Arbeitsblatt erstellen");
    // Laid out as the desktop's form: the labels in a column before their fields.
    box.innerHTML = `<form method="dialog">
  <h2 title="Zum Verschieben ziehen">Arbeitsblatt erstellen</h2>
  <div class="formular">
    <label for="arbeitsblatt-titel">Titel:</label><input id="arbeitsblatt-titel" type="text" autocomplete="off" spellcheck="false">
    <label for="arbeitsblatt-verfahren">Verfahren:</label><select id="arbeitsblatt-verfahren" title="Wozu die Aufgaben fragen; gerechnet wird mit dem Rand (und der Matrix und dem Faktor, wo das Verfahren sie liest) aus dem Filterfeld"></select>
    <label for="arbeitsblatt-aufgaben">Aufgaben:</label>
    <div class="aufgabenzeile">
      <select id="arbeitsblatt-aufgaben" size="6"></select>
      <div class="aufgabenknoepfe">
        <button type="button" id="arbeitsblatt-vorschlagen" title="Ein Pixel im Inneren, eines am Rand und eine Ecke, damit die Randoption vorkommt">Vorschlagen</button>
        <button type="button" id="arbeitsblatt-entfernen" title="Die gewählte Aufgabe streichen">Entfernen</button>
      </div>
    </div>
    <span></span><p class="hinweis"></p>
    <label for="arbeitsblatt-kanal">Kanal:</label><select id="arbeitsblatt-kanal"><option value="0">Rot</option><option value="1">Grün</option><option value="2">Blau</option></select>
    <span></span><label title="Ohne Haken enthält das Arbeitsblatt keine Lösungen"><input id="arbeitsblatt-loesungen" type="checkbox" checked> Lösungen auf eigener Seite</label>
  </div>
  <div class="knoepfe"><button type="button" id="arbeitsblatt-erstellen">Erstellen …</button><button type="button" id="arbeitsblatt-abbrechen">Abbrechen</button></div>
</form>`;
    movable(box, box.querySelector("h2")!);
    document.body.append(box);
    const print = sheetElement("div");
    print.id = "druck";
    document.body.append(print);
    const field = <T extends HTMLElement>(id: string) => box.querySelector<T>(`#arbeitsblatt-${id}`)!;
    box.querySelector(".hinweis")!.textContent = kHint;
    const title = field<HTMLInputElement>("titel");
    const operation = field<HTMLSelectElement>("verfahren");
    const list = field<HTMLSelectElement>("aufgaben");
    const channel = field<HTMLSelectElement>("kanal");
    const solutions = field<HTMLInputElement>("loesungen");
    const create = field<HTMLButtonElement>("erstellen");
    const remove = field<HTMLButtonElement>("entfernen");
    const propose = field<HTMLButtonElement>("vorschlagen");
    let pixels: { x: number; y: number }[] = [];
    let defaultTitle = "";

    const showPixels = () => {
        const working = core();
        const current = list.selectedIndex;
        const listed: { x: number; y: number; place: string }[] = working
            ? JSON.parse(working.raw.text("fl_worksheet_pixels", pixelList(pixels)))
            : [];
        pixels = listed.map(({ x, y }) => ({ x, y }));
        list.replaceChildren(
            ...listed.map((p, i) => sheetElement("option", "", `${i + 1}.  Pixel (${p.x}, ${p.y}) – ${p.place}`)),
        );
        list.selectedIndex = Math.min(current, list.length - 1);
        remove.disabled = list.selectedIndex < 0;
        propose.disabled = pixels.length >= kMaxTasks;
        create.disabled = pixels.length === 0;
    };
    const refresh = () => {
        const working = core();
        if (!working || !box.open)
            return;
        takeEntries();
        showPixels();
        const proposed = working.raw.text("fl_worksheet_title", operation.value);
        if (title.value === defaultTitle)
            title.value = proposed;
        defaultTitle = proposed;
    };
    const close = () => box.close();
    const make = async () => {
        const working = core();
        if (!working || pixels.length === 0)
            return;
        try {
            takeEntries();
            layOut(
                print,
                makeSheet(working, {
                    pixels,
                    channel: Number(channel.value),
                    operation: operation.value,
                    solutions: solutions.checked,
                    title: title.value,
                }),
            );
        } catch (error) {
            await showError(error instanceof Error ? error.message : String(error));
            return;
        }
        close();
        // The print dialog's "Als PDF speichern" proposes the document's title as the name.
        const pageTitle = document.title;
        document.title = print.querySelector("h1")?.textContent ?? pageTitle;
        await Promise.all([...print.querySelectorAll("img")].map((img) => img.decode().catch(() => undefined)));
        window.print();
        document.title = pageTitle;
    };

    propose.addEventListener("click", () => {
        const working = core();
        if (!working)
            return;
        const text = working.raw.text("fl_worksheet_propose", Number(channel.value), pixelList(pixels));
        for (const pair of text ? text.split(";") : []) {
            const [x, y] = pair.split(",").map(Number);
            if (pixels.length < kMaxTasks)
                pixels.push({ x, y });
        }
        showPixels();
    });
    remove.addEventListener("click", () => {
        if (list.selectedIndex >= 0) {
            pixels.splice(list.selectedIndex, 1);
            showPixels();
        }
    });
    list.addEventListener("change", () => (remove.disabled = list.selectedIndex < 0));
    operation.addEventListener("change", refresh);
    create.addEventListener("click", () => void make());
    field("abbrechen").addEventListener("click", close);
    box.addEventListener("keydown", (event) => {
        if (event.key === "Escape") {
            event.preventDefault();
            close();
        } else if (event.key === "Enter" && !(event.target instanceof HTMLButtonElement) && !(event.target instanceof HTMLSelectElement)) {
            event.preventDefault();
            void make();
        }
    });

    return {
        open: () => {
            const working = core();
            if (!working)
                return;
            if (operation.length === 0) {
                const rows: { id: string; caption: string }[] = JSON.parse(working.raw.text("fl_worksheet_operations"));
                operation.replaceChildren(...rows.map((row) => Object.assign(sheetElement("option", "", row.caption), { value: row.id })));
            }
            if (!box.open)
                box.show();
            refresh();
            title.focus();
        },
        choosePixel: (x, y) => {
            const chosen = pixels.findIndex((p) => p.x === x && p.y === y);
            if (chosen >= 0)
                pixels.splice(chosen, 1);
            else if (pixels.length < kMaxTasks)
                pixels.push({ x, y });
            showPixels();
        },
        isOpen: () => box.open,
        refresh,
    };
}
