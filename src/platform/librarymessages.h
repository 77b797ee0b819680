#pragma once

#include <string>

// What the libraries behind the loaders say beside their results: Qt's messages (its image
// plugins pass libjpeg's and libpng's on as Qt warnings), libtiff's warnings and errors, which
// it writes to stderr itself, and the decoding warnings libheif hands back with a picture.
enum class LibraryMessages {
    Untouched, // as the libraries write them; libheif's stay unwritten (the window)
    Shown, // as the libraries write them, and libheif's too (the command line's --verbose)
    Counted, // none written but Qt's critical ones; counted on the decoding thread (the command
             // line)
};

// Handles them so from now on, in the whole process. Called while no picture is being read.
void setLibraryMessages(LibraryMessages mode);

// Counts, while it lives, the library messages given on the calling thread under Counted.
class LibraryMessageCount {
public:
    LibraryMessageCount();
    ~LibraryMessageCount();
    LibraryMessageCount(const LibraryMessageCount&) = delete;
    LibraryMessageCount& operator=(const LibraryMessageCount&) = delete;

    int count() const { return m_count; }
    void add() { ++m_count; }

private:
    LibraryMessageCount* m_outer;
    int m_count = 0;
};

// A warning that a library hands back instead of writing it: written as "library: text" under
// Shown, counted under Counted, dropped under Untouched.
void libraryWarning(const char* library, const std::string& text);
