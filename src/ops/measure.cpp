#include "ops/measure.h"

#include "image/parallel.h"
#include "image/vectorise.h"
#include "ops/colour.h"
#include "ops/rows.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

__extension__ typedef unsigned __int128 Wide; // the 128-bit product of a reciprocal

// ---------------------------------------------------------------------------------------------
// The reduced copy.
//
// Along one axis, a picture pixel spans `unit` and an output pixel spans `span`, both divided by
// their greatest common divisor so that the sums stay small. The sum over an output pixel is
// separable: first each column of the picture is summed over the rows the output row covers,
// each row weighted by the part of it that is covered (a row wholly inside weighs `unit`); then
// the column sums are weighted the same way along the row. Both weights together add up to
// span x span' for every output pixel, the divisor.

struct Axis {
    std::int64_t unit = 1;
    std::int64_t span = 1;

    // The first picture pixel that output pixel `i` covers, and the one after its last.
    std::int64_t first(std::int64_t i) const { return i * span / unit; }
    std::int64_t end(std::int64_t i) const { return ((i + 1) * span + unit - 1) / unit; }
    // How much of picture pixel `p` output pixel `i` covers.
    std::int64_t weight(std::int64_t i, std::int64_t p) const
    {
        return std::min((p + 1) * unit, (i + 1) * span) - std::max(p * unit, i * span);
    }
};

Axis axisFor(int size, int outSize)
{
    const int g = std::gcd(size, outSize);
    return { outSize / g, size / g };
}

// (n + d / 2) / d for any sum n of an output pixel (at most 255 d), as a multiply by the
// rounded-up reciprocal: the dividend stays below 2^(8 + l) for d < 2^l, so with the shift
// 8 + 2 l the reciprocal's error times the dividend stays below one step.
class RoundedDivision {
public:
    explicit RoundedDivision(std::uint64_t divisor)
        : m_half(divisor / 2)
        , m_shift(8 + 2 * static_cast<int>(std::bit_width(divisor)))
        , m_magic(static_cast<std::uint64_t>(((Wide { 1 } << m_shift) + divisor - 1) / divisor))
    {
    }

    std::uint8_t operator()(std::uint64_t sum) const
    {
        return static_cast<std::uint8_t>((Wide { sum + m_half } * m_magic) >> m_shift);
    }

private:
    std::uint64_t m_half;
    int m_shift;
    std::uint64_t m_magic;
};

// Below this divisor every column sum and every output pixel's sum with its rounding fits in
// 31 bits, and the division is done in vector lanes (see divideNarrow).
constexpr std::uint64_t kNarrowDivisor = std::uint64_t { 1 } << 23;

// The vertical pass adds whole rows over runs of this many bytes, so that the sums of a run
// stay in the first-level cache while the rows stream past.
constexpr std::size_t kRunBytes = 4096;

// The byte loops of the vertical pass; plain loops the compiler vectorises. The sums of the
// rows wholly inside an output row stay in 16 bits while at most 257 of them are added. Up to
// four rows are added in one pass, so that the sums are loaded and stored less often.
constexpr int kRowsPerPass = 4;

// Rows are read a block at a time, with the same block further on asked for beforehand: the
// processor's own prefetch stops at each page, and a pass reads several rows side by side.
constexpr std::size_t kBlockBytes = 256;
constexpr std::uintptr_t kPrefetchAhead = 2048;

// The address may lie past the picture, where a prefetch does no harm; it is formed as an
// integer since a pointer may not point there.
inline void prefetchBlock(const std::uint8_t* p)
{
    const auto ahead = reinterpret_cast<std::uintptr_t>(p) + kPrefetchAhead;
    for (std::uintptr_t line = 0; line < kBlockBytes; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + line));
}

