#include "image/pixelrows.h"

#include "image/vectorise.h"

#include <cstddef>
#include <cstring>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace {

using Spread = void (*)(std::uint8_t*, const std::uint8_t*, int, std::uint32_t);
using Pack = void (*)(std::uint8_t*, const std::uint8_t*, int);

// Whole 4-byte loads and stores; the last pixel alone, since its fourth byte may lie past the
// end of the block. `fourth` is the fourth byte in place, as the word's top 8 bits.
void spreadPlain(std::uint8_t* words, const std::uint8_t* pixels, int count, std::uint32_t fourth)
{
    int x = 0;
    for (; x + 1 < count; ++x) {
        std::uint32_t word;
        std::memcpy(&word, pixels + 3 * x, 4);
        word = (word & 0x00FFFFFFU) | fourth;
        std::memcpy(words + 4 * x, &word, 4);
    }
    if (x < count) {
        const std::uint32_t word = std::uint32_t { pixels[3 * x] }
            | std::uint32_t { pixels[3 * x + 1] } << 8 | std::uint32_t { pixels[3 * x + 2] } << 16
            | fourth;
        std::memcpy(words + 4 * x, &word, 4);
    }
}

// Each 4-byte store's fourth byte is overwritten by the next pixel. In place, a word and the pixel
// it becomes overlap: each word is read whole before its pixel is written.
void packPlain(std::uint8_t* pixels, const std::uint8_t* words, int count)
{
    int x = 0;
    for (; x + 1 < count; ++x) {
        std::uint32_t word;
        std::memcpy(&word, words + 4 * x, 4);
        std::memcpy(pixels + 3 * x, &word, 4);
    }
    if (x < count) {
        std::uint32_t word;
        std::memcpy(&word, words + 4 * x, 4);
        std::memcpy(pixels + 3 * x, &word, 3);
    }
}

#ifdef FARBLABOR_X86
// The vector versions move 4 pixels per 128-bit lane by a byte shuffle. A spread reads 16 bytes
// for every 12 it uses, a pack writes 16 for every 12 it fills, the rest being the next pixels'
// bytes; so both stop a few pixels short of the end and leave the last ones to the plain loops.
// In place, a pack's store ends before the next load begins, as pixels never lie behind words.

FARBLABOR_SSSE3_TARGET void spreadSsse3(
    std::uint8_t* words, const std::uint8_t* pixels, int count, std::uint32_t fourth)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i fourths = _mm_set1_epi32(static_cast<int>(fourth));
    int x = 0;
    for (; x + 6 <= count; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 4 * x),
            _mm_or_si128(_mm_shuffle_epi8(in, spread), fourths));
    }
    spreadPlain(words + 4 * x, pixels + 3 * x, count - x, fourth);
}

FARBLABOR_SSSE3_TARGET void packSsse3(std::uint8_t* pixels, const std::uint8_t* words, int count)
{
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= count; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 3 * x), _mm_shuffle_epi8(in, pack));
    }
    packPlain(pixels + 3 * x, words + 4 * x, count - x);
}

FARBLABOR_AVX2_TARGET void spreadAvx2(
    std::uint8_t* words, const std::uint8_t* pixels, int count, std::uint32_t fourth)
{
    // Pixels 0 to 3 into the low lane, 4 to 7 into the high one.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
        1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i fourths = _mm256_set1_epi32(static_cast<int>(fourth));
    int x = 0;
    for (; x + 10 <= count; x += 8) {
        const std::uint8_t* in = pixels + 3 * x;
        const __m256i both = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + 4 * x),
            _mm256_or_si256(_mm256_shuffle_epi8(both, spread), fourths));
    }
    spreadPlain(words + 4 * x, pixels + 3 * x, count - x, fourth);
}

FARBLABOR_AVX2_TARGET void packAvx2(std::uint8_t* pixels, const std::uint8_t* words, int count)
{
    // Each lane's 12 bytes to its front, then the two lanes' 12 bytes side by side.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int x = 0;
    for (; x + 11 <= count; x += 8) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 4 * x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + 3 * x),
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(in, pack), lanes));
    }
    packPlain(pixels + 3 * x, words + 4 * x, count - x);
}
#endif

#ifdef __wasm_simd128__
// WebAssembly's level: the SSSE3 loops' shuffles, as constant shuffles (the lanes they leave
// free taken from anywhere and overwritten or never stored whole).
void spreadWasm(std::uint8_t* words, const std::uint8_t* pixels, int count, std::uint32_t fourth)
{
    const v128_t low = wasm_i32x4_splat(0x00FFFFFF);
    const v128_t fourths = wasm_i32x4_splat(static_cast<std::int32_t>(fourth));
    int x = 0;
    for (; x + 6 <= count; x += 4) {
        const v128_t in = wasm_v128_load(pixels + 3 * x);
        const v128_t spread
            = wasm_i8x16_shuffle(in, in, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
        wasm_v128_store(words + 4 * x, wasm_v128_or(wasm_v128_and(spread, low), fourths));
    }
    spreadPlain(words + 4 * x, pixels + 3 * x, count - x, fourth);
}

void packWasm(std::uint8_t* pixels, const std::uint8_t* words, int count)
{
    int x = 0;
    for (; x + 6 <= count; x += 4) {
        const v128_t in = wasm_v128_load(words + 4 * x);
        // The last four bytes stored are overwritten by the next step or the plain loop.
        wasm_v128_store(pixels + 3 * x,
            wasm_i8x16_shuffle(in, in, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0));
    }
    packPlain(pixels + 3 * x, words + 4 * x, count - x);
}
#endif

// AVX-512 gains nothing on these memory-bound moves over AVX2.
constexpr LevelLoops<Spread> kSpread = {
#ifdef FARBLABOR_X86
    spreadPlain, spreadSsse3, spreadAvx2, spreadAvx2
#elif defined(__wasm_simd128__)
    spreadWasm, spreadWasm, spreadWasm, spreadWasm
#else
    spreadPlain, spreadPlain, spreadPlain, spreadPlain
#endif
};

constexpr LevelLoops<Pack> kPack = {
#ifdef FARBLABOR_X86
    packPlain, packSsse3, packAvx2, packAvx2
#elif defined(__wasm_simd128__)
    packWasm, packWasm, packWasm, packWasm
#else
    packPlain, packPlain, packPlain, packPlain
#endif
};

} // namespace

void spreadToWords(std::uint8_t* words, const std::uint8_t* pixels, int count, std::uint8_t fourth)
{
    kSpread.pick()(words, pixels, count, std::uint32_t { fourth } << 24);
}

void packFromWords(std::uint8_t* pixels, const std::uint8_t* words, int count)
{
    kPack.pick()(pixels, words, count);
}
