// The window in the page: builds the controls from the layout, wires them to the core and shows
// what the core holds. A press travels one way: control → core → showModel.

import { Core, Entries, loadCore, OperationRow } from "./core.js";
import { element } from "./dom.js";
import {
    kBorderNames,
    kButtons,
    kClientHeight,
    kClientWidth,
    kMenuHeight,
    kMenus,
    kSpeedButtons,
    kSpeedTop,
    kStartBorder,
    kStartCells,
    kStartFactor,
} from "./layout.js";
import { buildPanels, closePanels, panelCommands, panelKey, refreshPanels } from "./panels.js";
import { download, encodeView, extensionOf, kAcceptedKinds, loadPicture, SaveKind } from "./pictures.js";
import { fillVerfahrenMenu } from "./verfahren.js";
import { downloadSession, keepSession, keptSession, kKeptName, kSessionFile, kSessionKinds, restoreSession } from "./sessions.js";
import { sheetDialog } from "./worksheet.js";
import { connectUeben } from "./ueben.js";

declare global {
    interface Window {
        farblaborGlyphs?: Record<string, string>;
    }
}

let core: Core | null = null;
const worksheet = sheetDialog(
    () => core,
    () => core?.setEntries(entriesShown()),
    (message) => showError(message),
);
let operations: OperationRow[] = [];
let saveKind: SaveKind = "png";

const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const cell = (col: number, row: number) => byId<HTMLInputElement>(`SG1-${col}-${row}`);
const factorField = () => byId<HTMLInputElement>("Edit1");
const presetField = () => byId<HTMLInputElement>("C1");
const autoReset = () => byId<HTMLInputElement>("CB1");
const view = () => byId<HTMLCanvasElement>("I1");

// The entry fields in the order the core counts them: the cells row by row, then the factor.
function entryField(entry: number): HTMLInputElement {
    return entry < 9 ? cell(entry % 3, Math.floor(entry / 3)) : factorField();
}

// The error box's text: a full stop after a message whose last character sorts after ".".
function boxText(message: string): string {
    return message !== "" && message.charCodeAt(message.length - 1) > ".".charCodeAt(0)
        ? message + "."
        : message;
}

// Typing that no change of the picture has applied yet: the field's own undo takes it first.
const appliedText = new Map<HTMLInputElement, string>();
// Fields whose typing the field's own undo took back, so that redo brings it again first.
const undoneTyping = new Set<HTMLInputElement>();
function acceptTyping() {
    for (const field of textFields())
        appliedText.set(field, field.value);
    undoneTyping.clear();
}
function textFields(): HTMLInputElement[] {
    const fields: HTMLInputElement[] = [];
    for (let entry = 0; entry < 10; ++entry)
        fields.push(entryField(entry));
    fields.push(presetField());
    return fields;
}
function typingInFocus(): HTMLInputElement | null {
    const focused = workingControl();
    if (!(focused instanceof HTMLInputElement) || !textFields().includes(focused))
        return null;
    return appliedText.get(focused) !== focused.value ? focused : null;
}
function undoneTypingInFocus(): HTMLInputElement | null {
    const focused = workingControl();
    return focused instanceof HTMLInputElement && undoneTyping.has(focused) ? focused : null;
}

// --- Building the window -----------------------------------------------------------------

function placed<T extends HTMLElement>(control: T, left: number, top: number, width: number, height: number): T {
    Object.assign(control.style, {
        left: `${left}px`,
        top: `${top}px`,
        width: `${width}px`,
        height: `${height}px`,
    });
    return control;
}

// A menu: its title in the bar (outside the Tab order, as the desktop's menu bar) over its items.
function menuHolder(name: string, caption: string, items: HTMLButtonElement[]): HTMLElement {
    const title = element("button", { class: "menutitel", "aria-haspopup": "true", id: name, tabindex: "-1" }, caption);
    const list = element("div", { class: "menu", role: "menu" });
    list.append(...items);
    const holder = element("div", { class: "menuhalter" });
    holder.append(title, list);
    return holder;
}

function menuItemButton(attributes: Record<string, string>, caption: string, keys: string) {
    const item = element("button", { role: "menuitem", ...attributes });
    item.append(element("span", { class: "caption" }, caption), element("span", { class: "keys" }, keys));
    // The menu keeps the focus where it was, so that undo knows the field meant.
    item.addEventListener("mousedown", (event) => event.preventDefault());
    return item;
}

