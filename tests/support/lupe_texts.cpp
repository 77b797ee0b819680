// The Pixel-Lupe's copied text as the desktop makes it, for the page's tests to compare with:
//   farblabor-lupe-texts PICTURE.bmp [--kernel K1,…,K9] [--factor F] [--border 0|1|2] [ID ...]
//       -- X,Y [X,Y ...]
// loads the picture as the window does at start (taken over into the view), types the entries
// given (the start entries else; the border 0 Spiegeln, 1 Erweitern, 2 Ignorieren), presses each
// operation ID, then prints for each pinned pixel the text "Kopieren"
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
        const std::string option = argv[at];
        if ((option == "--kernel" || option == "--factor" || option == "--border")
            && at + 1 < argc) {
            TypedEntries entries = model.entries();
            const std::string value = argv[++at];
            if (option == "--factor") {
                entries.factor = value;
            } else if (option == "--border") {
                entries.border = static_cast<BorderOption>(std::stoi(value));
            } else {
                std::size_t from = 0;
                for (std::string& cell : entries.cells) {
                    const std::size_t comma = value.find(',', from);
                    cell = value.substr(from, comma == std::string::npos ? comma : comma - from);
                    from = comma == std::string::npos ? value.size() : comma + 1;
                }
            }
            model.setEntries(entries);
            continue;
        }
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
