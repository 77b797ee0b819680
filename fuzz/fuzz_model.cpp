// The model of the work under random sequences of operations, settings, ticks, "Zurücksetzen",
// loads of small pictures, undo and redo. After every step it is compared with a plain reference
// that keeps full copies of every state and shares nothing with the model.
#include "image/error.h"
#include "image/uebertragen.h"
#include "model/model.h"
#include "ops/filter.h"
#include "ops/presets.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <vector>

namespace {

// Pictures of up to 9 x 7 can be larger than this panel, so centring meets negative offsets too:
// (7 - 9) / 2 = -1 and (5 - 7) / 2 = -1.
constexpr int kPanelWidth = 7;
constexpr int kPanelHeight = 5;
constexpr ViewPlace kStartPlace { 2, 1, 3, 2 };
// Small enough that both bounds are met often with pictures of at most 9 x 7.
constexpr std::size_t kMaxSteps = 9;
// A 9 x 7 picture at 32 bits takes 9 * 4 * 7 = 252 bytes, so five of them (1260) already pass this
// bound.
constexpr std::size_t kMaxBytes = 1200;

// The abort is what the fuzzer records as a finding; the text before it tells which part of the
// state differed.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "model differs from the reference: %s\n", what);
    std::abort();
}

// A copy with a store of its own, so the reference never sees the model's pixels change.
TBitmap deepCopy(const TBitmap& picture)
{
    TBitmap copy;
    copy.allocate(picture.width(), picture.height(), picture.pixelFormat());
    // Whole strides are copied, which holds because the copy was allocated with the same width and
    // format.
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(copy.scanLine(y), picture.constScanLine(y), picture.stride());
    return copy;
}

// Bytes after the last pixel of a row are not compared: a 24-bit row 3 pixels wide counts as 9
// bytes, whatever its stride. Two pictures without rows are equal if size and format agree.
bool samePictures(const TBitmap& a, const TBitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.pixelFormat() != b.pixelFormat())
        return false;
    const auto bytes
        = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.bytesPerPixel());
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0)
            return false;
    }
    return true;
}

// What one undo step brings back. The filter settings and the automatic reset stand outside it in
// Reference, so undo and redo must leave them as they are.
struct State {
    TBitmap source;
    TBitmap sicherung;
    TBitmap view;
    ViewPlace place;
};

State deepCopy(const State& state)
{
    return { deepCopy(state.source), deepCopy(state.sicherung), deepCopy(state.view), state.place };
}

// The window's behaviour written out plainly: the control takes a non-empty picture's size,
// centring reads the size first and each move takes the picture's size.
class Reference {
public:
    State state;
    bool autoReset = true;
    FilterSettings settings;
    std::deque<State> done;
    std::deque<State> undone;

    // An empty view keeps the control's old size; the position is not touched in either case.
    void takeSize()
    {
        if (!state.view.empty()) {
            state.place.width = state.view.width();
            state.place.height = state.view.height();
        }
    }
    // The offsets come from the size the place had before, so takeSize has to run first for a new
    // picture to be centred by its own size. With an empty view the old size still decides the
    // offsets, and the place then takes the view's size.
    void centre()
    {
        const int w = state.place.width;
        const int h = state.place.height;
        state.place = { (kPanelWidth - w) / 2, (kPanelHeight - h) / 2, state.view.width(),
            state.view.height() };
    }
    // With the automatic reset on, every operation starts again from `sicherung`; with it off,
    // operations build on the previous result.
    void zurueck()
    {
        if (!autoReset)
            return;
        state.view = deepCopy(state.sicherung);
        takeSize();
        centre();
    }
    // Undo or redo: the last state of `from` becomes the current one, which goes to `to`.
    void move(std::deque<State>& from, std::deque<State>& to)
    {
        if (from.empty())
            return;
        // The current state is moved out here and refilled by the next line, so nothing may read
        // it in between.
        to.push_back(std::move(state));
        state = std::move(from.back());
        from.pop_back();
    }
    // `before` must be a deep copy made ahead of the change. A new step ends the chance to redo.
    void record(State before)
    {
        undone.clear();
        done.push_back(std::move(before));
    }
};