function buildMenu(bar: HTMLElement) {
    for (const menu of kMenus) {
        const items = menu.entries.map((entry) =>
            menuItemButton({ "data-command": entry.command }, entry.caption, entry.keys[0] ?? ""),
        );
        bar.append(menuHolder(menu.name, menu.caption, items));
    }
    // "Verfahren" before "Hilfe", its items from the core once it runs.
    byId("Hilfe").parentElement!.before(menuHolder("Verfahren", "Verfahren", []));
}

function buildPanel(panel: HTMLElement) {
    // In keyboard order: SG1, Edit1, C1, CB1, rg1, then the buttons; labels and speed buttons
    // take no part.
    panel.append(placed(element("div", { id: "L2", class: "label" }, "Transformationsmatrix"), 32, 64, 140, 14));
    // The grid's cells and the factor take the text keyboard on a touch screen: the numeric
    // ones of some tablets lack the minus sign, and the entries also take hexadecimal ("$1F").
    const entry = { type: "text", inputmode: "text", enterkeyhint: "go", autocomplete: "off", spellcheck: "false" };
    const grid = placed(element("div", { id: "SG1", role: "grid" }), 32, 90, 75, 75);
    for (let row = 0; row < 3; ++row) {
        for (let col = 0; col < 3; ++col)
            grid.append(element("input", { ...entry, id: `SG1-${col}-${row}`, "aria-label": `Zeile ${row + 1}, Spalte ${col + 1}` }));
    }
    panel.append(grid);
    panel.append(placed(element("label", { id: "L1", class: "label", for: "Edit1" }, "Faktor"), 128, 104, 39, 14));
    panel.append(placed(element("input", { ...entry, id: "Edit1" }), 128, 124, 44, 22));

    const combo = placed(element("div", { id: "C1-feld" }), 16, 180, 169, 22);
    combo.append(
        element("input", {
            id: "C1",
            type: "text",
            role: "combobox",
            "aria-expanded": "false",
            "aria-controls": "C1-liste",
            autocomplete: "off",
            spellcheck: "false",
        }),
    );
    combo.append(element("button", { id: "C1-knopf", tabindex: "-1", "aria-label": "Vorgaben zeigen" }));
    combo.append(element("ul", { id: "C1-liste", role: "listbox", hidden: "" }));
    panel.append(combo);

    const check = placed(element("label", { id: "CB1-feld" }), 32, 286, 217, 17);
    check.append(element("input", { id: "CB1", type: "checkbox" }), document.createTextNode("Autozurücksetzen"));

    const group = placed(element("fieldset", { id: "rg1" }), 32, 208, 137, 73);
    group.append(element("legend", {}, "Randoptionen"));
    kBorderNames.forEach((name, index) => {
        const item = placed(element("label", { class: "randoption" }), 8, 19 + 17 * index, 121, 17);
        const radio = element("input", { id: `rg1-${index}`, type: "radio", name: "rg1", value: String(index) });
        item.append(radio, document.createTextNode(name));
        group.append(item);
    });
    // The check box comes before the border group in the keyboard order, as on the desktop.
    panel.append(check, group);

    for (const button of kButtons) {
        const control = element("button", { id: button.name, type: "button" }, button.caption ?? "");
        placed(control, button.left, button.top, button.width, 25);
        panel.append(control);
    }
    // What FormCreate and the layout give, shown until the core's entries arrive.
    kStartCells.forEach((text, entry) => (entryField(entry).value = text));
    factorField().value = kStartFactor;
    byId<HTMLInputElement>(`rg1-${kStartBorder}`).checked = true;
    autoReset().checked = true;
    for (const speed of kSpeedButtons) {
        const control = element("button", { id: speed.name, type: "button", tabindex: "-1", class: "speed" });
        placed(control, speed.left, kSpeedTop, 23, 24);
        const glyph = window.farblaborGlyphs?.[speed.glyph];
        if (glyph)
            control.append(element("img", { src: glyph, alt: "", draggable: "false" }));
        panel.append(control);
    }
}