template <typename Inner, bool Start>
[[gnu::always_inline]] inline void sumRows(
    Inner* sums, const std::uint8_t* const* rows, int count, std::size_t n)
{
    const std::uint8_t* a = rows[0];
    const std::uint8_t* b = rows[count > 1 ? 1 : 0];
    const std::uint8_t* c = rows[count > 2 ? 2 : 0];
    const std::uint8_t* d = rows[count > 3 ? 3 : 0];
    for (std::size_t i0 = 0; i0 < n; i0 += kBlockBytes) {
        const std::size_t end = std::min(n, i0 + kBlockBytes);
        for (int k = 0; k < count; ++k)
            prefetchBlock(rows[k] + i0);
        const auto start = [&](std::size_t i) { return Start ? Inner { 0 } : sums[i]; };
        switch (count) {
        case 1:
            for (std::size_t i = i0; i < end; ++i)
                sums[i] = static_cast<Inner>(start(i) + a[i]);
            break;
        case 2:
            for (std::size_t i = i0; i < end; ++i)
                sums[i] = static_cast<Inner>(start(i) + Inner { a[i] } + Inner { b[i] });
            break;
        case 3:
            for (std::size_t i = i0; i < end; ++i)
                sums[i] = static_cast<Inner>(
                    start(i) + Inner { a[i] } + Inner { b[i] } + Inner { c[i] });
            break;
        default:
            for (std::size_t i = i0; i < end; ++i)
                sums[i] = static_cast<Inner>(
                    start(i) + Inner { a[i] } + Inner { b[i] } + Inner { c[i] } + Inner { d[i] });
            break;
        }
    }
}

// out := unit * sums + wa * a + wb * b, byte by byte; each of sums, a and b may be null.
template <typename Inner, typename Sum>
[[gnu::always_inline]] inline void weighSums(Sum* out, const Inner* sums, Sum unit,
    const std::uint8_t* a, Sum wa, const std::uint8_t* b, Sum wb, std::size_t n)
{
    if (sums && !a) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<Sum>(unit * sums[i]);
    } else if (sums && !b) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<Sum>(unit * sums[i] + wa * a[i]);
    } else if (sums) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<Sum>(unit * sums[i] + wa * a[i] + wb * b[i]);
    } else if (!b) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<Sum>(wa * a[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<Sum>(wa * a[i] + wb * b[i]);
    }
}

// The row loops of one pair of sum types, as picked for the level in use.
template <typename Inner, typename Sum> struct RowLoops {
    void (*startSums)(Inner* sums, const std::uint8_t* const* rows, int count, std::size_t n);
    void (*addToSums)(Inner* sums, const std::uint8_t* const* rows, int count, std::size_t n);
    void (*weighSums)(Sum* out, const Inner* sums, Sum unit, const std::uint8_t* a, Sum wa,
        const std::uint8_t* b, Sum wb, std::size_t n);
};