void check(const Model& model, const Reference& reference)
{
    // A source that is missing or is no TBitmap gives a null pointer here and counts as a
    // difference.
    const auto* source = dynamic_cast<const TBitmap*>(model.source());
    if (!source || !samePictures(*source, reference.state.source))
        fail("source");
    if (!samePictures(model.sicherung(), reference.state.sicherung))
        fail("sicherung");
    if (!samePictures(model.view(), reference.state.view))
        fail("view");
    if (model.place() != reference.state.place)
        fail("place");
    if (model.autoReset() != reference.autoReset || model.filterSettings() != reference.settings)
        fail("settings");
    const History& history = model.history();
    if (history.steps() > kMaxSteps || history.bytesHeld(model.state()) > kMaxBytes)
        fail("history bound");
    // Only whether a step exists is compared here; the number of steps is brought into line by the
    // trimming loop ahead of this check.
    if (model.canUndo() != !reference.done.empty() || model.canRedo() != !reference.undone.empty())
        fail("undo and redo available");
}

std::shared_ptr<TBitmap> randomPicture(FuzzedDataProvider& data)
{
    auto picture = std::make_shared<TBitmap>();
    // Once the input is used up the provider returns the lower bounds, so the picture becomes
    // 24-bit, 1 x 1 and all zero.
    picture->setPixelFormat(data.ConsumeBool() ? PixelFormat::Bit32 : PixelFormat::Bit24);
    picture->setSize(data.ConsumeIntegralInRange(1, 9), data.ConsumeIntegralInRange(1, 7));
    for (int y = 0; y < picture->height(); ++y) {
        std::uint8_t* row = picture->scanLine(y);
        for (std::size_t i = 0; i < picture->stride(); ++i)
            row[i] = data.ConsumeIntegral<std::uint8_t>();
    }
    return picture;
}

FilterSettings randomSettings(FuzzedDataProvider& data)
{
    FilterSettings settings;
    // Entries are either small or any 32-bit value, so sums far outside the range of a pixel are
    // met as well.
    for (auto& k : settings.kernel)
        k = data.ConsumeBool() ? data.ConsumeIntegralInRange(-20, 20)
                               : data.ConsumeIntegral<std::int32_t>();
    settings.factor = factorFromValue(data.ConsumeIntegral<std::int32_t>());
    settings.border = static_cast<BorderOption>(data.ConsumeIntegralInRange(0, 2));
    return settings;
}

