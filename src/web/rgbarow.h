#pragma once

#include <cstdint>

// One row of a 24-bit picture (B, G, R bytes) as R, G, B, 255 bytes for the canvas. With
// WebAssembly SIMD, 16 pixels a step by byte shuffles: the conversion runs on every painted view,
// and the plain loop took four copies' time on a large picture.
void bgrToRgbaRow(const std::uint8_t* bgr, std::uint8_t* rgba, int width);

// The same for a 32-bit row (B, G, R and a fourth byte the canvas does not take).
void bgrxToRgbaRow(const std::uint8_t* bgrx, std::uint8_t* rgba, int width);
