#pragma once

#include "image/bitmap.h"
#include "model/model.h"
#include "ops/explain.h"
#include "platform/savepicture.h"

#include <QPoint>
#include <QString>
#include <vector>

// The worksheet: the 3x3 filter at a few pixels as exercises for students, with the solutions on
// a page of their own, written as an A4 PDF whose text can be searched and copied.

// At most this many tasks; three fit on the first page, beside the pictures.
inline constexpr int kMaxAufgaben = 8;

struct Arbeitsblatt {
    QString title;
    // What "Filter anwenden" reads (24 or 32 bits); the tasks' numbers and "vorher" come from it.
    TBitmap before;
    FilterSettings settings;
    std::vector<QPoint> pixels; // 1 to kMaxAufgaben distinct pixels inside `before`
    Channel channel = Channel::Rot;
    bool solutions = true; // a solutions page after the tasks
};

// "Arbeitsblatt: <caption>" when kernel and factor are a preset's, else
// "Arbeitsblatt: eigener Filter".
QString defaultArbeitsblattTitle(const FilterSettings& settings);

// The channel's German name as the worksheet and the dialog show it ("Grün").
QString channelName(Channel channel);

// Where a pixel lies, as a task names it: "im Inneren", "am oberen Rand", "in der Ecke oben links".
QString placeName(const TBitmap& picture, QPoint pixel);

// Pixels for tasks that exercise the border option: one inside, one on an edge (not a corner), one
// at a corner, each the one of its kind whose in-picture 3x3 neighbourhood spreads most in the
// channel (among a few dozen places; ties go to the centre, the middle of the top edge, the
// top-left corner). A kind that the picture lacks (narrower or lower than 3) or whose every place
// is in `taken` is left out, so a 1 x 1 picture gives one pixel.
std::vector<QPoint> proposePixels(
    const TBitmap& picture, Channel channel, const std::vector<QPoint>& taken = {});

// Writes the worksheet to `fileName` as pictures are saved (a temporary file beside it, renamed
// once complete): the title, lines for name and date, the picture before and after the filter
// with the task pixels numbered, the kernel, factor and border option, per task the channel's
// neighbourhood and empty fields for the products, the sum, the quotient and the result; then,
// when asked, the solutions with the Pixel-Lupe's lines. Needs a QGuiApplication. Throws
// AppError "Cannot save worksheet <file>: <reason>", or before writing anything for a pixel
// outside the picture or a number of pixels outside 1 to kMaxAufgaben.
void writeArbeitsblatt(
    const Arbeitsblatt& blatt, const QString& fileName, SaveSync sync = SaveSync::ToDisk);
