// Reads a session file with the model's reader, as the desktop program does, for the page's
// tests: prints what it holds as JSON and writes sicherung and the view as RGBA rows (R, G, B,
// 255, top-down), so that a test compares them with the page's canvas byte for byte.
//
//   session_tool FILE OUTDIR    -> OUTDIR/sicherung.rgba, OUTDIR/view.rgba, JSON on stdout
// A session the model refuses: its message on stderr, exit status 1.

#include "image/error.h"
#include "model/session.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace {

// The view panel of the desktop's window, which the page's core takes as well.
constexpr int kPanelWidth = 807;
constexpr int kPanelHeight = 723;

void writeRgba(const std::string& path, const TBitmap& picture)
{
    std::vector<std::uint8_t> rgba(std::size_t { 4 } * picture.width() * picture.height());
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x, in += picture.bytesPerPixel(), out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(
            reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
}

std::string pictureJson(const TBitmap& picture)
{
    return "{\"width\":" + std::to_string(picture.width())
        + ",\"height\":" + std::to_string(picture.height())
        + ",\"bits\":" + std::to_string(8 * picture.bytesPerPixel()) + "}";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: session_tool FILE OUTDIR\n");
        return 2;
    }
    try {
        const Session session = readSession(argv[1], kPanelWidth, kPanelHeight);
        const std::string folder = argv[2];
        writeRgba(folder + "/sicherung.rgba", session.sicherung);
        writeRgba(folder + "/view.rgba", session.view);
        std::string json = "{\"sicherung\":" + pictureJson(session.sicherung);
        json += ",\"view\":" + pictureJson(session.view);
        json += ",\"place\":[" + std::to_string(session.place.left) + ","
            + std::to_string(session.place.top) + "]";
        json += ",\"kernel\":[";
        for (std::size_t i = 0; i < session.settings.kernel.size(); ++i) {
            if (i > 0)
                json += ',';
            json += std::to_string(session.settings.kernel[i]);
        }
        json += "],\"factor\":" + std::to_string(session.settings.factor);
        json += ",\"border\":" + std::to_string(static_cast<int>(session.settings.border));
        json += ",\"autoReset\":";
        json += session.autoReset ? "true" : "false";
        json += ",\"parameters\":" + std::to_string(session.parameters.size()) + "}";
        // The source's name goes on a line of its own, as it may hold any character.
        std::printf("%s\n%s\n", json.c_str(), session.sourceName.c_str());
        return 0;
    } catch (const AppError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
