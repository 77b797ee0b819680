// "Üben" as a panel: a task at one pixel, one uebenField per number the student computes, the uebenCheck
// and the tally. Task, marks, hints and tally come from the core (fl_ueben, fl_ueben_check, …,
// the lesson layer's Uebungslauf); this file shows them and wires the controls and keys.

import { addPanel, button, isOpen, made, refreshPanels, viewPixel } from "./panels.js";
import type { PanelHost } from "./panels.js";

let uebenHost: PanelHost | null = null;
let uebenBody: HTMLElement;
let uebenState: any = null;
let uebenShownPosed = -1;

const kUebenRight = "✓ richtig";
const kUebenWrong = "✗ falsch";

const uebenField = (name: string) => uebenBody.querySelector<HTMLElement>(`[data-name=${name}]`)!;
const uebenAnswers = () => [...uebenBody.querySelectorAll<HTMLInputElement>(".antworten input")];

// Runs a core function of the panel and shows what it returns; the other panels follow, as the
// task hides or shows its result in them.
function uebenRun(name: string, ...args: (string | number)[]) {
    const core = uebenHost?.core();
    if (!core)
        return;
    uebenHost!.applyTyping();
    uebenState = JSON.parse(core.text(name, ...args));
    uebenShow();
    refreshPanels();
}

function uebenFill(list: HTMLSelectElement, items: string[], chosen: number) {
    if (list.options.length !== items.length)
        list.replaceChildren(...items.map((item) => made("option", {}, item)));
    list.selectedIndex = chosen;
}

function uebenShow() {
    if (!uebenState)
        return;
    uebenFill(uebenField("Verfahren") as HTMLSelectElement, uebenState.verfahren, uebenState.chosen);
    uebenFill(uebenField("Kanal") as HTMLSelectElement, uebenState.kanaele, uebenState.kanal);
    const satz = uebenField("Aufgabensatz") as HTMLInputElement;
    satz.min = String(uebenState.ersterSatz);
    satz.max = String(uebenState.letzterSatz);
    if (document.activeElement !== satz)
        satz.value = String(uebenState.satz);
    const task = uebenState.task;
    uebenField("Aufgabe").textContent = task?.heading ?? "";
    uebenField("Einstellungen").textContent = task?.settings ?? "";
    const cells = uebenField("Werte");
    cells.hidden = !task?.neighbourhood;
    uebenField("Gegeben").hidden = !task || task.neighbourhood;
    uebenField("Gegeben").textContent = task?.given ?? "";
    [...cells.children].forEach((cell, i) => {
        const value = task?.cells[i];
        cell.replaceChildren(made("span", {}, value?.text ?? ""), made("small", {}, value?.note ?? ""));
        cell.classList.toggle("rand", Boolean(value?.shaded));
    });

    // One uebenField per number; a new task clears what was typed, a task made afresh keeps it.
    const area = uebenField("Antworten");
    const fields = task?.fields ?? [];
    if (uebenState.posed !== uebenShownPosed || area.children.length !== fields.length) {
        area.replaceChildren(
            ...fields.map((item: any, i: number) => {
                const box = made("label", { class: "antwort" });
                const input = made("input", { type: "text", inputmode: "numeric", autocomplete: "off", "data-name": `Feld${i}`, "aria-label": item.label }) as HTMLInputElement;
                // Only whole numbers: digits and a leading minus.
                input.addEventListener("input", () => {
                    const cleaned = input.value.replace(/[^0-9-]/g, "").replace(/(?!^)-/g, "").slice(0, 16);
                    if (cleaned !== input.value)
                        input.value = cleaned;
                });
                box.append(made("span", {}, item.label), input, made("span", { class: "marke", "data-name": `Marke${i}` }));
                return box;
            }),
        );
        // The filter's nine products (and the median's sorted values) as a 3 × 3 block.
        area.classList.toggle("block", fields.length > 9);
        if (isOpen("Ueben") && uebenBody.closest(".panel")!.contains(document.activeElement))
            uebenAnswers()[0]?.focus();
    }
    fields.forEach((item: any, i: number) => {
        const label = area.children[i].querySelector("span")!;
        label.textContent = item.label;
        if (item.answer !== undefined) {
            const input = uebenAnswers()[i];
            if (input.value.trim() !== String(item.answer))
                input.value = String(item.answer);
        }
    });
    // The marks of the last uebenCheck, until the task changes.
    uebenAnswers().forEach((input, i) => {
        const mark = uebenState.marks[i];
        const box = input.closest(".antwort")!;
        box.classList.toggle("richtig", mark === "r");
        box.classList.toggle("falsch", mark === "f");
        box.querySelector(".marke")!.textContent = mark === "r" ? kUebenRight : mark === "f" ? kUebenWrong : "";
    });
    uebenField("Hinweis").textContent = uebenState.message;
    (uebenField("Loesung") as HTMLTextAreaElement).value = task?.solution ?? "";
    uebenField("Bilanz").textContent = uebenState.tally;
    uebenShownPosed = uebenState.posed;
}