// Fills what the operation table says: the buttons' captions and tooltips, the preset list.
function describeControls() {
    for (const operation of operations) {
        if (!operation.control)
            continue;
        const control = byId<HTMLButtonElement>(operation.control);
        if (!control)
            continue;
        if (!control.classList.contains("speed"))
            control.textContent = operation.caption;
        control.title = operation.description;
        control.dataset.operation = operation.id;
    }
    for (const name of ["SG1", "Edit1", "C1", "CB1", "rg1", "D1", "D3"]) {
        const tip = core?.controlTip(name);
        if (tip)
            byId(name === "CB1" ? "CB1-feld" : name).title = tip;
    }
    const list = byId<HTMLUListElement>("C1-liste");
    list.replaceChildren();
    operations
        .filter((operation) => operation.kind === "Preset")
        .forEach((operation, index) => {
            const item = element(
                "li",
                { role: "option", id: `C1-${index}`, "data-index": String(index), "data-operation": operation.id },
                operation.caption,
            );
            item.title = operation.description;
            list.append(item);
        });
}

// --- Showing the core -------------------------------------------------------------------

function showEntries(entries: Entries) {
    entries.cells.forEach((text, entry) => (entryField(entry).value = text));
    factorField().value = entries.factor;
    const border = byId<HTMLInputElement>(`rg1-${entries.border}`);
    if (border)
        border.checked = true;
}

function entriesShown(): Entries {
    const cells: string[] = [];
    for (let entry = 0; entry < 9; ++entry)
        cells.push(entryField(entry).value);
    const checked = document.querySelector<HTMLInputElement>('input[name="rg1"]:checked');
    return { cells, factor: factorField().value, border: checked ? Number(checked.value) : kStartBorder };
}

// One function shows the picture: the view's pixels 1:1 on the canvas at the view's place.
function showModel() {
    if (!core)
        return;
    const shown = core.view();
    const canvas = view();
    canvas.width = shown.width;
    canvas.height = shown.height;
    canvas.style.left = `${shown.left}px`;
    canvas.style.top = `${shown.top}px`;
    canvas.hidden = shown.width === 0 || shown.height === 0;
    if (!canvas.hidden)
        canvas.getContext("2d")!.putImageData(new ImageData(shown.rgba, shown.width, shown.height), 0, 0);
    updateEditMenu();
    refreshPanels();
}

// Whether the browser holds a kept session ("Letzte Sitzung wiederherstellen").
let sessionKept = false;

function updateEditMenu() {
    const restoreItem = document.querySelector<HTMLButtonElement>('[data-command="SitzungWiederherstellen"]');
    if (restoreItem)
        restoreItem.disabled = !sessionKept;
    const undoItem = document.querySelector<HTMLButtonElement>('[data-command="Rueckgaengig"]')!;
    const redoItem = document.querySelector<HTMLButtonElement>('[data-command="Wiederholen"]')!;
    const typing = typingInFocus() ? "Eingabe im Feld" : "";
    const undoName = typing || (core?.undoName() ?? "");
    const redoName = undoneTypingInFocus() ? "Eingabe im Feld" : (core?.redoName() ?? "");
    undoItem.disabled = undoName === "";
    undoItem.querySelector(".caption")!.textContent = undoName ? `Rückgängig: ${undoName}` : "Rückgängig";
    redoItem.disabled = redoName === "";
    redoItem.querySelector(".caption")!.textContent = redoName ? `Wiederholen: ${redoName}` : "Wiederholen";
}

function enableOperations(on: boolean) {
    for (const button of kButtons)
        if (button.name !== "D1")
            byId<HTMLButtonElement>(button.name).disabled = !on;
    presetField().disabled = !on;
    byId<HTMLButtonElement>("C1-knopf").disabled = !on;
}

// --- The error boundary -----------------------------------------------------------------

// Shows the message in the modal error box; resolves once the user has closed it.
function showError(message: string): Promise<void> {
    const box = byId<HTMLDialogElement>("fehler");
    box.querySelector(".meldung")!.textContent = boxText(message);
    box.showModal();
    (box.querySelector("button") as HTMLButtonElement).focus();
    return new Promise((resolve) => box.addEventListener("close", () => resolve(), { once: true }));
}

