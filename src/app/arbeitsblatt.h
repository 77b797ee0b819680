#pragma once

#include "lesson/arbeitsblatt.h"
#include "ops/explain.h"
#include "platform/savepicture.h"

#include <QString>

// The worksheet as an A4 PDF whose text can be searched and copied: the content of
// lesson/arbeitsblatt.h laid out on pages and drawn.

// The channel's German name as the worksheet and the dialog show it ("Grün").
QString channelName(Channel channel);

// Writes the worksheet to `fileName` as pictures are saved (a temporary file beside it, renamed
// once complete): the title, lines for name and date, the picture before and after the filter
// with the task pixels numbered, the kernel, factor and border option, per task the channel's
// neighbourhood and empty fields for the products, the sum, the quotient and the result; then,
// when asked, the solutions with the Pixel-Lupe's lines. Needs a QGuiApplication. Throws
// AppError "Cannot save worksheet <file>: <reason>", or before writing anything for a pixel
// outside the picture or a number of pixels outside 1 to Arbeitsblatt::kMaxTasks.
void writePdf(const Arbeitsblatt& blatt, const QString& fileName, SaveSync sync = SaveSync::ToDisk);
