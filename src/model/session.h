#pragma once

#include "image/bitmap.h"
#include "model/history.h"
#include "model/operations.h"
#include "model/settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The work as it was when the program ended, kept so that it can be brought back: sicherung, the
// view and its place, the source's file name, the filter settings, the automatic reset and the
// operations' parameter values given.
struct Session {
    TBitmap sicherung;
    TBitmap view;
    ViewPlace place;
    std::string sourceName;
    FilterSettings settings;
    bool autoReset = true;
    std::vector<KeptValue> parameters;
};

// Writes the session whole or not at all: into a temporary file of its own beside `path`, on
// the disk before it replaces `path` (so of two programs ending at once, the last one's session
// stays, whole). Throws AppError("Cannot keep session <path>: <reason>").
void writeSession(const std::string& path, const Session& session);

// The bytes writeSession writes, in memory (for a session kept elsewhere than in a file).
std::vector<std::uint8_t> sessionBytes(const Session& session);

// Reads a session written by writeSession for a view panel of the given size. Refuses, with
// AppError("Cannot read session <path>: <reason>") and nothing returned, what is not a regular
// file, a file cut short, too long or no session, and what the window never keeps: a picture
// without pixels or larger than one may be, a view neither of sicherung's size nor of its
// turn's, a place that is not the view's size or lies where no centring in the panel puts it,
// and settings out of their ranges or of an operation or parameter the table does not have.
// Reads the files of the version before, which keep no parameter values, as well.
Session readSession(const std::string& path, int panelWidth, int panelHeight);

// The same from a file's bytes in memory, with the same checks; `name` names the file in the
// message ("Cannot read session <name>: <reason>").
Session readSession(const std::uint8_t* data, std::size_t size, const std::string& name,
    int panelWidth, int panelHeight);
