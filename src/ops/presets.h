#pragma once

#include <array>
#include <cstdint>

// One named 3x3 filter: values 0..8 are the kernel k0..k8 in row-major order, value 9 the factor.
struct Vorgabe {
    const char* name; // the combo box caption, UTF-8
    std::array<std::int8_t, 10> werte;
};

// The twelve presets, in the order of the combo box items, which are filled from this table.
inline constexpr std::array<Vorgabe, 12> vorgaben { {
    { "Laplace-Verfahren", { -1, -1, -1, -1, 8, -1, -1, -1, -1, 1 } },
    { "Hipass-Verfahren", { -1, -1, -1, -1, 9, -1, -1, -1, -1, 1 } },
    { "Kantensuchverfahren", { 1, 1, 1, 1, -2, 1, -1, -1, -1, 1 } },
    { "Sch\u00e4rfefilter", { -1, -1, -1, -1, 16, -1, -1, -1, -1, 8 } },
    { "Kantenerweiterung", { 0, -1, 0, -1, 5, -1, 0, -1, 0, 1 } },
    { "Farbkanten-Verfahren", { 1, 0, 1, 0, 0, 0, 1, 0, -2, 1 } },
    { "Unscharfmaskierung", { 2, 2, 2, 2, 0, 2, 2, 2, 2, 16 } },
    { "Gau\u00df-Weichzeichnung", { 3, 3, 3, 3, 8, 3, 3, 3, 3, 32 } },
    { "Prewitt-Operator", { -1, 0, 1, -1, 0, 1, -1, 0, 1, 1 } },
    { "Scharr-Operator", { 3, 0, -3, 10, 0, -10, 3, 0, -3, 1 } },
    { "Rechteck-Filter", { 1, 1, 1, 1, 1, 1, 1, 1, 1, 9 } },
    { "Anti-Aliasing-Filter", { 1, 2, 1, 2, 4, 2, 1, 2, 1, 16 } },
} };
