#include "filter.h"

#include "error.h"
#include "parallel.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define FARBLABOR_FILTER_X86 1
#endif

namespace {

// The kernel and factor made ready for the row loops.
struct Prepared {
    Kernel kernel {};
    std::int32_t factor = 1;
    // Every possible sum fits in int16, so 16-bit lanes give the exact wrapped 32-bit sum.
    bool narrow = false;
    // For factor > 1 and 0 <= n < 2^15: n / factor == (n * magic) >> (16 + shift).
    std::uint16_t magic = 0;
    int shift = 0;
};

Prepared prepare(const Kernel& kernel, std::uint16_t factor)
{
    Prepared prepared;
    prepared.kernel = kernel;
    prepared.factor = factor;
    std::int64_t positive = 0;
    std::int64_t negative = 0;
    for (const std::int32_t k : kernel)
        (k > 0 ? positive : negative) += k;
    prepared.narrow = positive * 255 <= std::numeric_limits<std::int16_t>::max()
        && negative * 255 >= std::numeric_limits<std::int16_t>::min();
    if (factor > 1) {
        // Round-up reciprocal with l = ceil(log2 factor): exact for 15-bit dividends, and it
        // still fits in 16 bits.
        const int l = std::bit_width(static_cast<unsigned>(factor - 1));
        prepared.magic
            = static_cast<std::uint16_t>(((std::uint32_t { 1 } << (15 + l)) + factor - 1) / factor);
        prepared.shift = l - 1;
    }
    return prepared;
}

// One channel: the wrapped 32-bit sum of the weighted neighbours, divided, then limited.
inline std::uint8_t channel(const Prepared& p, std::uint32_t n0, std::uint32_t n1, std::uint32_t n2,
    std::uint32_t n3, std::uint32_t n4, std::uint32_t n5, std::uint32_t n6, std::uint32_t n7,
    std::uint32_t n8)
{
    const auto& k = p.kernel;
    const std::uint32_t sum = static_cast<std::uint32_t>(k[0]) * n0
        + static_cast<std::uint32_t>(k[1]) * n1 + static_cast<std::uint32_t>(k[2]) * n2
        + static_cast<std::uint32_t>(k[3]) * n3 + static_cast<std::uint32_t>(k[4]) * n4
        + static_cast<std::uint32_t>(k[5]) * n5 + static_cast<std::uint32_t>(k[6]) * n6
        + static_cast<std::uint32_t>(k[7]) * n7 + static_cast<std::uint32_t>(k[8]) * n8;
    return begrenzen(static_cast<std::int32_t>(sum) / p.factor);
}

// Bytes [begin, end) of a row whose neighbours lie 3 bytes to either side in the rows above,
// at and below; the row pointers may be read from -3 to end + 3.
void spanScalar(const Prepared& p, const std::uint8_t* a, const std::uint8_t* m,
    const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t begin, std::ptrdiff_t end)
{
    for (std::ptrdiff_t i = begin; i < end; ++i)
        out[i] = channel(
            p, a[i - 3], a[i], a[i + 3], m[i - 3], m[i], m[i + 3], b[i - 3], b[i], b[i + 3]);
}

// A whole interior span of `bytes` bytes, by the fastest routine the processor offers.
using SpanFunction = void (*)(const Prepared&, const std::uint8_t*, const std::uint8_t*,
    const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);

void spanPlain(const Prepared& p, const std::uint8_t* a, const std::uint8_t* m,
    const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t bytes)
{
    spanScalar(p, a, m, b, out, 0, bytes);
}

SpanFunction pickSpan(const Prepared&) { return spanPlain; }

// One pixel from nine neighbour pixels given by address, k0's first.
void pixel(const Prepared& p, const std::uint8_t* const (&n)[9], std::uint8_t* out)
{
    for (int c = 0; c < 3; ++c)
        out[c] = channel(
            p, n[0][c], n[1][c], n[2][c], n[3][c], n[4][c], n[5][c], n[6][c], n[7][c], n[8][c]);
}

// One row of the bordered picture: a picture row and the pixels standing left and right of it.
struct NeighbourRow {
    const std::uint8_t* row;
    const std::uint8_t* left;
    const std::uint8_t* right;
};

// A copy of a row taken before any row was written.
struct Snapshot {
    int row;
    std::vector<std::uint8_t> bytes;
};

struct Job {
    Prepared prepared;
    SpanFunction span = nullptr;
    BorderOption option = BorderOption::Erweitern;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    std::size_t rowBytes = 0; // 3 * width: the pixels, without the spare bytes
    // Row 0 of an unchanged source that shares nothing with the target, or null when the
    // picture is filtered in place and its own rows are the source until they are written.
    const std::uint8_t* sourceTop = nullptr;
    std::uint8_t* targetTop = nullptr;
    std::vector<Snapshot> snapshots;

