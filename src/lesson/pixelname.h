#pragma once

#include <string>

// A pixel's place as the lesson's texts write it: "(x, y)".
inline std::string pixelName(int x, int y)
{
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}
