/*
 * Finds the facts about PNG and WebP files that lie beside the pixels: the orientation and, for
 * PNG, a 16-bit transparent colour and whether a chunk runs past the file's end. Both scanners
 * check the signature, hop from chunk to chunk by the stored lengths and hand an EXIF chunk to the
 * shared TIFF parser. They move the device's position while working and set it back to the start,
 * where the decoder begins.
 */
#include "platform/pictureinfo.h"

#include <QIODevice>
#include <cstring>

namespace {

// The orientation lies in the first directory, near the block's start; what lies further (maker
// notes, thumbnails) is never read.
constexpr qint64 kMaxExifBytes = 64 << 10;
// Chunks looked at before giving up: a large PNG holds a few thousand IDAT chunks.
constexpr int kMaxChunks = 1 << 20;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return std::uint32_t { p[0] } << 24 | std::uint32_t { p[1] } << 16 | std::uint32_t { p[2] } << 8
        | p[3];
}

std::uint32_t littleEndian32(const std::uint8_t* p)
{
    return std::uint32_t { p[3] } << 24 | std::uint32_t { p[2] } << 16 | std::uint32_t { p[1] } << 8
        | p[0];
}

// Reads exactly count bytes at offset; false when the device has fewer.
bool readAt(QIODevice& device, qint64 offset, std::uint8_t* to, qint64 count)
{
    return device.seek(offset) && device.read(reinterpret_cast<char*>(to), count) == count;
}

Orientation exifAt(QIODevice& device, qint64 offset, qint64 length)
{
    // A longer block is cut to 65536 bytes, not refused; one under 8 bytes gives the default
    // orientation.
    QByteArray block(static_cast<qsizetype>(std::min(length, kMaxExifBytes)), Qt::Uninitialized);
    if (!readAt(device, offset, reinterpret_cast<std::uint8_t*>(block.data()), block.size()))
        return {};
    return exifOrientation(reinterpret_cast<const std::uint8_t*>(block.constData()),
        static_cast<std::size_t>(block.size()));
}

} // namespace

Orientation exifOrientation(const std::uint8_t* data, std::size_t size)
{
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    if (size < 8)
        return {};
    bool little = false;
    if (std::memcmp(data, "II*\0", 4) == 0)
        little = true;
    else if (std::memcmp(data, "MM\0*", 4) != 0)
        return {};
    const auto read16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(
            little ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1]);
    };
    const std::uint32_t directory = little ? littleEndian32(data + 4) : bigEndian32(data + 4);
    // The size is at least 8 here, so the subtraction cannot wrap, and the two bytes of the entry
    // count lie inside the block.
    if (directory > size - 2)
        return {};
    const std::size_t entries = read16(directory);
    const std::size_t first = directory + 2;
    // Entries take 12 bytes: tag 2, type 2, count 4, value 4. With the directory at 8, the first
    // entry starts at 10 and its value at 18. A count larger than the block holds ends at the last
    // whole entry.
    for (std::size_t i = 0; i < entries && first + 12 * (i + 1) <= size; ++i) {
        const std::size_t entry = first + 12 * i;
        if (read16(entry) != kOrientationTag)
            continue;
        if (read16(entry + 2) != kShortType)
            return {};
        // A single SHORT sits in the first two bytes of the value field in either byte order.
        const int value = read16(entry + 8);
        return value >= 1 && value <= 8 ? Orientation { value } : Orientation {};
    }
    return {};
}

PngFacts scanPng(QIODevice& device)
{
    PngFacts facts;
    std::uint8_t header[33];
    // The 33 bytes are the 8 of the signature and the whole IHDR chunk (8 + 13 + 4). Comparing 16
    // covers the signature, the length 13 and the type.
    if (!readAt(device, 0, header, sizeof header)
        || std::memcmp(header, "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) != 0) {
        device.seek(0);
        return facts;
    }
    // IHDR's data starts at 16 with width and height, 4 bytes each, so the bit depth is at 24.
    const int bitDepth = header[24];
    const int colourType = header[25];
    qint64 offset = 8;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        std::uint8_t head[8];
        if (!readAt(device, offset, head, 8))
            break;
        const qint64 length = bigEndian32(head);
        const qint64 data = offset + 8;
        // The 4 are the CRC. A chunk at 33 with length 6 has its data at 41 and needs a file of at
        // least 51 bytes. IEND is exempt, so a file missing only its last CRC still passes. The
        // sums are 64-bit and cannot overflow from a 32-bit length.
        if (std::memcmp(head + 4, "IEND", 4) != 0 && data + length + 4 > device.size()) {
            facts.cutShort = true;
            break;
        }
        if (std::memcmp(head + 4, "eXIf", 4) == 0) {
            facts.orientation = exifAt(device, data, length);
        } else if (std::memcmp(head + 4, "tRNS", 4) == 0 && bitDepth == 16 && colourType == 2
            && length == 6) {
            std::uint8_t key[6];
            if (readAt(device, data, key, 6)) {
                facts.keyColour16 = { static_cast<std::uint16_t>(key[0] << 8 | key[1]),
                    static_cast<std::uint16_t>(key[2] << 8 | key[3]),
                    static_cast<std::uint16_t>(key[4] << 8 | key[5]) };
                facts.keyChunkOffset = offset;
                // Length, type and CRC add 12, so 18 bytes here; readThroughQt removes exactly
                // this range from its copy.
                facts.keyChunkBytes = 12 + length;
            }
        } else if (std::memcmp(head + 4, "IEND", 4) == 0) {
            break;
        }
        offset = data + length + 4;
    }
    device.seek(0);
    return facts;
}

Orientation scanWebP(QIODevice& device)
{
    Orientation orientation;
    std::uint8_t header[12];
    if (!readAt(device, 0, header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0
        || std::memcmp(header + 8, "WEBP", 4) != 0) {
        device.seek(0);
        return orientation;
    }
    // The RIFF size leaves out the first 8 bytes, hence the 8 added; data after the container is
    // not searched.
    const qint64 end = std::min<qint64>(device.size(), qint64 { littleEndian32(header + 4) } + 8);
    qint64 offset = 12;
    for (int chunk = 0; chunk < kMaxChunks && offset + 8 <= end; ++chunk) {
        std::uint8_t head[8];
        if (!readAt(device, offset, head, 8))
            break;
        const qint64 length = littleEndian32(head + 4);
        if (std::memcmp(head, "EXIF", 4) == 0) {
            // The loop's condition keeps the remaining length from being negative, and a chunk
            // claiming more is read only up to the end.
            orientation = exifAt(device, offset + 8, std::min(length, end - offset - 8));
            break;
        }
        // Chunks are padded to an even length.
        offset += 8 + length + (length & 1);
    }
    device.seek(0);
    return orientation;
}
