/*
 * Works out an operation's result and its place in the panel without touching the picture it
 * reads. run() fills a bitmap of its own, runs the operation on it, then fits the place to the
 * result. The two predicates tell which filter entries an operation depends on.
 */
#include "model/preview.h"

#include "image/uebertragen.h"
#include "ops/neighbourhood.h"

#include <algorithm>

bool readsFilterSettings(const Operation& operation)
{
    return std::any_of(operation.parameters.begin(), operation.parameters.end(),
        [](const Parameter& p) { return p.kind == ParameterKind::FilterSettings; });
}

bool readsKernel(const Operation& operation)
{
    // The neighbourhood operations share the one parameter that reads the border option alone.
    return std::any_of(operation.parameters.begin(), operation.parameters.end(),
        [](const Parameter& p) {
            // Compares addresses, not contents: a copy of the kBorderOnly parameter would count as
            // reading the kernel.
            return p.kind == ParameterKind::FilterSettings && &p != &neighbourhood::kBorderOnly[0];
        });
}

void takeSize(ViewPlace& place, const TBitmap& view)
{
    if (!view.empty()) {
        place.width = view.width();
        place.height = view.height();
    }
}

void centre(ViewPlace& place, const TBitmap& view, int panelWidth, int panelHeight)
{
    // Uses the size already in `place`, so takeSize must run first: a view turned from 100 to 60
    // wide in a 400 panel gets left 170, not 150.
    place.left = (panelWidth - place.width) / 2;
    place.top = (panelHeight - place.height) / 2;
    place.width = view.width();
    place.height = view.height();
}

Preview PreviewTask::run() const
{
    Preview preview { operation, {}, place };
    TBitmap& view = preview.view;
    switch (operation->kind) {
    case OperationKind::Filter:
    case OperationKind::Preset:
        // As a press: a picture without pixels stays; the filter reads a 24-bit copy.
        if (reads.empty()) {
            // Returns before the operation runs, leaving the place unchanged.
            view.assign(reads);
            return preview;
        }
        view.setPixelFormat(PixelFormat::Bit24);
        uebertragen(view, reads);
        operation->run(view, values);
        break;
    case OperationKind::Pixels:
    case OperationKind::Turn:
        view.assign(reads);
        if (operation->format == PixelFormat::Bit24)
            view.setPixelFormat(PixelFormat::Bit24);
        operation->run(view, values);
        break;
    }
    takeSize(preview.place, view);
    if (operation->kind == OperationKind::Turn)
        centre(preview.place, view, panelWidth, panelHeight);
    return preview;
}
