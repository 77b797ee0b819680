// The session in the page: the desktop's session file, made and read by the core, kept in the
// browser's storage (IndexedDB: a large picture's session is too big for localStorage) and
// carried as a file between the page and the desktop program.

import { Core } from "./core.js";
import { download } from "./pictures.js";

// The name the desktop gives its kept session, used in messages about the one kept here.
export const kKeptName = "letzte-sitzung.fls";
export const kSessionFile = "farblabor-sitzung.fls";
export const kSessionKinds = ".fls";

const kDatabase = "farblabor";
const kStore = "sitzung";
const kKey = "letzte";

function database(): Promise<IDBDatabase> {
    return new Promise((resolve, reject) => {
        const request = indexedDB.open(kDatabase, 1);
        request.onupgradeneeded = () => request.result.createObjectStore(kStore);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
    });
}

async function withStore<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
    const db = await database();
    try {
        return await new Promise<T>((resolve, reject) => {
            const transaction = db.transaction(kStore, mode);
            const request = work(transaction.objectStore(kStore));
            // Resolved once the transaction is on disk, so that a reload right after finds it.
            transaction.oncomplete = () => resolve(request.result);
            transaction.onerror = () => reject(transaction.error);
            transaction.onabort = () => reject(transaction.error ?? new Error("aborted"));
        });
    } finally {
        db.close();
    }
}

// The session file's bytes; with `always` false nothing (empty) when the work is not worth
// keeping, as the desktop keeps nothing for the untouched start.
export function sessionBytes(core: Core, always: boolean): Uint8Array<ArrayBuffer> {
    core.raw.checked("fl_session_keep", always ? 1 : 0);
    const address = core.raw.number("fl_session_address");
    const length = core.raw.number("fl_session_length");
    return core.raw.heap().slice(address, address + length);
}

// Keeps the work in the browser's storage; resolves to whether there was something to keep.
export async function keepSession(core: Core): Promise<boolean> {
    const bytes = sessionBytes(core, false);
    if (bytes.length === 0)
        return false;
    try {
        await withStore("readwrite", (store) => store.put(new Blob([bytes]), kKey));
    } catch (error) {
        throw new Error(`Cannot keep session ${kKeptName}: ${error instanceof Error ? error.message : String(error)}`);
    }
    return true;
}

// The kept session's bytes, or null when the browser holds none.
export async function keptSession(): Promise<Uint8Array | null> {
    try {
        const blob = await withStore<Blob | undefined>("readonly", (store) => store.get(kKey));
        return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
    } catch {
        // A browser that refuses the storage (a private window, say) has no session.
        return null;
    }
}

// Brings a session file's bytes back as one step; the desktop's checks and messages.
export function restoreSession(core: Core, bytes: Uint8Array, name: string) {
    core.raw.withBlock(bytes, (address) => core.raw.checked("fl_session_restore", address, bytes.length, name));
}

export function downloadSession(core: Core, name: string) {
    const bytes = sessionBytes(core, true);
    download(new Blob([bytes], { type: "application/octet-stream" }), name);
}