    const std::uint8_t* snapshot(int row) const
    {
        for (const auto& s : snapshots) {
            if (s.row == row)
                return s.bytes.data();
        }
        return nullptr;
    }
};

// Computes pixels 1 .. W-2 of a row from its three neighbour rows, and pixels 0 and W-1 too
// when the border counts.
void computeRow(const Job& job, const NeighbourRow (&n)[3], std::uint8_t* out, bool edges)
{
    const int w = job.width;
    if (w >= 3)
        job.span(job.prepared, n[0].row + 3, n[1].row + 3, n[2].row + 3, out + 3, 3 * (w - 2));
    if (!edges)
        return;
    const std::ptrdiff_t last = 3 * static_cast<std::ptrdiff_t>(w - 1);
    const std::uint8_t* const first[9] = { n[0].left, n[0].row, w > 1 ? n[0].row + 3 : n[0].right,
        n[1].left, n[1].row, w > 1 ? n[1].row + 3 : n[1].right, n[2].left, n[2].row,
        w > 1 ? n[2].row + 3 : n[2].right };
    pixel(job.prepared, first, out);
    if (w > 1) {
        const std::uint8_t* const end[9]
            = { n[0].row + last - 3, n[0].row + last, n[0].right, n[1].row + last - 3,
                  n[1].row + last, n[1].right, n[2].row + last - 3, n[2].row + last, n[2].right };
        pixel(job.prepared, end, out + last);
    }
}

// Output rows [first, end). In place, each row is copied aside just before it is written, the
// row above is still held from the step before, and rows beyond the range or across the
// picture come from the snapshots; the remaining rows of the range are still unwritten.
void filterRows(const Job& job, int first, int end)
{
    const int w = job.width;
    const int h = job.height;
    const std::ptrdiff_t last = 3 * static_cast<std::ptrdiff_t>(w - 1);
    std::vector<std::uint8_t> held;
    std::uint8_t* current = nullptr;
    std::uint8_t* previous = nullptr;
    if (!job.sourceTop) {
        held.resize(2 * job.rowBytes);
        current = held.data();
        previous = held.data() + job.rowBytes;
    }
    for (int y = first; y < end; ++y) {
        std::uint8_t* out = job.targetTop - y * job.stride;
        if (!job.sourceTop) {
            std::swap(current, previous);
            std::memcpy(current, out, job.rowBytes);
        }
        const auto source = [&](int r) -> const std::uint8_t* {
            if (job.sourceTop)
                return job.sourceTop - r * job.stride;
            if (const std::uint8_t* s = job.snapshot(r))
                return s;
            if (r == y)
                return current;
            if (r == y - 1 && r >= first)
                return previous;
            return job.targetTop - r * job.stride;
        };
        NeighbourRow n[3];
        for (int d = 0; d < 3; ++d) {
            const int v = y + d; // row of the bordered picture, whose row 0 lies above the picture
            if (job.option == BorderOption::Spiegeln && v == 0) {
                // The bottom row, with the corners of the top row.
                n[d] = { source(h - 1), source(0), source(0) + last };
            } else if (job.option == BorderOption::Spiegeln && v == h + 1) {
                // The top row, with the corners of the bottom row.
                n[d] = { source(0), source(h - 1), source(h - 1) + last };
            } else if (job.option == BorderOption::Spiegeln) {
                const std::uint8_t* row = source(v - 1);
                n[d] = { row, row + last, row };
            } else {
                const std::uint8_t* row = source(std::clamp(v - 1, 0, h - 1));
                n[d] = { row, row, row + last };
            }
        }
        const bool edges = job.option != BorderOption::Ignorieren;
        computeRow(job, n, out, edges);
        if (job.sourceTop) {
            // A fresh target has no values of its own: bring along what the filter keeps.
            const std::uint8_t* own = source(y);
            if (!edges) {
                std::memcpy(out, own, 3);
                std::memcpy(out + last, own + last, 3);
            }
            std::memcpy(out + job.rowBytes, own + job.rowBytes,
                static_cast<std::size_t>(job.stride) - job.rowBytes);
        }
    }
}

void filter(BorderOption option, const Kernel& kernel, std::uint16_t factor, TBitmap& picture)
{
    if (picture.pixelFormat() != PixelFormat::Bit24)
        throw AppError("Invalid pixel format");
    const int w = picture.width();
    const int h = picture.height();
    if (w < 1 || h < 1)
        return;
    if (option == BorderOption::Ignorieren && (w < 3 || h < 3))
        return;

    Job job;
    job.prepared = prepare(kernel, factor == 0 ? std::uint16_t { 1 } : factor);
    job.span = pickSpan(job.prepared);
    job.option = option;
    job.width = w;
    job.height = h;
    job.stride = static_cast<std::ptrdiff_t>(picture.stride());
    job.rowBytes = 3 * static_cast<std::size_t>(w);

    // A picture that shares its pixels would copy them all at the first write; a fresh store
    // read from the shared one costs no copy. An unshared one is filtered in place.
    TBitmap source;
    if (picture.pixelsShared()) {
        source = picture;
        picture.allocate(w, h, PixelFormat::Bit24);
        job.sourceTop = source.constScanLine(0);
    }
    job.targetTop = picture.scanLine(0);

    const int first = option == BorderOption::Ignorieren ? 1 : 0;
    const int end = option == BorderOption::Ignorieren ? h - 1 : h;
    if (job.sourceTop && option == BorderOption::Ignorieren) {
        std::memcpy(job.targetTop, job.sourceTop, static_cast<std::size_t>(job.stride));
        std::memcpy(job.targetTop - (h - 1) * job.stride, job.sourceTop - (h - 1) * job.stride,
            static_cast<std::size_t>(job.stride));
    }

    // Split the rows into one range per thread. In place, the rows that a range reads but
    // another range (or the range itself, across the picture) writes are kept aside first.
    const int rows = end - first;
    const int ranges = std::clamp(parallelThreadCount(), 1, rows);
    const auto bound = [&](int i) {
        return first + static_cast<int>(static_cast<long long>(rows) * i / ranges);
    };
    if (!job.sourceTop) {
        std::vector<int> kept { 0, h - 1 };
        for (int i = 0; i < ranges; ++i) {
            kept.push_back(bound(i) - 1);
            kept.push_back(bound(i + 1));
        }
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        for (const int r : kept) {
            if (r < 0 || r >= h)
                continue;
            const std::uint8_t* row = job.targetTop - r * job.stride;
            job.snapshots.push_back({ r, std::vector<std::uint8_t>(row, row + job.rowBytes) });
        }
    }
    parallelFor(ranges,
        job.rowBytes * static_cast<std::size_t>(rows) / static_cast<std::size_t>(ranges),
        [&](int begin, int stop) {
            for (int i = begin; i < stop; ++i)
                filterRows(job, bound(i), bound(i + 1));
        });
}

} // namespace

void filternSpiegeln(Kernel kernel, std::uint16_t factor, TBitmap& picture)
{
    filter(BorderOption::Spiegeln, kernel, factor, picture);
}

void filternErweitern(Kernel kernel, std::uint16_t factor, TBitmap& picture)
{
    filter(BorderOption::Erweitern, kernel, factor, picture);
}

void filternIgnorieren(Kernel kernel, std::uint16_t factor, TBitmap& picture)
{
    filter(BorderOption::Ignorieren, kernel, factor, picture);
}

void filtern(BorderOption option, Kernel kernel, std::uint16_t factor, TBitmap& picture)
{
    filter(option, kernel, factor, picture);
}
