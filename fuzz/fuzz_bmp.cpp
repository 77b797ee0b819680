#include "image/error.h"
#include "image/uebertragen.h"
#include "platform/bmpreader.h"

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Pictures up to a few megapixels (at 32 bits a pixel) are decoded in full; larger ones must be
// refused before allocating, which is exercised just the same at a size that keeps every run
// fast: a bound of 64 MB let a 783-byte file carry a JPEG of 227 x 65027 pixels that took
// seconds a run.
constexpr std::size_t kFuzzPixelBytes = std::size_t { 4 } << 22;

volatile unsigned g_rowSum; // keeps the row reads below from being optimised away

// Qt's decoders warn about every broken embedded picture; silenced so that the fuzzer's own
// output stays readable (libpng's errors still reach stderr directly).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const TBitmap bitmap = readBmp(data, size, kFuzzPixelBytes);
        TBitmap shown;
        uebertragen(shown, bitmap);
        // Touch every row so that a bitmap of the wrong shape shows itself.
        unsigned sum = 0;
        for (int y = 0; y < shown.height(); ++y)
            sum += shown.constScanLine(y)[0];
        g_rowSum = sum;
    } catch (const AppError& error) {
        // A refusal must be one of the reader's own messages, nothing else.
        const std::string_view message = error.what();
        if (message != "Stream read error" && message != "Bitmap image is not valid"
            && message != "Out of memory")
            std::abort();
    }
    return 0;
}
