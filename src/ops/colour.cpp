#include "colour.h"

#include "parallel.h"
#include "vectorise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using Table = std::array<std::uint8_t, 256>;

// Byte offsets of the channels inside a 24-bit pixel.
constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

// Walks the rows of a 24-bit picture, handing rowFn(row, width) the address of each row, with the
// rows split across the pool. Pixels shared with another bitmap (the saved copy, after the
// automatic reset) are copied row by row just before each row is changed, while it is in the
// cache, instead of in a separate pass over the whole picture. The other rows follow from the
// bottom-up layout, row y lying y strides below row 0.
template <typename RowFn> void forEachRow(TBitmap& bitmap, RowFn rowFn)
{
    if (bitmap.empty())
        return;
    const TBitmap previous = bitmap.detachForRewrite();
    const int width = bitmap.width();
    std::uint8_t* const top = bitmap.scanLine(0);
    const std::uint8_t* const from = previous.empty() ? nullptr : previous.constScanLine(0);
    const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
    parallelFor(bitmap.height(), 3 * static_cast<std::size_t>(width), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = top - y * stride;
            if (from)
                std::memcpy(row, from - y * stride, static_cast<std::size_t>(stride));
            rowFn(row, width);
        }
    });
}

// The row kernels. Each one is a plain loop over the pixels of one row, written so that the
// compiler vectorises it; `row` holds `width` 3-byte pixels.

FARBLABOR_VECTOR_CLONES void grayRow(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const unsigned sum = kGrayRed * unsigned { row[kRed] }
            + kGrayGreen * unsigned { row[kGreen] } + kGrayBlue * unsigned { row[kBlue] };
        const auto g = static_cast<std::uint8_t>(sum >> kGrayShift);
        row[kBlue] = g;
        row[kGreen] = g;
        row[kRed] = g;
    }
}

FARBLABOR_VECTOR_CLONES void meanRow(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const auto a = static_cast<std::uint8_t>((unsigned { row[0] } + row[1] + row[2]) / 3);
        row[kBlue] = a;
        row[kGreen] = a;
        row[kRed] = a;
    }
}

// Keeping, clearing and inverting whole channels is one AND and one XOR per byte with masks
// that repeat every 3 bytes. Laid out over 64 pixels, the byte loop vectorises without the
// shuffles that a loop over 3-byte pixels needs.
constexpr std::size_t kMaskBytes = 3 * 64;

struct Masks {
    std::array<std::uint8_t, kMaskBytes> andMask {};
    std::array<std::uint8_t, kMaskBytes> xorMask {};
};

constexpr Masks keepMasks(int channel)
{
    Masks m;
    for (std::size_t j = 0; j < kMaskBytes; ++j)
        m.andMask[j] = static_cast<int>(j % 3) == channel ? 0xFF : 0;
    return m;
}

constexpr Masks invertMasks(int channel)
{
    Masks m;
    for (std::size_t j = 0; j < kMaskBytes; ++j) {
        m.andMask[j] = 0xFF;
        m.xorMask[j] = static_cast<int>(j % 3) == channel ? 0xFF : 0;
    }
    return m;
}

constexpr Masks kKeepRed = keepMasks(kRed);
constexpr Masks kKeepGreen = keepMasks(kGreen);
constexpr Masks kKeepBlue = keepMasks(kBlue);
constexpr Masks kInvertRed = invertMasks(kRed);
constexpr Masks kInvertGreen = invertMasks(kGreen);
constexpr Masks kInvertBlue = invertMasks(kBlue);

FARBLABOR_VECTOR_CLONES void maskRow(std::uint8_t* row, int width, const Masks& masks)
{
    const std::size_t n = 3 * static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < n; i += kMaskBytes) {
        const std::size_t count = std::min(kMaskBytes, n - i);
        for (std::size_t j = 0; j < count; ++j)
            row[i + j]
                = static_cast<std::uint8_t>((row[i + j] & masks.andMask[j]) ^ masks.xorMask[j]);
    }
}

// Sepia is the channel mean raised by 0, d and 2d for blue, green and red and limited to 255. The
// mean pass is followed, while the row is still in the cache, by a byte loop with an addend that
// repeats every 3 bytes; both vectorise better than one loop writing three different values.
constexpr std::array<std::uint8_t, kMaskBytes> kSepiaAddend = [] {
    std::array<std::uint8_t, kMaskBytes> a {};
    for (std::size_t j = 0; j < kMaskBytes; ++j) {
        const auto channel = static_cast<int>(j % 3);
        a[j] = static_cast<std::uint8_t>(channel == kRed ? kSepiaRed
                : channel == kGreen                      ? kSepiaGreen
                                                         : 0);
    }
    return a;
}();

FARBLABOR_VECTOR_CLONES void toneRow(std::uint8_t* row, int width)
{
    const std::size_t n = 3 * static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < n; i += kMaskBytes) {
        const std::size_t count = std::min(kMaskBytes, n - i);
        for (std::size_t j = 0; j < count; ++j)
            row[i + j] = static_cast<std::uint8_t>(
                std::min(unsigned { row[i + j] } + kSepiaAddend[j], 255U));
    }
}

