#pragma once

#include "image/bitmap.h"
#include "model/history.h"
#include "ops/operation.h"

// An operation's result shown in place of the view while its dialog is open: what its press
// would make of the picture it reads, with the values the dialog holds, and where the view
// control would stand then. No step, no change of the view, sicherung or the settings.
struct Preview {
    const Operation* operation = nullptr;
    TBitmap view;
    ViewPlace place;
};

// What a preview needs from the model, copied (the pixels shared) so that it can be made on
// another thread while the model goes on.
struct PreviewTask {
    const Operation* operation = nullptr;
    ParameterValues values; // every parameter's, the filter settings those a press would use
    TBitmap reads; // the picture the press reads after the automatic reset
    ViewPlace place; // the view control's place after the automatic reset
    int panelWidth = 0;
    int panelHeight = 0;

    // Runs the operation on a copy of `reads` as its press does: the view's format, the
    // operation, the control taking the result's size and, for a turn, the centring. Throws as
    // the operation does.
    Preview run() const;
};

// Whether an operation reads the grid and the factor of the filter panel, not only its border
// option (or nothing of it).
bool readsKernel(const Operation& operation);
// Whether it reads the filter panel at all: one of its parameters is the filter settings.
bool readsFilterSettings(const Operation& operation);

// The view control takes its picture's size, unless the picture has no pixels; its place stays.
void takeSize(ViewPlace& place, const TBitmap& view);
// The control centred in the panel by the size it has before it moves, then taking its
// picture's size, even 0 x 0. Integer division truncates toward zero, so a picture larger than
// the panel overhangs it evenly.
void centre(ViewPlace& place, const TBitmap& view, int panelWidth, int panelHeight);
