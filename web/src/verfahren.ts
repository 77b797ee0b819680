// The menu "Verfahren" and its dialogs: the verfahrenItems, groups and access keys from the core, each
// dialog made from its operation's declaration as the desktop's, "Vorschau" shown in place of the
// view until OK or "Abbrechen", OK one step with the values kept for the next time.

import { Core, Entries, VerfahrenItem, VerfahrenParameter, VerfahrenValue } from "./core.js";
import { element } from "./dom.js";

// What the dialog needs of the window.
export interface VerfahrenHooks {
    core(): Core | null;
    entriesShown(): Entries;
    showModel(): void;
    // Puts text into an entry (0..8 the cells row by row, 9 the factor) as if the user typed it.
    typeEntry(entry: number, text: string): void;
    // Runs a step as a press does: the entries as typed first, then `run`; a failure shows in
    // the error box, an entry that did not convert takes the focus.
    press(id: string, run: (core: Core) => void): void;
    closeMenus(): void;
    menuItem(attributes: Record<string, string>, caption: string, keys: string): HTMLButtonElement;
}

const kMinusSign = "\u2212";

// A whole number as the lessons write it: "−5".
function writtenNumber(value: number): string {
    return value < 0 ? kMinusSign + String(-value) : String(value);
}

// The text with the character at `access` underlined, as the desktop draws an access key.
function withAccessLetter(text: string, access: number): Node[] {
    if (access < 0 || access >= text.length)
        return [document.createTextNode(text)];
    const letter = document.createElement("u");
    letter.textContent = text[access];
    return [document.createTextNode(text.slice(0, access)), letter, document.createTextNode(text.slice(access + 1))];
}

// --- The menu ---------------------------------------------------------------------------

let verfahrenHooks: VerfahrenHooks;
let verfahrenItems: VerfahrenItem[] = [];

// Fills the menu "Verfahren" (its holder made by the window) from the core: a separator between
// two groups; in the open menu an item's underlined letter chooses it.
export function fillVerfahrenMenu(list: HTMLElement, core: Core, given: VerfahrenHooks) {
    verfahrenHooks = given;
    verfahrenItems = [];
    list.replaceChildren();
    core.verfahrenMenu().forEach((group, at) => {
        if (at > 0)
            list.append(element("div", { class: "trenner", role: "separator" }));
        for (const item of group) {
            const button = verfahrenHooks.menuItem({ "data-operation": item.id, title: item.description }, item.text, "");
            button.querySelector(".caption")!.replaceChildren(...withAccessLetter(item.text, item.access));
            button.addEventListener("click", () => {
                verfahrenHooks.closeMenus();
                openVerfahrenDialog(item);
            });
            list.append(button);
            verfahrenItems.push(item);
        }
    });
    document.addEventListener("keydown", (event) => {
        const open = list.closest(".menuhalter.offen");
        if (!open || event.altKey || event.ctrlKey || event.metaKey || event.key.length !== 1)
            return;
        const chosen = verfahrenItems.find(
            (item) => item.access >= 0 && item.text[item.access].toLowerCase() === event.key.toLowerCase(),
        );
        if (!chosen)
            return;
        event.preventDefault();
        verfahrenHooks.closeMenus();
        openVerfahrenDialog(chosen);
    });
}

// --- The dialog's fields ----------------------------------------------------------------

// One parameter's fields; those its kind has not stay null.
interface ParameterField {
    parameter: VerfahrenParameter;
    number: HTMLInputElement | null; // integer, integerOrName
    numberChoice: HTMLInputElement | null; // integerOrName: the number rather than a name
    names: HTMLInputElement[]; // integerOrName, and a choice of few names
    list: HTMLSelectElement | null; // a choice of many names
}

// Whether the text may stand in the field while typed (an empty field, a lone minus, a number
// that more digits can still bring into the range), and whether it is a value of the range.
function numberValidity(text: string, minimum: number, maximum: number): "invalid" | "intermediate" | "acceptable" {
    if (text === "" || text === "-")
        return text === "" || minimum < 0 ? "intermediate" : "invalid";
    if (!/^-?[0-9]+$/.test(text))
        return "invalid";
    const number = Number(text);
    if (number >= minimum && number <= maximum)
        return "acceptable";
    // More digits only take a number further from 0.
    if ((number > maximum && number >= 0) || (number < minimum && number < 0))
        return "invalid";
    return "intermediate";
}

