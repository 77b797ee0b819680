#include "ops/equalise.h"

#include "image/error.h"
#include "image/parallel.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

constexpr std::size_t kPairTable = 65536; // two bytes

// The smallest non-zero cdf: that of the smallest value present.
std::uint64_t smallest(const std::array<std::uint64_t, 256>& cdf)
{
    for (const std::uint64_t c : cdf) {
        if (c != 0)
            return c;
    }
    return 0;
}

} // namespace

std::array<std::array<std::uint64_t, 256>, 3> verteilungen(const TBitmap& picture)
{
    std::array<std::array<std::uint64_t, 256>, 3> cdf {};
    if (picture.empty())
        return cdf;
    // Counted across the pool, each slice of rows into tables of its own, added up at its end.
    // The bytes of a large 24-bit picture's rows are counted two at a time, as the equalisation
    // looks them up: blue and green, red and blue, green and red, each pair in a table of 65536
    // of its own (half the counts). A slice holds fewer than 2^32 pixels: a store is at most
    // 2 GiB.
    const int width = picture.width();
    const auto bytes = static_cast<std::size_t>(picture.bytesPerPixel());
    const std::uint8_t* const top = picture.constScanLine(0);
    const auto stride = static_cast<std::ptrdiff_t>(picture.stride());
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    const bool paired = bytes == 3
        && static_cast<std::size_t>(width) * static_cast<std::size_t>(picture.height())
            >= kPairTable;
    std::mutex adding;
    parallelFor(picture.height(), static_cast<std::size_t>(stride), [&](int begin, int end) {
        std::array<std::array<std::uint64_t, 256>, 3> slice {};
        std::vector<std::uint32_t> pairs(paired ? 3 * kPairTable : 0);
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* p = top - y * stride;
            if (!paired) {
                for (int x = 0; x < width; ++x, p += bytes) {
                    ++slice[0][p[kByteOf[0]]];
                    ++slice[1][p[kByteOf[1]]];
                    ++slice[2][p[kByteOf[2]]];
                }
                continue;
            }
            std::size_t i = 0;
            for (; i + 6 <= rowBytes; i += 6) {
                std::array<std::uint16_t, 3> both {};
                std::memcpy(both.data(), p + i, 6);
                ++pairs[both[0]];
                ++pairs[kPairTable + both[1]];
                ++pairs[2 * kPairTable + both[2]];
            }
            for (; i < rowBytes; ++i)
                ++slice[2 - i % 3][p[i]];
        }
        // Pair k holds bytes 2k (its low byte) and 2k + 1 of six; byte j is channel 2 - j mod 3.
        for (std::size_t k = 0; k < pairs.size() / kPairTable; ++k) {
            auto& low = slice[2 - (2 * k) % 3];
            auto& high = slice[2 - (2 * k + 1) % 3];
            const std::uint32_t* table = pairs.data() + k * kPairTable;
            for (std::size_t v = 0; v < kPairTable; ++v) {
                low[v & 255] += table[v];
                high[v >> 8] += table[v];
            }
        }
        const std::lock_guard<std::mutex> lock(adding);
        for (std::size_t c = 0; c < 3; ++c) {
            for (std::size_t v = 0; v < 256; ++v)
                cdf[c][v] += slice[c][v];
        }
    });
    for (auto& channel : cdf) {
        for (std::size_t v = 1; v < 256; ++v)
            channel[v] += channel[v - 1];
    }
    return cdf;
}

std::uint8_t ausgeglichen(const std::array<std::uint64_t, 256>& cdf, int v)
{
    const std::uint64_t n = cdf[255];
    const std::uint64_t c0 = smallest(cdf);
    if (n == c0)
        return static_cast<std::uint8_t>(v);
    const std::uint64_t spread = n - c0;
    return static_cast<std::uint8_t>(
        ((cdf[static_cast<std::size_t>(v)] - c0) * 255 + spread / 2) / spread);
}

