#include "platform/bmpreader.h"

#include "image/error.h"
#include "image/memory.h"
#include "image/parallel.h"
#include "platform/bmpembedded.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void streamReadError() { throw AppError("Stream read error"); }
[[noreturn]] void notValid() { throw AppError("Bitmap image is not valid"); }
[[noreturn]] void outOfMemory() { throw AppError("Out of memory"); }

constexpr std::size_t kFileHeaderSize = 14;
// Pixels per metre of one axis may exceed the other's by this factor at most; beyond it the
// header describes pixels that no device has.
constexpr std::int64_t kMaxDensityRatio = 1000;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t sle32(const std::uint8_t* p) { return static_cast<std::int32_t>(le32(p)); }

enum class Compression { None, Rle8, Rle4, Rle24, Bitfields, Jpeg, Png };

// Everything the headers say about where the pixels are and how they are coded.
struct Header {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    Compression compression = Compression::None;
    std::array<std::uint32_t, 4> masks {}; // red, green, blue, alpha
    std::size_t pixelOffset = 0;
    std::size_t sizeImage = 0;
    std::vector<std::array<std::uint8_t, 3>> palette; // blue, green, red
};

bool isPaletted(const Header& header)
{
    return header.bitCount >= 1 && header.bitCount <= 8 && header.compression != Compression::Jpeg
        && header.compression != Compression::Png;
}

bool bitCountFits(Compression compression, int bitCount)
{
    switch (compression) {
    case Compression::None:
        return bitCount == 1 || bitCount == 2 || bitCount == 4 || bitCount == 8 || bitCount == 16
            || bitCount == 24 || bitCount == 32 || bitCount == 64;
    case Compression::Rle8:
        return bitCount == 8;
    case Compression::Rle4:
        return bitCount == 4;
    case Compression::Rle24:
        return bitCount == 24;
    case Compression::Bitfields:
        return bitCount == 16 || bitCount == 32;
    case Compression::Jpeg:
    case Compression::Png:
        return true;
    }
    return false;
}

// A contiguous mask inside the pixel, overlapping none of the others.
void checkMasks(const std::array<std::uint32_t, 4>& masks, int bitCount)
{
    const std::uint64_t pixelBits = (std::uint64_t { 1 } << bitCount) - 1;
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < masks.size(); ++i) {
        const std::uint32_t mask = masks[i];
        if (mask == 0) {
            // A picture without red, green or blue is no colour picture; alpha is optional.
            if (i < 3)
                notValid();
            continue;
        }
        const std::uint32_t field = mask >> std::countr_zero(mask);
        if ((field & (field + 1)) != 0 || (mask & ~pixelBits) != 0 || (mask & seen) != 0)
            notValid();
        seen |= mask;
    }
}

// The headers and the palette lie inside the file's first kHeaderBytes: 14 + 124 bytes of headers,
// 16 of masks and at most 256 palette entries of 4 bytes.
constexpr std::size_t kHeaderBytes = 2048;

