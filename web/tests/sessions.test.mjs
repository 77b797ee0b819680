// The session in the page: kept in the browser's storage by Esc and brought back after a reload,
// and carried as a file both ways between the page and the desktop program, whose model reads
// and writes the same format (the pictures compared byte for byte).

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { bmp24, dropFile, fixture, launch, missing, nativePath, openPage, png, removeWork, viewOf, work } from "./harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");
const sessionTool = process.env.FARBLABOR_SESSION_TOOL ?? join(dirname(nativePath), "../../tests/session_tool");
const skip = missing() || (existsSync(sessionTool) ? false : `the session tool is missing: ${sessionTool}`);
let browser;
before(async () => {
    if (!skip)
        browser = await launch();
});
after(async () => {
    await browser?.close();
    removeWork();
});

const picture = () => fixture("sitzung.png", png(9, 6, 3, 8, (x, y, c) => (x * 29 + y * 71 + c * 113) % 256));

async function menuCommand(page, command) {
    await page.click("#M5");
    await page.click(`[data-command="${command}"]`);
}

async function withPicture(page) {
    await dropFile(page, picture(), "image/png");
    await page.waitForFunction(() => document.body.dataset.geladen === "sitzung.png");
}

// What the page shows besides the view: the entries and the undo item's caption.
const shown = (page) =>
    page.evaluate(() => ({
        cells: [...document.querySelectorAll("#SG1 input")].map((cell) => cell.value),
        factor: document.getElementById("Edit1").value,
        border: document.querySelector('input[name="rg1"]:checked').value,
        autoReset: document.getElementById("CB1").checked,
        undo: document.querySelector('[data-command="Rueckgaengig"] .caption').textContent,
    }));

// The model's reading of a session file: what it holds, and sicherung and the view as RGBA.
function readByModel(path) {
    const out = join(work, `gelesen-${process.hrtime.bigint()}`);
    mkdirSync(out);
    const [json, name] = execFileSync(sessionTool, [path, out], { encoding: "utf8" }).split("\n");
    return {
        ...JSON.parse(json),
        name,
        sicherungRgba: readFileSync(join(out, "sicherung.rgba")),
        viewRgba: readFileSync(join(out, "view.rgba")),
    };
}

async function openSessionFile(page, path) {
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), menuCommand(page, "SitzungOeffnen")]);
    await chooser.setFiles(path);
}

describe("the session kept in the browser", { skip }, () => {
    it("is kept by Esc and comes back after a reload as one step that undo takes back", async () => {
        const page = await openPage(browser);
        await withPicture(page);
        assert.equal(await page.isDisabled('[data-command="SitzungWiederherstellen"]'), true);
        await page.fill("#SG1-0-0", "2");
        await page.fill("#Edit1", "5");
        await page.check("#rg1-1");
        await page.uncheck("#CB1");
        await page.click('[data-operation="filter"]');
        await page.click('[data-operation="drehen"]');
        const kept = await viewOf(page);
        const keptEntries = await shown(page);
        await page.keyboard.press("Escape");
        await page.waitForSelector("body[data-bereit=ja]");
        const afresh = await viewOf(page);
        assert.notDeepEqual(afresh.rgba, kept.rgba);

        await page.reload();
        await page.waitForSelector("body[data-bereit=ja]");
        assert.equal(await page.isDisabled('[data-command="SitzungWiederherstellen"]'), false);
        await menuCommand(page, "SitzungWiederherstellen");
        await page.waitForFunction(() => document.querySelector("#SG1-0-0").value === "2");
        assert.deepEqual(await viewOf(page), kept);
        assert.deepEqual(await shown(page), { ...keptEntries, undo: "Rückgängig: Sitzung wiederherstellen" });
        await page.keyboard.press("Control+Z");
        assert.deepEqual((await viewOf(page)).rgba, afresh.rgba);
        assert.deepEqual(page.errors, []);
        await page.context().close();
    });

    it("is kept when the page is hidden (another tab, a tablet put away)", async () => {
        const page = await openPage(browser);
        await withPicture(page);
        await page.click('[data-operation="invertieren"]');
        const kept = await viewOf(page);
        await page.evaluate(() => {
            Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
            document.dispatchEvent(new Event("visibilitychange"));
        });
        // Kept once the browser's storage holds it.
        await page.waitForFunction(
            () =>
                new Promise((resolve) => {
                    const request = indexedDB.open("farblabor");
                    request.onsuccess = () => {
                        const db = request.result;
                        const get = db.transaction("sitzung").objectStore("sitzung").get("letzte");
                        get.onsuccess = () => resolve(get.result !== undefined);
                        get.onerror = () => resolve(false);
                    };
                    request.onerror = () => resolve(false);
                }),
        );
        await page.reload();
        await page.waitForSelector("body[data-bereit=ja]");
        await menuCommand(page, "SitzungWiederherstellen");
        await page.waitForFunction(() => document.querySelector("#I1").width === 9);
        assert.deepEqual(await viewOf(page), kept);
        await page.context().close();
    });

    it("keeps nothing for the untouched start, so that Esc leaves the session kept before", async () => {
        const page = await openPage(browser);
        await withPicture(page);
        const kept = await viewOf(page);
        await page.keyboard.press("Escape");
        await page.waitForSelector("body[data-bereit=ja]");
        await page.keyboard.press("Escape"); // the built-in photograph, untouched
        await page.waitForSelector("body[data-bereit=ja]");
        await page.reload();
        await page.waitForSelector("body[data-bereit=ja]");
        await menuCommand(page, "SitzungWiederherstellen");
        await page.waitForFunction(() => document.querySelector("#I1").width === 9);
        assert.deepEqual(await viewOf(page), kept);
        await page.context().close();
    });
});