// Runs a handler; an error stops it where it arose and is shown in the error box.
async function guarded(work: () => void | Promise<void>) {
    try {
        await work();
    } catch (error) {
        showModel();
        await showError(error instanceof Error ? error.message : String(error));
    }
}

// --- Handlers ---------------------------------------------------------------------------

// An operation's press: the entries as typed, then the core; an entry that does not convert has
// the focus afterwards with its text selected, so that the user can type over it.
function press(id: string, run = (working: Core) => working.press(id)) {
    if (!core || byId<HTMLButtonElement>("D2").disabled)
        return;
    const work = core;
    void guarded(async () => {
        try {
            work.setEntries(entriesShown());
            run(work);
        } catch (error) {
            const failed = work.failedEntry();
            showModel();
            await showError(error instanceof Error ? error.message : String(error));
            if (failed >= 0 && failed < 10) {
                entryField(failed).focus();
                entryField(failed).select();
            }
            return;
        }
        showStep(work);
    });
}

function filterAnwenden() {
    press("D2");
}

function choosePreset(index: number) {
    const preset = operations.filter((operation) => operation.kind === "Preset")[index];
    if (!preset)
        return;
    presetField().value = preset.caption;
    closePresetList();
    press(preset.id);
}

function openPresetList() {
    const list = byId<HTMLUListElement>("C1-liste");
    list.hidden = false;
    presetField().setAttribute("aria-expanded", "true");
    const current = [...list.children].findIndex((item) => item.textContent === presetField().value);
    highlight(current);
}
function closePresetList() {
    byId<HTMLUListElement>("C1-liste").hidden = true;
    presetField().setAttribute("aria-expanded", "false");
}
function highlight(index: number) {
    const list = byId<HTMLUListElement>("C1-liste");
    [...list.children].forEach((item, at) => item.classList.toggle("markiert", at === index));
    list.dataset.markiert = String(index);
}

async function withCore(work: (core: Core) => void | Promise<void>) {
    if (core) {
        const working = core;
        await guarded(() => work(working));
    }
}

function openPicture(file: File) {
    // A large photograph takes a moment to decode: the pointer says so meanwhile.
    document.body.classList.add("arbeitet");
    void withCore(async (working) => {
        try {
            await loadPicture(working, file);
        } finally {
            document.body.classList.remove("arbeitet");
        }
        showStep(working);
        document.body.dataset.geladen = file.name;
    });
}

async function save(kind: SaveKind, name: string) {
    await withCore(async (working) => download(await encodeView(working, view(), kind), name));
}

function proposedFile(kind: SaveKind) {
    return `${core?.proposedName() ?? "astronaut"}.${kind}`;
}

function saveAs() {
    const box = byId<HTMLDialogElement>("speichern");
    const name = box.querySelector<HTMLInputElement>("#speichern-name")!;
    const kind = box.querySelector<HTMLSelectElement>("#speichern-art")!;
    kind.value = saveKind;
    name.value = proposedFile(saveKind);
    kind.onchange = () => {
        name.value = name.value.replace(/\.[^.]*$/, "") + "." + kind.value;
    };
    box.onclose = () => {
        if (box.returnValue !== "ok")
            return;
        // A name that ends in a kind the page saves chooses it, as on the desktop; any other
        // name gets the kind chosen in the list.
        const typed = extensionOf(name.value).toLowerCase();
        const named = typed === "jpeg" ? "jpg" : typed;
        saveKind = named === "png" || named === "bmp" || named === "jpg" ? named : (kind.value as SaveKind);
        const file = name.value.trim() === "" ? proposedFile(saveKind) : name.value;
        void save(saveKind, named === saveKind ? file : `${file}.${saveKind}`);
    };
    box.returnValue = "";
    box.showModal();
    name.focus();
}

function saveSessionAs() {
    const box = byId<HTMLDialogElement>("sitzung-speichern");
    const name = box.querySelector<HTMLInputElement>("input")!;
    name.value = kSessionFile;
    box.onclose = () => {
        if (box.returnValue !== "ok")
            return;
        const typed = name.value.trim() || kSessionFile;
        const file = extensionOf(typed).toLowerCase() === "fls" ? typed : `${typed}.fls`;
        void withCore((working) => downloadSession(working, file));
    };
    box.returnValue = "";
    box.showModal();
    name.focus();
}

