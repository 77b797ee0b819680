/*
 * Turns PNG and JPEG bytes into bitmaps, and bitmaps into PNG or canvas bytes, with stb compiled
 * privately into this translation unit. decodePng checks the size in the header before it decodes
 * and names the file in its errors, while decodeEmbeddedPicture returns an empty bitmap when stb
 * fails; both blend transparency on white through decodeOnWhite. photographFromPng takes no alpha
 * and yields 32 bits. Bitmap rows hold B, G, R where stb and the canvas use R, G, B, so the
 * conversions swap the outer two bytes.
 */
#include "web/pictures.h"

#include "image/error.h"
#include "image/memory.h"
#include "platform/bmpembedded.h"
#include "web/rgbarow.h"

#include <algorithm>
#include <cstring>
#include <memory>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Colour c seen through alpha a on white, rounded, as the desktop blends it.
inline std::uint8_t onWhite(unsigned c, unsigned a)
{
    // Adding 127, half the divisor, rounds to the nearest value. With c and a at most 255 the
    // quotient cannot pass 255: c = 100 at a = 128 gives (12800 + 32385 + 127) / 255 = 177.
    return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// A 16-bit sample as 8 bits, rounded as Qt converts its 64-bit pictures to 32-bit ones.
inline unsigned eightBits(std::uint16_t x) { return (x - (x >> 8) + 0x80u) >> 8; }

// Lets unique_ptr give stb's buffers back to stb, also when allocating the bitmap throws.
struct StbFree {
    void operator()(void* p) const { stbi_image_free(p); }
};

[[noreturn]] void cannotRead(const std::string& fileName, const std::string& reason)
{
    throw AppError("Cannot read picture " + fileName + ": " + reason);
}

// What the decoder says of its failure, as a sentence of the program's messages.
std::string failureReason()
{
    // stb keeps only its latest reason, so this has to be asked before another stb call can
    // replace it; null means none was recorded.
    const char* reason = stbi_failure_reason();
    return reason ? reason : "unknown error";
}

int stbLength(std::size_t size)
{
    // stb takes lengths as int. Clipping keeps a size of 3000000000 from turning negative; stb
    // then sees the first 2147483647 bytes.
    return static_cast<int>(std::min<std::size_t>(size, static_cast<std::size_t>(INT32_MAX)));
}

// Checks the size the header claims before decoding, with the desktop's messages.
void checkClaimedSize(int width, int height)
{
    // Dividing the limit by the height avoids the overflow that stride times height could have.
    // The height must not be 0.
    if (TBitmap::strideFor(width, PixelFormat::Bit32)
        > kMaxPixelBytes / static_cast<std::size_t>(height))
        throw AppError("Out of memory");
    checkPictureFits(width, height);
}

// Decodes PNG or JPEG bytes into a 24-bit picture on white; empty when stb cannot.
TBitmap decodeOnWhite(const std::uint8_t* data, std::size_t size)
{
    const int length = stbLength(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    TBitmap bitmap;
    // Samples of 16 bits are fetched whole and rounded here, because stb's own reduction keeps
    // just the high byte: 0x00FF becomes 1 through eightBits but would become 0 in stb.
    if (stbi_is_16_bit_from_memory(data, length)) {
        // The 4 asks for R, G, B, A whatever the file holds; stb fills a missing alpha with the
        // opaque value, which onWhite leaves without effect.
        std::unique_ptr<std::uint16_t, StbFree> pixels(
            stbi_load_16_from_memory(data, length, &width, &height, &channels, 4));
        if (!pixels)
            return bitmap;
        bitmap.allocate(width, height, PixelFormat::Bit24);
        for (int y = 0; y < height; ++y) {
            // The offset counts 16-bit samples, not bytes, and starts with a size_t so that the
            // product is not computed in int.
            const std::uint16_t* src = pixels.get() + std::size_t { 4 } * width * y;
            std::uint8_t* dst = bitmap.scanLine(y);
            for (int x = 0; x < width; ++x, src += 4, dst += 3) {
                const unsigned a = eightBits(src[3]);
                dst[0] = onWhite(eightBits(src[2]), a);
                dst[1] = onWhite(eightBits(src[1]), a);
                dst[2] = onWhite(eightBits(src[0]), a);
            }
        }
        return bitmap;
    }
    std::unique_ptr<std::uint8_t, StbFree> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, 4));
    if (!pixels)
        return bitmap;
    return pixelsOnWhite(pixels.get(), width, height);
}

} // namespace

