// The functions the browser page calls (web/API.md): one model per module, strings in and out as
// UTF-8, failures as 1 with the error box's text in fl_error().

#include "web/core.h"

#include "image/error.h"
#include "image/filename.h"
#include "image/memory.h"
#include "image/uebertragen.h"
#include "lesson/kurzanleitung.h"
#include "model/model.h"
#include "model/operations.h"
#include "ops/presets.h"
#include "platform/bmpreader.h"
#include "platform/bmpwriter.h"
#include "web/pictures.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
// extern "C" keeps the plain name for the page to call, and the keep-alive mark stops the linker
// from dropping functions that no C++ code calls.
#define FL_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define FL_EXPORT extern "C"
#endif

namespace {

// The desktop's window: the view panel beside the 201-pixel control panel, and the view control's
// rectangle before the first take-over.
constexpr int kPanelWidth = 1008 - 201;
constexpr int kPanelHeight = 723;
constexpr ViewPlace kViewLayoutPlace { 55, 52, 532, 478 };

// The state behind the exported functions. The buffers live here because the page gets addresses
// into them, each good only until the next call that refills that buffer. The subscriptions stand
// after the model so that they are destroyed before it. rgbaRevision is the revision rgba was made
// from; -1 matches none, as revision starts at 0.
struct Core {
    std::unique_ptr<Model> model;
    Listeners::Subscription subscription;
    Listeners::Subscription previewSubscription;
    int revision = 0;
    int rgbaRevision = -1;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> saved;
    std::string error;
    std::string text; // the last string handed out
    std::vector<std::uint8_t> photographPng;
};

Core& core()
{
    static Core instance;
    return instance;
}

// Only to be called once start() has made the model; until then the pointer is null.
Model& model() { return *core().model; }

// The message as the error box shows it: a full stop appended when its last character sorts
// after ".".
std::string boxText(std::string message)
{
    // Letters and digits sort after ".", so "Out of memory" gains a full stop, while a text ending
    // in ")" or "." stays as it is. The cast makes the last byte of a UTF-8 letter count as large
    // instead of negative.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

// Runs a step and turns what it throws into 1 and the error box's text.
template <typename Step> int guarded(Step&& step)
{
    // The error text is not cleared on success, so fl_error() belongs to a call only when that
    // call returned 1. bad_alloc has to be caught before std::exception, its base, to get its
    // fixed wording.
    try {
        step();
        return 0;
    } catch (const AppError& error) {
        core().error = boxText(error.what());
    } catch (const std::bad_alloc&) {
        core().error = boxText("Out of memory");
    } catch (const std::exception& error) {
        core().error = boxText(error.what());
    }
    return 1;
}

// One buffer serves every string built for the page, so a pointer returned here holds only until
// the next call that hands out a text; the caller copies it first.
const char* handOut(std::string text)
{
    core().text = std::move(text);
    return core().text.c_str();
}

// Decodes the stored PNG afresh on each call, and throws when fl_set_photograph has not supplied
// one.
std::shared_ptr<const TGraphic> photograph()
{
    const auto& png = core().photographPng;
    if (png.empty())
        throw AppError("Cannot open file :/demo.bmp");
    return std::make_shared<TBitmap>(photographFromPng(png.data(), png.size()));
}

// Text as a JSON string.
std::string quoted(const char* text)
{
    // A null pointer becomes JSON's null, which the page can tell from the empty text "".
    if (!text)
        return "null";
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        // Unsigned, so that the bytes of UTF-8 letters, 0x80 and above, are copied unchanged
        // instead of passing for control characters.
        const auto u = static_cast<unsigned char>(*c);
        if (u == '"' || u == '\\') {
            out += '\\';
            out += *c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += *c;
        }
    }
    return out + "\"";
}
// Goes through c_str(), so a text ends at its first null byte.
std::string quoted(const std::string& text) { return quoted(text.c_str()); }

const char* kindName(OperationKind kind)
{
    // Without a default case, compilers can warn when a new enumerator has no name here.
    switch (kind) {
    case OperationKind::Filter:
        return "filter";
    case OperationKind::Preset:
        return "preset";
    case OperationKind::Pixels:
        return "pixels";
    case OperationKind::Turn:
        return "turn";
    }
    return "";
}

const char* kindName(ParameterKind kind)
{
    switch (kind) {
    case ParameterKind::Integer:
        return "integer";
    case ParameterKind::IntegerOrName:
        return "integerOrName";
    case ParameterKind::Choice:
        return "choice";
    case ParameterKind::FilterSettings:
        return "filterSettings";
    }
    return "";
}

// Controls are searched before ids, so a word that is both means the control's operation.
const Operation* operationNamed(const char* idOrControl)
{
    if (const Operation* byControl = operationOfControl(idOrControl))
        return byControl;
    return findOperation(idOrControl);
}

// The preset whose kernel and factor the settings are, or -1.
int presetOf(const FilterSettings& settings)
{
    // The settings are compared with themselves after preset i is applied, so whatever a preset
    // leaves alone cannot spoil the match. The first match wins.
    for (int i = 0; i < static_cast<int>(std::size(vorgaben)); ++i) {
        if (withPreset(settings, i) == settings)
            return i;
    }
    return -1;
}

// Builds a new model and shows the photograph in it. It may run again: the subscriptions to the
// old model are given up before that model is destroyed. The model is in place before photograph()
// can throw, so after a failure for want of the photograph the other functions still have one to
// work on.
void start()
{
    Core& c = core();
    c.previewSubscription.reset();
    c.subscription.reset();
    c.model = std::make_unique<Model>(kPanelWidth, kPanelHeight, kViewLayoutPlace);
    c.subscription = c.model->subscribe([](const Changes&) { ++core().revision; });
    // Preview notices raise the same counter, so an open dialog's changes also outdate the cached
    // pixels.
    c.previewSubscription = c.model->subscribePreview([](const Changes&) { ++core().revision; });
    c.model->setSource(photograph());
    c.model->uebernehmen();
    // The counter goes on across restarts and is raised here in any case, so pixels cached from an
    // earlier model are never taken for the new one's.
    ++c.revision;
}

// The view control's picture and place: an open dialog's preview in place of the view.
const TBitmap& shownView()
{
    // shownPlace() makes the same choice, so size, pixels and place all come from the preview or
    // all from the view.
    const Preview* preview = model().preview();
    return preview ? preview->view : model().view();
}
ViewPlace shownPlace()
{
    const Preview* preview = model().preview();
    return preview ? preview->place : model().place();
}

} // namespace