function openSession(file: File) {
    void withCore(async (working) => {
        restoreSession(working, new Uint8Array(await file.arrayBuffer()), file.name);
        showStep(working);
    });
}

function showKurzanleitung() {
    void withCore((working) => {
        const keys = kMenus.flatMap((menu) =>
            menu.entries
                .filter((entry) => entry.keys.length > 0)
                .map((entry) => ({ keys: entry.keys, item: entry.caption, menu: menu.caption })),
        );
        const box = byId<HTMLDialogElement>("kurzanleitung");
        box.querySelector("iframe")!.srcdoc = working.kurzanleitung(keys);
        box.showModal();
    });
}

function showAbout() {
    const box = byId<HTMLDialogElement>("ueber");
    box.querySelector(".version")!.textContent = core ? core.version() : "";
    box.querySelector(".kern")!.textContent = core?.build() === "scalar"
        ? "WebAssembly ohne SIMD (dieser Browser kann es nicht; etwa viermal langsamer)"
        : "WebAssembly mit SIMD";
    box.showModal();
}

// The work starts afresh: the built-in photograph, the controls at their start values, the focus
// in the grid. Esc and "Beenden" end the work this way, as a page cannot close itself.
async function start() {
    closePanels();
    // Ready again once the work kept and the start made.
    delete document.body.dataset.bereit;
    closeMenus();
    closePresetList();
    if (core) {
        // Ending the work keeps it, as the desktop does when it ends.
        const ending = core;
        await guarded(async () => {
            if (await keepSession(ending))
                sessionKept = true;
        });
    }
    enableOperations(false);
    try {
        const working = await loadCore();
        const first = !core;
        core = working;
        if (first) {
            operations = working.operations();
            describeControls();
            fillVerfahrenMenu(byId("Verfahren").nextElementSibling as HTMLElement, working, {
                core: () => core,
                entriesShown,
                showModel,
                typeEntry: (entry, text) => {
                    const field = entryField(entry);
                    if (field.value !== text) {
                        field.value = text;
                        field.dispatchEvent(new InputEvent("input", { inputType: "insertReplacementText" }));
                    }
                },
                press,
                closeMenus,
                menuItem: menuItemButton,
            });
        }
        working.start();
        // The list's text is the user's or the last choice's; at start the preset of the grid.
        presetField().value = working.entries().preset;
        showStep(working);
        enableOperations(true);
    } catch (error) {
        await showError(error instanceof Error ? error.message : String(error));
    }
    sessionKept ||= (await keptSession()) !== null;
    updateEditMenu();
    cell(0, 0).focus();
    document.body.dataset.bereit = "ja";
}

// After every step: the entries as the step left them, the picture, the menu's captions.
function showStep(working: Core) {
    const entries = working.entries();
    showEntries(entries);
    autoReset().checked = entries.autoReset;
    acceptTyping();
    showModel();
    worksheet.refresh();
}

const commands: Record<string, () => void> = {
    M6: () => byId<HTMLInputElement>("OD1").click(),
    Speichern: () => void save(saveKind, proposedFile(saveKind)),
    SpeichernUnter: saveAs,
    MitgeliefertesFoto: () =>
        void withCore((working) => {
            working.loadBuiltIn();
            showStep(working);
        }),
    Me4: () => void start(),
    Rueckgaengig: () => {
        const field = typingInFocus();
        if (field) {
            field.focus();
            document.execCommand("undo");
            undoneTyping.add(field);
            updateEditMenu();
            return;
        }
        void withCore((working) => {
            working.undo();
            showStep(working);
        });
    },
    Wiederholen: () => {
        const field = undoneTypingInFocus();
        if (field) {
            field.focus();
            const before = field.value;
            document.execCommand("redo");
            if (field.value !== before) {
                updateEditMenu();
                return;
            }
            // The field had nothing left to redo: the picture's step is meant.
            undoneTyping.delete(field);
        }
        void withCore((working) => {
            working.redo();
            showStep(working);
        });
    },
    ArbeitsblattErstellen: () => worksheet.open(),
    SitzungWiederherstellen: () =>
        void withCore(async (working) => {
            const bytes = await keptSession();
            if (bytes) {
                restoreSession(working, bytes, kKeptName);
                showStep(working);
            }
        }),
    SitzungSpeichern: saveSessionAs,
    SitzungOeffnen: () => byId<HTMLInputElement>("sitzung-datei").click(),
    KurzanleitungItem: showKurzanleitung,
    UeberItem: showAbout,
    ...panelCommands,
};

