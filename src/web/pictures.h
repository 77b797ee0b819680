#pragma once

#include "image/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The pictures of the browser's core: decoded and encoded here with stb's PNG and JPEG code,
// so that every browser gets the values the desktop program shows. Plain C++, no Qt.

// A PNG file's picture as the desktop loads one: 24 bits on white, 16-bit samples rounded to 8
// bits as Qt rounds them, no gamma applied. Throws AppError "Cannot read picture <name>: …" for
// a file that is no PNG or is damaged, and the desktop's messages for one too large.
TBitmap decodePng(const std::uint8_t* data, std::size_t size, const std::string& fileName);

// Pixels the page decoded: width x height x 4 bytes R, G, B, A, rows top-down, not premultiplied,
// as a 24-bit picture on white, blended as the desktop blends its transparent pixels.
TBitmap pixelsOnWhite(const std::uint8_t* rgba, int width, int height);

// The built-in photograph from the PNG the page carries: the 32-bit picture with a fourth byte
// of 0 that the desktop's BMP reader makes of resources/demo.bmp.
TBitmap photographFromPng(const std::uint8_t* data, std::size_t size);

// The picture as an 8-bit RGB PNG file.
std::vector<std::uint8_t> encodePng(const TBitmap& picture);

// The picture as R, G, B, 255 bytes, rows top-down, for a canvas; `rgba` is resized to fit.
void toRgba(const TBitmap& picture, std::vector<std::uint8_t>& rgba);