void sepiaRow(std::uint8_t* row, int width)
{
    meanRow(row, width);
    toneRow(row, width);
}

template <const Masks& M> void applyMasks(TBitmap& bitmap)
{
    forEachRow(bitmap, [](std::uint8_t* row, int width) { maskRow(row, width, M); });
    bitmap.notifyChanged();
}

template <int A, int B> FARBLABOR_VECTOR_CLONES void swapRow(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const std::uint8_t a = row[A];
        row[A] = row[B];
        row[B] = a;
    }
}

#ifdef FARBLABOR_BYTE_PERMUTE
// Swaps two channels of 21 pixels (63 bytes) with one byte permute.
template <int A, int B>
FARBLABOR_BYTE_PERMUTE_TARGET void swapRowPermute(std::uint8_t* row, int width)
{
    alignas(64) static constexpr std::array<std::uint8_t, 64> index = [] {
        std::array<std::uint8_t, 64> a {};
        for (std::size_t j = 0; j < 64; ++j)
            a[j] = static_cast<std::uint8_t>(j);
        for (std::size_t p = 0; p < 63; p += 3)
            std::swap(a[p + A], a[p + B]);
        return a;
    }();
    const __m512i permutation = _mm512_load_si512(index.data());
    constexpr __mmask64 pixelBytes = (std::uint64_t { 1 } << 63) - 1;
    const std::size_t n = 3 * static_cast<std::size_t>(width);
    std::size_t i = 0;
    for (; i + 63 <= n; i += 63) {
        const __m512i pixels = _mm512_maskz_loadu_epi8(pixelBytes, row + i);
        _mm512_mask_storeu_epi8(
            row + i, pixelBytes, _mm512_maskz_permutexvar_epi8(pixelBytes, permutation, pixels));
    }
    swapRow<A, B>(row + i, static_cast<int>((n - i) / 3));
}
#endif

template <int A, int B> void swapChannels(TBitmap& bitmap)
{
#ifdef FARBLABOR_BYTE_PERMUTE
    if (vectorLevel() >= VectorLevel::Vbmi) {
        forEachRow(bitmap, swapRowPermute<A, B>);
        bitmap.notifyChanged();
        return;
    }
#endif
    forEachRow(bitmap, swapRow<A, B>);
    bitmap.notifyChanged();
}

// target[i] := table[source[i]] for the first n bytes; target and source may be one row. The
// compiler cannot vectorise a byte table, so processors with byte permutes get their own version.
void lookUpRowPlain(
    std::uint8_t* target, const std::uint8_t* source, std::size_t n, const Table& table)
{
    for (std::size_t i = 0; i < n; ++i)
        target[i] = table[source[i]];
}

#ifdef FARBLABOR_BYTE_PERMUTE
// Looks up 64 bytes at a time: each of two two-register permutes covers half the table, chosen by
// the low seven bits of the index, and the index's top bit picks between the halves.
FARBLABOR_BYTE_PERMUTE_TARGET void lookUpRowPermute(
    std::uint8_t* target, const std::uint8_t* source, std::size_t n, const Table& table)
{
    const __m512i part0 = _mm512_loadu_si512(table.data());
    const __m512i part1 = _mm512_loadu_si512(table.data() + 64);
    const __m512i part2 = _mm512_loadu_si512(table.data() + 128);
    const __m512i part3 = _mm512_loadu_si512(table.data() + 192);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i index = _mm512_loadu_si512(source + i);
        const __m512i lower = _mm512_permutex2var_epi8(part0, index, part1);
        const __m512i upper = _mm512_permutex2var_epi8(part2, index, part3);
        _mm512_storeu_si512(
            target + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lower, upper));
    }
    lookUpRowPlain(target + i, source + i, n - i, table);
}
#endif

using LookUpRow = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t, const Table&);

// The row look-up for the level in use, chosen once for all rows of a picture.
LookUpRow pickLookUpRow()
{
#ifdef FARBLABOR_BYTE_PERMUTE
    if (vectorLevel() >= VectorLevel::Vbmi)
        return lookUpRowPermute;
#endif
    return lookUpRowPlain;
}

// `from` may be `to` itself.
FARBLABOR_VECTOR_CLONES void invertWords(
    std::uint32_t* to, const std::uint32_t* from, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        to[i] = ~from[i];
}

} // namespace

void graustufen(TBitmap& bitmap)
{
    forEachRow(bitmap, grayRow);
    bitmap.notifyChanged();
}

void mittelwert(TBitmap& bitmap)
{
    forEachRow(bitmap, meanRow);
    bitmap.notifyChanged();
}