// --- Menus ------------------------------------------------------------------------------

// The control that had the focus before the keyboard went into a menu; it gets it back.
let focusBeforeMenu: HTMLElement | null = null;
function closeMenus() {
    document.querySelectorAll(".menuhalter.offen").forEach((menu) => menu.classList.remove("offen"));
    if (focusBeforeMenu && document.activeElement?.closest(".menuhalter"))
        focusBeforeMenu.focus();
    focusBeforeMenu = null;
}
// The control the user works in: inside a menu, the one that had the focus before it.
function workingControl(): Element | null {
    return focusBeforeMenu ?? document.activeElement;
}
const menuOpen = () => document.querySelector(".menuhalter.offen") !== null;
// The worksheet's dialog is not modal: outside it the window keeps its keys.
const dialogOpen = () =>
    document.querySelector("dialog[open]:not(#arbeitsblatt)") !== null ||
    document.activeElement?.closest("#arbeitsblatt") != null;

// --- Keys -------------------------------------------------------------------------------

function keyOf(event: KeyboardEvent): string {
    const parts = [];
    if (event.ctrlKey || event.metaKey)
        parts.push("Strg");
    if (event.altKey)
        parts.push("Alt");
    if (event.shiftKey)
        parts.push("Umschalt");
    parts.push(event.key.length === 1 ? event.key.toUpperCase() : event.key);
    return parts.join("+");
}

// The menu items' keys other than Esc, as keyOf writes them, each with its command.
function menuKeys(): Record<string, string> {
    const named: Record<string, string> = {};
    for (const menu of kMenus)
        for (const entry of menu.entries)
            for (const keys of entry.keys)
                if (keys !== "Esc")
                    named[keys] = entry.command;
    return named;
}

// The window's keys come before the focused control's, as the desktop's menu shortcuts do.
function windowKey(event: KeyboardEvent) {
    if (event.isComposing)
        return;
    const key = keyOf(event);
    if (dialogOpen()) {
        // Enter and Esc belong to the dialog; the menus' keys do nothing, not the browser's.
        if (menuKeys()[key])
            event.preventDefault();
        return;
    }
    if (menuOpen()) {
        menuKey(event, key);
        return;
    }
    if (panelKey(event, key))
        return;
    // F10 opens the first menu; Alt with a menu's first letter that menu, as the desktop's
    // access keys do, where the browser leaves the key to the page.
    const holders = [...document.querySelectorAll<HTMLElement>(".menuhalter")];
    const accessed = key.startsWith("Alt+") && key.length === 5
        ? holders.find((holder) => holder.querySelector(".menutitel")!.textContent![0].toUpperCase() === key[4])
        : key === "F10" ? holders[0] : undefined;
    if (accessed) {
        event.preventDefault();
        openMenu(accessed, true);
        return;
    }
    // The desktop's push buttons take Space, not Enter: with a modifier Enter presses nothing.
    if (event.key === "Enter" && key !== "Enter" && document.activeElement instanceof HTMLButtonElement) {
        event.preventDefault();
        return;
    }
    if (key === "Enter") {
        // An open preset list takes Enter as the choice of its marked item.
        const list = byId<HTMLUListElement>("C1-liste");
        event.preventDefault();
        event.stopPropagation();
        if (!list.hidden && Number(list.dataset.markiert) >= 0)
            choosePreset(Number(list.dataset.markiert));
        else
            filterAnwenden();
        return;
    }
    if (key === "Escape") {
        event.preventDefault();
        const list = byId<HTMLUListElement>("C1-liste");
        if (!list.hidden)
            closePresetList();
        else
            void start();
        return;
    }
    const command = menuKeys()[key];
    if (command) {
        event.preventDefault();
        event.stopPropagation();
        commands[command]();
    }
}