// The loops of each sum type, compiled for each vector level.
#define FARBLABOR_REDUCE_LOOPS(INNER, SUM)                                                         \
    FARBLABOR_AT_LEVELS(startSums##INNER, (sumRows<std::INNER, true>),                             \
        (std::INNER * sums, const std::uint8_t* const* rows, int count, std::size_t n),            \
        (sums, rows, count, n))                                                                    \
    FARBLABOR_AT_LEVELS(addToSums##INNER, (sumRows<std::INNER, false>),                            \
        (std::INNER * sums, const std::uint8_t* const* rows, int count, std::size_t n),            \
        (sums, rows, count, n))                                                                    \
    FARBLABOR_AT_LEVELS(weighSums##INNER##SUM, (weighSums<std::INNER, std::SUM>),                  \
        (std::SUM * out, const std::INNER* sums, std::SUM unit, const std::uint8_t* a,             \
            std::SUM wa, const std::uint8_t* b, std::SUM wb, std::size_t n),                       \
        (out, sums, unit, a, wa, b, wb, n))                                                        \
    inline RowLoops<std::INNER, std::SUM> pickRowLoops(std::INNER*, std::SUM*)                     \
    {                                                                                              \
        return { startSums##INNER.pick(), addToSums##INNER.pick(), weighSums##INNER##SUM.pick() }; \
    }

FARBLABOR_REDUCE_LOOPS(uint16_t, uint32_t)
FARBLABOR_REDUCE_LOOPS(uint32_t, uint32_t)
FARBLABOR_REDUCE_LOOPS(uint64_t, uint64_t)

#undef FARBLABOR_REDUCE_LOOPS

// The picture columns one output column covers, as offsets into the column sums of its row:
// `whole` columns from `first` on weigh `unit`, and the two partial ones their own weight (0
// where there is none).
struct OutputColumn {
    std::size_t first;
    std::size_t whole;
    std::size_t partA;
    std::size_t partB;
    std::uint32_t weightA;
    std::uint32_t weightB;
};

// The three channel sums of one pixel, and one lane more that is read along and not used.
using Lanes = std::uint32_t __attribute__((vector_size(16)));

inline Lanes loadLanes(const std::uint32_t* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// From 16-bit sums: eight are loaded and the first four interleaved with zeros, one instruction
// where a conversion of four would take five.
inline Lanes loadLanes(const std::uint16_t* p)
{
    using Narrow = std::uint16_t __attribute__((vector_size(16)));
    Narrow v;
    std::memcpy(&v, p, sizeof v);
    // The builtin, as emscripten's libc++ has no std::bit_cast.
    return __builtin_bit_cast(
        Lanes, __builtin_shufflevector(v, Narrow {}, 0, 8, 1, 9, 2, 10, 3, 11));
}

struct ReduceJob {
    Axis ay;
    int bpp = 3;
    const std::uint8_t* sourceTop = nullptr;
    std::ptrdiff_t sourceStride = 0;
    std::uint8_t* targetTop = nullptr;
    std::ptrdiff_t targetStride = 0;
    int top = 0; // the region's first output row
    std::size_t firstByte = 0; // of the first picture column the region covers
    std::size_t bytes = 0; // of the picture columns the region covers in a row
    std::vector<OutputColumn> columns; // one for each output column of the region
    std::uint64_t divisor = 1;
    // The horizontal pass's loops for 32- and 16-bit column sums and the division, picked once
    // for the whole picture.
    void (*columns32)(const ReduceJob&, const std::uint32_t*, std::uint32_t, std::uint32_t*);
    void (*columns16)(const ReduceJob&, const std::uint16_t*, std::uint32_t, std::uint32_t*);
    void (*divide)(const std::uint32_t*, std::uint32_t, std::uint8_t*, std::size_t);
};

// The sums over each output pixel of a row, laid out as the output row's bytes, four lanes a
// pixel; in a 24-bit row the next pixel overwrites the fourth, and `boxes` holds one more. The
// fourth lane of a 32-bit row is 0. Without partial columns (the output's edges fall on the
// picture's) their loads are left out.
template <bool Partial, typename Column>
[[gnu::always_inline]] inline void sumColumns(
    const ReduceJob& job, const Column* sums, std::uint32_t unit, std::uint32_t* boxes)
{
    const std::size_t bpp = static_cast<std::size_t>(job.bpp);
    const Lanes keep = { ~0U, ~0U, ~0U, 0 };
    for (const OutputColumn& c : job.columns) {
        // Two columns a step halve the loop's own work, a good part of it for narrow boxes.
        Lanes sum {};
        const Column* p = sums + c.first;
        std::size_t i = 0;
        for (; i + 2 <= c.whole; i += 2, p += 2 * bpp)
            sum += loadLanes(p) + loadLanes(p + bpp);
        if (i < c.whole)
            sum += loadLanes(p);
        if constexpr (Partial) {
            sum = sum * unit + loadLanes(sums + c.partA) * c.weightA
                + loadLanes(sums + c.partB) * c.weightB;
        }
        sum &= keep;
        std::memcpy(boxes, &sum, sizeof sum);
        boxes += bpp;
    }
}

#define FARBLABOR_COLUMN_LOOPS(NAME, PARTIAL, COLUMN)                                              \
    FARBLABOR_AT_LEVELS(NAME, (sumColumns<PARTIAL, COLUMN>),                                       \
        (const ReduceJob& job, const COLUMN* sums, std::uint32_t unit, std::uint32_t* boxes),      \
        (job, sums, unit, boxes))
FARBLABOR_COLUMN_LOOPS(sumWholeColumns32, false, std::uint32_t)
FARBLABOR_COLUMN_LOOPS(sumWholeColumns16, false, std::uint16_t)
FARBLABOR_COLUMN_LOOPS(sumPartialColumns32, true, std::uint32_t)
FARBLABOR_COLUMN_LOOPS(sumPartialColumns16, true, std::uint16_t)
#undef FARBLABOR_COLUMN_LOOPS

// out[i] := (boxes[i] + d / 2) / d for d below kNarrowDivisor and boxes[i] at most 255 d: the
// quotient from single precision is off by at most one, which the remainder corrects. A plain
// loop the compiler vectorises.
[[gnu::always_inline]] inline void divide(
    const std::uint32_t* boxes, std::uint32_t divisor, std::uint8_t* out, std::size_t n)
{
    const auto d = static_cast<std::int32_t>(divisor);
    const std::int32_t half = d / 2;
    const float reciprocal = 1.0F / static_cast<float>(d);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t v = static_cast<std::int32_t>(boxes[i]) + half; // below 2^31
        std::int32_t q = static_cast<std::int32_t>(static_cast<float>(v) * reciprocal);
        const std::int32_t rest = v - q * d;
        q += static_cast<std::int32_t>(rest >= d) - static_cast<std::int32_t>(rest < 0);
        out[i] = static_cast<std::uint8_t>(q);
    }
}

FARBLABOR_AT_LEVELS(divideNarrow, divide,
    (const std::uint32_t* boxes, std::uint32_t divisor, std::uint8_t* out, std::size_t n),
    (boxes, divisor, out, n))

// The horizontal pass for wide sums, one channel at a time.
void weighColumnsWide(
    const ReduceJob& job, const std::uint64_t* sums, std::uint64_t unit, std::uint8_t* out)
{
    const std::size_t bpp = static_cast<std::size_t>(job.bpp);
    const RoundedDivision divide(job.divisor);
    for (const OutputColumn& c : job.columns) {
        for (std::size_t ch = 0; ch < 3; ++ch) {
            std::uint64_t whole = 0;
            for (std::size_t i = 0; i < c.whole; ++i)
                whole += sums[c.first + i * bpp + ch];
            out[ch] = divide(
                whole * unit + sums[c.partA + ch] * c.weightA + sums[c.partB + ch] * c.weightB);
        }
        if (bpp == 4)
            out[3] = 0;
        out += bpp;
    }
}

template <typename Column>
inline void weighColumns(const ReduceJob& job, const Column* sums, std::uint32_t unit,
    std::vector<std::uint32_t>& boxes, std::uint8_t* out)
{
    if constexpr (std::is_same_v<Column, std::uint32_t>)
        job.columns32(job, sums, unit, boxes.data());
    else
        job.columns16(job, sums, unit, boxes.data());
    job.divide(boxes.data(), static_cast<std::uint32_t>(job.divisor), out,
        job.columns.size() * static_cast<std::size_t>(job.bpp));
}

inline void weighColumns(const ReduceJob& job, const std::uint64_t* sums, std::uint64_t unit,
    std::vector<std::uint32_t>& /*boxes*/, std::uint8_t* out)
{
    weighColumnsWide(job, sums, unit, out);
}

// Output rows [begin, end) of the region, relative to its top. `Sum` holds every sum over an
// output pixel, `Inner` the unweighted sums of the rows wholly inside an output row.
template <typename Inner, typename Sum>
void reduceRows(
    const ReduceJob& job, const RowLoops<Inner, Sum>& loops, const Axis& ax, int begin, int end)
{
    const std::size_t bytes = job.bytes;
    // Where every row of an output row is whole and weighs 1, the plain sums of the rows are the
    // column sums: they are kept for the whole row, with room for the last eight-lane load.
    constexpr bool kNarrow = std::is_same_v<Sum, std::uint32_t>;
    const bool plain = kNarrow && job.ay.unit == 1;
    std::vector<Inner> inner(plain ? bytes + 8 : std::min(bytes, kRunBytes));
    // One pixel more than the columns, read along by the last four-lane load and never used.
    std::vector<Sum> sums(plain ? 0 : bytes + 4);
    std::vector<std::uint32_t> boxes(job.columns.size() * static_cast<std::size_t>(job.bpp) + 1);
    const Sum unitY = static_cast<Sum>(job.ay.unit);
    const Sum unitX = static_cast<Sum>(ax.unit);
    const auto rowAt = [&](std::int64_t y) {
        return job.sourceTop - y * job.sourceStride + static_cast<std::ptrdiff_t>(job.firstByte);
    };
    for (int row = begin; row < end; ++row) {
        // The rows wholly inside, and at most one partial row at either end.
        const std::int64_t Y = job.top + row;
        std::int64_t whole0 = job.ay.first(Y);
        std::int64_t whole1 = job.ay.end(Y);
        const std::uint8_t* partA = nullptr;
        const std::uint8_t* partB = nullptr;
        Sum weightA = 0;
        Sum weightB = 0;
        if (job.ay.weight(Y, whole0) != job.ay.unit) {
            partA = rowAt(whole0);
            weightA = static_cast<Sum>(job.ay.weight(Y, whole0));
            ++whole0;
        }
        if (whole1 > whole0 && job.ay.weight(Y, whole1 - 1) != job.ay.unit) {
            partB = rowAt(whole1 - 1);
            weightB = static_cast<Sum>(job.ay.weight(Y, whole1 - 1));
            --whole1;
        }
        if (!partA) {
            partA = partB;
            weightA = weightB;
            partB = nullptr;
        }

        // Vertical pass: the weighted column sums, run by run.
        for (std::size_t run = 0; run < bytes; run += kRunBytes) {
            const std::size_t n = std::min(kRunBytes, bytes - run);
            Inner* runSums = plain ? inner.data() + run : inner.data();
            const Inner* whole = nullptr;
            for (std::int64_t y = whole0; y < whole1; y += kRowsPerPass) {
                const int count
                    = static_cast<int>(std::min<std::int64_t>(kRowsPerPass, whole1 - y));
                const std::uint8_t* rows[kRowsPerPass];
                for (int k = 0; k < count; ++k)
                    rows[k] = rowAt(y + k) + run;
                (y == whole0 ? loops.startSums : loops.addToSums)(runSums, rows, count, n);
                whole = runSums;
            }
            if (!plain)
                loops.weighSums(sums.data() + run, whole, unitY, partA ? partA + run : nullptr,
                    weightA, partB ? partB + run : nullptr, weightB, n);
        }

        std::uint8_t* out = job.targetTop - row * job.targetStride;
        if constexpr (kNarrow) {
            if (plain) {
                weighColumns(job, inner.data(), unitX, boxes, out);
                continue;
            }
        }
        weighColumns(job, sums.data(), unitX, boxes, out);
    }
}

} // namespace

