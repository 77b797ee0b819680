#include "colour.h"

#include "parallel.h"
#include "vectorise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using Table = std::array<std::uint8_t, 256>;

// Byte offsets of the channels inside a 24-bit pixel.
constexpr int kBlau = 0;
constexpr int kGruen = 1;
constexpr int kRot = 2;

// Walks the rows of a 24-bit picture, handing rowFn(row, width) the address of each row, with the
// rows split across the pool. The store is detached once, here on the calling thread; the other
// rows follow from the bottom-up layout, row y lying y strides below row 0.
template <typename RowFn> void forEachRow(TBitmap& bitmap, RowFn rowFn)
{
    if (bitmap.empty())
        return;
    const int width = bitmap.width();
    std::uint8_t* const top = bitmap.scanLine(0);
    const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
    parallelFor(bitmap.height(), 3 * static_cast<std::size_t>(width), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            rowFn(top - y * stride, width);
    });
}

// The row kernels. Each one is a plain loop over the pixels of one row, written so that the
// compiler vectorises it; `row` holds `width` 3-byte pixels.

FARBLABOR_VECTOR_CLONES void grauZeile(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const unsigned sum = kGrauRot * unsigned { row[kRot] }
            + kGrauGruen * unsigned { row[kGruen] } + kGrauBlau * unsigned { row[kBlau] };
        const auto g = static_cast<std::uint8_t>(sum >> 8);
        row[kBlau] = g;
        row[kGruen] = g;
        row[kRot] = g;
    }
}

FARBLABOR_VECTOR_CLONES void mittelZeile(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const auto a = static_cast<std::uint8_t>((unsigned { row[0] } + row[1] + row[2]) / 3);
        row[kBlau] = a;
        row[kGruen] = a;
        row[kRot] = a;
    }
}

FARBLABOR_VECTOR_CLONES void sepiaZeile(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const unsigned a = (unsigned { row[0] } + row[1] + row[2]) / 3;
        row[kBlau] = static_cast<std::uint8_t>(a);
        row[kGruen] = static_cast<std::uint8_t>(std::min(a + kSepiaTiefe, 255U));
        row[kRot] = static_cast<std::uint8_t>(std::min(a + 2 * kSepiaTiefe, 255U));
    }
}

// Keeps channel `Keep` and clears the other two.
template <int Keep> FARBLABOR_VECTOR_CLONES void behalteZeile(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        for (int c = 0; c < 3; ++c) {
            if (c != Keep)
                row[c] = 0;
        }
    }
}

template <int A, int B> FARBLABOR_VECTOR_CLONES void tauscheZeile(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const std::uint8_t a = row[A];
        row[A] = row[B];
        row[B] = a;
    }
}

template <int C> FARBLABOR_VECTOR_CLONES void invertiereZeile(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3)
        row[C] = static_cast<std::uint8_t>(~row[C]);
}

// target[i] := table[source[i]] for the first n bytes; target and source may be one row. A byte
// table cannot be vectorised by the compiler, so processors with byte permutes get their own
// version below; this one serves the others and the tails of rows.
FARBLABOR_TABLE_DEFAULT void tabelleZeile(
    std::uint8_t* target, const std::uint8_t* source, std::size_t n, const Table& table)
{
    for (std::size_t i = 0; i < n; ++i)
        target[i] = table[source[i]];
}

#ifdef FARBLABOR_TABLE_PERMUTE
// Looks up 64 bytes at a time: each of two two-register permutes covers half the table, chosen by
// the low seven bits of the index, and the index's top bit picks between the halves.
FARBLABOR_TABLE_PERMUTE void tabelleZeile(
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
    for (; i < n; ++i)
        target[i] = table[source[i]];
}
#endif

FARBLABOR_VECTOR_CLONES void invertiereWorte(std::uint32_t* words, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        words[i] = ~words[i];
}

} // namespace

void graustufen(TBitmap& bitmap)
{
    forEachRow(bitmap, grauZeile);
    bitmap.notifyChanged();
}

void mittelwert(TBitmap& bitmap)
{
    forEachRow(bitmap, mittelZeile);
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
    // The target detaches first: when it shared its store with the source, the source keeps the
    // old store and is read from there; when both are one bitmap, each byte is read before it is
    // overwritten.
    std::uint8_t* const targetTop = target.scanLine(0);
    const std::uint8_t* const sourceTop = source.constScanLine(0);
    const auto targetStride = static_cast<std::ptrdiff_t>(target.stride());
    const auto sourceStride = static_cast<std::ptrdiff_t>(source.stride());
    const std::size_t n = 3 * static_cast<std::size_t>(target.width());
    parallelFor(target.height(), n, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            tabelleZeile(targetTop - y * targetStride, sourceTop - y * sourceStride, n, table);
    });
}

void kontrast(TBitmap& bitmap, std::uint8_t amount)
{
    // The factor is formed in double and rounded once to single precision; each product of that
    // float with an 8-bit integer is exact in double, so nearbyint sees the true tie cases.
    const auto factor = static_cast<float>(amount / 100.0 + 1.0);
    Table table;
    for (int i = 0; i < 256; ++i) {
        const double product = (i - kKontrastMitte) * static_cast<double>(factor);
        const auto rounded = static_cast<int>(std::nearbyint(product));
        table[static_cast<std::size_t>(i)]
            = static_cast<std::uint8_t>(std::clamp(rounded + kKontrastMitte, 0, 255));
    }
    forEachRow(bitmap, [&table](std::uint8_t* row, int width) {
        tabelleZeile(row, row, 3 * static_cast<std::size_t>(width), table);
    });
}

void sepia(TBitmap& bitmap) { forEachRow(bitmap, sepiaZeile); }

void nurRot(TBitmap& bitmap)
{
    forEachRow(bitmap, behalteZeile<kRot>);
    bitmap.notifyChanged();
}

void nurGruen(TBitmap& bitmap)
{
    forEachRow(bitmap, behalteZeile<kGruen>);
    bitmap.notifyChanged();
}

void nurBlau(TBitmap& bitmap)
{
    forEachRow(bitmap, behalteZeile<kBlau>);
    bitmap.notifyChanged();
}

void tauscheRG(TBitmap& bitmap)
{
    forEachRow(bitmap, tauscheZeile<kRot, kGruen>);
    bitmap.notifyChanged();
}

void tauscheRB(TBitmap& bitmap)
{
    forEachRow(bitmap, tauscheZeile<kRot, kBlau>);
    bitmap.notifyChanged();
}

void tauscheGB(TBitmap& bitmap)
{
    forEachRow(bitmap, tauscheZeile<kGruen, kBlau>);
    bitmap.notifyChanged();
}

void invertiereR(TBitmap& bitmap)
{
    forEachRow(bitmap, invertiereZeile<kRot>);
    bitmap.notifyChanged();
}

void invertiereG(TBitmap& bitmap)
{
    forEachRow(bitmap, invertiereZeile<kGruen>);
    bitmap.notifyChanged();
}

void invertiereB(TBitmap& bitmap)
{
    forEachRow(bitmap, invertiereZeile<kBlau>);
    bitmap.notifyChanged();
}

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
    auto* const run = reinterpret_cast<std::uint32_t*>(bitmap.scanLine(height - 1));
    // The 32-bit rows lie bottom-up without gaps: the block from row height-1 on is the picture.
    parallelFor(height, 4 * static_cast<std::size_t>(width), [&](int begin, int end) {
        const auto w = static_cast<std::size_t>(width);
        invertiereWorte(
            run + static_cast<std::size_t>(begin) * w, static_cast<std::size_t>(end - begin) * w);
    });
    bitmap.notifyChanged();
}