const plainNumber = (text: string) => text.replace(/\u2212/g, "-").trim();

// A whole number with its range: typing that no value of the range can grow from is refused, the
// arrows step by one (Bild auf/ab by ten), and leaving it shows the last value of the range.
function wholeNumberInput(parameter: VerfahrenParameter, value: number, changed: () => void): HTMLInputElement {
    const input = element("input", {
        type: "text",
        id: `param-${parameter.id}`,
        role: "spinbutton",
        // Some tablets' number pads lack the minus sign.
        inputmode: parameter.minimum < 0 ? "text" : "numeric",
        enterkeyhint: "done",
        autocomplete: "off",
        spellcheck: "false",
        "aria-valuemin": String(parameter.minimum),
        "aria-valuemax": String(parameter.maximum),
        title: parameter.tooltip,
    });
    let shown = writtenNumber(value);
    const take = (number: number) => {
        input.dataset.wert = String(number);
        input.setAttribute("aria-valuenow", String(number));
    };
    input.value = shown;
    take(value);
    input.addEventListener("input", () => {
        const state = numberValidity(plainNumber(input.value), parameter.minimum, parameter.maximum);
        if (state === "invalid") {
            const caret = Math.max(0, (input.selectionStart ?? shown.length) - (input.value.length - shown.length));
            input.value = shown;
            input.setSelectionRange(caret, caret);
            return;
        }
        shown = input.value;
        if (state === "acceptable" && Number(plainNumber(input.value)) !== Number(input.dataset.wert)) {
            take(Number(plainNumber(input.value)));
            changed();
        }
    });
    const fixup = () => {
        input.value = shown = writtenNumber(Number(input.dataset.wert));
    };
    input.addEventListener("blur", fixup);
    input.addEventListener("keydown", (event) => {
        const steps: Record<string, number> = { ArrowUp: 1, ArrowDown: -1, PageUp: 10, PageDown: -10 };
        const step = steps[event.key];
        if (!step || event.altKey || event.ctrlKey || event.metaKey)
            return;
        event.preventDefault();
        const next = Math.min(parameter.maximum, Math.max(parameter.minimum, Number(input.dataset.wert) + step));
        if (next === Number(input.dataset.wert)) {
            fixup();
            return;
        }
        take(next);
        fixup();
        input.select();
        changed();
    });
    return input;
}

function radioChoice(name: string, id: string, caption: string, tooltip: string, checked: boolean, changed: () => void) {
    const label = element("label", { class: "wahl", title: tooltip });
    const input = element("input", { type: "radio", name, id, value: id });
    input.checked = checked;
    input.addEventListener("change", () => input.checked && changed());
    label.append(input, document.createTextNode(caption));
    return { label, input };
}