TBitmap decodePng(const std::uint8_t* data, std::size_t size, const std::string& fileName)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    const int length = stbLength(size);
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
        cannotRead(fileName, failureReason());
    try {
        // Runs on the header alone, so a short file that claims a huge picture is refused before
        // stb allocates its pixels.
        checkClaimedSize(width, height);
    } catch (const MemoryRefusal& refusal) {
        cannotRead(fileName, refusal.what());
    }
    TBitmap bitmap = decodeOnWhite(data, size);
    // decodeOnWhite returns its bitmap unallocated when stb gives no pixels, which is the failure
    // tested here.
    if (bitmap.empty())
        cannotRead(fileName, failureReason());
    return bitmap;
}

TBitmap pixelsOnWhite(const std::uint8_t* rgba, int width, int height)
{
    TBitmap bitmap;
    bitmap.allocate(width, height, PixelFormat::Bit24);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = rgba + std::size_t { 4 } * static_cast<std::size_t>(width) * y;
        std::uint8_t* dst = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
            const unsigned a = src[3];
            // A shortcut with the same result: for a = 255 onWhite gives (255c + 127) / 255 = c.
            if (a == 255) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            } else {
                dst[0] = onWhite(src[2], a);
                dst[1] = onWhite(src[1], a);
                dst[2] = onWhite(src[0], a);
            }
        }
    }
    return bitmap;
}

TBitmap photographFromPng(const std::uint8_t* data, std::size_t size)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 3 channels makes stb drop any alpha instead of blending it.
    std::unique_ptr<std::uint8_t, StbFree> pixels(
        stbi_load_from_memory(data, stbLength(size), &width, &height, &channels, 3));
    if (!pixels)
        throw AppError("Bitmap image is not valid");
    TBitmap bitmap;
    bitmap.allocate(width, height, PixelFormat::Bit32);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = pixels.get() + std::size_t { 3 } * width * y;
        std::uint8_t* dst = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x, src += 3, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 0;
        }
    }
    return bitmap;
}

std::vector<std::uint8_t> encodePng(const TBitmap& picture)
{
    const int width = picture.width();
    const int height = picture.height();
    std::vector<std::uint8_t> rgb(std::size_t { 3 } * width * height);
    // 3 or 4 bytes a pixel: the step passes over the fourth byte of a 32-bit picture, so both
    // formats give the same packed RGB.
    const int bpp = picture.bytesPerPixel();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = picture.constScanLine(y);
        std::uint8_t* dst = rgb.data() + std::size_t { 3 } * width * y;
        for (int x = 0; x < width; ++x, src += bpp, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    std::vector<std::uint8_t> file;
    // Captures nothing, so that it converts to the plain function pointer stb expects; the output
    // vector travels through the context argument, and each piece goes to its end.
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &file, width, height, 3, rgb.data(), 3 * width))
        throw AppError("Cannot encode the picture as PNG");
    return file;
}

void toRgba(const TBitmap& picture, std::vector<std::uint8_t>& rgba)
{
    const int width = picture.width();
    const int height = picture.height();
    rgba.resize(std::size_t { 4 } * width * height);
    // The row converter is chosen once for the whole picture; a pixel size other than 3 is read as
    // 4 bytes.
    const auto row = picture.bytesPerPixel() == 3 ? bgrToRgbaRow : bgrxToRgbaRow;
    for (int y = 0; y < height; ++y)
        row(picture.constScanLine(y), rgba.data() + std::size_t { 4 } * width * y, width);
}

// Reads just the header. A size of 0 x 0 tells the caller that stb does not recognise the bytes;
// the kind is not consulted, since stb finds the format itself.
std::pair<int, int> embeddedPictureSize(const std::uint8_t* data, std::size_t size, EmbeddedPicture)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, stbLength(size), &width, &height, &channels))
        return { 0, 0 };
    return { width, height };
}

TBitmap decodeEmbeddedPicture(
    const std::uint8_t* data, std::size_t size, EmbeddedPicture, std::size_t)
{
    return decodeOnWhite(data, size);
}
