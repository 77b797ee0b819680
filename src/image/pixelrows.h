#pragma once

#include <cstdint>

// The two conversions between 3-byte pixels and 4-byte words that loading, the bitmap's formats
// and packing run over whole pictures, each at the vector level in use (vectorlevel.h).

// count 3-byte pixels at `pixels` as words with the given fourth byte at `words`; the two must not
// overlap.
void spreadToWords(
    std::uint8_t* words, const std::uint8_t* pixels, int count, std::uint8_t fourth = 0);

// The blue, green and red bytes of count 4-byte words at `words` as 3-byte pixels at `pixels`.
// Either apart or in place with `pixels` not behind `words`: each word is read before anything
// is written over it.
void packFromWords(std::uint8_t* pixels, const std::uint8_t* words, int count);