// The fields of one parameter in a row: for a number with its range; for a number or a name
// "Zahl" beside the number, then the names; for a choice its names or a list of them.
function parameterRow(parameter: VerfahrenParameter, value: VerfahrenValue, changed: () => void): { row: HTMLElement; field: ParameterField } {
    const field: ParameterField = { parameter, number: null, numberChoice: null, names: [], list: null };
    const row = element("span", { class: "feld", id: `feld-${parameter.id}` });
    const named = "name" in value ? value.name : -1;
    const number = "number" in value ? value.number : 0;
    const range = () => element("span", { class: "bereich", title: parameter.tooltip }, parameter.range);
    const nameButtons = () => {
        parameter.names.forEach((name, index) => {
            const made = radioChoice(`param-${parameter.id}`, `param-${parameter.id}-${name.id}`, name.shown,
                parameter.tooltip, index === named, changed);
            field.names.push(made.input);
            row.append(made.label);
        });
    };
    if (parameter.kind === "integer") {
        field.number = wholeNumberInput(parameter, number, changed);
        row.append(field.number, range());
    } else if (parameter.kind === "integerOrName") {
        const zahl = radioChoice(`param-${parameter.id}`, `param-${parameter.id}-zahl`, "Zahl", parameter.tooltip,
            named < 0, changed);
        field.numberChoice = zahl.input;
        // Typing a number chooses the number.
        field.number = wholeNumberInput(parameter, named < 0 ? number : parameter.default, () => {
            zahl.input.checked = true;
            changed();
        });
        row.append(zahl.label, field.number, range());
        nameButtons();
    } else if (parameter.list) {
        field.list = element("select", { id: `param-${parameter.id}`, title: parameter.tooltip });
        parameter.names.forEach((name, index) => {
            const option = element("option", { value: String(index) }, name.shown);
            option.selected = index === Math.max(named, 0);
            field.list!.append(option);
        });
        field.list.addEventListener("change", changed);
        row.append(field.list);
    } else {
        nameButtons();
    }
    return { row, field };
}

function fieldValue(field: ParameterField): VerfahrenValue {
    if (field.list)
        return { name: field.list.selectedIndex };
    const chosen = field.names.findIndex((input) => input.checked);
    if (field.number && (!field.numberChoice || field.numberChoice.checked || chosen < 0))
        return { number: Number(field.number.dataset.wert) };
    return { name: Math.max(chosen, 0) };
}

// The control the label's access key and a click on it lead to.
function fieldFocus(field: ParameterField): HTMLElement | null {
    if (field.list)
        return field.list;
    if (field.numberChoice && !field.numberChoice.checked)
        return field.names.find((input) => input.checked) ?? field.number;
    return field.number ?? field.names.find((input) => input.checked) ?? field.names[0] ?? null;
}

// --- The dialog -------------------------------------------------------------------------

function verfahrenBox(): HTMLDialogElement {
    let box = document.getElementById("verfahren") as HTMLDialogElement | null;
    if (!box) {
        box = element("dialog", { id: "verfahren", "aria-labelledby": "verfahren-titel" });
        document.body.append(box);
    }
    return box;
}