void helligkeit(TBitmap& target, const TBitmap& source, std::int32_t amount)
{
    // The magnitude is taken as an unsigned byte, as the amount's low 8 bits after negation.
    const std::uint32_t magnitude
        = amount < 0 ? 0U - static_cast<std::uint32_t>(amount) : static_cast<std::uint32_t>(amount);
    const int m = static_cast<std::uint8_t>(magnitude);
    Table table;
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)]
            = static_cast<std::uint8_t>(amount >= 1 ? std::min(i + m, 255) : std::max(i - m, 0));

    if (target.empty())
        return;
    // A target that shares its pixels gets a store of its own without a copy: its pixels as they
    // were stay in `previous`, which is what a source that is the target itself reads. Another
    // source keeps its store and is read there; in one bitmap each byte is read before it is
    // overwritten.
    const TBitmap previous = target.detachForRewrite();
    const TBitmap& from = &source == &target && !previous.empty() ? previous : source;
    std::uint8_t* const targetTop = target.scanLine(0);
    const std::uint8_t* const sourceTop = from.constScanLine(0);
    const auto targetStride = static_cast<std::ptrdiff_t>(target.stride());
    const auto sourceStride = static_cast<std::ptrdiff_t>(from.stride());
    const std::size_t n = 3 * static_cast<std::size_t>(target.width());
    // The spare bytes behind the pixels come along from the pixels as they were.
    const std::uint8_t* const spareTop = previous.empty() ? nullptr : previous.constScanLine(0);
    const std::size_t spare = static_cast<std::size_t>(targetStride) - n;
    const LookUpRow lookUpRow = pickLookUpRow();
    parallelFor(target.height(), n, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = targetTop - y * targetStride;
            lookUpRow(row, sourceTop - y * sourceStride, n, table);
            if (spareTop)
                std::memcpy(
                    row + n, spareTop - y * targetStride + static_cast<std::ptrdiff_t>(n), spare);
        }
    });
}

void kontrast(TBitmap& bitmap, std::uint8_t amount)
{
    // The factor is formed in double and rounded once to single precision; each product of that
    // float with an 8-bit integer is exact in double, so nearbyint sees the true tie cases.
    const auto factor = static_cast<float>(amount / 100.0 + 1.0);
    Table table;
    for (int i = 0; i < 256; ++i) {
        const double product = (i - kContrastCentre) * static_cast<double>(factor);
        const auto rounded = static_cast<int>(std::nearbyint(product));
        table[static_cast<std::size_t>(i)]
            = static_cast<std::uint8_t>(std::clamp(rounded + kContrastCentre, 0, 255));
    }
    const LookUpRow lookUpRow = pickLookUpRow();
    forEachRow(bitmap, [&table, lookUpRow](std::uint8_t* row, int width) {
        lookUpRow(row, row, 3 * static_cast<std::size_t>(width), table);
    });
}

void sepia(TBitmap& bitmap) { forEachRow(bitmap, sepiaRow); }

void nurRot(TBitmap& bitmap) { applyMasks<kKeepRed>(bitmap); }

void nurGruen(TBitmap& bitmap) { applyMasks<kKeepGreen>(bitmap); }

void nurBlau(TBitmap& bitmap) { applyMasks<kKeepBlue>(bitmap); }

void tauscheRG(TBitmap& bitmap) { swapChannels<kRed, kGreen>(bitmap); }

void tauscheRB(TBitmap& bitmap) { swapChannels<kRed, kBlue>(bitmap); }

void tauscheGB(TBitmap& bitmap) { swapChannels<kGreen, kBlue>(bitmap); }

void invertiereR(TBitmap& bitmap) { applyMasks<kInvertRed>(bitmap); }

void invertiereG(TBitmap& bitmap) { applyMasks<kInvertGreen>(bitmap); }

void invertiereB(TBitmap& bitmap) { applyMasks<kInvertBlue>(bitmap); }

void invertieren(TBitmap& bitmap)
{
    const int height = bitmap.height();
    const int width = bitmap.width();
    // Rows without pixels: row height-1 exists but holds nothing to invert.
    if (height > 0 && width == 0) {
        bitmap.notifyChanged();
        return;
    }
    // Asked for before anything is counted, so a picture without rows fails unchanged.
    static_cast<void>(bitmap.constScanLine(height - 1));
    // Shared pixels (kept for undo, or the saved copy) are read where they are and inverted into
    // a store of its own: one pass instead of a copy and a pass.
    const TBitmap previous = bitmap.detachForRewrite();
    auto* const run = reinterpret_cast<std::uint32_t*>(bitmap.scanLine(height - 1));
    const auto* const from = previous.empty()
        ? run
        : reinterpret_cast<const std::uint32_t*>(previous.constScanLine(height - 1));
    // The 32-bit rows lie bottom-up without gaps: the block from row height-1 on is the picture.
    parallelFor(height, 4 * static_cast<std::size_t>(width), [&](int begin, int end) {
        const auto w = static_cast<std::size_t>(width);
        const std::size_t first = static_cast<std::size_t>(begin) * w;
        invertWords(run + first, from + first, static_cast<std::size_t>(end - begin) * w);
    });
    bitmap.notifyChanged();
}