function presetListKey(event: KeyboardEvent) {
    const list = byId<HTMLUListElement>("C1-liste");
    const count = list.children.length;
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp")
        return;
    event.preventDefault();
    if (list.hidden && event.altKey) {
        openPresetList();
        return;
    }
    if (list.hidden) {
        // As the desktop's combo box, the arrows choose the neighbouring item at once.
        const at = [...list.children].findIndex((item) => item.textContent === presetField().value);
        const next = Math.min(count - 1, Math.max(0, at + (event.key === "ArrowDown" ? 1 : -1)));
        if (next !== at)
            choosePreset(next);
        return;
    }
    const marked = Number(list.dataset.markiert);
    highlight(Math.min(count - 1, Math.max(0, marked + (event.key === "ArrowDown" ? 1 : -1))));
}

// --- Scale and wiring -------------------------------------------------------------------

// The whole window scaled down to fit a smaller page, never reflowed, never above full size.
function fit() {
    const window_ = byId<HTMLElement>("gfilter");
    const height = kClientHeight + kMenuHeight;
    const scale = Math.min(1, innerWidth / kClientWidth, innerHeight / height);
    window_.style.transform = scale < 1 ? `scale(${scale})` : "";
    window_.style.left = `${Math.max(0, Math.floor((innerWidth - kClientWidth * scale) / 2))}px`;
}

// Opens the menu; from the keyboard its first item that can be chosen takes the focus.
function openMenu(holder: HTMLElement, fromKeyboard: boolean) {
    const before = focusBeforeMenu ?? (document.activeElement as HTMLElement | null);
    closeMenus();
    updateEditMenu();
    holder.classList.add("offen");
    if (fromKeyboard) {
        focusBeforeMenu = before;
        holder.querySelector<HTMLButtonElement>(".menu button:not(:disabled)")?.focus();
    }
}

// In an open menu: the arrows move among its items and to the neighbouring menus, Enter and
// Space choose (the item's own keys), Esc closes it.
function menuKey(event: KeyboardEvent, key: string) {
    const holder = document.querySelector<HTMLElement>(".menuhalter.offen")!;
    const holders = [...document.querySelectorAll<HTMLElement>(".menuhalter")];
    const items = [...holder.querySelectorAll<HTMLButtonElement>(".menu button:not(:disabled)")];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    if (key === "Escape" || key === "Tab" || key === "Umschalt+Tab") {
        closeMenus();
    } else if (key === "ArrowDown" || key === "ArrowUp") {
        const step = key === "ArrowDown" ? 1 : items.length - 1;
        items[(at + step) % items.length]?.focus();
    } else if (key === "ArrowLeft" || key === "ArrowRight") {
        const step = key === "ArrowRight" ? 1 : holders.length - 1;
        openMenu(holders[(holders.indexOf(holder) + step) % holders.length], true);
    } else {
        return;
    }
    event.preventDefault();
}

// A menu opens on a click of its title, and follows the pointer while one is open.
function connectMenuTitle(holder: HTMLElement) {
    const title = holder.querySelector<HTMLButtonElement>(".menutitel")!;
    const open = () => openMenu(holder, false);
    // The focus stays where it was, so that undo knows the field meant.
    title.addEventListener("mousedown", (event) => event.preventDefault());
    title.addEventListener("click", () => (holder.classList.contains("offen") ? closeMenus() : open()));
    title.addEventListener("pointerenter", () => {
        if (menuOpen() && !holder.classList.contains("offen"))
            open();
    });
}