function openVerfahrenDialog(item: VerfahrenItem) {
    const core = verfahrenHooks.core();
    if (!core || document.querySelector("dialog[open]"))
        return;
    const box = verfahrenBox();
    const returnTo = document.activeElement as HTMLElement | null;
    const form = element("form", { method: "dialog" });
    form.append(element("h2", { id: "verfahren-titel" }, item.caption));
    form.append(element("p", { id: "verfahren-beschreibung" }, item.description));

    let finished = false;
    const fields: ParameterField[] = [];
    const values = () => fields.map(fieldValue);
    const status = element("p", { id: "verfahren-stand", role: "status" });
    const vorschau = element("input", { type: "checkbox", id: "verfahren-vorschau" });
    const refresh = () => {
        if (finished)
            return;
        if (!vorschau.checked) {
            core.verfahrenEndPreview();
            status.textContent = "";
        } else {
            core.setEntries(verfahrenHooks.entriesShown());
            status.textContent = core.verfahrenPreview(item.id, values());
        }
        verfahrenHooks.showModel();
    };

    // The operation's own parameters, each with the value its next run takes.
    const accessKeys = new Map<string, () => void>();
    const kept = core.verfahrenValues(item.id);
    if (item.parameters.length > 0) {
        const table = element("div", { class: "felder" });
        item.parameters.forEach((parameter, index) => {
            const { row, field } = parameterRow(parameter, kept[index] ?? { number: parameter.default }, refresh);
            fields.push(field);
            const label = element("label", { class: "beschriftung", title: parameter.tooltip });
            label.append(...withAccessLetter(parameter.label, parameter.access));
            const target = () => fieldFocus(field)?.focus();
            label.addEventListener("click", (event) => {
                event.preventDefault();
                target();
            });
            if (parameter.access >= 0)
                accessKeys.set(parameter.label[parameter.access].toLowerCase(), target);
            table.append(label, row);
        });
        form.append(table);
    }

    // What it takes from the main window, which keeps it.
    if (item.readsPanel)
        form.append(element("p", { id: "verfahren-verwendet", title: item.usesTooltip }, core.verfahrenUses(item.id)));
    if (item.readsKernel) {
        const kernels = element("fieldset", { id: "verfahren-kerne" });
        kernels.append(element("legend", {}, "In die Matrix eintragen"));
        for (const choice of core.verfahrenKernels()) {
            const button = element("button", {
                type: "button",
                "data-kern": choice.caption,
                title: `Trägt ${choice.caption} mit dem Faktor ${choice.factor} in die Matrix des Hauptfensters ein`,
            }, choice.caption);
            button.addEventListener("click", () => {
                choice.kernel.forEach((value, entry) => verfahrenHooks.typeEntry(entry, String(value)));
                verfahrenHooks.typeEntry(9, String(choice.factor));
                refresh();
            });
            kernels.append(button);
        }
        form.append(kernels);
    }

    const vorschauLabel = element("label", {
        class: "vorschau",
        title: "Zeigt das Ergebnis in der Ansicht, solange der Dialog offen ist; „Abbrechen“ nimmt es zurück",
    });
    const vorschauText = element("span");
    vorschauText.append(...withAccessLetter("Vorschau", 0));
    vorschauLabel.append(vorschau, vorschauText);
    vorschau.addEventListener("change", refresh);
    accessKeys.set("v", () => {
        vorschau.focus();
        vorschau.click();
    });
    form.append(vorschauLabel, status);

    const ok = element("button", {
        type: "button",
        id: "verfahren-ok",
        title: `Wendet „${item.caption}“ an, als einen Schritt, den „Rückgängig“ zurücknimmt`,
    }, "OK");
    const abbrechen = element("button", { type: "button", id: "verfahren-abbrechen" }, "Abbrechen");
    const buttons = element("div", { class: "knoepfe" });
    buttons.append(ok, abbrechen);
    form.append(buttons);
    box.replaceChildren(form);

    const finish = () => {
        finished = true;
        core.verfahrenEndPreview();
        box.close();
        returnTo?.focus();
    };
    const accept = () => {
        if (finished)
            return;
        // The values the fields hold are read before anything changes the model.
        const chosen = values();
        finish();
        verfahrenHooks.press(item.id, (working) => working.verfahrenApply(item.id, chosen));
    };
    const reject = () => {
        if (finished)
            return;
        finish();
        verfahrenHooks.showModel();
    };
    ok.addEventListener("click", accept);
    abbrechen.addEventListener("click", reject);
    form.addEventListener("submit", (event) => event.preventDefault());
    box.oncancel = (event) => {
        event.preventDefault();
        reject();
    };
    // Enter is OK from every field and button, as the desktop's default button; Esc "Abbrechen".
    box.onkeydown = (event) => {
        if (event.isComposing)
            return;
        const modified = event.ctrlKey || event.metaKey || event.shiftKey;
        if (event.key === "Enter" && !modified && !event.altKey) {
            event.preventDefault();
            accept();
        } else if (event.key === "Escape" && !modified && !event.altKey) {
            event.preventDefault();
            reject();
        } else if (event.altKey && !modified && event.key.length === 1 && accessKeys.has(event.key.toLowerCase())) {
            event.preventDefault();
            accessKeys.get(event.key.toLowerCase())!();
        }
    };

    box.showModal();
    // Over the lower left of the window, on the buttons the dialog blocks anyway: the view shows
    // the preview beside it, the grid and the border option what it uses above it.
    const window_ = document.getElementById("gfilter")!.getBoundingClientRect();
    const height = box.getBoundingClientRect().height;
    box.style.left = `${Math.max(0, Math.round(window_.left))}px`;
    box.style.top = `${Math.max(0, Math.round(Math.min(window_.bottom, innerHeight) - height))}px`;
    const first = fields.length > 0 ? fieldFocus(fields[0]) : ok;
    first?.focus();
    if (first instanceof HTMLInputElement && first.type === "text")
        first.select();
}
