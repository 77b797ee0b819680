/*
 * Converts single picture rows from blue-first bytes to the canvas's R, G, B, 255. Where
 * WebAssembly SIMD is compiled in, whole blocks go through byte shuffles and a plain loop finishes
 * the rest; otherwise the plain loop does the entire row.
 */
#include "web/rgbarow.h"

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace {

void bgrToRgbaPlain(const std::uint8_t* bgr, std::uint8_t* rgba, int width)
{
    for (int x = 0; x < width; ++x, bgr += 3, rgba += 4) {
        rgba[0] = bgr[2];
        rgba[1] = bgr[1];
        rgba[2] = bgr[0];
        rgba[3] = 255;
    }
}

} // namespace

void bgrToRgbaRow(const std::uint8_t* bgr, std::uint8_t* rgba, int width)
{
    int x = 0;
#ifdef __wasm_simd128__
    // 48 bytes in, 64 out: output register k holds pixels 4k to 4k + 3, which are input bytes
    // 12k to 12k + 11; the shuffle's lanes 16 to 31 are the second register's. The alpha lanes
    // take any byte and are set to 255 afterwards.
    const v128_t alpha = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000U));
    // A step needs 16 whole pixels, so no load or store passes the row's end: width 35 takes two
    // steps and leaves 3 pixels.
    for (; x + 16 <= width; x += 16, bgr += 48, rgba += 64) {
        const v128_t a = wasm_v128_load(bgr);
        const v128_t b = wasm_v128_load(bgr + 16);
        const v128_t c = wasm_v128_load(bgr + 32);
        const v128_t p0
            = wasm_i8x16_shuffle(a, a, 2, 1, 0, 0, 5, 4, 3, 0, 8, 7, 6, 0, 11, 10, 9, 0);
        // Pixel 5 straddles the registers: its blue is byte 15 of a, its green and red are bytes 0
        // and 1 of b, hence lanes 17, 16, 15.
        const v128_t p1
            = wasm_i8x16_shuffle(a, b, 14, 13, 12, 0, 17, 16, 15, 0, 20, 19, 18, 0, 23, 22, 21, 0);
        const v128_t p2
            = wasm_i8x16_shuffle(b, c, 10, 9, 8, 0, 13, 12, 11, 0, 16, 15, 14, 0, 19, 18, 17, 0);
        const v128_t p3
            = wasm_i8x16_shuffle(c, c, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 0, 15, 14, 13, 0);
        wasm_v128_store(rgba, wasm_v128_or(p0, alpha));
        wasm_v128_store(rgba + 16, wasm_v128_or(p1, alpha));
        wasm_v128_store(rgba + 32, wasm_v128_or(p2, alpha));
        wasm_v128_store(rgba + 48, wasm_v128_or(p3, alpha));
    }
#endif
    // The pointers have moved along with x, so they already stand at the first pixel left over.
    bgrToRgbaPlain(bgr, rgba, width - x);
}

void bgrxToRgbaRow(const std::uint8_t* bgrx, std::uint8_t* rgba, int width)
{
    int x = 0;
#ifdef __wasm_simd128__
    // Lanes are little-endian, so 0xFF lands in each pixel's fourth byte and the OR leaves the
    // colours alone.
    const v128_t alpha = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000U));
    for (; x + 4 <= width; x += 4, bgrx += 16, rgba += 16) {
        const v128_t v = wasm_v128_load(bgrx);
        wasm_v128_store(rgba,
            wasm_v128_or(
                wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15),
                alpha));
    }
#endif
    for (; x < width; ++x, bgrx += 4, rgba += 4) {
        rgba[0] = bgrx[2];
        rgba[1] = bgrx[1];
        rgba[2] = bgrx[0];
        rgba[3] = 255;
    }
}