void ausgleich(TBitmap& picture)
{
    if (picture.pixelFormat() != PixelFormat::Bit24)
        throw AppError("Invalid pixel format");
    if (picture.empty())
        return;
    const auto cdf = verteilungen(picture);
    std::array<std::array<std::uint8_t, 256>, 3> table {};
    for (std::size_t c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v)
            table[c][static_cast<std::size_t>(v)] = ausgeglichen(cdf[c], v);
    }
    // Blue, green and red tables in the order of a pixel's bytes.
    const std::array<const std::array<std::uint8_t, 256>*, 3> byteTable { &table[2], &table[1],
        &table[0] };
    // The bytes of a row are looked up two at a time: from its start the pairs are blue and
    // green, red and blue, green and red, again and again, each with a table of 65536 entries
    // of its own (together 384 KiB, which stays in a core's cache), half the look-ups of one byte
    // at a time.
    std::vector<std::uint16_t> pairs(3 * kPairTable);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& low = *byteTable[(2 * k) % 3];
        const auto& high = *byteTable[(2 * k + 1) % 3];
        for (std::size_t h = 0; h < 256; ++h) {
            for (std::size_t l = 0; l < 256; ++l)
                pairs[k * kPairTable + (h << 8 | l)]
                    = static_cast<std::uint16_t>(high[h] << 8 | low[l]);
        }
    }
    const std::uint16_t* const pairTable = pairs.data();
    const int width = picture.width();
    const TBitmap previous = picture.detachForRewrite();
    std::uint8_t* const top = picture.scanLine(0);
    const std::uint8_t* const from = previous.empty() ? top : previous.constScanLine(0);
    const auto stride = static_cast<std::ptrdiff_t>(picture.stride());
    const std::size_t pixelBytes = 3 * static_cast<std::size_t>(width);
    parallelFor(picture.height(), pixelBytes, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* out = top - y * stride;
            const std::uint8_t* in = from - y * stride;
            std::size_t i = 0;
            // Read and written as 16-bit words (little-endian, the first byte low), so that
            // no store of a byte makes the compiler read the row again.
            for (; i + 6 <= pixelBytes; i += 6) {
                std::array<std::uint16_t, 3> both {};
                std::memcpy(both.data(), in + i, 6);
                for (std::size_t k = 0; k < 3; ++k)
                    both[k] = pairTable[k * kPairTable + both[k]];
                std::memcpy(out + i, both.data(), 6);
            }
            for (; i < pixelBytes; ++i)
                out[i] = (*byteTable[i % 3])[in[i]];
            if (in != out)
                std::memcpy(out + pixelBytes, in + pixelBytes,
                    static_cast<std::size_t>(stride) - pixelBytes);
        }
    });
}

namespace {

OperationExplanation explainEqualise(const TBitmap& before, int x, int y, const ParameterValues&)
{
    if (x < 0 || y < 0 || x >= before.width() || y >= before.height())
        throw AppError("Pixel outside the picture");
    const auto cdf = verteilungen(before);
    const std::uint8_t* p
        = before.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * before.bytesPerPixel();
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    for (std::size_t c = 0; c < 3; ++c) {
        const int v = p[kByteOf[c]];
        const std::uint64_t n = cdf[c][255];
        const std::uint64_t c0 = smallest(cdf[c]);
        const std::uint64_t at = cdf[c][static_cast<std::size_t>(v)];
        explanation.results[c] = ausgeglichen(cdf[c], v);
        // "cdf(200) = 7, c₀ = 2, N = 9: ((7 − 2)·255 + 3) / 7"
        std::string text = "cdf(" + std::to_string(v) + ") = " + std::to_string(at)
            + ", c₀ = " + std::to_string(c0) + ", N = " + std::to_string(n);
        if (n == c0)
            text += ": nur ein Wert, bleibt";
        else
            text += ": ((" + std::to_string(at) + " − " + std::to_string(c0) + ")·255 + "
                + std::to_string((n - c0) / 2) + ") / " + std::to_string(n - c0);
        explanation.formulas[c] = text;
    }
    return explanation;
}

const Operation kEqualiseOperations[] = {
    { "ausgleich", "Histogrammausgleich",
        "Verteilt die Werte jedes Kanals gleichmäßig über 0 bis 255: mehr Kontrast, wo sie "
        "dicht liegen",
        nullptr, OperationKind::Pixels, PixelFormat::Bit24, {},
        [](TBitmap& picture, const ParameterValues&) { ausgleich(picture); }, explainEqualise },
};

} // namespace

std::span<const Operation> equaliseOperations() { return kEqualiseOperations; }
