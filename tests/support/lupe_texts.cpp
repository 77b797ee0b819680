// The Pixel-Lupe's copied text as the desktop makes it, for the page's tests to compare with:
//   farblabor-lupe-texts PICTURE.bmp [ID ...] -- X,Y [X,Y ...]
// loads the picture as the window does at start (taken over into the view), presses each
// operation ID with the start entries, then prints for each pinned pixel the text "Kopieren"
// puts on the clipboard, each followed by a line holding only "\f".

#include "lesson/lupe.h"
#include "model/model.h"
#include "model/operations.h"
#include "platform/bmpreader.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: farblabor-lupe-texts PICTURE.bmp [ID ...] -- X,Y [X,Y ...]\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes(
        (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The same panel and view place as the desktop's window before its first take-over.
    Model model(1008 - 201, 723, ViewPlace { 55, 52, 532, 478 });
    model.setSource(std::make_shared<TBitmap>(readBmp(bytes.data(), bytes.size())));
    model.uebernehmen();
    int at = 2;
    for (; at < argc && std::string(argv[at]) != "--"; ++at) {
        const Operation* operation = findOperation(argv[at]);
        if (!operation) {
            std::cerr << "unknown operation " << argv[at] << "\n";
            return 2;
        }
        model.applyEntries(*operation);
    }
    for (++at; at < argc; ++at) {
        int x = 0;
        int y = 0;
        if (std::sscanf(argv[at], "%d,%d", &x, &y) != 2)
            return 2;
        std::cout << lupeTexts(model, x, y, true).copied << "\n\f\n";
    }
    return 0;
}
