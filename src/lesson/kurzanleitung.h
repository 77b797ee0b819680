#pragma once

#include "image/bitmap.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// A key of a tool window and what it does there, as the Kurzanleitung lists it (UTF-8).
struct KeyHelp {
    const char* keys;
    const char* meaning;
};

// The keys of one kind of tool window under the Kurzanleitung's heading for it.
struct ToolWindowKeys {
    const char* heading; // "In der Pixel-Lupe"
    std::span<const KeyHelp> keys;
};

// A menu item of the main window that has keys, as a reader finds it: the keys as the platform
// writes them ("Ctrl+S"), the caption without access-key marks, and the menu's caption (UTF-8).
struct MenuItemKeys {
    std::vector<std::string> keys;
    std::string item;
    std::string menu;
};

// The worked example of the Kurzanleitung: the preset "Gauß-Weichzeichnung" at this pixel of the
// built-in photograph, with the border option and the automatic reset as at the start, so that
// the Pixel-Lupe shows the same numbers there.
inline constexpr int kBeispielVorgabe = 7; // index into vorgaben
inline constexpr int kBeispielX = 240;
inline constexpr int kBeispielY = 228;

// The Kurzanleitung as an HTML page (UTF-8): the grid, the factor, the border options, the worked
// example on `foto` (the built-in photograph as "Autozurücksetzen" gives it to the filter, its
// 24-bit copy; without it, or where the example's pixel lies outside it, the page goes without
// the example), every operation of the operation table with its description, and every key: of
// the main window's menu items (`menuKeys`, in the menus' order) and of its tool windows
// (`toolKeys`, each under its heading).
std::string kurzanleitungHtml(const TBitmap* foto, std::span<const MenuItemKeys> menuKeys,
    std::span<const ToolWindowKeys> toolKeys);

// Text with the characters that HTML gives a meaning (&, <, >, ") written as entities.
std::string htmlEscaped(std::string_view text);
