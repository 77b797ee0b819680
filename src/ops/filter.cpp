#include "ops/filter.h"

#include "image/error.h"
#include "image/parallel.h"
#include "image/vectorise.h"
#include "image/vectorlevel.h"
#include "ops/operation.h"
#include "ops/presets.h"
#include "ops/vorzeichen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define FARBLABOR_FILTER_X86 1
#endif
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace {

// The coefficients of a kernel that needs 32 bits, split as k = high * 65536 + low with low a
// signed 16-bit value, and only the parts that are not 0. The low products, summed in pairs by a
// word multiply-add, are exact in 32 bits; of the high products only their sum's low 16 bits
// reach the 32-bit result, so 16-bit lanes hold them. Taps are numbered as the kernel.
struct WideTerms {
    bool hasHigh = false; // the coefficients do not all fit in int16
    int highCount = 0;
    int highTaps[9] = {};
    std::int16_t high[9] = {};
    int pairCount = 0;
    int pairTaps[4][2] = {};
    std::int32_t pairs[4] = {}; // two low halves, the first tap's in the lower word
    // An odd tap out, or -1. Beside high halves it rides in the lower word of the high sum's
    // pair, whose 32-bit value tap + 65536 * highSum is added as it stands, and its coefficient
    // is then taken one less: 0 for a low half of 1, which is why such a tap is chosen.
    int loneTap = -1;
    std::int32_t lone = 0;
};

WideTerms wideTerms(const Kernel& kernel)
{
    WideTerms terms;
    std::int32_t low[9];
    int withLow[9];
    int count = 0;
    for (std::size_t j = 0; j < 9; ++j) {
        const auto k = static_cast<std::uint32_t>(kernel[j]);
        low[j] = static_cast<std::int16_t>(static_cast<std::uint16_t>(k & 0xFFFFU));
        terms.hasHigh = terms.hasHigh || k != static_cast<std::uint32_t>(low[j]);
        if (low[j] != 0)
            withLow[count++] = static_cast<int>(j);
    }
    if (count % 2 == 1) {
        int pick = count - 1;
        for (int q = 0; terms.hasHigh && q < count; ++q) {
            if (low[withLow[q]] == 1) {
                pick = q;
                break;
            }
        }
        std::swap(withLow[pick], withLow[count - 1]);
        terms.loneTap = withLow[--count];
        std::int32_t& loneLow = low[terms.loneTap];
        // One less than -32768 leaves int16: written as +32768, with the high half one less.
        if (terms.hasHigh && loneLow == std::numeric_limits<std::int16_t>::min())
            loneLow = -loneLow;
        terms.lone = terms.hasHigh ? loneLow - 1 : loneLow;
    }
    for (int q = 0; q < count / 2; ++q) {
        const int first = withLow[2 * q];
        const int second = withLow[2 * q + 1];
        terms.pairTaps[q][0] = first;
        terms.pairTaps[q][1] = second;
        terms.pairs[q] = static_cast<std::int32_t>(static_cast<std::uint16_t>(low[first])
            | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(low[second])) << 16));
    }
    terms.pairCount = count / 2;
    for (std::size_t j = 0; j < 9; ++j) {
        const auto k = static_cast<std::uint32_t>(kernel[j]);
        const auto high = static_cast<std::int16_t>((k - static_cast<std::uint32_t>(low[j])) >> 16);
        if (high != 0) {
            terms.highTaps[terms.highCount] = static_cast<int>(j);
            terms.high[terms.highCount++] = high;
        }
    }
    return terms;
}

// The kernel and factor made ready for the row loops.
struct Prepared {
    Kernel kernel {};
    std::int32_t factor = 1;
    // Every possible sum fits in int16, so 16-bit lanes give the exact wrapped 32-bit sum.
    bool narrow = false;
    // Narrow, and every coefficient fits in a signed byte: pairs of products can be summed by
    // one byte multiply-add, which cannot saturate since any part of the sum fits in int16.
    bool bytes = false;
    // For factor > 1 and 0 <= n < 2^15: n / factor == (n * magic) >> (16 + shift).
    std::uint16_t magic = 0;
    int shift = 0;
    // For 0 <= n < 2^24: n / factor == (n * wideMagic) >> wideShift, in 64 bits (any factor).
    std::uint32_t wideMagic = 1;
    int wideShift = 0;
    // The same with the shift at least 32, so that the quotient lies in the product's upper half:
    // n / factor == ((n * laneMagic) >> 32) >> laneShift, for factor > 1.
    std::uint32_t laneMagic = 0;
    int laneShift = 0;
    WideTerms wide; // for kernels that are not narrow
    // How the quotient becomes a value: the filter's own rule is Abschneiden.
    NegativeRule rule = NegativeRule::Abschneiden;
    // For the plain loop of the other rules: 255 * factor, from which on |q| is at least 255.
    std::uint32_t limit = 255;
};

Prepared prepare(const Kernel& kernel, std::uint16_t factor)
{
    Prepared prepared;
    prepared.kernel = kernel;
    prepared.factor = factor;
    prepared.limit = 255U * factor;
    std::int64_t positive = 0;
    std::int64_t negative = 0;
    for (const std::int32_t k : kernel)
        (k > 0 ? positive : negative) += k;
    prepared.narrow = positive * 255 <= std::numeric_limits<std::int16_t>::max()
        && negative * 255 >= std::numeric_limits<std::int16_t>::min();
    prepared.bytes
        = prepared.narrow && std::all_of(kernel.begin(), kernel.end(), [](std::int32_t k) {
              return k >= std::numeric_limits<std::int8_t>::min()
                  && k <= std::numeric_limits<std::int8_t>::max();
          });
    if (!prepared.narrow)
        prepared.wide = wideTerms(kernel);
    if (factor > 1) {
        // Round-up reciprocals with l = ceil(log2 factor), exact for dividends below 2^15 and
        // 2^24; the first still fits in 16 bits, the second in 25.
        const int l = std::bit_width(static_cast<unsigned>(factor - 1));
        prepared.magic
            = static_cast<std::uint16_t>(((std::uint32_t { 1 } << (15 + l)) + factor - 1) / factor);
        prepared.shift = l - 1;
        prepared.wideMagic
            = static_cast<std::uint32_t>(((std::uint64_t { 1 } << (24 + l)) + factor - 1) / factor);
        prepared.wideShift = 24 + l;
        // wideMagic <= 2^25, so for l <= 8 it still fits in 32 bits when moved up by 8 - l.
        prepared.laneMagic = l <= 8 ? prepared.wideMagic << (8 - l) : prepared.wideMagic;
        prepared.laneShift = std::max(l - 8, 0);
    }
    return prepared;
}

