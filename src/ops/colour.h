#pragma once

#include "image/bitmap.h"
#include "ops/operation.h"

#include <cstdint>

// Colour operations, in place, one pass over the rows. All but invertieren take a 24-bit picture.
// Those marked "notice" end with the change notice; the others leave the redraw to the caller.

// Grayscale weights of red, green and blue; they add up to 1 << kGrayShift.
inline constexpr int kGrayRed = 77;
inline constexpr int kGrayGreen = 151;
inline constexpr int kGrayBlue = 28;
inline constexpr int kGrayShift = 8;
static_assert(kGrayRed + kGrayGreen + kGrayBlue == 1 << kGrayShift);
// Sepia raises the channel mean by the depth in green and by twice the depth in red.
inline constexpr int kSepiaDepth = 34;
inline constexpr int kSepiaGreen = kSepiaDepth;
inline constexpr int kSepiaRed = 2 * kSepiaDepth;
inline constexpr int kContrastCentre = 128;
// The amounts the buttons "Helligkeit erhöhen" and "Kontrast erhöhen" (percent) always apply: the
// defaults of their rows' parameters `betrag` and `prozent`, for which the menu items and the
// command line take other amounts.
inline constexpr std::int32_t kBrightenAmount = 15;
inline constexpr std::uint8_t kContrastAmount = 55;

// The colour operations' rows of the operation table, in the window's order: graustufen,
// mittelwert, sepia, invertieren, helligkeit, kontrast, nur-rot … invertiere-b.
std::span<const Operation> colourOperations();

// R, G, B := (77 R + 151 G + 28 B) >> 8. Notice.
void graustufen(TBitmap& bitmap);
// The same for one row of `width` 24-bit pixels, in place, with the loop for the vector level in
// use; for operations that take the brightness of each pixel on their way.
void graustufenZeile(std::uint8_t* row, int width);
// R, G, B := (R + G + B) / 3, truncated. Notice.
void mittelwert(TBitmap& bitmap);
// Each colour byte of the target := table[the same byte of the source], the table adding
// |amount| (amount >= 1) or subtracting it (amount <= 0), clamped to 0..255. Target and source
// may be the same bitmap; the source is at least the target's size. No notice.
void helligkeit(TBitmap& target, const TBitmap& source, std::int32_t amount);
// Each colour byte v := clamp(round-half-even((v - 128) * f) + 128), with f = amount / 100 + 1
// held in single precision. No notice.
void kontrast(TBitmap& bitmap, std::uint8_t amount);
// a := (R + G + B) / 3; R := min(a + 68, 255), G := min(a + 34, 255), B := a. No notice.
void sepia(TBitmap& bitmap);
// Keep one channel, the other two become 0. Notice.
void nurRot(TBitmap& bitmap);
void nurGruen(TBitmap& bitmap);
void nurBlau(TBitmap& bitmap);
// Exchange two channels. Notice.
void tauscheRG(TBitmap& bitmap);
void tauscheRB(TBitmap& bitmap);
void tauscheGB(TBitmap& bitmap);
// One channel c := 255 - c. Notice.
void invertiereR(TBitmap& bitmap);
void invertiereG(TBitmap& bitmap);
void invertiereB(TBitmap& bitmap);
// On a 32-bit picture: every byte, the fourth included, b := 255 - b, walked as one block of
// 32-bit words from row height-1. A 24-bit picture becomes 32-bit with fourth bytes 0 first, in
// the same pass. A picture without rows throws "Scan line index out of range" before any pixel
// changes. Notice.
void invertieren(TBitmap& bitmap);