// These functions give other sources access to what the unnamed namespace keeps local to this one.
Model& webModel() { return model(); }
int webGuarded(const std::function<void()>& step) { return guarded(step); }
const char* webHandOut(std::string text) { return handOut(std::move(text)); }
std::string webQuoted(const char* text) { return quoted(text); }
std::string jsonQuoted(const std::string& text) { return quoted(text); }
int webPanelWidth() { return kPanelWidth; }
int webPanelHeight() { return kPanelHeight; }

// Call fl_set_photograph first, or this returns 1.
FL_EXPORT int fl_start() { return guarded(start); }

FL_EXPORT const char* fl_error() { return core().error.c_str(); }

FL_EXPORT int fl_revision() { return core().revision; }

// Gives 0 when there is no room. The block belongs to the page, which returns it through fl_free.
FL_EXPORT std::uintptr_t fl_alloc(int bytes)
{
    return reinterpret_cast<std::uintptr_t>(std::malloc(static_cast<std::size_t>(bytes)));
}

FL_EXPORT void fl_free(std::uintptr_t address) { std::free(reinterpret_cast<void*>(address)); }

// Copies the bytes, so the page may free its block straight afterwards.
FL_EXPORT void fl_set_photograph(std::uintptr_t address, int length)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
    core().photographPng.assign(bytes, bytes + length);
}