const uebenCheck = () => uebenRun("fl_ueben_check", uebenAnswers().map((input) => input.value.trim()).join("\n"));
const uebenNext = () => uebenRun("fl_ueben_do", "neu", 0, 0);

function uebenSetSatz() {
    const satz = uebenField("Aufgabensatz") as HTMLInputElement;
    const value = Number(satz.value);
    if (Number.isInteger(value) && value >= uebenState?.ersterSatz && value <= uebenState?.letzterSatz && value !== uebenState?.satz)
        uebenRun("fl_ueben_do", "satz", value, 0);
    else if (uebenState)
        satz.value = String(uebenState.satz);
}

addPanel({
    name: "Ueben",
    title: "Üben",
    command: "UebenZeigen",
    width: 480,
    height: 720,
    minWidth: 420,
    minHeight: 420,
    build(given) {
        uebenBody = given;
        const choice = made("div", { class: "optionen" });
        const list = (caption: string, name: string, command: string) => {
            const select = made("select", { "data-name": name });
            select.addEventListener("change", () => uebenRun("fl_ueben_do", command, select.selectedIndex, 0));
            const label = made("label", {}, caption);
            label.append(select);
            return label;
        };
        const satzLabel = made("label", {}, "Aufgabensatz:");
        const satz = made("input", {
            type: "number",
            "data-name": "Aufgabensatz",
            step: "1",
            title: "Aus der Nummer folgen die Aufgaben: dieselbe Nummer gibt überall dieselben Aufgaben",
        }) as HTMLInputElement;
        // A number typed counts once it is complete (Enter or leaving the uebenField), not each digit.
        satz.addEventListener("change", uebenSetSatz);
        satzLabel.append(satz);
        choice.append(list("Verfahren:", "Verfahren", "verfahren"), list("Kanal:", "Kanal", "kanal"), satzLabel);
        const cells = made("div", { class: "werte3", "data-name": "Werte" });
        for (let i = 0; i < 9; ++i)
            cells.append(made("div", { class: "zelle", "data-name": `Wert${i}` }));
        const buttons = made("div", { class: "knoepfe" });
        buttons.append(
            button("Prüfen", "Pruefen", "Jedes Feld als richtig oder falsch markieren (Enter)", uebenCheck),
            button("Lösung zeigen", "LoesungZeigen", "Die übrigen Felder ausfüllen, wie die Pixel-Lupe", () => uebenRun("fl_ueben_do", "loesung", 0, 0)),
            made("span", { class: "rechts" }),
            button("Neue Aufgabe", "NeueAufgabe", "Die nächste Aufgabe des Aufgabensatzes (Strg+Enter, N)", uebenNext),
        );
        uebenBody.append(
            choice,
            made("p", { class: "aufgabe", "data-name": "Aufgabe" }),
            made("p", { "data-name": "Einstellungen" }),
            cells,
            made("p", { "data-name": "Gegeben" }),
            made("div", { class: "antworten", "data-name": "Antworten" }),
            made("p", { class: "hinweis", "data-name": "Hinweis" }),
            made("h3", {}, "Lösung"),
            made("textarea", { class: "loesung", "data-name": "Loesung", readonly: "", tabindex: "-1" }),
            buttons,
            made("p", { "data-name": "Bilanz" }),
        );
        // A click or tap in the view poses that pixel.
        document.getElementById("I1")!.addEventListener("pointerdown", (event) => {
            const at = viewPixel(event);
            if (at && isOpen("Ueben"))
                uebenRun("fl_ueben_do", "pose", at.x, at.y);
        });
    },
    refresh() {
        const core = uebenHost?.core();
        if (!core)
            return;
        uebenHost!.applyTyping();
        uebenState = JSON.parse(core.text("fl_ueben"));
        uebenShow();
    },
    key(_event, key) {
        const satz = uebenField("Aufgabensatz");
        if (key === "Enter" && document.activeElement === satz) {
            uebenSetSatz();
            return true;
        }
        const commands: Record<string, () => void> = {
            Enter: uebenCheck,
            "Strg+Enter": uebenNext,
            N: uebenNext,
        };
        const command = commands[key];
        command?.();
        return command !== undefined;
    },
    opened() {
        const core = uebenHost?.core();
        if (!core)
            return;
        uebenHost!.applyTyping();
        uebenState = JSON.parse(core.text("fl_ueben_open", -1, -1));
        uebenShow();
        // After the panel itself took the focus on opening.
        queueMicrotask(() => uebenAnswers()[0]?.focus());
        refreshPanels();
    },
    closed() {
        const core = uebenHost?.core();
        if (core) {
            uebenState = JSON.parse(core.text("fl_ueben_do", "schliessen", 0, 0));
            refreshPanels();
        }
    },
});

// The window's core and typing, as the other panels have them.
export function connectUeben(given: PanelHost) {
    uebenHost = given;
}