// The desktop program ended by SIGTERM keeps its session as closing the window does.
async function desktopSession(input) {
    const home = join(work, `desktop-${process.hrtime.bigint()}`);
    mkdirSync(home);
    const env = {
        ...process.env,
        HOME: home,
        XDG_DATA_HOME: join(home, "data"),
        XDG_CONFIG_HOME: join(home, "config"),
        XDG_RUNTIME_DIR: home,
        QT_QPA_PLATFORM: "offscreen",
    };
    const desktop = spawn(nativePath, [input], { env, stdio: "ignore" });
    const ended = new Promise((resolve) => desktop.on("exit", resolve));
    // The picture is loaded once the recent files name it.
    const settled = Date.now() + 20000;
    const find = (folder) => {
        for (const entry of existsSync(folder) ? readdirSync(folder) : []) {
            const path = join(folder, entry);
            if (statSync(path).isDirectory()) {
                const found = find(path);
                if (found)
                    return found;
            } else if (readFileSync(path, "latin1").includes("sitzung.")) {
                return path;
            }
        }
        return "";
    };
    while (!find(join(home, "config")) && Date.now() < settled)
        await new Promise((resolve) => setTimeout(resolve, 100));
    desktop.kill("SIGTERM");
    await ended;
    const path = join(home, "data/Farblabor/letzte-sitzung.fls");
    assert.ok(existsSync(path), "the desktop kept no session");
    return path;
}

describe("session files between the page and the desktop", { skip }, () => {
    it("opens the session the desktop program kept", async () => {
        const input = fixture("sitzung.bmp", bmp24(5, 7, (x, y, c) => (x * 41 + y * 17 + c * 67) % 256));
        const path = await desktopSession(input);
        const desktop = readByModel(path);
        const page = await openPage(browser);
        await openSessionFile(page, path);
        await page.waitForFunction(() => document.querySelector("#I1").width === 5);
        const view = await viewOf(page);
        assert.deepEqual(view.rgba, desktop.viewRgba);
        assert.deepEqual([view.left, view.top], desktop.place);
        assert.equal((await shown(page)).undo, "Rückgängig: Sitzung wiederherstellen");
        // "Zurücksetzen" brings the desktop's sicherung.
        await page.click("#D3");
        assert.deepEqual((await viewOf(page)).rgba, desktop.sicherungRgba);
        await page.context().close();
    });

    it("downloads a session file that the desktop's model reads with the page's pictures and settings", async () => {
        const page = await openPage(browser);
        await withPicture(page);
        await page.fill("#SG1-2-0", "-3");
        await page.fill("#Edit1", "4");
        await page.check("#rg1-2");
        await page.uncheck("#CB1");
        await page.click('[data-operation="sepia"]');
        await page.click('[data-operation="filter"]');
        await page.click('[data-operation="drehen"]');
        const view = await viewOf(page);
        await menuCommand(page, "SitzungSpeichern");
        assert.equal(await page.inputValue("#sitzung-speichern input"), "farblabor-sitzung.fls");
        const [download] = await Promise.all([page.waitForEvent("download"), page.click("#sitzung-speichern button[value=ok]")]);
        assert.equal(download.suggestedFilename(), "farblabor-sitzung.fls");
        const path = join(work, "von-der-seite.fls");
        await download.saveAs(path);
        const desktop = readByModel(path);
        assert.deepEqual(
            { width: desktop.view.width, height: desktop.view.height, place: desktop.place },
            { width: view.width, height: view.height, place: [view.left, view.top] },
        );
        assert.deepEqual(desktop.viewRgba, view.rgba);
        assert.deepEqual(
            { kernel: desktop.kernel, factor: desktop.factor, border: desktop.border, autoReset: desktop.autoReset, name: desktop.name },
            { kernel: [-1, -1, -3, -1, 9, -1, -1, -1, -1], factor: 4, border: 2, autoReset: false, name: "sitzung.png" },
        );
        // sicherung is the picture loaded, as the native program reads the file.
        await page.click("#D3");
        assert.deepEqual((await viewOf(page)).rgba, desktop.sicherungRgba);
        await page.context().close();
    });

    it("refuses a file that is no session or is cut short with the desktop's message, the view unchanged", async () => {
        const page = await openPage(browser);
        await withPicture(page);
        await menuCommand(page, "SitzungSpeichern");
        const [download] = await Promise.all([page.waitForEvent("download"), page.click("#sitzung-speichern button[value=ok]")]);
        const whole = readFileSync(await download.path());
        const before = await viewOf(page);
        const cases = [
            { name: "bild.fls", bytes: readFileSync(picture()), message: "Cannot read session bild.fls: the file is no session." },
            { name: "halb.fls", bytes: whole.subarray(0, whole.length - 10), message: "Cannot read session halb.fls: the file is cut short." },
            { name: "lang.fls", bytes: Buffer.concat([whole, Buffer.from([0])]), message: "Cannot read session lang.fls: the file is longer than its pictures." },
        ];
        for (const c of cases) {
            await openSessionFile(page, fixture(c.name, c.bytes));
            await page.waitForSelector("#fehler[open]");
            assert.equal(await page.textContent("#fehler .meldung"), c.message, c.name);
            await page.click("#fehler button");
            assert.deepEqual(await viewOf(page), before, c.name);
        }
        await page.context().close();
    });
});
