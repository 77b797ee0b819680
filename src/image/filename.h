#pragma once

#include <string>
#include <string_view>

// The extension of a file name (UTF-8): the text after its last ".", or empty when a "\", ":" or
// "/" follows that "." or there is none.
std::string fileExtension(std::string_view fileName);

// True when an extension (any letter case) names a kind the program saves: "bmp", "png", "jpg" or
// "jpeg".
bool isSaveExtension(std::string_view extension);