TBitmap reduce(const TBitmap& picture, int outWidth, int outHeight, const TRect& region)
{
    const int w = picture.width();
    const int h = picture.height();
    if (outWidth < 1 || outHeight < 1 || outWidth > w || outHeight > h)
        throw std::invalid_argument("reduce: output size outside 1 .. the picture's size");
    const int left = std::max(region.left, 0);
    const int top = std::max(region.top, 0);
    const int right = std::min(region.right, outWidth);
    const int bottom = std::min(region.bottom, outHeight);
    // Pixels still lying as 32-bit words are read as such and give a 32-bit result.
    const RowReader rows(picture);
    const PixelFormat format = rows.bytesPerPixel() == 4 ? PixelFormat::Bit32 : PixelFormat::Bit24;
    TBitmap result;
    result.setPixelFormat(format);
    if (right <= left || bottom <= top)
        return result;
    result.allocate(right - left, bottom - top, format);

    const Axis ax = axisFor(w, outWidth);
    ReduceJob job;
    job.ay = axisFor(h, outHeight);
    job.bpp = rows.bytesPerPixel();
    const auto bpp = static_cast<std::size_t>(job.bpp);
    job.sourceTop = rows.row(0);
    job.sourceStride = static_cast<std::ptrdiff_t>(rows.stride());
    job.targetTop = result.scanLine(0);
    job.targetStride = static_cast<std::ptrdiff_t>(result.stride());
    job.top = top;
    const std::int64_t firstColumn = ax.first(left);
    job.firstByte = static_cast<std::size_t>(firstColumn) * bpp;
    job.bytes = static_cast<std::size_t>(ax.end(right - 1) - firstColumn) * bpp;
    job.columns.reserve(static_cast<std::size_t>(right - left));
    for (std::int64_t X = left; X < right; ++X) {
        std::int64_t x0 = ax.first(X);
        std::int64_t x1 = ax.end(X);
        const auto offset
            = [&](std::int64_t x) { return static_cast<std::size_t>(x - firstColumn) * bpp; };
        OutputColumn c { offset(x0), 0, offset(x0), offset(x0), 0, 0 };
        if (ax.weight(X, x0) != ax.unit) {
            c.partA = offset(x0);
            c.weightA = static_cast<std::uint32_t>(ax.weight(X, x0));
            ++x0;
        }
        if (x1 > x0 && ax.weight(X, x1 - 1) != ax.unit) {
            c.partB = offset(x1 - 1);
            c.weightB = static_cast<std::uint32_t>(ax.weight(X, x1 - 1));
            --x1;
        }
        c.first = offset(x0);
        c.whole = static_cast<std::size_t>(x1 - x0);
        job.columns.push_back(c);
    }
    job.divisor = static_cast<std::uint64_t>(ax.span) * static_cast<std::uint64_t>(job.ay.span);

    // The spare bytes of each row are set once, so that the result's bytes are all defined.
    const std::size_t used = static_cast<std::size_t>(right - left) * bpp;
    for (int y = 0; y < bottom - top; ++y)
        std::memset(job.targetTop - y * job.targetStride + used, 0, result.stride() - used);

    const bool narrowSums = job.divisor < kNarrowDivisor;
    const bool narrowInner
        = (job.ay.span / job.ay.unit + 1) * 255 <= std::numeric_limits<std::uint16_t>::max();
    const std::size_t bytesPerRow = job.bytes
        * static_cast<std::size_t>(std::max<std::int64_t>(1, job.ay.span / job.ay.unit));
    // Every loop is picked here, so that the whole picture is done at one level.
    const bool whole = ax.unit == 1;
    job.columns32 = (whole ? sumWholeColumns32 : sumPartialColumns32).pick();
    job.columns16 = (whole ? sumWholeColumns16 : sumPartialColumns16).pick();
    job.divide = divideNarrow.pick();
    const auto run = [&](auto* inner, auto* sum) {
        const auto loops = pickRowLoops(inner, sum);
        using Inner = std::remove_pointer_t<decltype(inner)>;
        using Sum = std::remove_pointer_t<decltype(sum)>;
        parallelFor(bottom - top, bytesPerRow,
            [&](int begin, int end) { reduceRows<Inner, Sum>(job, loops, ax, begin, end); });
    };
    if (narrowSums && narrowInner)
        run(static_cast<std::uint16_t*>(nullptr), static_cast<std::uint32_t*>(nullptr));
    else if (narrowSums)
        run(static_cast<std::uint32_t*>(nullptr), static_cast<std::uint32_t*>(nullptr));
    else
        run(static_cast<std::uint64_t*>(nullptr), static_cast<std::uint64_t*>(nullptr));
    return result;
}

