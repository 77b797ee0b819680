/*
 * Splits the extension off a file name and tells whether it is a kind that can be saved, working
 * on bytes alone without touching the disk.
 */
#include "image/filename.h"

std::string fileExtension(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string_view after = fileName.substr(dot + 1);
    // In "a.b/c" the last dot belongs to a folder.
    if (after.find_first_of("\\:/") != std::string_view::npos)
        return {};
    return std::string(after);
}

bool isSaveExtension(std::string_view extension)
{
    std::string kind(extension);
    for (char& c : kind) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return kind == "bmp" || kind == "png" || kind == "jpg" || kind == "jpeg";
}