// The extension alone chooses the decoder; the content is not consulted. The model is touched only
// after decoding has succeeded, so a file that cannot be read leaves the current picture in place.
FL_EXPORT int fl_load_file(std::uintptr_t address, int length, const char* fileName)
{
    return guarded([&] {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
        const auto size = static_cast<std::size_t>(length);
        const std::string name = fileName;
        std::string extension = fileExtension(name);
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::shared_ptr<const TGraphic> picture;
        if (extension == "png") {
            picture = std::make_shared<TBitmap>(decodePng(bytes, size, name));
        } else if (extension == "bmp") {
            // Checked before any decoding, and outside the try block, so this message goes out
            // without the file name.
            if (size > kMaxBmpFileBytes)
                throw AppError("Out of memory");
            try {
                picture = std::make_shared<TBitmap>(readBmp(bytes, size));
            } catch (const MemoryRefusal& refusal) {
                throw AppError("Cannot read picture " + name + ": " + refusal.what());
            }
        } else {
            // Takes the extension from the name again to show it as typed: "a.GIF" is reported as
            // (.GIF), not (.gif).
            throw AppError("Unknown picture file extension (." + fileExtension(name) + ")");
        }
        model().load(std::move(picture), name);
    });
}

// Takes pixels that are already decoded. No length comes with them, so the caller must supply
// width * height whole pixels.
FL_EXPORT int fl_load_rgba(std::uintptr_t address, int width, int height, const char* fileName)
{
    return guarded([&] {
        const std::string name = fileName;
        try {
            // Comes before pixelsOnWhite so that a picture too large is refused before its bitmap
            // is made.
            checkPictureFits(width, height);
        } catch (const MemoryRefusal& refusal) {
            throw AppError("Cannot read picture " + name + ": " + refusal.what());
        }
        const auto* rgba = reinterpret_cast<const std::uint8_t*>(address);
        model().load(std::make_shared<TBitmap>(pixelsOnWhite(rgba, width, height)), name);
    });
}

FL_EXPORT int fl_load_builtin()
{
    return guarded([] { model().load(photograph()); });
}

FL_EXPORT const char* fl_source_name() { return model().sourceName().c_str(); }

FL_EXPORT const char* fl_save_name() { return handOut(model().saveName()); }

// With a dialog's preview open, these four describe the preview.
FL_EXPORT int fl_view_width() { return shownView().width(); }
FL_EXPORT int fl_view_height() { return shownView().height(); }
FL_EXPORT int fl_view_left() { return shownPlace().left; }
FL_EXPORT int fl_view_top() { return shownPlace().top; }

FL_EXPORT std::uintptr_t fl_view_rgba()
{
    Core& c = core();
    // Converts only when the revision has moved on since the last conversion. The buffer may move
    // when it is refilled, so the address has to be asked for again after a change.
    if (c.rgbaRevision != c.revision) {
        toRgba(shownView(), c.rgba);
        c.rgbaRevision = c.revision;
    }
    return reinterpret_cast<std::uintptr_t>(c.rgba.data());
}

FL_EXPORT void fl_set_cell(int index, const char* text)
{
    // The nine cells are numbered 0 to 8; any other index is ignored without an error.
    if (index < 0 || index >= 9)
        return;
    // Changes a copy and hands it back whole, so the other entries keep their text.
    TypedEntries entries = model().entries();
    entries.cells[static_cast<std::size_t>(index)] = text;
    model().setEntries(entries);
}

FL_EXPORT void fl_set_factor(const char* text)
{
    TypedEntries entries = model().entries();
    entries.factor = text;
    model().setEntries(entries);
}

FL_EXPORT void fl_set_border(int option)
{
    // Checked before the cast, which would otherwise make a BorderOption of any number.
    if (option < 0 || option > 2)
        return;
    TypedEntries entries = model().entries();
    entries.border = static_cast<BorderOption>(option);
    model().setEntries(entries);
}

FL_EXPORT void fl_set_auto_reset(int on) { model().setAutoReset(on != 0); }