// One channel: the wrapped 32-bit sum of the weighted neighbours, divided, then made a value by
// the rule.
template <NegativeRule kRule>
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
    if constexpr (kRule == NegativeRule::Abschneiden) {
        // begrenzen(sum / factor), without a division: a sum from 255 * factor on gives 255.
        const std::int32_t limited = std::clamp(static_cast<std::int32_t>(sum), 0, 255 * p.factor);
        return static_cast<std::uint8_t>(
            (static_cast<std::uint64_t>(limited) * p.wideMagic) >> p.wideShift);
    } else {
        // Truncation toward zero divides the amount: |q| = |sum| / factor, where the amount of
        // -2^31 is still a 32-bit unsigned number. From 255 * factor on |q| is at least 255.
        // `sign` is all ones for a negative sum, else 0, and x ^ sign - sign then -x or x: no
        // branch, which random signs would mispredict.
        const std::uint32_t sign = 0U - (sum >> 31);
        const std::uint32_t amount = std::min((sum ^ sign) - sign, p.limit);
        const auto q = static_cast<std::uint32_t>(
            (static_cast<std::uint64_t>(amount) * p.wideMagic) >> p.wideShift);
        if constexpr (kRule == NegativeRule::Betrag)
            return static_cast<std::uint8_t>(q);
        // 128 - 128 and 128 + 127 are the ends of a channel's range; 127 - sign is 128 below 0.
        const std::uint32_t held = std::min(q, 127U - sign);
        return static_cast<std::uint8_t>(128U + ((held ^ sign) - sign));
    }
}

// A whole interior span of `bytes` bytes of a row whose neighbours lie 3 bytes to either side in
// the rows above, at and below; the row pointers may be read from -3 to bytes + 3.
using SpanFunction = void (*)(const Prepared&, const std::uint8_t*, const std::uint8_t*,
    const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);

template <NegativeRule kRule>
void spanPlain(const Prepared& p, const std::uint8_t* a, const std::uint8_t* m,
    const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t bytes)
{
    // A copy of its own, which the bytes written cannot alias: its numbers stay in registers
    // instead of being read again for every byte.
    const Prepared own = p;
    for (std::ptrdiff_t i = 0; i < bytes; ++i)
        out[i] = channel<kRule>(
            own, a[i - 3], a[i], a[i + 3], m[i - 3], m[i], m[i + 3], b[i - 3], b[i], b[i + 3]);
}

#ifdef FARBLABOR_FILTER_X86

// The vector loops compute the same channel formula on whole runs of bytes. A run that does not
// fill the last vector is finished by one more vector ending at the last byte: the bytes it
// computes twice get the same value, since the source is never the target. A span shorter than
// one vector is left to a narrower loop (see pickSpan).
//
// Narrow kernels sum in 16-bit lanes: the exact sum fits, so wrapping in 16 bits gives it. The
// quotient of a positive sum below 2^15 is a high multiply by the rounded-up reciprocal; a
// factor of 1 needs no division and the packing clamps.
//
// Other kernels sum in 32-bit lanes with the wrap-around of the definition. The sum limited to
// 0 .. 255 * factor is below 2^24, where a 64-bit multiply by the rounded-up reciprocal gives
// the exact quotient.

// The lanes are compiled for the levels that pick them, with the hand-written loops' targets of
// image/vectorise.h.
// The lane steps are always inlined, so a loop compiled without their instruction set fails to
// build instead of calling them one by one.
#define FARBLABOR_STEP __attribute__((always_inline)) static inline

// In place, the row below is read here for the first time, straight from memory: asking for it
// ahead hides most of the wait. Wider loops come sooner to the bytes asked for, so they ask
// further ahead: 64 steps, 1 KB at 128 bits to 4 KB at 512 bits, measured best at each width.
//
// The address may lie past the row's end, where a prefetch does no harm; it is formed as an
// integer since a pointer may not point there.
template <typename V> inline void prefetch(const std::uint8_t* p)
{
    const auto ahead = reinterpret_cast<std::uintptr_t>(p) + 64 * V::kBytes;
    _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
}

// Two coefficients side by side, as the byte multiply-add pairs them.
inline short bytePair(std::int32_t first, std::int32_t second)
{
    return static_cast<short>(
        static_cast<std::uint8_t>(first) | (static_cast<std::uint8_t>(second) << 8));
}

