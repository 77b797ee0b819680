#pragma once

#include "bitmap.h"
#include "history.h"
#include "settings.h"

#include <string>

// The work as it was when the program ended, kept so that it can be brought back: sicherung, the
// view and its place, the source's file name, the filter settings and the automatic reset.
struct Session {
    TBitmap sicherung;
    TBitmap view;
    ViewPlace place;
    std::string sourceName;
    FilterSettings settings;
    bool autoReset = true;
};

// Writes the session whole or not at all: into a temporary file beside `path`, which replaces
// `path` only once complete. Throws AppError("Cannot keep session <path>: <reason>").
void writeSession(const std::string& path, const Session& session);

// Reads a session written by writeSession. A file that is cut short, too long or not a session
// throws AppError("Cannot read session <path>: <reason>") and returns nothing.
Session readSession(const std::string& path);