FL_EXPORT const char* fl_entries()
{
    const TypedEntries& entries = model().entries();
    std::string json = "{\"cells\":[";
    for (std::size_t i = 0; i < entries.cells.size(); ++i)
        json += (i ? "," : "") + quoted(entries.cells[i]);
    json += "],\"factor\":" + quoted(entries.factor);
    json += ",\"border\":" + std::to_string(static_cast<int>(entries.border));
    // The std::string is needed because two character pointers cannot be joined with +.
    json += std::string(",\"autoReset\":") + (model().autoReset() ? "true" : "false");
    const TypedSettings& typed = model().typedSettings();
    // Entries that could not be read match no preset, whatever the settings hold; the page then
    // gets an empty preset name.
    const int preset = typed.error ? -1 : presetOf(typed.settings);
    json += ",\"preset\":"
        + quoted(preset >= 0 ? vorgaben[static_cast<std::size_t>(preset)].name : "") + "}";
    return handOut(json);
}

FL_EXPORT int fl_failed_entry()
{
    const std::optional<int> entry = model().failedEntry();
    return entry ? *entry : -1;
}

// Writes the table of operations as a JSON array, one object for each with its parameters nested
// inside. The kinds go out as the words of kindName, so renaming one there changes what the page
// receives.
FL_EXPORT const char* fl_operations()
{
    std::string json = "[";
    bool first = true;
    for (const Operation& operation : operations()) {
        json += first ? "{" : ",{";
        first = false;
        json += "\"id\":" + quoted(operation.id);
        json += ",\"caption\":" + quoted(operation.caption);
        json += ",\"description\":" + quoted(operation.description);
        json += ",\"control\":" + quoted(operation.control);
        json += ",\"kind\":" + quoted(kindName(operation.kind));
        json += ",\"preset\":" + std::to_string(operation.preset);
        json += std::string(",\"geometric\":") + (operation.geometric ? "true" : "false");
        json += ",\"menuItem\":" + quoted(operation.menuItem);
        json += ",\"parameters\":[";
        for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
            const Parameter& p = operation.parameters[i];
            json += i ? ",{" : "{";
            json += "\"id\":" + quoted(p.id) + ",\"caption\":" + quoted(p.caption);
            json += ",\"tooltip\":" + quoted(p.tooltip) + ",\"kind\":" + quoted(kindName(p.kind));
            json += ",\"minimum\":" + std::to_string(p.minimum);
            json += ",\"maximum\":" + std::to_string(p.maximum);
            json += ",\"default\":" + std::to_string(p.defaultNumber);
            json += ",\"defaultName\":" + std::to_string(p.defaultName) + ",\"names\":[";
            for (std::size_t n = 0; n < p.names.size(); ++n)
                json += (n ? "," : "") + quoted(p.names[n]);
            json += "]}";
        }
        json += "]}";
    }
    return handOut(json + "]");
}

FL_EXPORT const char* fl_control_tip(const char* control)
{
    // The tip bypasses handOut, so a text handed out before stays valid.
    const char* tip = controlTip(control);
    return tip ? tip : "";
}

FL_EXPORT int fl_press(const char* idOrControl)
{
    return guarded([&] {
        const Operation* operation = operationNamed(idOrControl);
        if (!operation)
            throw AppError(std::string("Unknown operation ") + idOrControl);
        // The filter, the presets and what reads the filter panel take the entries; a button its
        // operation's declared amounts, never those the menu "Verfahren" keeps.
        if (operation->kind == OperationKind::Filter || operation->kind == OperationKind::Preset
            || readsFilterSettings(*operation))
            model().applyEntries(*operation);
        else
            model().apply(*operation, Model::OwnValues::Declared);
    });
}

FL_EXPORT int fl_reset()
{
    return guarded([] { model().reset(); });
}