// ---------------------------------------------------------------------------------------------
// The histogram.

namespace {

// Each count is a load and a store to a table in the first-level cache, one table per channel.
// Splitting neighbouring pixels over separate tables, so that equal values need not wait for
// each other's count, measured slower on this machine even for a picture of one colour: the
// processor forwards the repeated counts itself. The brightness is computed in place: a
// separate vector pass over the row measured slower than the multiplies the stores hide.
using CountTables = std::uint32_t[kHistogramChannels][256];
// No slice holds more than 2^32 pixels.
static_assert(kMaxPixelBytes / 3 < (std::uint64_t { 1 } << 32));

template <int Bpp> void countRow(CountTables& t, const std::uint8_t* p, int width)
{
    for (int x = 0; x < width; ++x, p += Bpp) {
        const unsigned b = p[0];
        const unsigned g = p[1];
        const unsigned r = p[2];
        ++t[kHistogramBlue][b];
        ++t[kHistogramGreen][g];
        ++t[kHistogramRed][r];
        ++t[kHistogramBrightness][(kGrayRed * r + kGrayGreen * g + kGrayBlue * b) >> kGrayShift];
    }
}

// Rows are handed out in bands from a shared counter rather than in one fixed half per thread:
// a core that another program holds for a while then takes fewer bands instead of holding up
// the result.
constexpr int kBandRows = 32;

// Runs count(tables, row) over every stored row of the picture, each band of rows on whichever
// thread asks next, and adds up the threads' tables into `counts`.
template <typename Count>
void countBands(const TBitmap& picture, std::size_t tablesUsed,
    std::array<HistogramCounts, kHistogramChannels>& counts, Count count)
{
    const RowReader rows(picture);
    const int h = picture.height();
    const std::uint8_t* top = rows.row(0);
    const auto stride = static_cast<std::ptrdiff_t>(rows.stride());
    const int bands = (h + kBandRows - 1) / kBandRows;
    const int threads = std::min(parallelThreadCount(), bands);
    std::atomic<int> next { 0 };
    std::mutex merging;
    parallelFor(threads, picture.stride() * static_cast<std::size_t>(h) / std::size_t(threads),
        [&](int, int) {
            CountTables t {};
            for (int band = next++; band < bands; band = next++) {
                const int end = std::min(h, (band + 1) * kBandRows);
                for (int y = band * kBandRows; y < end; ++y)
                    count(t, top - y * stride);
            }
            const std::lock_guard lock(merging);
            for (std::size_t c = 0; c < tablesUsed; ++c) {
                for (std::size_t v = 0; v < 256; ++v)
                    counts[c][v] += t[c][v];
            }
        });
}

// The brightness of n pixels into bytes, in 16-bit lanes: the weighted sum stays below 2^16.
template <int Bpp>
[[gnu::always_inline]] inline void brightness(
    const std::uint8_t* p, std::uint8_t* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = static_cast<std::uint16_t>(kGrayRed * p[Bpp * i + 2]);
        const auto g = static_cast<std::uint16_t>(kGrayGreen * p[Bpp * i + 1]);
        const auto b = static_cast<std::uint16_t>(kGrayBlue * p[Bpp * i]);
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(r + g + b) >> kGrayShift);
    }
}

