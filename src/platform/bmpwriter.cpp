#include "platform/bmpwriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
// Rows go out in blocks of about this size: few writes, little memory beside the picture.
constexpr std::size_t kBlockBytes = std::size_t { 1 } << 20;

// Writes the low 16 bits, low byte first, whatever the machine's byte order: 2835 (0x0B13) becomes
// 13 0B. Higher bits are dropped, which put32 relies on for its lower half.
void put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value)
{
    put16(at, value);
    put16(at + 2, value >> 16);
}

} // namespace

void writeBmp(const TBitmap& bitmap, const BmpSink& write)
{
    if (bitmap.empty())
        return;
    const int width = bitmap.width();
    const int height = bitmap.height();
    const std::size_t rowBytes = TBitmap::strideFor(width, PixelFormat::Bit24);
    const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(height);

    // The headers: every field the readers look at, the rest 0.
    std::uint8_t header[kFileHeaderBytes + kInfoHeaderBytes] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, static_cast<std::uint32_t>(sizeof header + imageBytes));
    put32(header + 10, static_cast<std::uint32_t>(sizeof header));
    std::uint8_t* info = header + kFileHeaderBytes;
    put32(info, static_cast<std::uint32_t>(kInfoHeaderBytes));
    put32(info + 4, static_cast<std::uint32_t>(width));
    put32(info + 8, static_cast<std::uint32_t>(height)); // positive: bottom-up
    put16(info + 12, 1); // planes
    put16(info + 14, 24);
    put32(info + 20, static_cast<std::uint32_t>(imageBytes));
    put32(info + 24, kBmpPixelsPerMetre);
    put32(info + 28, kBmpPixelsPerMetre);
    write(header, sizeof header);

    // Rows without padding are the store itself, bottom row first: written straight from it.
    const std::size_t pixelBytes = static_cast<std::size_t>(width) * 3;
    if (bitmap.pixelFormat() == PixelFormat::Bit24 && pixelBytes == rowBytes) {
        const std::uint8_t* rows = bitmap.constScanLine(height - 1);
        for (std::size_t done = 0; done < imageBytes; done += kBlockBytes)
            write(rows + done, std::min(kBlockBytes, imageBytes - done));
        return;
    }

    // The rows, bottom first, with their padding zeroed: the store's spare bytes are undefined.
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kBlockBytes / rowBytes);
    std::vector<std::uint8_t> block(rowsPerBlock * rowBytes, 0);
    const bool fourBytes = bitmap.pixelFormat() == PixelFormat::Bit32;
    std::size_t filled = 0;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* source = bitmap.constScanLine(y);
        std::uint8_t* target = block.data() + filled * rowBytes;
        if (fourBytes) {
            for (int x = 0; x < width; ++x, source += 4, target += 3) {
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
            }
        } else {
            std::memcpy(target, source, pixelBytes);
        }
        if (++filled == rowsPerBlock || y == 0) {
            write(block.data(), filled * rowBytes);
            filled = 0;
        }
    }
}