FL_EXPORT int fl_set_parameter(const char* operationId, int index, int kind, double value)
{
    return guarded([&] {
        // Only an id is accepted here, whereas fl_press also takes a control's name.
        const Operation* operation = findOperation(operationId);
        if (!operation)
            throw AppError(std::string("Unknown operation ") + operationId);
        // Kind 1 makes the value the number of a name, any other kind a plain amount. The value
        // arrives as a double, JavaScript's number type, and the cast cuts off any fraction: 2.7
        // becomes 2.
        const ParameterValue given = kind == 1 ? ParameterValue(Named { static_cast<int>(value) })
                                               : ParameterValue(static_cast<std::int64_t>(value));
        model().setParameterValue(*operation, static_cast<std::size_t>(index), given);
    });
}

FL_EXPORT int fl_can_undo() { return model().canUndo() ? 1 : 0; }
FL_EXPORT int fl_can_redo() { return model().canRedo() ? 1 : 0; }
// Both names use the one text buffer, so copy the first before asking for the second.
FL_EXPORT const char* fl_undo_name() { return handOut(model().undoName()); }
FL_EXPORT const char* fl_redo_name() { return handOut(model().redoName()); }

FL_EXPORT int fl_undo()
{
    return guarded([] { model().undo(); });
}

FL_EXPORT int fl_redo()
{
    return guarded([] { model().redo(); });
}

// Saves the model's view even while a preview is shown. The writer delivers the file in pieces,
// gathered in a local vector that replaces the stored one only when complete, so a failed save
// leaves the previous bytes alone.
FL_EXPORT int fl_save_bmp()
{
    return guarded([] {
        std::vector<std::uint8_t> file;
        writeBmp(model().view(), [&](const std::uint8_t* data, std::size_t size) {
            file.insert(file.end(), data, data + size);
        });
        core().saved = std::move(file);
    });
}

FL_EXPORT int fl_save_png()
{
    // encodePng finishes before the assignment, so here too a failure keeps the earlier file.
    return guarded([] { core().saved = encodePng(model().view()); });
}

// Read the address and length after a save has returned 0; the next successful save replaces both.
FL_EXPORT std::uintptr_t fl_saved_address()
{
    return reinterpret_cast<std::uintptr_t>(core().saved.data());
}

FL_EXPORT int fl_saved_length() { return static_cast<int>(core().saved.size()); }

FL_EXPORT const char* fl_kurzanleitung(const char* menuKeys)
{
    // One item a line: keys, item and menu separated by tabs, several keys by ", ".
    std::vector<MenuItemKeys> items;
    std::string lines = menuKeys ? menuKeys : "";
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(at, end - at);
        at = end + 1;
        const std::size_t tab1 = line.find('\t');
        // Without a first tab, tab1 + 1 would wrap round to 0 and search from the start; passing
        // the "not found" value on lets the next test cover both cases.
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        // Lines with fewer than two tabs, empty ones included, are skipped.
        if (tab2 == std::string::npos)
            continue;
        MenuItemKeys item;
        const std::string keys = line.substr(0, tab1);
        // "Ctrl+O, F3" has 10 characters: the separator at 6 yields "Ctrl+O", k becomes 8, the end
        // at 10 yields "F3", and k = 12 ends the loop. Empty keys give one round that adds
        // nothing.
        for (std::size_t k = 0; k <= keys.size();) {
            std::size_t comma = keys.find(", ", k);
            if (comma == std::string::npos)
                comma = keys.size();
            if (comma > k)
                item.keys.push_back(keys.substr(k, comma - k));
            k = comma + 2;
        }
        item.item = line.substr(tab1 + 1, tab2 - tab1 - 1);
        // Everything after the second tab belongs to the menu, further tabs included.
        item.menu = line.substr(tab2 + 1);
        items.push_back(std::move(item));
    }
    TBitmap foto;
    bool loaded = true;
    try {
        uebertragen(foto, *photograph());
    } catch (const AppError&) {
        loaded = false; // without its built-in photograph the page goes without the example
    }
    // foto only has to last for this call, as the finished page is kept by handOut as text.
    return handOut(kurzanleitungHtml(loaded ? &foto : nullptr, items, {}));
}

FL_EXPORT const char* fl_version() { return FARBLABOR_VERSION; }

int webRevision() { return core().revision; }

std::string jsonString(const std::string& text) { return quoted(text); }
