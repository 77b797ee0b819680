// Pictures in and out of the page: the core decodes BMP and PNG itself so that every browser
// shows the stored values; the other kinds go through the browser's decoder without colour
// conversion or premultiplication, upright as the file says.

import { Core } from "./core.js";

// The text after the last "." of the name, as the desktop's loader takes it.
export function extensionOf(name: string): string {
    const dot = name.lastIndexOf(".");
    if (dot < 0 || /[\\:/]/.test(name.slice(dot + 1)))
        return "";
    return name.slice(dot + 1);
}

const kCoreKinds = ["bmp", "png"];
const kBrowserKinds = ["gif", "jpg", "jpeg", "webp", "avif", "ico", "heic", "heif"];

export const kAcceptedKinds = [...kCoreKinds, ...kBrowserKinds].map((kind) => "." + kind).join(",");

// Reads the file into the core as the step "Abbildung laden"; throws with the message to show.
export async function loadPicture(core: Core, file: File): Promise<void> {
    const extension = extensionOf(file.name);
    const kind = extension.toLowerCase();
    // The core reads its own kinds and answers any kind no one reads with the desktop's message.
    if (!kBrowserKinds.includes(kind)) {
        core.loadFile(file.name, kCoreKinds.includes(kind) ? new Uint8Array(await file.arrayBuffer()) : new Uint8Array());
        return;
    }
    let bitmap: ImageBitmap;
    try {
        bitmap = await createImageBitmap(file, {
            imageOrientation: "from-image",
            premultiplyAlpha: "none",
            colorSpaceConversion: "none",
        });
    } catch {
        // The platform's messages are English, as the desktop's are.
        const reason = kind === "heic" || kind === "heif"
            ? "this browser does not decode HEIC or HEIF; the desktop program does"
            : "the browser cannot decode the file";
        throw new Error(`Cannot read picture ${file.name}: ${reason}`);
    }
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext("2d", { colorSpace: "srgb", willReadFrequently: true })!;
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height, {
        colorSpace: "srgb",
    });
    core.loadPixels(file.name, pixels.width, pixels.height, pixels.data);
}

export type SaveKind = "png" | "bmp" | "jpg";

// The view as a file: PNG and BMP from the core (BMP with the desktop's bytes), JPEG from the
// view canvas at the desktop's quality.
export async function encodeView(core: Core, view: HTMLCanvasElement, kind: SaveKind): Promise<Blob> {
    if (kind === "jpg") {
        return new Promise((resolve, reject) =>
            view.toBlob(
                (blob) => (blob ? resolve(blob) : reject(new Error("Cannot save picture"))),
                "image/jpeg",
                0.95,
            ),
        );
    }
    return new Blob([core.encode(kind) as BlobPart], { type: kind === "png" ? "image/png" : "image/bmp" });
}

export function download(blob: Blob, name: string) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}
