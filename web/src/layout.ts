// The window's layout as the desktop builds it: the client area, the two panels and every
// control of the left panel with its place. Captions of operation buttons come from the core's
// operation table; the rest are the window's own.

export const kClientWidth = 1008;
export const kClientHeight = 723;
export const kPanelWidth = 201; // P5; P2 takes the rest
export const kMenuHeight = 19;

export interface ButtonPlace {
    name: string;
    left: number;
    top: number;
    width: number;
    caption?: string; // the window's own caption; operation buttons take theirs from the table
}

// The push buttons in keyboard order (after SG1, Edit1, C1, CB1 and rg1), all 25 pixels high.
export const kButtons: ButtonPlace[] = [
    { name: "D1", left: 24, top: 24, width: 154, caption: "Abbildung laden" },
    { name: "D2", left: 24, top: 352, width: 154 },
    { name: "D3", left: 24, top: 312, width: 154, caption: "Zurücksetzen" },
    { name: "D4", left: 24, top: 392, width: 154 },
    { name: "D5", left: 24, top: 488, width: 154 },
    { name: "D6", left: 24, top: 520, width: 154 },
    { name: "D7", left: 24, top: 552, width: 154 },
    { name: "D8", left: 24, top: 424, width: 154 },
    { name: "D11", left: 20, top: 584, width: 49 },
    { name: "D12", left: 76, top: 584, width: 49 },
    { name: "D13", left: 132, top: 584, width: 49 },
    { name: "D14", left: 20, top: 616, width: 49 },
    { name: "D15", left: 76, top: 616, width: 49 },
    { name: "D10", left: 132, top: 616, width: 49 },
    { name: "D9", left: 24, top: 456, width: 154 },
    { name: "D16", left: 20, top: 648, width: 49 },
    { name: "D17", left: 76, top: 648, width: 49 },
    { name: "D18", left: 132, top: 648, width: 49 },
];

// The flat speed buttons, 23 × 24 at the panel's foot, outside the keyboard order.
export const kSpeedButtons = [
    { name: "S1", left: 104, glyph: "arrow_h" },
    { name: "S2", left: 131, glyph: "arrow_v" },
    { name: "S3", left: 158, glyph: "arrow_hook" },
];
export const kSpeedTop = 682;

export const kBorderNames = ["Spiegeln", "Erweitern", "Ignorieren"];

// The start values that the layout and FormCreate give.
export const kStartCells = ["-1", "-1", "-1", "-1", "9", "-1", "-1", "-1", "-1"];
export const kStartFactor = "1";
export const kStartBorder = 2;
export const kStartPreset = 1; // "Hipass-Verfahren": the grid's start kernel

// The menus after the window's own "Datei" items; `command` is the desktop item's name.
export interface MenuEntry {
    command: string;
    caption: string;
    keys: string[]; // as the Kurzanleitung and the menu write them
}
export interface MenuDeclaration {
    name: string;
    caption: string;
    entries: MenuEntry[];
}

export const kMenus: MenuDeclaration[] = [
    {
        name: "M5",
        caption: "Datei",
        entries: [
            { command: "M6", caption: "Abbildung laden", keys: [] },
            { command: "Speichern", caption: "Abbildung speichern", keys: ["Strg+S"] },
            {
                command: "SpeichernUnter",
                caption: "Abbildung speichern unter …",
                keys: ["Strg+Umschalt+S"],
            },
            { command: "ArbeitsblattErstellen", caption: "Arbeitsblatt erstellen …", keys: [] },
            { command: "MitgeliefertesFoto", caption: "Mitgeliefertes Foto", keys: [] },
            { command: "SitzungWiederherstellen", caption: "Letzte Sitzung wiederherstellen", keys: [] },
            { command: "SitzungSpeichern", caption: "Sitzung speichern …", keys: [] },
            { command: "SitzungOeffnen", caption: "Sitzung öffnen …", keys: [] },
            { command: "Me4", caption: "Beenden", keys: ["Esc"] },
        ],
    },
    {
        name: "Bearbeiten",
        caption: "Bearbeiten",
        entries: [
            { command: "Rueckgaengig", caption: "Rückgängig", keys: ["Strg+Z"] },
            { command: "Wiederholen", caption: "Wiederholen", keys: ["Strg+Y", "Strg+Umschalt+Z"] },
        ],
    },
    {
        name: "Ansicht",
        caption: "Ansicht",
        entries: [
            { command: "PixelLupe", caption: "Pixel-Lupe", keys: ["F2"] },
            { command: "BetrachterZeigen", caption: "Betrachter", keys: ["F3"] },
            { command: "HistogrammZeigen", caption: "Histogramm", keys: ["F4"] },
            { command: "SchrittFuerSchritt", caption: "Schritt für Schritt", keys: ["F5"] },
            { command: "UebenZeigen", caption: "Üben", keys: ["F6"] },
        ],
    },
    {
        name: "Hilfe",
        caption: "Hilfe",
        entries: [
            { command: "KurzanleitungItem", caption: "Kurzanleitung", keys: ["F1"] },
            { command: "UeberItem", caption: "Über Farblabor", keys: [] },
        ],
    },
];
