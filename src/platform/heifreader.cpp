/*
 * Decodes the primary image of an in-memory HEIF file into a 24-bit bitmap, or just reports its
 * size. Both entry points go through openPrimary, whose context and handle stay owned until the
 * call returns. readHeif checks the limits first, asks libheif for interleaved RGB in 8-bit or
 * 16-bit samples, passes warnings on, and lets RowConverter fill the rows in parallel. Errors
 * returned by libheif become HeifError, and the unique_ptr deleters release what was obtained by
 * then.
 */
#include "platform/heifreader.h"

#include "image/error.h"
#include "image/memory.h"
#include "image/parallel.h"
#include "platform/librarymessages.h"

#include <cstring>
#include <libheif/heif.h>
#include <memory>

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

void check(const heif_error& error)
{
    if (error.code != heif_error_Ok)
        throw HeifError(error.message ? error.message : "unknown error");
}

// Colour c seen through alpha a on white, rounded as the other readers blend.
inline std::uint8_t onWhite(unsigned c, unsigned a)
{
    // Adding 127 before dividing rounds to nearest: c = 100, a = 128 gives (12800 + 32385 + 127) /
    // 255 = 177.
    return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// A premultiplied colour c (at most a) on white: c + 255 - a.
inline std::uint8_t premultipliedOnWhite(unsigned c, unsigned a)
{
    // The cap matters when a file breaks the premultiplied rule: c = 130, a = 128 would give 257
    // and wrap to 1.
    return static_cast<std::uint8_t>(std::min(255u, c + 255u - a));
}

// The decoded samples of one row to 24-bit pixels: red, green, blue (and alpha) interleaved,
// 8 bits each, or 16-bit little-endian words of `bits` bits each rounded to 8 bits.
struct RowConverter {
    int width;
    int channels; // 3 or 4
    int bits; // 8, or the depth of the 16-bit words
    bool premultiplied;

    void operator()(std::uint8_t* dst, const std::uint8_t* src) const
    {
        // The commonest layout needs no scaling or blending, just red and blue swapped into the
        // bitmap's blue, green, red order.
        if (bits == 8 && channels == 3) {
            for (int x = 0; x < width; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
            return;
        }
        const unsigned maximum = (1u << bits) - 1;
        const auto sample = [&](int i) -> unsigned {
            if (bits == 8)
                return src[i];
            // Joined byte by byte, low byte first, so the result does not depend on the host's
            // byte order or on alignment.
            const unsigned word = src[2 * i] | unsigned { src[2 * i + 1] } << 8;
            // Scales with rounding: at 10 bits maximum is 1023, and 512 becomes (130560 + 511) /
            // 1023 = 128. Capping the word first keeps the result within 255 if stray high bits
            // are set.
            return (std::min(word, maximum) * 255u + maximum / 2) / maximum;
        };
        for (int x = 0; x < width; ++x, dst += 3) {
            const int i = x * channels;
            const unsigned red = sample(i);
            const unsigned green = sample(i + 1);
            const unsigned blue = sample(i + 2);
            const unsigned alpha = channels == 4 ? sample(i + 3) : 255u;
            // Pixels without an alpha channel also come this way, since their alpha was set to
            // 255.
            if (alpha == 255) {
                dst[0] = static_cast<std::uint8_t>(blue);
                dst[1] = static_cast<std::uint8_t>(green);
                dst[2] = static_cast<std::uint8_t>(red);
            } else if (premultiplied) {
                dst[0] = premultipliedOnWhite(blue, alpha);
                dst[1] = premultipliedOnWhite(green, alpha);
                dst[2] = premultipliedOnWhite(red, alpha);
            } else {
                dst[0] = onWhite(blue, alpha);
                dst[1] = onWhite(green, alpha);
                dst[2] = onWhite(red, alpha);
            }
        }
    }
};

} // namespace

namespace {

// The file's primary picture, read as far as its headers; the handle goes before its context.
struct Primary {
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<heif_image_handle, HandleRelease> handle;
};

Primary openPrimary(const std::uint8_t* data, std::size_t size)
{
    Primary primary { std::unique_ptr<heif_context, ContextFree>(heif_context_alloc()), nullptr };
    if (!primary.context)
        throw AppError("Out of memory");
    // libheif keeps pointing into the caller's buffer, so data must outlive the returned Primary,
    // including the later decoding.
    check(heif_context_read_from_memory_without_copy(primary.context.get(), data, size, nullptr));
    heif_image_handle* handle = nullptr;
    check(heif_context_get_primary_image_handle(primary.context.get(), &handle));
    primary.handle.reset(handle);
    return primary;
}

} // namespace

std::pair<int, int> heifPictureSize(const std::uint8_t* data, std::size_t size)
{
    const Primary primary = openPrimary(data, size);
    return { heif_image_handle_get_width(primary.handle.get()),
        heif_image_handle_get_height(primary.handle.get()) };
}

TBitmap readHeif(const std::uint8_t* data, std::size_t size, std::size_t maxPixelBytes)
{
    const Primary primary = openPrimary(data, size);
    heif_image_handle* const handle = primary.handle.get();

    // The size is known before anything is decoded; a picture too large is refused then.
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    if (width <= 0 || height <= 0)
        throw HeifError("image has no size");
    // Dividing the limit by the height avoids a product that could overflow; the check above has
    // ruled out a zero height.
    if (TBitmap::strideFor(width, PixelFormat::Bit32)
        > maxPixelBytes / static_cast<std::size_t>(height))
        throw AppError("Out of memory");
    checkPictureFits(width, height);

    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    // The layout must agree with the channels and bits given to RowConverter below: deep with
    // alpha is eight bytes a pixel, 8-bit without alpha is three.
    const heif_chroma chroma = deep
        ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    // libheif applies the rotation and mirror properties while decoding (its default).
    heif_image* decoded = nullptr;
    check(heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, nullptr));
    const std::unique_ptr<heif_image, ImageRelease> image(decoded);
    // What libheif decoded past instead of failing it hands back unwritten.
    const int warnings = heif_image_get_decoding_warnings(image.get(), 0, nullptr, 0);
    // The call without a buffer returned just the number of warnings; each is now fetched singly
    // by its index.
    for (int i = 0; i < warnings; ++i) {
        heif_error warning {};
        if (heif_image_get_decoding_warnings(image.get(), i, &warning, 1) == 1)
            libraryWarning("libheif", warning.message ? warning.message : "decoding warning");
    }

    int stride = 0;
    const std::uint8_t* plane
        = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Taken from the decoded image, not the handle, so the bitmap has exactly the rows and columns
    // of the plane being read.
    const int shownWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int shownHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    // The range is the number of bits in use, such as 10, not the 16 bits each word occupies;
    // RowConverter derives its maximum from it.
    const int bits
        = deep ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
    if (!plane || shownWidth <= 0 || shownHeight <= 0 || bits < 8 || bits > 16)
        throw HeifError("no decoded image");

    TBitmap bitmap;
    bitmap.allocate(shownWidth, shownHeight, PixelFormat::Bit24);
    const RowConverter convert { shownWidth, alpha ? 4 : 3, bits,
        alpha && heif_image_handle_is_premultiplied_alpha(handle) != 0 };
    std::uint8_t* const top = bitmap.scanLine(0);
    const auto targetStride = static_cast<std::ptrdiff_t>(bitmap.stride());
    parallelFor(shownHeight, bitmap.stride(), [&](int begin, int end) {
        // The bitmap is stored bottom-up, so row y lies y strides before the top row: with a
        // stride of 12, row 2 starts 24 bytes earlier. The source advances by libheif's own
        // stride, which may include padding. Each y writes only its own row and the converter is
        // const, so threads need no lock.
        for (int y = begin; y < end; ++y)
            convert(top - y * targetStride, plane + static_cast<std::ptrdiff_t>(y) * stride);
    });
    return bitmap;
}