// `data` holds the file's first min(size, kHeaderBytes) bytes of its `size`.
Header parseHeader(const std::uint8_t* data, std::size_t size)
{
    if (size < kFileHeaderSize)
        streamReadError();
    if (data[0] != 'B' || data[1] != 'M')
        notValid();
    if (le32(data + 2) > size)
        streamReadError();
    if (size < kFileHeaderSize + 4)
        streamReadError();

    // 12 bytes: OS/2 1.x; 40, 52, 56, 108, 124: the Windows versions; any other size from 16 to
    // 64: OS/2 2.x, whose header may end after any field.
    const std::uint32_t headerSize = le32(data + kFileHeaderSize);
    const bool os2v1 = headerSize == 12;
    const bool windows = headerSize == 40 || headerSize == 52 || headerSize == 56
        || headerSize == 108 || headerSize == 124;
    const bool os2v2 = !windows && headerSize >= 16 && headerSize <= 64;
    if (!os2v1 && !windows && !os2v2)
        notValid();
    if (size - kFileHeaderSize < headerSize)
        streamReadError();
    const std::uint8_t* info = data + kFileHeaderSize;

    Header header;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int planes = 0;
    if (os2v1) {
        width = le16(info + 4);
        height = le16(info + 6);
        planes = le16(info + 8);
        header.bitCount = le16(info + 10);
    } else {
        width = sle32(info + 4);
        height = sle32(info + 8);
        planes = le16(info + 12);
        header.bitCount = le16(info + 14);
    }
    if (planes != 1)
        notValid();

    const std::uint32_t code = headerSize >= 20 ? le32(info + 16) : 0;
    switch (code) {
    case 0:
        header.compression = Compression::None;
        break;
    case 1:
        header.compression = Compression::Rle8;
        break;
    case 2:
        header.compression = Compression::Rle4;
        break;
    case 3:
        // OS/2 uses this code for Huffman 1D, a fax coding no reader of ours supports.
        if (os2v2)
            notValid();
        header.compression = Compression::Bitfields;
        break;
    case 4:
        header.compression = os2v2 ? Compression::Rle24 : Compression::Jpeg;
        break;
    case 5:
        if (os2v2)
            notValid();
        header.compression = Compression::Png;
        break;
    case 6: // bit fields with an alpha mask
        if (os2v2)
            notValid();
        header.compression = Compression::Bitfields;
        break;
    default:
        notValid();
    }
    if (!bitCountFits(header.compression, header.bitCount))
        notValid();

    // A negative height means rows stored top-down, which the run-length codings cannot say.
    header.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (width <= 0 || height == 0 || height > std::numeric_limits<int>::max())
        notValid();
    const bool runLength = header.compression == Compression::Rle8
        || header.compression == Compression::Rle4 || header.compression == Compression::Rle24;
    if (header.topDown && runLength)
        notValid();
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);

    header.sizeImage = headerSize >= 24 ? le32(info + 20) : 0;
    if (headerSize >= 32) {
        const std::int64_t xDensity = sle32(info + 24);
        const std::int64_t yDensity = sle32(info + 28);
        if (xDensity > 0 && yDensity > 0
            && (xDensity > kMaxDensityRatio * yDensity || yDensity > kMaxDensityRatio * xDensity))
            notValid();
    }
    const std::uint32_t coloursUsed = headerSize >= 36 ? le32(info + 32) : 0;

    // Bit fields: inside the larger headers, else right behind the 40-byte header.
    std::size_t headersEnd = kFileHeaderSize + headerSize;
    if (header.compression == Compression::Bitfields) {
        // The 52-byte header holds no alpha mask, whatever the compression code says.
        const bool withAlpha = headerSize >= 56 || (code == 6 && headerSize < 52);
        const std::size_t count = withAlpha ? 4 : 3;
        const std::uint8_t* masks = info + 40;
        if (headerSize < 52) {
            if (size - headersEnd < 4 * count)
                streamReadError();
            masks = data + headersEnd;
            headersEnd += 4 * count;
        }
        for (std::size_t i = 0; i < count; ++i)
            header.masks[i] = le32(masks + 4 * i);
        checkMasks(header.masks, header.bitCount);
    } else if (header.compression == Compression::None && header.bitCount == 16) {
        header.masks = { 0x7C00, 0x03E0, 0x001F, 0 };
    } else if (header.compression == Compression::None && header.bitCount == 32) {
        header.masks = { 0xFF0000, 0x00FF00, 0x0000FF, 0 };
    }

    const std::size_t entrySize = os2v1 ? 3 : 4;
    const std::uint32_t offset = le32(data + 10);
    if (offset != 0 && offset < headersEnd)
        notValid();
    if (offset > size)
        streamReadError();

    if (isPaletted(header)) {
        const std::size_t maxColours = std::size_t { 1 } << header.bitCount;
        std::size_t count = maxColours;
        if (coloursUsed != 0) {
            // A stated palette must end before the pixels begin.
            if (offset != 0 && coloursUsed > (offset - headersEnd) / entrySize)
                notValid();
            count = coloursUsed;
        } else if (offset != 0) {
            // Without a count the palette is whatever lies between the headers and the pixels.
            count = std::min(count, (offset - headersEnd) / entrySize);
        }
        if (count > (size - headersEnd) / entrySize)
            streamReadError();
        header.pixelOffset = offset != 0 ? offset : headersEnd + count * entrySize;
        count = std::min(count, maxColours);
        header.palette.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = data + headersEnd + i * entrySize;
            header.palette[i] = { entry[0], entry[1], entry[2] };
        }
        if (count == 0) {
            // No palette at all: the common reading is a grey ramp from black to white.
            header.palette.resize(maxColours);
            for (std::size_t i = 0; i < maxColours; ++i) {
                const auto grey = static_cast<std::uint8_t>(i * 255 / (maxColours - 1));
                header.palette[i] = { grey, grey, grey };
            }
        }
    } else {
        header.pixelOffset = offset != 0 ? offset : headersEnd;
    }
    if (header.pixelOffset > size)
        streamReadError();
    if (!os2v1 && header.sizeImage > size - header.pixelOffset)
        streamReadError();
    return header;
}

