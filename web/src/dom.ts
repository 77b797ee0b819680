// What every part of the page builds its elements with.

// An element with its attributes and, where given, its text.
export function element<K extends keyof HTMLElementTagNameMap>(
    tag: K,
    attributes: Record<string, string> = {},
    text = "",
): HTMLElementTagNameMap[K] {
    const made = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes))
        made.setAttribute(name, value);
    if (text)
        made.textContent = text;
    return made;
}