// Runs the operation on the reference as its button does.
void applyToReference(Reference& r, const Operation& operation, const FilterSettings* read)
{
    // The reset comes before the test for an empty view, so it happens even when the filter then
    // does nothing.
    r.zurueck();
    switch (operation.kind) {
    case OperationKind::Filter:
    case OperationKind::Preset: {
        if (r.state.view.empty())
            return;
        // A preset replaces the nine kernel values and takes the factor from the tenth,
        // `werte[9]`; the border stays as read from the controls or, without those, as last set.
        FilterSettings settings = read ? *read : r.settings;
        if (operation.kind == OperationKind::Preset) {
            const Vorgabe& vorgabe = vorgaben[static_cast<std::size_t>(operation.preset)];
            for (std::size_t i = 0; i < 9; ++i)
                settings.kernel[i] = vorgabe.werte[i];
            settings.factor = factorFromValue(vorgabe.werte[9]);
        }
        r.settings = settings;
        TBitmap picture;
        uebertragen(picture, r.state.view);
        // The filter works in place, so it gets pixels of its own and cannot alter a picture the
        // reference still holds.
        picture = deepCopy(picture);
        filtern(settings.border, settings.kernel, settings.factor, picture);
        r.state.view = picture;
        r.takeSize();
        return;
    }
    case OperationKind::Pixels:
    case OperationKind::Turn:
        r.state.view.setPixelFormat(operation.format);
        operation.run(r.state.view, valuesFor(operation, r.settings, {}));
        r.takeSize();
        // Only a turn is centred again. As takeSize has just run, a view that is now 7 x 9 goes to
        // (7 - 7) / 2 = 0 and (5 - 9) / 2 = -2.
        if (operation.kind == OperationKind::Turn)
            r.centre();
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    Model model(kPanelWidth, kPanelHeight, kStartPlace);
    model.setHistoryBound(kMaxSteps, kMaxBytes);
    Reference reference;
    reference.state.place = kStartPlace;

    auto first = randomPicture(data);
    reference.state.source = deepCopy(*first);
    model.setSource(first);
    model.uebernehmen();
    // The reference's side of `uebernehmen`. No step is recorded, so the check below also demands
    // that nothing can be undone yet.
    uebertragen(reference.state.sicherung, reference.state.source);
    reference.state.sicherung = deepCopy(reference.state.sicherung);
    reference.state.view = deepCopy(reference.state.sicherung);
    reference.takeSize();
    reference.centre();
    check(model, reference);

    const OperationTable& all = operations();
    // Each round takes at least one byte for its choice, so the loop ends.
    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0: { // a button
            const Operation& operation
                = all[data.ConsumeIntegralInRange<std::size_t>(0, all.size() - 1)];
            // Copied before either side changes, but recorded only if the operation succeeds.
            State before = deepCopy(reference.state);
            try {
                model.apply(operation);
                applyToReference(reference, operation, nullptr);
                reference.record(std::move(before));
            } catch (const AppError&) {
                // Only inverting a view without rows may fail; it makes no step.
                if (operation.kind != OperationKind::Pixels || !reference.state.view.empty())
                    std::abort();
                // The model threw before the reference was touched. What remains of the failed
                // operation is the reset and the new pixel format, so these are repeated without a
                // step.
                reference.zurueck();
                reference.state.view.setPixelFormat(operation.format);
            }
            break;
        }
        case 1: { // the filter with settings read from the controls, which may not convert
            const FilterSettings settings = randomSettings(data);
            const bool unreadable = data.ConsumeBool();
            const Operation& operation = data.ConsumeBool()
                ? *findOperation("filter")
                : *presetOperation(data.ConsumeIntegralInRange(0, 11));
            State before = deepCopy(reference.state);
            try {
                // The error travels beside usable settings, so apply itself has to decide whether
                // it matters.
                TypedSettings typed { settings, std::nullopt };
                if (unreadable)
                    typed.error = AppError("'x' is not a valid integer value");
                model.apply(operation, typed);
                applyToReference(reference, operation, &settings);
                reference.record(std::move(before));
            } catch (const AppError&) {
                if (!unreadable)
                    std::abort();
                // A refused conversion still leaves the automatic reset behind, while the settings
                // stay unchanged and no step is made.
                reference.zurueck();
            }
            break;
        }
        case 2: {
            // Switching this is no step: neither the undo nor the redo states change.
            const bool on = data.ConsumeBool();
            model.setAutoReset(on);
            reference.autoReset = on;
            break;
        }
        case 3: {
            State before = deepCopy(reference.state);
            model.reset();
            // Unlike `zurueck`, this ignores the automatic reset's switch and does not centre: the
            // view takes its new size where it stands.
            reference.state.view = deepCopy(reference.state.sicherung);
            reference.takeSize();
            reference.record(std::move(before));
            break;
        }
        case 4: {
            auto picture = randomPicture(data);
            State before = deepCopy(reference.state);
            // Copied before the model receives the shared picture, so nothing the model does to it
            // reaches the reference.
            reference.state.source = deepCopy(*picture);
            model.load(picture);
            TBitmap copy;
            uebertragen(copy, reference.state.source);
            reference.state.sicherung = deepCopy(copy);
            reference.state.view = deepCopy(copy);
            reference.takeSize();
            reference.centre();
            reference.record(std::move(before));
            break;
        }
        case 5:
        case 6: // with nothing to undo, nothing happens
            model.undo();
            reference.move(reference.done, reference.undone);
            break;
        case 7:
            model.redo();
            reference.move(reference.undone, reference.done);
            break;
        }
        // The model drops the oldest steps to keep its bound, then the redo steps furthest away;
        // the reference follows, and every later undo and redo shows whether they were those.
        while (reference.done.size() + reference.undone.size() > model.history().steps()) {
            // The front of `undone` is the furthest redo: undoing from state 4 to 3 and then to 2
            // leaves 4, 3 there, and redo takes 3 from the back first.
            if (!reference.done.empty())
                reference.done.pop_front();
            else
                reference.undone.pop_front();
        }
        // Must follow the trimming, or a step the model has dropped would show as a false
        // difference in what can be undone.
        check(model, reference);
    }
    return 0;
}