function connectHandlers() {
    document.addEventListener("keydown", windowKey, true);
    presetField().addEventListener("keydown", presetListKey);
    for (const field of textFields()) {
        field.addEventListener("input", (event) => {
            const kind = (event as InputEvent).inputType;
            if (kind !== "historyUndo" && kind !== "historyRedo")
                undoneTyping.delete(field);
            updateEditMenu();
            worksheet.refresh();
        });
        field.addEventListener("focus", () => updateEditMenu());
    }
    // Only a choice from the list applies a preset, also the same one again; typing does not.
    byId("C1-knopf").addEventListener("click", () => {
        if (byId<HTMLUListElement>("C1-liste").hidden)
            openPresetList();
        else
            closePresetList();
        presetField().focus();
    });
    byId("C1-liste").addEventListener("click", (event) => {
        const item = (event.target as HTMLElement).closest("li");
        if (item)
            choosePreset(Number(item.dataset.index));
    });
    byId("C1-liste").addEventListener("pointermove", (event) => {
        const item = (event.target as HTMLElement).closest("li");
        if (item)
            highlight(Number(item.dataset.index));
    });
    document.addEventListener("pointerdown", (event) => {
        const target = event.target as HTMLElement;
        if (!target.closest("#C1-feld"))
            closePresetList();
        if (!target.closest(".menuhalter"))
            closeMenus();
    });

    autoReset().addEventListener("change", () => void withCore((working) => working.setAutoReset(autoReset().checked)));
    for (const radio of document.querySelectorAll<HTMLInputElement>('input[name="rg1"]'))
        radio.addEventListener("change", () => worksheet.refresh());
    byId("D1").addEventListener("click", commands.M6);
    byId("D3").addEventListener("click", () =>
        void withCore((working) => {
            working.zuruecksetzen();
            showStep(working);
        }),
    );
    for (const control of document.querySelectorAll<HTMLButtonElement>("#P5 button[id^=D], #P5 button.speed")) {
        // Speed buttons take no focus, as on the desktop.
        if (control.classList.contains("speed"))
            control.addEventListener("mousedown", (event) => event.preventDefault());
        if (control.id !== "D1" && control.id !== "D3")
            control.addEventListener("click", () => {
                if (control.dataset.operation)
                    press(control.dataset.operation);
            });
    }

    for (const holder of document.querySelectorAll<HTMLElement>(".menuhalter"))
        connectMenuTitle(holder);
    for (const item of document.querySelectorAll<HTMLButtonElement>("[data-command]")) {
        item.addEventListener("click", () => {
            closeMenus();
            commands[item.dataset.command!]();
        });
    }

    const chooser = byId<HTMLInputElement>("OD1");
    chooser.accept = kAcceptedKinds;
    chooser.addEventListener("change", () => {
        const file = chooser.files?.[0];
        chooser.value = "";
        if (file)
            openPicture(file);
    });
    // A file dragged over the page shows the view panel ready to take it.
    const panel = byId("P2");
    document.addEventListener("dragover", (event) => {
        if (event.dataTransfer?.types.includes("Files")) {
            event.preventDefault();
            event.dataTransfer.dropEffect = "copy";
            panel.classList.add("ablage");
        }
    });
    document.addEventListener("dragleave", (event) => {
        if (!event.relatedTarget)
            panel.classList.remove("ablage");
    });
    document.addEventListener("drop", (event) => {
        panel.classList.remove("ablage");
        const file = event.dataTransfer?.files[0];
        if (!file)
            return;
        event.preventDefault();
        if (!dialogOpen())
            openPicture(file);
    });
    addEventListener("resize", fit);

    const sessionChooser = byId<HTMLInputElement>("sitzung-datei");
    sessionChooser.accept = kSessionKinds;
    sessionChooser.addEventListener("change", () => {
        const file = sessionChooser.files?.[0];
        sessionChooser.value = "";
        if (file)
            openSession(file);
    });
    // A page closed or hidden (a tab switched, a tablet put away) keeps the work, as the desktop
    // does when it ends; a failure there has no one to tell.
    const keepQuietly = () => {
        if (core)
            void keepSession(core).then((kept) => (sessionKept ||= kept), () => undefined);
    };
    addEventListener("pagehide", keepQuietly);
    document.addEventListener("visibilitychange", () => {
        if (document.visibilityState === "hidden")
            keepQuietly();
    });
    // While the worksheet's dialog is open, a click in the view takes a pixel as a task.
    view().addEventListener("click", (event) => {
        if (!worksheet.isOpen())
            return;
        const canvas = view();
        const box = canvas.getBoundingClientRect();
        const x = Math.floor(((event.clientX - box.left) * canvas.width) / box.width);
        const y = Math.floor(((event.clientY - box.top) * canvas.height) / box.height);
        worksheet.choosePixel(x, y);
    });
}

function build() {
    buildMenu(byId("MM1"));
    buildPanel(byId("P5"));
    const panelHost = { core: () => core, applyTyping: () => core?.setEntries(entriesShown()) };
    connectUeben(panelHost);
    buildPanels(panelHost);
    connectHandlers();
    fit();
    void start();
}

build();