// One colour channel of a bit-field pixel, scaled to 0..255 by rounding.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : m_mask(mask)
        , m_shift(mask ? std::countr_zero(mask) : 0)
        , m_max(mask >> m_shift)
    {
        // Narrow fields are looked up; wide ones are few enough in the wild to compute.
        if (m_max != 0 && m_max <= 0xFFFF) {
            m_table.resize(std::size_t { m_max } + 1);
            for (std::uint32_t v = 0; v <= m_max; ++v)
                m_table[v] = scale(v);
        }
    }

    std::uint8_t operator()(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel & m_mask) >> m_shift;
        return m_table.empty() ? scale(v) : m_table[v];
    }

private:
    std::uint8_t scale(std::uint32_t v) const
    {
        if (m_max == 0)
            return 0;
        return static_cast<std::uint8_t>((std::uint64_t { v } * 255 + m_max / 2) / m_max);
    }

    std::uint32_t m_mask;
    int m_shift;
    std::uint32_t m_max;
    std::vector<std::uint8_t> m_table;
};

// Colour c seen through alpha a on white.
std::uint8_t onWhite(unsigned c, unsigned a)
{
    return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// Bytes of one stored row: bits per pixel times width, rounded up to 4-byte words.
std::uint64_t fileStride(const Header& header)
{
    return (std::uint64_t(header.width) * std::uint64_t(header.bitCount) + 31) / 32 * 4;
}

void checkPixelBytes(int width, int height, PixelFormat format, std::size_t maxPixelBytes)
{
    const std::size_t stride = TBitmap::strideFor(width, format);
    if (stride > maxPixelBytes || std::size_t(height) > maxPixelBytes / stride)
        outOfMemory();
    checkPictureFits(width, height);
}

void writePaletteRow(const Header& header, const std::uint8_t* src, std::uint8_t* dst)
{
    const int bits = header.bitCount;
    const unsigned perByte = 8u / static_cast<unsigned>(bits);
    const unsigned indexMask = (1u << bits) - 1;
    const std::size_t colours = header.palette.size();
    for (int x = 0; x < header.width; ++x, dst += 3) {
        const unsigned ux = static_cast<unsigned>(x);
        const unsigned shift
            = static_cast<unsigned>(8 - bits) - (ux % perByte) * static_cast<unsigned>(bits);
        const unsigned index = (src[ux / perByte] >> shift) & indexMask;
        if (index >= colours)
            notValid();
        std::memcpy(dst, header.palette[index].data(), 3);
    }
}

void writeBitfieldRow(const Header& header, const std::array<Channel, 4>& channels,
    const std::uint8_t* src, std::uint8_t* dst)
{
    const bool alpha = header.masks[3] != 0;
    const int bytes = header.bitCount / 8;
    for (int x = 0; x < header.width; ++x, src += bytes, dst += 3) {
        const std::uint32_t pixel = bytes == 2 ? le16(src) : le32(src);
        const std::uint8_t blue = channels[2](pixel);
        const std::uint8_t green = channels[1](pixel);
        const std::uint8_t red = channels[0](pixel);
        if (alpha) {
            const unsigned a = channels[3](pixel);
            dst[0] = onWhite(blue, a);
            dst[1] = onWhite(green, a);
            dst[2] = onWhite(red, a);
        } else {
            dst[0] = blue;
            dst[1] = green;
            dst[2] = red;
        }
    }
}

// 64-bit pixels hold blue, green, red and alpha as linear fixed-point numbers with 13 fraction
// bits; the table maps every stored value to the 8-bit sRGB value that it stands for.
class Linear64 {
public:
    Linear64()
    {
        for (std::size_t v = 0; v < m_colour.size(); ++v) {
            const double linear = std::min(1.0, double(v) / 8192.0);
            const double srgb = linear <= 0.0031308 ? 12.92 * linear
                                                    : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
            m_colour[v] = static_cast<std::uint8_t>(std::lround(srgb * 255.0));
            m_alpha[v] = static_cast<std::uint8_t>(std::lround(linear * 255.0));
        }
    }
    // Negative values (the sign bit set) count as 0.
    std::uint8_t colour(std::uint16_t v) const
    {
        return v & 0x8000 ? 0 : m_colour[std::min<std::size_t>(v, 8192)];
    }
    std::uint8_t alpha(std::uint16_t v) const
    {
        return v & 0x8000 ? 0 : m_alpha[std::min<std::size_t>(v, 8192)];
    }

private:
    std::array<std::uint8_t, 8193> m_colour {};
    std::array<std::uint8_t, 8193> m_alpha {};
};

void write64Row(const Linear64& table, int width, const std::uint8_t* src, std::uint8_t* dst)
{
    for (int x = 0; x < width; ++x, src += 8, dst += 3) {
        const unsigned a = table.alpha(le16(src + 6));
        for (int c = 0; c < 3; ++c)
            dst[c] = onWhite(table.colour(le16(src + 2 * c)), a);
    }
}

// Rows are read in blocks of about this many bytes, each converted while it is in the cache.
constexpr std::size_t kBlockBytes = std::size_t { 256 } << 10;

TBitmap readUncompressed(const Header& header, BmpInput& input, std::size_t maxPixelBytes)
{
    // Only a plain 32-bit file keeps its fourth byte; every other kind shows as 24 bits.
    const bool keep32 = header.compression == Compression::None && header.bitCount == 32;
    const PixelFormat format = keep32 ? PixelFormat::Bit32 : PixelFormat::Bit24;
    checkPixelBytes(header.width, header.height, format, maxPixelBytes);

    // The last row may lack its padding; every pixel must be there.
    const std::size_t available = input.size() - header.pixelOffset;
    const std::size_t stride = fileStride(header);
    const std::size_t height = static_cast<std::size_t>(header.height);
    const std::size_t lastRow = (std::size_t(header.width) * std::size_t(header.bitCount) + 7) / 8;
    const std::size_t needed = stride * (height - 1) + lastRow;
    if (needed > available)
        streamReadError();
    const std::size_t fileBytes = std::min(stride * height, available);

    TBitmap bitmap;
    bitmap.allocate(header.width, header.height, format);
    input.pictureAllocated(header.width, header.height);
    std::uint8_t* const store = bitmap.scanLine(header.height - 1);
    const std::size_t storeStride = bitmap.stride();
    const bool plain = (header.compression == Compression::None
        && (header.bitCount == 24 || header.bitCount == 32));

    if (plain && !header.topDown) {
        // The file's rows are the store's rows, padding and all: read straight into the store.
        parallelFor(header.height, stride, [&](int begin, int end) {
            const std::size_t from = static_cast<std::size_t>(begin) * stride;
            const std::size_t to = std::min(static_cast<std::size_t>(end) * stride, fileBytes);
            input.read(header.pixelOffset + from, store + from, to - from);
        });
        // A last row without its padding leaves the store's padding defined all the same.
        std::memset(store + fileBytes, 0, stride * height - fileBytes);
        return bitmap;
    }

    const std::array<Channel, 4> channels { Channel(header.masks[0]), Channel(header.masks[1]),
        Channel(header.masks[2]), Channel(header.masks[3]) };
    std::unique_ptr<Linear64> linear;
    if (header.bitCount == 64)
        linear = std::make_unique<Linear64>();
    const std::size_t pixelBytes
        = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(bitmap.bytesPerPixel());
    const int rowsPerBlock
        = static_cast<int>(std::clamp<std::size_t>(kBlockBytes / stride, 1, height));

    // Each slice reads its rows a block at a time into a buffer of its own and converts them
    // from there into the store.
    parallelFor(header.height, stride, [&](int begin, int end) {
        std::vector<std::uint8_t> buffer(
            static_cast<std::size_t>(std::min(rowsPerBlock, end - begin)) * stride);
        for (int first = begin; first < end; first += rowsPerBlock) {
            const int rows = std::min(rowsPerBlock, end - first);
            const std::size_t offset = static_cast<std::size_t>(first) * stride;
            input.read(header.pixelOffset + offset, buffer.data(),
                std::min(static_cast<std::size_t>(rows) * stride, fileBytes - offset));
            for (int k = 0; k < rows; ++k) {
                const int row = first + k;
                const std::uint8_t* src = buffer.data() + static_cast<std::size_t>(k) * stride;
                std::uint8_t* dst = store
                    + static_cast<std::size_t>(header.topDown ? header.height - 1 - row : row)
                        * storeStride;
                if (plain)
                    std::memcpy(dst, src, pixelBytes);
                else if (isPaletted(header))
                    writePaletteRow(header, src, dst);
                else if (header.bitCount == 64)
                    write64Row(*linear, header.width, src, dst);
                else
                    writeBitfieldRow(header, channels, src, dst);
            }
        }
    });
    return bitmap;
}

// The run-length codes, read front to back through a window onto the file.
class CodeReader {
public:
    CodeReader(BmpInput& input, std::size_t offset)
        : m_input(input)
        , m_next(offset)
        , m_window(kWindowBytes)
    {
    }

    // The next `count` bytes (at most a literal run's 766), valid until the next call; "Stream
    // read error" when the file ends first.
    const std::uint8_t* take(std::size_t count)
    {
        if (m_end - m_pos < count)
            refill(count);
        const std::uint8_t* bytes = m_window.data() + m_pos;
        m_pos += count;
        return bytes;
    }

private:
    static constexpr std::size_t kWindowBytes = std::size_t { 64 } << 10;

    void refill(std::size_t count)
    {
        const std::size_t kept = m_end - m_pos;
        std::memmove(m_window.data(), m_window.data() + m_pos, kept);
        const std::size_t more = std::min(m_window.size() - kept, m_input.size() - m_next);
        m_input.read(m_next, m_window.data() + kept, more);
        m_next += more;
        m_pos = 0;
        m_end = kept + more;
        if (m_end < count)
            streamReadError();
    }

    BmpInput& m_input;
    std::size_t m_next; // file offset of the byte behind the window's end
    std::vector<std::uint8_t> m_window;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

// Run-length codes: pairs of (count, value) or an escape (0, code) for end of line (0), end of
// picture (1), a move right and up (2) or a literal run (3 and more). Pixels that the codes skip
// are transparent and so show white. Pixels of a run or literal that fall past the row's end are
// dropped, as writers that code each row with its padding need. Every code consumes input, so
// decoding ends with the data.
TBitmap readRunLength(const Header& header, BmpInput& input, std::size_t maxPixelBytes)
{
    checkPixelBytes(header.width, header.height, PixelFormat::Bit24, maxPixelBytes);
    TBitmap bitmap;
    bitmap.allocate(header.width, header.height, PixelFormat::Bit24);
    input.pictureAllocated(header.width, header.height);
    std::memset(bitmap.scanLine(header.height - 1), 0xFF,
        bitmap.stride() * static_cast<std::size_t>(header.height));

    const std::size_t colours = header.palette.size();
    auto colourOf = [&](unsigned index) -> const std::uint8_t* {
        if (index >= colours)
            notValid();
        return header.palette[index].data();
    };

    const std::int64_t width = header.width;
    const std::int64_t height = header.height;
    CodeReader codes(input, header.pixelOffset);
    std::int64_t x = 0;
    std::int64_t row = 0; // counted from the bottom
    std::uint8_t* line = bitmap.scanLine(header.height - 1);
    auto moveTo = [&](std::int64_t newX, std::int64_t newRow) {
        x = newX;
        if (newRow != row && newRow < height)
            line = bitmap.scanLine(static_cast<int>(height - 1 - newRow));
        row = newRow;
    };
    // How many of `count` pixels from x on lie inside the row.
    auto inside = [&](unsigned count) {
        return static_cast<unsigned>(std::clamp<std::int64_t>(width - x, 0, count));
    };

    while (row < height) {
        const std::uint8_t* code = codes.take(2);
        const unsigned count = code[0];
        const unsigned value = code[1];
        if (count > 0) {
            const unsigned shown = inside(count);
            std::uint8_t* dst = line + x * 3;
            if (header.compression == Compression::Rle24) {
                const std::uint8_t* rest = codes.take(2);
                const std::uint8_t colour[3]
                    = { static_cast<std::uint8_t>(value), rest[0], rest[1] };
                for (unsigned i = 0; i < shown; ++i, dst += 3)
                    std::memcpy(dst, colour, 3);
            } else if (header.compression == Compression::Rle8) {
                const std::uint8_t* colour = colourOf(value);
                for (unsigned i = 0; i < shown; ++i, dst += 3)
                    std::memcpy(dst, colour, 3);
            } else {
                const std::uint8_t* high = colourOf(value >> 4);
                const std::uint8_t* low = colourOf(value & 0x0F);
                for (unsigned i = 0; i < shown; ++i, dst += 3)
                    std::memcpy(dst, i % 2 ? low : high, 3);
            }
            x += count;
        } else if (value == 0) {
            moveTo(0, row + 1);
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            const std::uint8_t* move = codes.take(2);
            moveTo(x + move[0], row + move[1]);
        } else {
            std::size_t bytes = header.compression == Compression::Rle24 ? 3 * std::size_t { value }
                : header.compression == Compression::Rle8                ? value
                                                                         : (value + 1) / 2;
            bytes += bytes % 2; // literal runs end on a 16-bit boundary
            const std::uint8_t* src = codes.take(bytes);
            const unsigned shown = inside(value);
            std::uint8_t* dst = line + x * 3;
            // Every index is checked, also those of dropped pixels.
            for (unsigned i = 0; i < value; ++i) {
                const std::uint8_t* colour = nullptr;
                if (header.compression == Compression::Rle24)
                    colour = src + 3 * i;
                else if (header.compression == Compression::Rle8)
                    colour = colourOf(src[i]);
                else
                    colour = colourOf(i % 2 ? src[i / 2] & 0x0F : src[i / 2] >> 4);
                if (i < shown)
                    std::memcpy(dst + 3 * i, colour, 3);
            }
            x += value;
        }
    }
    return bitmap;
}

// A PNG or JPEG inside the file is decoded upright and on white by the program's decoder for it.
TBitmap readEmbedded(const Header& header, BmpInput& input, std::size_t maxPixelBytes)
{
    const std::size_t available = input.size() - header.pixelOffset;
    const std::size_t length = header.sizeImage != 0 ? header.sizeImage : available;
    std::vector<std::uint8_t> bytes(length);
    input.read(header.pixelOffset, bytes.data(), length);
    const EmbeddedPicture kind
        = header.compression == Compression::Png ? EmbeddedPicture::Png : EmbeddedPicture::Jpeg;
    const auto [width, height] = embeddedPictureSize(bytes.data(), bytes.size(), kind);
    if (width <= 0 || height <= 0)
        notValid();
    checkPixelBytes(width, height, PixelFormat::Bit32, maxPixelBytes);
    TBitmap bitmap = decodeEmbeddedPicture(bytes.data(), bytes.size(), kind, maxPixelBytes);
    if (bitmap.empty())
        notValid();
    return bitmap;
}

// A file held in memory.
class MemoryInput : public BmpInput {
public:
    MemoryInput(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    std::size_t size() const override { return m_size; }
    void read(std::size_t offset, std::uint8_t* to, std::size_t count) override
    {
        if (count > 0)
            std::memcpy(to, m_data + offset, count);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// The headers, read from the file's first bytes.
Header readHeader(BmpInput& input)
{
    std::vector<std::uint8_t> prefix(std::min(input.size(), kHeaderBytes));
    input.read(0, prefix.data(), prefix.size());
    return parseHeader(prefix.data(), input.size());
}

} // namespace

std::pair<int, int> bmpPictureSize(BmpInput& input)
{
    if (input.size() == 0)
        return { 0, 0 };
    const Header header = readHeader(input);
    return { header.width, header.height };
}

TBitmap readBmp(BmpInput& input, std::size_t maxPixelBytes)
{
    if (input.size() == 0)
        return TBitmap();
    const Header header = readHeader(input);
    switch (header.compression) {
    case Compression::None:
    case Compression::Bitfields:
        return readUncompressed(header, input, maxPixelBytes);
    case Compression::Rle8:
    case Compression::Rle4:
    case Compression::Rle24:
        return readRunLength(header, input, maxPixelBytes);
    case Compression::Jpeg:
    case Compression::Png:
        return readEmbedded(header, input, maxPixelBytes);
    }
    notValid();
}

TBitmap readBmp(const std::uint8_t* data, std::size_t size, std::size_t maxPixelBytes)
{
    MemoryInput input(data, size);
    return readBmp(input, maxPixelBytes);
}