FARBLABOR_AT_LEVELS(brightness24, brightness<3>,
    (const std::uint8_t* p, std::uint8_t* out, std::size_t n), (p, out, n))
FARBLABOR_AT_LEVELS(brightness32, brightness<4>,
    (const std::uint8_t* p, std::uint8_t* out, std::size_t n), (p, out, n))

// The brightness alone, where the colour counts follow from others: a vector pass makes a
// piece of the row's brightness, and one count per pixel follows. Neighbours alternate between
// two tables, as a single count per pixel waits on the one before where values repeat.
constexpr std::size_t kBrightnessPiece = 2048;

HistogramCounts countBrightness(const TBitmap& picture)
{
    std::array<HistogramCounts, kHistogramChannels> counts {};
    const RowReader rows(picture);
    const int bpp = rows.bytesPerPixel();
    const auto width = static_cast<std::size_t>(picture.width());
    const auto convert = (bpp == 3 ? brightness24 : brightness32).pick();
    countBands(picture, 2, counts, [&](CountTables& t, const std::uint8_t* row) {
        std::uint8_t piece[kBrightnessPiece];
        for (std::size_t x = 0; x < width; x += kBrightnessPiece) {
            const std::size_t n = std::min(kBrightnessPiece, width - x);
            convert(row + x * static_cast<std::size_t>(bpp), piece, n);
            std::size_t i = 0;
            for (; i + 2 <= n; i += 2) {
                ++t[0][piece[i]];
                ++t[1][piece[i + 1]];
            }
            if (i < n)
                ++t[0][piece[i]];
        }
    });
    HistogramCounts result;
    for (std::size_t v = 0; v < 256; ++v)
        result[v] = counts[0][v] + counts[1][v];
    return result;
}