// The lane steps of the loops for one register width. Packing and interleaving work within each
// 128-bit lane at every width, so the loops put the bytes back in order the same way.
//
// 128 bits: the byte multiply-add is SSSE3; widening, the 32-bit limits and the blend are SSE4.1.
struct Sse41Lanes {
    using Reg = __m128i;
    static constexpr std::ptrdiff_t kBytes = 16;
    // storeNarrowed limits signed words to 0 .. 255; else it takes them as unsigned.
    static constexpr bool kNarrowsSigned = true;

    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg zero() { return _mm_setzero_si128(); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg set16(short v) { return _mm_set1_epi16(v); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg set32(int v) { return _mm_set1_epi32(v); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg load(const std::uint8_t* p)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg loadWidened(const std::uint8_t* p)
    {
        return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP void store(std::uint8_t* p, Reg v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP void storeNarrowed(std::uint8_t* p, Reg v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg mul16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg max16(Reg a, Reg b) { return _mm_max_epi16(a, b); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg mulShift16(Reg a, Reg b, __m128i shift)
    {
        return _mm_srl_epi16(_mm_mulhi_epu16(a, b), shift);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg interleave8(Reg a, Reg b, bool high)
    {
        return high ? _mm_unpackhi_epi8(a, b) : _mm_unpacklo_epi8(a, b);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg interleave16(Reg a, Reg b, bool high)
    {
        return high ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg byteMulAdd(Reg bytes, Reg pairs)
    {
        return _mm_maddubs_epi16(bytes, pairs);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg wordMulAdd(Reg a, Reg b)
    {
        return _mm_madd_epi16(a, b);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg packBytes(Reg a, Reg b)
    {
        return _mm_packus_epi16(a, b);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg packWords(Reg a, Reg b)
    {
        return _mm_packs_epi32(a, b);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg max32(Reg a, Reg b) { return _mm_max_epi32(a, b); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg min32(Reg a, Reg b) { return _mm_min_epi32(a, b); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg abs16(Reg a) { return _mm_abs_epi16(a); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg abs32(Reg a) { return _mm_abs_epi32(a); }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg addSaturated16(Reg a, Reg b)
    {
        return _mm_adds_epi16(a, b);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg minUnsigned32(Reg a, Reg b)
    {
        return _mm_min_epu32(a, b);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg withSign16(Reg a, Reg of)
    {
        return _mm_sign_epi16(a, of);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg offsetBySign16(Reg amounts, Reg signs, Reg offset)
    {
        return _mm_adds_epi16(_mm_sign_epi16(amounts, signs), offset);
    }
    FARBLABOR_SSSE3_TARGET FARBLABOR_STEP Reg divide32(
        Reg n, Reg magic, __m128i evenShift, __m128i oddShift)
    {
        const Reg even = _mm_srl_epi64(_mm_mul_epu32(n, magic), evenShift);
        const Reg odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), magic), oddShift);
        return _mm_blend_epi16(even, odd, 0xCC);
    }
};

struct Avx2Lanes {
    using Reg = __m256i;
    static constexpr std::ptrdiff_t kBytes = 32;
    static constexpr bool kNarrowsSigned = true;

    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg zero() { return _mm256_setzero_si256(); }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg set16(short v) { return _mm256_set1_epi16(v); }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg set32(int v) { return _mm256_set1_epi32(v); }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg load(const std::uint8_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    // kBytes / 2 bytes, each widened to a 16-bit lane.
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg loadWidened(const std::uint8_t* p)
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP void store(std::uint8_t* p, Reg v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    // 16-bit lanes of 0 .. 32767 stored as kBytes / 2 bytes, each limited to 255.
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP void storeNarrowed(std::uint8_t* p, Reg v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
            _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg mul16(Reg a, Reg b)
    {
        return _mm256_mullo_epi16(a, b);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg max16(Reg a, Reg b) { return _mm256_max_epi16(a, b); }
    // (a * b) >> (16 + shift) in unsigned 16-bit lanes.
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg mulShift16(Reg a, Reg b, __m128i shift)
    {
        return _mm256_srl_epi16(_mm256_mulhi_epu16(a, b), shift);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg interleave8(Reg a, Reg b, bool high)
    {
        return high ? _mm256_unpackhi_epi8(a, b) : _mm256_unpacklo_epi8(a, b);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg interleave16(Reg a, Reg b, bool high)
    {
        return high ? _mm256_unpackhi_epi16(a, b) : _mm256_unpacklo_epi16(a, b);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg byteMulAdd(Reg bytes, Reg pairs)
    {
        return _mm256_maddubs_epi16(bytes, pairs);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg wordMulAdd(Reg a, Reg b)
    {
        return _mm256_madd_epi16(a, b);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg packBytes(Reg a, Reg b)
    {
        return _mm256_packus_epi16(a, b);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg packWords(Reg a, Reg b)
    {
        return _mm256_packs_epi32(a, b);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg max32(Reg a, Reg b) { return _mm256_max_epi32(a, b); }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg min32(Reg a, Reg b) { return _mm256_min_epi32(a, b); }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg abs16(Reg a) { return _mm256_abs_epi16(a); }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg abs32(Reg a) { return _mm256_abs_epi32(a); }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg addSaturated16(Reg a, Reg b)
    {
        return _mm256_adds_epi16(a, b);
    }
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg minUnsigned32(Reg a, Reg b)
    {
        return _mm256_min_epu32(a, b);
    }
    // a with the sign of `of`: negated where `of` is negative, 0 where it is 0.
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg withSign16(Reg a, Reg of)
    {
        return _mm256_sign_epi16(a, of);
    }
    // offset + amount where `signs` is positive, offset - amount where it is negative (amounts
    // 0 .. 32640), as words that storeNarrowed limits to 0 .. 255.
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg offsetBySign16(Reg amounts, Reg signs, Reg offset)
    {
        return _mm256_adds_epi16(_mm256_sign_epi16(amounts, signs), offset);
    }
    // (n * magic) >> (32 + shift) in each 32-bit lane, the even and odd lanes multiplied apart
    // and shifted by 32 + shift and by shift: the odd ones' results lie in their upper half.
    FARBLABOR_AVX2_TARGET FARBLABOR_STEP Reg divide32(
        Reg n, Reg magic, __m128i evenShift, __m128i oddShift)
    {
        const Reg even = _mm256_srl_epi64(_mm256_mul_epu32(n, magic), evenShift);
        const Reg odd
            = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), magic), oddShift);
        return _mm256_blend_epi32(even, odd, 0xAA);
    }
};

// GCC 12 takes the undefined upper half in its own AVX-512 widening intrinsics for a read of an
// uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

struct Avx512Lanes {
    using Reg = __m512i;
    static constexpr std::ptrdiff_t kBytes = 64;
    static constexpr bool kNarrowsSigned = false;

    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg zero() { return _mm512_setzero_si512(); }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg set16(short v) { return _mm512_set1_epi16(v); }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg set32(int v) { return _mm512_set1_epi32(v); }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg load(const std::uint8_t* p)
    {
        return _mm512_loadu_si512(p);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg loadWidened(const std::uint8_t* p)
    {
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP void store(std::uint8_t* p, Reg v)
    {
        _mm512_storeu_si512(p, v);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP void storeNarrowed(std::uint8_t* p, Reg v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtusepi16_epi8(v));
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg add16(Reg a, Reg b)
    {
        return _mm512_add_epi16(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg mul16(Reg a, Reg b)
    {
        return _mm512_mullo_epi16(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg max16(Reg a, Reg b)
    {
        return _mm512_max_epi16(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg mulShift16(Reg a, Reg b, __m128i shift)
    {
        return _mm512_srl_epi16(_mm512_mulhi_epu16(a, b), shift);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg interleave8(Reg a, Reg b, bool high)
    {
        return high ? _mm512_unpackhi_epi8(a, b) : _mm512_unpacklo_epi8(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg interleave16(Reg a, Reg b, bool high)
    {
        return high ? _mm512_unpackhi_epi16(a, b) : _mm512_unpacklo_epi16(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg byteMulAdd(Reg bytes, Reg pairs)
    {
        return _mm512_maddubs_epi16(bytes, pairs);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg wordMulAdd(Reg a, Reg b)
    {
        return _mm512_madd_epi16(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg packBytes(Reg a, Reg b)
    {
        return _mm512_packus_epi16(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg packWords(Reg a, Reg b)
    {
        return _mm512_packs_epi32(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg add32(Reg a, Reg b)
    {
        return _mm512_add_epi32(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg max32(Reg a, Reg b)
    {
        return _mm512_max_epi32(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg min32(Reg a, Reg b)
    {
        return _mm512_min_epi32(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg abs16(Reg a) { return _mm512_abs_epi16(a); }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg abs32(Reg a) { return _mm512_abs_epi32(a); }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg addSaturated16(Reg a, Reg b)
    {
        return _mm512_adds_epi16(a, b);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg minUnsigned32(Reg a, Reg b)
    {
        return _mm512_min_epu32(a, b);
    }
    // AVX-512 has no sign instruction: a negated under the mask of negative lanes, which gives
    // the same where `a` is 0 whenever `of` is.
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg withSign16(Reg a, Reg of)
    {
        const Reg zero = _mm512_setzero_si512();
        return _mm512_mask_sub_epi16(a, _mm512_cmplt_epi16_mask(of, zero), zero, a);
    }
    // As unsigned words, which the narrowing takes: the sum stays below 2^16 and the
    // difference saturates at 0.
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg offsetBySign16(Reg amounts, Reg signs, Reg offset)
    {
        return _mm512_mask_subs_epu16(
            _mm512_add_epi16(amounts, offset), _mm512_movepi16_mask(signs), offset, amounts);
    }
    FARBLABOR_AVX512BW_TARGET FARBLABOR_STEP Reg divide32(
        Reg n, Reg magic, __m128i evenShift, __m128i oddShift)
    {
        const Reg even = _mm512_srl_epi64(_mm512_mul_epu32(n, magic), evenShift);
        const Reg odd
            = _mm512_srl_epi64(_mm512_mul_epu32(_mm512_srli_epi64(n, 32), magic), oddShift);
        return _mm512_mask_blend_epi32(0xAAAA, even, odd);
    }
};

// With a sign: the sums of narrow kernels lie within -32640 .. 32640, so their amount is a
// positive 16-bit number that the reciprocal divides exactly, and 128 + q saturates at a value
// beyond 255. The quotient of a negative sum is minus the quotient of its amount, as truncation
// rounds toward zero.

// Narrow kernels, kBytes / 2 bytes a step; the span holds at least one step.
template <typename V, NegativeRule kRule>
void spanNarrow(const Prepared& p, const std::uint8_t* a, const std::uint8_t* m,
    const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t bytes)
{
    using Reg = typename V::Reg;
    constexpr std::ptrdiff_t step = V::kBytes / 2;
    Reg k[9];
    for (std::size_t j = 0; j < 9; ++j)
        k[j] = V::set16(static_cast<short>(p.kernel[j]));
    const Reg zero = V::zero();
    const Reg offset = V::set16(128);
    const Reg magic = V::set16(static_cast<short>(p.magic));
    const __m128i shift = _mm_cvtsi32_si128(p.shift);
    const bool divide = p.factor > 1;
    for (std::ptrdiff_t i = 0;; i += step) {
        i = std::min(i, bytes - step);
        prefetch<V>(b + i);
        const Reg taps[9]
            = { V::loadWidened(a + i - 3), V::loadWidened(a + i), V::loadWidened(a + i + 3),
                  V::loadWidened(m + i - 3), V::loadWidened(m + i), V::loadWidened(m + i + 3),
                  V::loadWidened(b + i - 3), V::loadWidened(b + i), V::loadWidened(b + i + 3) };
        Reg sum = V::mul16(taps[0], k[0]);
        for (std::size_t j = 1; j < 9; ++j)
            sum = V::add16(sum, V::mul16(taps[j], k[j]));
        if constexpr (kRule == NegativeRule::Abschneiden) {
            sum = V::max16(sum, zero);
            if (divide)
                sum = V::mulShift16(sum, magic, shift);
            V::storeNarrowed(out + i, sum);
        } else {
            Reg value = sum;
            if (kRule == NegativeRule::Betrag || divide)
                value = V::abs16(sum);
            if (divide)
                value = V::mulShift16(value, magic, shift);
            // Without a division the sum is the quotient as it stands; below 0 made 0 here
            // where the narrowing takes words as unsigned.
            if constexpr (kRule == NegativeRule::Versatz) {
                if (divide) {
                    value = V::offsetBySign16(value, sum, offset);
                } else {
                    value = V::addSaturated16(value, offset);
                    if constexpr (!V::kNarrowsSigned)
                        value = V::max16(value, zero);
                }
            }
            V::storeNarrowed(out + i, value);
        }
        if (i + step >= bytes)
            break;
    }
}

// Narrow kernels whose coefficients fit in signed bytes, kBytes bytes a step; the span holds at
// least one step.
template <typename V, NegativeRule kRule>
void spanBytes(const Prepared& p, const std::uint8_t* a, const std::uint8_t* m,
    const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t bytes)
{
    using Reg = typename V::Reg;
    constexpr std::ptrdiff_t step = V::kBytes;
    const auto& k = p.kernel;
    const Reg pairs[5] = { V::set16(bytePair(k[0], k[1])), V::set16(bytePair(k[2], k[3])),
        V::set16(bytePair(k[4], k[5])), V::set16(bytePair(k[6], k[7])),
        V::set16(bytePair(k[8], 0)) };
    const Reg zero = V::zero();
    const Reg offset = V::set16(128);
    const Reg magic = V::set16(static_cast<short>(p.magic));
    const __m128i shift = _mm_cvtsi32_si128(p.shift);
    const bool divide = p.factor > 1;
    for (std::ptrdiff_t i = 0;; i += step) {
        i = std::min(i, bytes - step);
        prefetch<V>(b + i);
        const Reg taps[10] = { V::load(a + i - 3), V::load(a + i), V::load(a + i + 3),
            V::load(m + i - 3), V::load(m + i), V::load(m + i + 3), V::load(b + i - 3),
            V::load(b + i), V::load(b + i + 3), zero };
        // The nine products summed in pairs: the taps' bytes interleaved, the low and then the
        // high half of each 128-bit lane, meet their coefficient pairs in one multiply-add each.
        Reg halves[2];
        for (int half = 0; half < 2; ++half) {
            Reg sum = V::byteMulAdd(V::interleave8(taps[0], taps[1], half == 1), pairs[0]);
            for (std::size_t j = 1; j < 5; ++j) {
                sum = V::add16(sum,
                    V::byteMulAdd(
                        V::interleave8(taps[2 * j], taps[2 * j + 1], half == 1), pairs[j]));
            }
            if constexpr (kRule == NegativeRule::Abschneiden) {
                sum = V::max16(sum, zero);
                halves[half] = divide ? V::mulShift16(sum, magic, shift) : sum;
            } else {
                Reg value = sum;
                if (kRule == NegativeRule::Betrag || divide)
                    value = V::abs16(sum);
                if (divide)
                    value = V::mulShift16(value, magic, shift);
                // Without a division the sum is the quotient as it stands. The byte packing
                // limits signed words, below 0 to 0.
                if constexpr (kRule == NegativeRule::Versatz) {
                    if (divide)
                        value = V::withSign16(value, sum);
                    value = V::addSaturated16(value, offset);
                }
                halves[half] = value;
            }
        }
        // Packing the halves of each lane puts the bytes back in their order.
        V::store(out + i, V::packBytes(halves[0], halves[1]));
        if (i + step >= bytes)
            break;
    }
}

// Any other kernel, with its wide terms, kBytes / 2 bytes a step; the span holds at least one
// step. Each term loads its own taps, so coefficient halves that are 0 cost nothing: kernels that
// need 32 bits mostly have a few large weights among small ones, and kernels within int16 need
// no high products at all.
//
// With a sign: the amount of a 32-bit sum, -2^31 included, is an unsigned 32-bit number; limited
// to 255 * factor like the sum above, it divides exactly, and the sign comes back in words.
template <typename V, bool kHigh, NegativeRule kRule>
void spanWide(const Prepared& p, const std::uint8_t* a, const std::uint8_t* m,
    const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t bytes)
{
    using Reg = typename V::Reg;
    constexpr std::ptrdiff_t step = V::kBytes / 2;
    const WideTerms& terms = p.wide;
    const std::uint8_t* const rows[3] = { a, m, b };
    const auto tap = [&](int j) { return rows[j / 3] + 3 * (j % 3) - 3; };
    const std::uint8_t* highSource[9];
    Reg high[9];
    for (int q = 0; q < terms.highCount; ++q) {
        highSource[q] = tap(terms.highTaps[q]);
        high[q] = V::set16(terms.high[q]);
    }
    const std::uint8_t* pairSource[4][2];
    Reg pair[4];
    for (int q = 0; q < terms.pairCount; ++q) {
        pairSource[q][0] = tap(terms.pairTaps[q][0]);
        pairSource[q][1] = tap(terms.pairTaps[q][1]);
        pair[q] = V::set32(terms.pairs[q]);
    }
    const std::uint8_t* loneSource = terms.loneTap >= 0 ? tap(terms.loneTap) : nullptr;
    const bool loneProduct = loneSource && terms.lone != 0;
    const Reg lone = V::set32(static_cast<std::uint16_t>(terms.lone));
    const Reg zero = V::zero();
    const Reg offset = V::set16(128);
    const Reg limit = V::set32(255 * p.factor);
    const Reg magic = V::set32(static_cast<int>(p.laneMagic));
    const __m128i evenShift = _mm_cvtsi32_si128(32 + p.laneShift);
    const __m128i oddShift = _mm_cvtsi32_si128(p.laneShift);
    const bool divide = p.factor > 1;
    for (std::ptrdiff_t i = 0;; i += step) {
        i = std::min(i, bytes - step);
        prefetch<V>(b + i);
        Reg highSum = zero;
        if constexpr (kHigh) {
            highSum = V::mul16(V::loadWidened(highSource[0] + i), high[0]);
            for (int q = 1; q < terms.highCount; ++q)
                highSum = V::add16(highSum, V::mul16(V::loadWidened(highSource[q] + i), high[q]));
        }
        // Word interleaving pairs two taps per 32-bit lane: words 0-3 of each 128-bit lane in
        // the first half, words 4-7 in the second.
        const Reg loneTaps = loneSource ? V::loadWidened(loneSource + i) : zero;
        Reg sums[2];
        for (int half = 0; half < 2; ++half) {
            const Reg last = V::interleave16(loneTaps, highSum, half == 1);
            if constexpr (kHigh)
                sums[half] = loneProduct ? V::add32(V::wordMulAdd(last, lone), last) : last;
            else
                sums[half] = loneProduct ? V::wordMulAdd(last, lone) : zero;
        }
        for (int q = 0; q < terms.pairCount; ++q) {
            const Reg first = V::loadWidened(pairSource[q][0] + i);
            const Reg second = V::loadWidened(pairSource[q][1] + i);
            for (int half = 0; half < 2; ++half) {
                sums[half] = V::add32(
                    sums[half], V::wordMulAdd(V::interleave16(first, second, half == 1), pair[q]));
            }
        }
        if constexpr (kRule == NegativeRule::Abschneiden) {
            for (Reg& sum : sums) {
                sum = V::max32(sum, zero);
                // Without a division the packing clamps.
                if (divide)
                    sum = V::divide32(V::min32(sum, limit), magic, evenShift, oddShift);
            }
            // Packing the halves of each lane puts the words back in their order.
            V::storeNarrowed(out + i, V::packWords(sums[0], sums[1]));
        } else {
            // The sums packed to words keep their signs (and are 0 only where they were), and
            // without a division they are the quotients as far as a value can tell.
            Reg packed = V::packWords(sums[0], sums[1]);
            if (kRule == NegativeRule::Betrag || divide) {
                Reg values[2];
                for (int half = 0; half < 2; ++half) {
                    // The limit also keeps the amount of -2^31 from packing as a negative word.
                    values[half] = V::minUnsigned32(V::abs32(sums[half]), limit);
                    if (divide)
                        values[half] = V::divide32(values[half], magic, evenShift, oddShift);
                }
                const Reg amounts = V::packWords(values[0], values[1]);
                if constexpr (kRule == NegativeRule::Versatz)
                    packed = V::offsetBySign16(amounts, packed, offset);
                else
                    packed = amounts;
            } else if constexpr (kRule == NegativeRule::Versatz) {
                // Below 0 made 0 here where the narrowing takes words as unsigned.
                packed = V::addSaturated16(packed, offset);
                if constexpr (!V::kNarrowsSigned)
                    packed = V::max16(packed, zero);
            }
            V::storeNarrowed(out + i, packed);
        }
        if (i + step >= bytes)
            break;
    }
}

// A template takes no instruction set from its argument, so each width's loops are instantiated
// here with their target; the inlined lane steps make a missing one fail to build.
#define FARBLABOR_SPANS_OF_RULE(TARGET, LANES, RULE)                                               \
    template TARGET void spanNarrow<LANES, RULE>(const Prepared&, const std::uint8_t*,             \
        const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);                  \
    template TARGET void spanBytes<LANES, RULE>(const Prepared&, const std::uint8_t*,              \
        const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);                  \
    template TARGET void spanWide<LANES, false, RULE>(const Prepared&, const std::uint8_t*,        \
        const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);                  \
    template TARGET void spanWide<LANES, true, RULE>(const Prepared&, const std::uint8_t*,         \
        const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::ptrdiff_t);
#define FARBLABOR_SPANS(TARGET, LANES)                                                             \
    FARBLABOR_SPANS_OF_RULE(TARGET, LANES, NegativeRule::Abschneiden)                              \
    FARBLABOR_SPANS_OF_RULE(TARGET, LANES, NegativeRule::Betrag)                                   \
    FARBLABOR_SPANS_OF_RULE(TARGET, LANES, NegativeRule::Versatz)

FARBLABOR_SPANS(FARBLABOR_SSSE3_TARGET, Sse41Lanes)
FARBLABOR_SPANS(FARBLABOR_AVX2_TARGET, Avx2Lanes)
FARBLABOR_SPANS(FARBLABOR_AVX512BW_TARGET, Avx512Lanes)

#pragma GCC diagnostic pop

// The loop of one width for this kernel, or null when the span is shorter than one step of it.
template <typename V, NegativeRule kRule>
SpanFunction spanOfWidth(const Prepared& p, std::ptrdiff_t bytes)
{
    if (p.bytes && bytes >= V::kBytes)
        return spanBytes<V, kRule>;
    if (bytes < V::kBytes / 2)
        return nullptr;
    if (p.narrow)
        return spanNarrow<V, kRule>;
    return p.wide.hasHigh ? spanWide<V, true, kRule> : spanWide<V, false, kRule>;
}

template <typename V> SpanFunction spanOfWidth(const Prepared& p, std::ptrdiff_t bytes)
{
    switch (p.rule) {
    case NegativeRule::Betrag:
        return spanOfWidth<V, NegativeRule::Betrag>(p, bytes);
    case NegativeRule::Versatz:
        return spanOfWidth<V, NegativeRule::Versatz>(p, bytes);
    case NegativeRule::Abschneiden:
        break;
    }
    return spanOfWidth<V, NegativeRule::Abschneiden>(p, bytes);
}

#endif

// The plain loop of the prepared rule.
SpanFunction plainSpan(const Prepared& p)
{
    switch (p.rule) {
    case NegativeRule::Betrag:
        return spanPlain<NegativeRule::Betrag>;
    case NegativeRule::Versatz:
        return spanPlain<NegativeRule::Versatz>;
    case NegativeRule::Abschneiden:
        break;
    }
    return spanPlain<NegativeRule::Abschneiden>;
}

#ifdef __wasm_simd128__

// WebAssembly's own vectors, 16 bytes a step, which have no byte multiply-add: the pixels are
// widened and multiplied in 16-bit lanes (narrow kernels, whose sums fit) or in 32-bit lanes by
// widening multiplies of 16-bit coefficients (other kernels whose coefficients fit in int16, the
// sum wrapping in 32 bits as defined). As the x86 loops, a run that does not fill the last step
// is finished by one more step ending at the last byte. Each span holds at least one step.
constexpr std::ptrdiff_t kWasmStep = 16;

// Adds the products of the nine neighbours of bytes i .. i + 15 with their coefficients to the
// sums: `add(v, j)` for the neighbours v of tap j, k0's first, each loaded once and used at once,
// so that the loop keeps its values in registers.
template <typename Add>
inline void forEachTap(const std::uint8_t* a, const std::uint8_t* m, const std::uint8_t* b,
    std::ptrdiff_t i, Add&& add)
{
    add(wasm_v128_load(a + i - 3), 0);
    add(wasm_v128_load(a + i), 1);
    add(wasm_v128_load(a + i + 3), 2);
    add(wasm_v128_load(m + i - 3), 3);
    add(wasm_v128_load(m + i), 4);
    add(wasm_v128_load(m + i + 3), 5);
    add(wasm_v128_load(b + i - 3), 6);
    add(wasm_v128_load(b + i), 7);
    add(wasm_v128_load(b + i + 3), 8);
}

// How a loop divides the limited sum by the factor. The shifts are template arguments: clang
// makes a vector shift by a variable amount into one shift per lane.
enum class WasmDivision { None, Shift, Magic };

template <WasmDivision Division, int Shift>
void spanWasmNarrow(const Prepared& p, const std::uint8_t* a, const std::uint8_t* m,
    const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t bytes)
{
    v128_t k[9];
    for (std::size_t j = 0; j < 9; ++j)
        k[j] = wasm_i16x8_splat(static_cast<std::int16_t>(p.kernel[j]));
    const v128_t zero = wasm_i16x8_splat(0);
    const v128_t magic = wasm_i16x8_splat(static_cast<std::int16_t>(p.magic));
    // The signed sum divided; the narrowing to bytes then makes a negative quotient 0 and limits
    // the rest to 255. A shift keeps the sign; the reciprocal needs the sum made 0 first.
    const auto quotient = [&](v128_t n) {
        if constexpr (Division == WasmDivision::Shift)
            return wasm_i16x8_shr(n, Shift);
        if constexpr (Division == WasmDivision::Magic) {
            n = wasm_i16x8_max(n, zero);
            return wasm_u16x8_narrow_i32x4(
                wasm_u32x4_shr(wasm_u32x4_extmul_low_u16x8(n, magic), 16 + Shift),
                wasm_u32x4_shr(wasm_u32x4_extmul_high_u16x8(n, magic), 16 + Shift));
        }
        return n;
    };
    for (std::ptrdiff_t i = 0;; i += kWasmStep) {
        i = std::min(i, bytes - kWasmStep);
        v128_t low = zero;
        v128_t high = zero;
        forEachTap(a, m, b, i, [&](v128_t v, int j) {
            low = wasm_i16x8_add(low, wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(v), k[j]));
            high = wasm_i16x8_add(high, wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(v), k[j]));
        });
        low = quotient(low);
        high = quotient(high);
        wasm_v128_store(out + i, wasm_u8x16_narrow_i16x8(low, high));
        if (i + kWasmStep >= bytes)
            break;
    }
}

template <bool Divide>
void spanWasmWide(const Prepared& p, const std::uint8_t* a, const std::uint8_t* m,
    const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t bytes)
{
    // The taps in pairs, their coefficients side by side in each 32-bit lane, as the dot product
    // of 16-bit lanes sums two products into one 32-bit lane.
    v128_t pairs[5];
    for (std::size_t q = 0; q < 5; ++q) {
        const auto first = static_cast<std::uint16_t>(p.kernel[2 * q]);
        const auto second = static_cast<std::uint16_t>(q < 4 ? p.kernel[2 * q + 1] : 0);
        pairs[q]
            = wasm_i32x4_splat(static_cast<std::int32_t>(first | (std::uint32_t { second } << 16)));
    }
    const v128_t zero = wasm_i32x4_splat(0);
    const v128_t most = wasm_i32x4_splat(255 * p.factor);
    const v128_t factor = wasm_i32x4_splat(p.factor);
    const v128_t reciprocal = wasm_f32x4_splat(1.0f / static_cast<float>(p.factor));
    for (std::ptrdiff_t i = 0;; i += kWasmStep) {
        i = std::min(i, bytes - kWasmStep);
        const v128_t taps[10] = { wasm_v128_load(a + i - 3), wasm_v128_load(a + i),
            wasm_v128_load(a + i + 3), wasm_v128_load(m + i - 3), wasm_v128_load(m + i),
            wasm_v128_load(m + i + 3), wasm_v128_load(b + i - 3), wasm_v128_load(b + i),
            wasm_v128_load(b + i + 3), zero };
        v128_t sums[4] = { zero, zero, zero, zero };
        for (std::size_t q = 0; q < 5; ++q) {
            // The two taps' bytes interleaved, widened to 16 bits: (x0, y0, x1, y1, …).
            const v128_t x = taps[2 * q];
            const v128_t y = taps[2 * q + 1];
            const v128_t front
                = wasm_i8x16_shuffle(x, y, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            const v128_t back = wasm_i8x16_shuffle(
                x, y, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
            sums[0] = wasm_i32x4_add(
                sums[0], wasm_i32x4_dot_i16x8(wasm_u16x8_extend_low_u8x16(front), pairs[q]));
            sums[1] = wasm_i32x4_add(
                sums[1], wasm_i32x4_dot_i16x8(wasm_u16x8_extend_high_u8x16(front), pairs[q]));
            sums[2] = wasm_i32x4_add(
                sums[2], wasm_i32x4_dot_i16x8(wasm_u16x8_extend_low_u8x16(back), pairs[q]));
            sums[3] = wasm_i32x4_add(
                sums[3], wasm_i32x4_dot_i16x8(wasm_u16x8_extend_high_u8x16(back), pairs[q]));
        }
        // begrenzen(sum / factor): limited to 0 .. 255 * factor, below 2^24, so the quotient is
        // at most 255. The product with the reciprocal in single precision is within one of it,
        // and the remainder, exact in 32 bits, moves it onto it.
        v128_t quotients[4];
        for (int q = 0; q < 4; ++q) {
            const v128_t n = wasm_i32x4_min(wasm_i32x4_max(sums[q], zero), most);
            if constexpr (Divide) {
                v128_t guess = wasm_i32x4_trunc_sat_f32x4(
                    wasm_f32x4_mul(wasm_f32x4_convert_i32x4(n), reciprocal));
                const v128_t rest = wasm_i32x4_sub(n, wasm_i32x4_mul(guess, factor));
                // A comparison's true lanes are -1: subtracting one adds 1.
                guess = wasm_i32x4_sub(guess, wasm_i32x4_ge(rest, factor));
                guess = wasm_i32x4_add(guess, wasm_i32x4_lt(rest, zero));
                quotients[q] = guess;
            } else {
                quotients[q] = n;
            }
        }
        const v128_t words0 = wasm_u16x8_narrow_i32x4(quotients[0], quotients[1]);
        const v128_t words1 = wasm_u16x8_narrow_i32x4(quotients[2], quotients[3]);
        wasm_v128_store(out + i, wasm_u8x16_narrow_i16x8(words0, words1));
        if (i + kWasmStep >= bytes)
            break;
    }
}

// The loops of every shift a factor needs, indexed by it.
template <WasmDivision Division, int... Shifts>
constexpr std::array<SpanFunction, sizeof...(Shifts)> narrowLoops(
    std::integer_sequence<int, Shifts...>)
{
    return { spanWasmNarrow<Division, Shifts>... };
}
SpanFunction wasmSpan(const Prepared& p)
{
    // A factor of 2^s shifts by s (1 to 15); another divides by its 16-bit reciprocal with a
    // shift of 16 + p.shift (p.shift 0 to 15).
    static constexpr auto shifts
        = narrowLoops<WasmDivision::Shift>(std::make_integer_sequence<int, 16>());
    static constexpr auto magics
        = narrowLoops<WasmDivision::Magic>(std::make_integer_sequence<int, 16>());
    const auto factor = static_cast<unsigned>(p.factor);
    if (p.narrow) {
        if (factor <= 1)
            return spanWasmNarrow<WasmDivision::None, 0>;
        if ((factor & (factor - 1)) == 0)
            return shifts[static_cast<std::size_t>(std::countr_zero(factor))];
        return magics[static_cast<std::size_t>(p.shift)];
    }
    return factor <= 1 ? spanWasmWide<false> : spanWasmWide<true>;
}

#endif

// The fastest loop for spans of `bytes` bytes: the widest vectors the level in use allows (SSE4.1
// from V2, AVX2 from V3, AVX-512 from V4; WebAssembly's where it has them) and the span fills,
// else the plain loop.
SpanFunction pickSpan(const Prepared& p, std::ptrdiff_t bytes)
{
#ifdef __wasm_simd128__
    // WebAssembly's loops hold the quotient to 0..255 as the filter does; the other rules for
    // negative quotients take the plain loop there.
    if (bytes >= kWasmStep && (p.narrow || !p.wide.hasHigh) && p.rule == NegativeRule::Abschneiden)
        return wasmSpan(p);
#endif
#ifdef FARBLABOR_FILTER_X86
    const VectorLevel level = vectorLevel();
    SpanFunction span = nullptr;
    if (level >= VectorLevel::V4)
        span = spanOfWidth<Avx512Lanes>(p, bytes);
    if (!span && level >= VectorLevel::V3)
        span = spanOfWidth<Avx2Lanes>(p, bytes);
    if (!span && level >= VectorLevel::V2)
        span = spanOfWidth<Sse41Lanes>(p, bytes);
    if (span)
        return span;
#endif
    (void)bytes;
    return plainSpan(p);
}

// One pixel from nine neighbour pixels given by address, k0's first.
template <NegativeRule kRule>
void pixelOf(const Prepared& p, const std::uint8_t* const (&n)[9], std::uint8_t* out)
{
    for (int c = 0; c < 3; ++c)
        out[c] = channel<kRule>(
            p, n[0][c], n[1][c], n[2][c], n[3][c], n[4][c], n[5][c], n[6][c], n[7][c], n[8][c]);
}

void pixel(const Prepared& p, const std::uint8_t* const (&n)[9], std::uint8_t* out)
{
    switch (p.rule) {
    case NegativeRule::Betrag:
        return pixelOf<NegativeRule::Betrag>(p, n, out);
    case NegativeRule::Versatz:
        return pixelOf<NegativeRule::Versatz>(p, n, out);
    case NegativeRule::Abschneiden:
        break;
    }
    pixelOf<NegativeRule::Abschneiden>(p, n, out);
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
// picture come from the snapshots; the remaining rows of the range are still unwritten. In
// place, `held` has room for two rows; from a separate source it is null.
void filterRows(const Job& job, int first, int end, std::uint8_t* held)
{
    const int w = job.width;
    const int h = job.height;
    const std::ptrdiff_t last = 3 * static_cast<std::ptrdiff_t>(w - 1);
    std::uint8_t* current = held;
    std::uint8_t* previous = held ? held + job.rowBytes : nullptr;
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

void filter(BorderOption option, const Kernel& kernel, std::uint16_t factor, NegativeRule rule,
    TBitmap& picture)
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
    job.prepared.rule = rule;
    job.span = pickSpan(job.prepared, 3 * (static_cast<std::ptrdiff_t>(w) - 2));
    job.option = option;
    job.width = w;
    job.height = h;
    job.stride = static_cast<std::ptrdiff_t>(picture.stride());
    job.rowBytes = 3 * static_cast<std::size_t>(w);

    // A picture that shares its pixels would copy them all at the first write; a fresh store
    // read from the shared one costs no copy. An unshared one is filtered in place.
    const TBitmap source = picture.detachForRewrite();
    if (!source.empty())
        job.sourceTop = source.constScanLine(0);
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
    std::vector<std::uint8_t> held;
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
        // Taken before the first write, so that running out of memory leaves the picture whole.
        held.resize(2 * job.rowBytes * static_cast<std::size_t>(ranges));
    }
    parallelFor(ranges,
        job.rowBytes * static_cast<std::size_t>(rows) / static_cast<std::size_t>(ranges),
        [&](int begin, int stop) {
            for (int i = begin; i < stop; ++i) {
                std::uint8_t* rowsHeld = held.empty()
                    ? nullptr
                    : held.data() + 2 * job.rowBytes * static_cast<std::size_t>(i);
                filterRows(job, bound(i), bound(i + 1), rowsHeld);
            }
        });
}

} // namespace

void filternSpiegeln(Kernel kernel, std::uint16_t factor, TBitmap& picture)
{
    filter(BorderOption::Spiegeln, kernel, factor, NegativeRule::Abschneiden, picture);
}

void filternErweitern(Kernel kernel, std::uint16_t factor, TBitmap& picture)
{
    filter(BorderOption::Erweitern, kernel, factor, NegativeRule::Abschneiden, picture);
}

void filternIgnorieren(Kernel kernel, std::uint16_t factor, TBitmap& picture)
{
    filter(BorderOption::Ignorieren, kernel, factor, NegativeRule::Abschneiden, picture);
}

void filtern(BorderOption option, Kernel kernel, std::uint16_t factor, TBitmap& picture)
{
    filter(option, kernel, factor, NegativeRule::Abschneiden, picture);
}

void filternMitVorzeichen(
    BorderOption option, Kernel kernel, std::uint16_t factor, NegativeRule rule, TBitmap& picture)
{
    filter(option, kernel, factor, rule, picture);
}

namespace {

const Parameter kFilterSettings[] = {
    { "filter", "Filter", "Matrix, Faktor und Randoption, wie sie im Filterfeld stehen",
        ParameterKind::FilterSettings },
};

void filterWithSettings(TBitmap& picture, const ParameterValues& values)
{
    const FilterSettings& settings = std::get<FilterSettings>(values.at(0));
    filtern(settings.border, settings.kernel, settings.factor, picture);
}

constexpr Operation preset(int index, const char* id, const char* description)
{
    return { id, vorgaben[static_cast<std::size_t>(index)].name, description, nullptr,
        OperationKind::Preset, PixelFormat::Bit24, kFilterSettings, filterWithSettings, nullptr,
        index };
}

const Operation kFilterOperations[] = {
    { "filter", "Filter anwenden",
        "Rechnet jedes Pixel aus seinen 3×3 Nachbarn mal der Transformationsmatrix, geteilt durch "
        "den Faktor",
        "D2", OperationKind::Filter, PixelFormat::Bit24, kFilterSettings, filterWithSettings,
        nullptr },
    preset(0, "laplace",
        "Laplace: zeigt Kanten in allen Richtungen, gleichmäßige Flächen werden schwarz"),
    preset(1, "hipass", "Hochpass: verstärkt Kanten und feine Einzelheiten, die Helligkeit bleibt"),
    preset(2, "kantensuche", "Kantensuche: hebt Übergänge zwischen oben und unten hervor"),
    preset(3, "schaerfe", "Schärfefilter: schärft das Bild milder als der Hochpass"),
    preset(4, "kantenerweiterung", "Kantenerweiterung: schärft mit den vier direkten Nachbarn"),
    preset(5, "farbkanten",
        "Farbkanten: Flächen bleiben, Kanten zur Ecke unten rechts treten farbig hervor"),
    preset(6, "unscharfmaskierung",
        "Unscharfmaskierung: Mittel der acht Nachbarn ohne das Pixel selbst"),
    preset(7, "gauss", "Gauß-Weichzeichnung: glättet, das Pixel selbst zählt am meisten"),
    preset(8, "prewitt", "Prewitt: zeigt senkrechte Kanten, hell von links nach rechts"),
    preset(9, "scharr", "Scharr: zeigt senkrechte Kanten, hell wo es nach rechts dunkler wird"),
    preset(10, "rechteck", "Rechteck-Filter: Mittelwert der 3×3 Pixel, weichgezeichnet"),
    preset(11, "anti-aliasing", "Anti-Aliasing: glättet Treppenstufen an Kanten"),
};

} // namespace

const Parameter& filterSettingsParameter() { return kFilterSettings[0]; }

std::span<const Operation> filterOperations() { return kFilterOperations; }

namespace {

// Where the filter reads neighbour (nx, ny), which may lie one place outside the picture: the
// bordered copy's ring holds, for "Erweitern", the nearest picture pixel; for "Spiegeln", the
// opposite edge's row or column, and at the four corners the nearest corner.
NeighbourSource sourceOf(int nx, int ny, int width, int height, BorderOption border)
{
    const bool outsideX = nx < 0 || nx >= width;
    const bool outsideY = ny < 0 || ny >= height;
    NeighbourSource source { std::clamp(nx, 0, width - 1), std::clamp(ny, 0, height - 1),
        outsideX || outsideY };
    if (border == BorderOption::Spiegeln && outsideX != outsideY) {
        if (outsideX)
            source.x = nx < 0 ? width - 1 : 0;
        else
            source.y = ny < 0 ? height - 1 : 0;
    }
    return source;
}

// Blue, green and red of pixel (x, y) in either format.
const std::uint8_t* pixelAt(const TBitmap& picture, int x, int y)
{
    return picture.constScanLine(y) + static_cast<std::ptrdiff_t>(x) * picture.bytesPerPixel();
}

constexpr int kByteOf[3] = { 2, 1, 0 }; // red, green, blue in a stored pixel

} // namespace

NeighbourSource neighbourSource(int nx, int ny, int width, int height, BorderOption border)
{
    return sourceOf(nx, ny, width, height, border);
}

FilterExplanation explainFilter(const TBitmap& picture, int x, int y, const Kernel& kernel,
    std::uint16_t factor, BorderOption border)
{
    const int width = picture.width();
    const int height = picture.height();
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw AppError("Pixel outside the picture");
    FilterExplanation explanation;
    explanation.x = x;
    explanation.y = y;
    if (border == BorderOption::Ignorieren
        && (x == 0 || y == 0 || x == width - 1 || y == height - 1)) {
        explanation.unchanged = true;
        for (int c = 0; c < 3; ++c)
            explanation.channels[static_cast<std::size_t>(c)].result
                = pixelAt(picture, x, y)[kByteOf[c]];
        return explanation;
    }
    const std::int32_t divisor = factor == 0 ? 1 : factor;
    for (std::size_t i = 0; i < 9; ++i) {
        const int nx = x + static_cast<int>(i % 3) - 1;
        const int ny = y + static_cast<int>(i / 3) - 1;
        explanation.sources[i] = sourceOf(nx, ny, width, height, border);
    }
    for (int c = 0; c < 3; ++c) {
        ChannelArithmetic& channel = explanation.channels[static_cast<std::size_t>(c)];
        std::int64_t exact = 0;
        std::uint32_t wrapped = 0;
        for (std::size_t i = 0; i < 9; ++i) {
            const NeighbourSource& s = explanation.sources[i];
            channel.values[i] = pixelAt(picture, s.x, s.y)[kByteOf[c]];
            channel.products[i] = std::int64_t { kernel[i] } * channel.values[i];
            exact += channel.products[i];
            wrapped += static_cast<std::uint32_t>(kernel[i]) * channel.values[i];
        }
        channel.sum = static_cast<std::int32_t>(wrapped);
        channel.wrapped = exact != channel.sum;
        channel.quotient = channel.sum / divisor;
        channel.remainder = channel.sum % divisor;
        channel.result = begrenzen(channel.quotient);
    }
    return explanation;
}