HistogramCounts reversed(const HistogramCounts& counts)
{
    HistogramCounts result;
    std::reverse_copy(counts.begin(), counts.end(), result.begin());
    return result;
}

// Every pixel at value 0.
HistogramCounts allZero(std::uint64_t pixels)
{
    HistogramCounts result {};
    result[0] = pixels;
    return result;
}

} // namespace

Histogram histogram(const TBitmap& picture)
{
    Histogram result;
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return result;
    const int bpp = RowReader(picture).bytesPerPixel();
    countBands(
        picture, kHistogramChannels, result.counts, [&](CountTables& t, const std::uint8_t* row) {
            if (bpp == 3)
                countRow<3>(t, row, w);
            else
                countRow<4>(t, row, w);
        });
    result.pixels = std::uint64_t(w) * std::uint64_t(h);
    return result;
}

std::optional<Histogram> histogramAfter(
    const Operation& operation, const Histogram& before, const TBitmap& after)
{
    const std::uint64_t pixels
        = std::uint64_t(std::max(after.width(), 0)) * std::uint64_t(std::max(after.height(), 0));
    if (pixels != before.pixels || (!operation.geometric && !operation.counts))
        return std::nullopt;
    Histogram result = before;
    if (operation.geometric)
        return result;
    const CountsRule& rule = *operation.counts;
    const auto& b = before.counts;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const CountsRule::Channel& from = rule.channels[ch];
        HistogramCounts& counts = result.counts[ch];
        if (from.zero)
            counts = allZero(pixels);
        else if (from.reversed)
            counts = reversed(b[std::size_t(from.from)]);
        else
            counts = b[std::size_t(from.from)];
    }
    if (!rule.brightnessKept && pixels != 0)
        result.counts[kHistogramBrightness] = countBrightness(after);
    return result;
}

ChannelStatistics channelStatistics(const HistogramCounts& counts)
{
    ChannelStatistics result;
    std::uint64_t n = 0;
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
        n += counts[std::size_t(v)];
        sum += double(counts[std::size_t(v)]) * v;
    }
    if (n == 0)
        return result;
    result.minimum = 255;
    for (int v = 0; v < 256; ++v) {
        if (counts[std::size_t(v)] != 0) {
            result.minimum = std::min(result.minimum, v);
            result.maximum = v;
        }
    }
    result.mean = sum / double(n);
    double squares = 0;
    std::uint64_t seen = 0;
    bool medianFound = false;
    for (int v = 0; v < 256; ++v) {
        const double d = v - result.mean;
        squares += double(counts[std::size_t(v)]) * d * d;
        seen += counts[std::size_t(v)];
        if (!medianFound && 2 * seen >= n) {
            result.median = v;
            medianFound = true;
        }
    }
    result.standardDeviation = std::sqrt(squares / double(n));
    return result;
}
