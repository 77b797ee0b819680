#pragma once

#include "image/bitmap.h"
#include "image/error.h"
#include "model/history.h"
#include "model/listeners.h"
#include "model/operations.h"
#include "model/preview.h"
#include "model/recentfiles.h"
#include "model/session.h"
#include "model/settings.h"
#include "ops/explain.h"
#include "ops/filter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// The pixel and channel of a practice task that is open ("Üben"): the tool windows show
// "beim Üben verborgen" for its result until the solution is shown or the next task comes.
struct HiddenTask {
    TPoint pixel;
    std::optional<Channel> channel; // none: every channel (the threshold makes them alike)
    bool operator==(const HiddenTask&) const = default;
};

// The work without a window: the source picture, sicherung (its 24-bit copy), the view with its
// place in the view panel, the filter settings and the automatic reset; the operations run on it
// in the order the buttons have always run them, each change announced to the listeners and
// recorded as one step of the undo history.
class Model {
public:
    // The view panel's size, and the view control's rectangle before the first take-over.
    Model(int panelWidth, int panelHeight, ViewPlace initialPlace = {});

    const TGraphic* source() const { return m_state.source.get(); }
    const TBitmap& sicherung() const { return m_state.sicherung; }
    const TBitmap& view() const { return m_state.view; }
    ViewPlace place() const { return m_state.place; }
    int panelWidth() const { return m_panelWidth; }
    int panelHeight() const { return m_panelHeight; }
    const PictureState& state() const { return m_state; }

    const FilterSettings& filterSettings() const { return m_settings; }
    void setFilterSettings(const FilterSettings& settings);
    // The values the operation's next press runs with: the filter settings for that kind of
    // parameter, for each other one the value given last or its default.
    ParameterValues parameterValues(const Operation& operation) const
    {
        return valuesFor(operation, m_settings, m_parameters);
    }
    // Gives parameter `index` of the operation the value its next presses run with; throws
    // std::invalid_argument for a value the parameter does not take or the filter settings,
    // which setFilterSettings gives.
    void setParameterValue(const Operation& operation, std::size_t index, ParameterValue value);
    // The values given so far, as the session keeps them.
    const std::vector<KeptValue>& parameterValuesGiven() const { return m_parameters; }
    // The filter's entries as the user left them, and what they convert to (converted once for
    // each change of them). Settings that a step brings and the entries do not give (a preset, a
    // kept session) are written into them.
    const TypedEntries& entries() const { return m_entries; }
    void setEntries(const TypedEntries& entries);
    const TypedSettings& typedSettings() const { return m_typed; }
    // The entry whose text gave typedSettings() its error (see convertEntries).
    std::optional<int> failedEntry() const { return m_failedEntry; }
    bool autoReset() const { return m_autoReset; }
    void setAutoReset(bool on);
    // The picture the next operation reads: sicherung where the automatic reset brings it back
    // first, else the view.
    const TBitmap& nextOperationReads() const
    {
        return m_autoReset ? m_state.sicherung : m_state.view;
    }

    // Whether a picture has been taken over: from then on the operations can run.
    bool takenOver() const { return m_takenOver; }

    // Replaces the source picture without taking it over and without a step (the built-in
    // picture at start).
    void setSource(std::shared_ptr<const TGraphic> source);
    // Takes the source over: sicherung becomes its 24-bit copy drawn on white, the view a copy
    // of sicherung, centred. No step (the window does this when first shown).
    void uebernehmen();
    // A loaded picture becomes the source and is taken over: the step "Abbildung laden". A file
    // name given goes first in the recent files; none is the built-in picture. No file is the
    // one last saved to any more.
    void load(std::shared_ptr<const TGraphic> graphic, const std::string& fileName = {});
    // A picture made in the program (typed as numbers) becomes the source and is taken over as
    // load() takes one over: the step "Neues Bild". `name` ("zahlenbild") is what saving
    // proposes; it names no file, so it goes into none of the recent files.
    void neuesBild(std::shared_ptr<const TGraphic> graphic, const std::string& name);
    // Hands the view to `write`, which saves it to the named file or throws; on success the file
    // is the one last saved to and goes first in the recent files. The view, sicherung and the
    // history stay as they are.
    void save(const std::string& fileName, const std::function<void(const TBitmap&)>& write);
    // The file that "Abbildung speichern" saves to without asking; empty before the first save
    // of the picture loaded last.
    const std::string& savedFileName() const { return m_savedFileName; }

    const RecentFiles& recentFiles() const { return m_recentFiles; }
    // Replaces the recent files (as kept between runs); no listener hears of it.
    void setRecentFiles(const RecentFiles& files) { m_recentFiles = files; }
    // Takes a file off the recent files (one that has gone); clears them all.
    void forgetRecentFile(const std::string& fileName);
    void clearRecentFiles();
    // "Ansicht übernehmen": the view becomes the source and is taken over as a load takes a
    // picture over (sicherung its 24-bit copy drawn on white, the view a copy of that, centred),
    // keeping the source's name and the file last saved to; one step. Does nothing where
    // kannAnsichtUebernehmen() is false.
    void ansichtUebernehmen();
    // Whether the view has something to give: taken over, with pixels, and not sicherung itself
    // (as after a load, a reset or a take-over of the view).
    bool kannAnsichtUebernehmen() const;
    // While the automatic reset is on, the view becomes a copy of sicherung again, centred.
    void zurueck();
    // The view becomes a copy of sicherung where it stands, automatic reset or not: the step
    // "Zurücksetzen".
    void reset();

    // Where the values of an operation's own parameters (all but the filter settings) come from
    // when it runs.
    enum class OwnValues {
        // Those given last by setParameterValue, else the defaults: the run of the "Verfahren"
        // menu's dialog, whose OK gives each of its values by setParameterValue first, and of
        // the command line, which gives those of each --apply.
        Kept,
        // The declared defaults, whatever is kept: a button's press, so that "Helligkeit
        // erhöhen" always adds 15 whatever amount the menu item keeps.
        Declared,
    };
    // Runs an operation as its button does: zurueck, the view's format, the operation, and for a
    // turn the centring. The filter and the presets use the model's settings, or those typed;
    // a typed entry that did not convert ends the operation after zurueck with its message. A
    // preset writes its kernel and factor into the settings. A failing operation records no step.
    // The step records the values it ran with.
    void apply(const Operation& operation, OwnValues own = OwnValues::Kept);
    void apply(const Operation& operation, const TypedSettings& typed);
    // Runs an operation with the entries as typed: the filter and an operation that reads the
    // grid with the settings they give (an entry that did not convert ends it after zurueck with
    // its message), one that reads only the border option with the option chosen; a preset first
    // writes its kernel and factor into the entries.
    void applyEntries(const Operation& operation);

    // What applyEntries would make of the picture the operation reads with these values of its
    // parameters (in the order of its declaration; its filter settings are those the entries
    // give), as a task for any thread. Throws the entry's AppError where the operation reads the
    // grid and an entry is no integer, std::invalid_argument for a value a parameter does not
    // take.
    PreviewTask previewTask(const Operation& operation, const ParameterValues& values) const;
    // The preview the view control shows in place of the view; nullptr when there is none. Only
    // the preview's listeners hear of it: no step, and nothing else of the work changes. A change
    // of the view, its place or sicherung ends it.
    const Preview* preview() const { return m_preview ? &*m_preview : nullptr; }
    void showPreview(Preview preview);
    void endPreview();
    [[nodiscard]] Listeners::Subscription subscribePreview(Listeners::Function listener)
    {
        return m_previewListeners.subscribe(std::move(listener));
    }

    // How the view came to be, also after undo and redo; and the picture that operation read
    // (sicherung, or the view before it while the history still holds that), else nullptr.
    const Making& making() const { return m_state.making; }
    const TBitmap* madeFrom() const;
    // The file the source picture was loaded from; empty for the built-in one; for a picture
    // made in the program its name, which is no file's ("zahlenbild").
    const std::string& sourceName() const { return m_state.sourceName; }
    // The name proposed for saving the view, without folder and extension: the source file's
    // name without its extension ("astronaut" for the built-in picture), then the ids of the
    // operations that made the view from the source as loaded (also those before a view taken
    // over), each after a '-'; after kNamedOperations of
    // them "-usw" stands for the rest.
    std::string saveName() const;
    static constexpr std::size_t kNamedOperations = 5;

    // Counts the steps made, undone and redone: typing made before a change of it is applied.
    std::uint64_t revision() const { return m_revision; }

    // The work to keep when the program ends; nothing worth keeping when only the built-in
    // picture is there, unchanged, or a picture without pixels, which no session brings back.
    Session session() const;
    bool worthKeeping() const;
    // Brings a kept session back as one step, "Sitzung wiederherstellen": its sicherung becomes
    // the source, and the settings and the automatic reset come back as well.
    void restoreSession(const Session& session);

    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    std::string undoName() const { return m_history.undoName(); }
    std::string redoName() const { return m_history.redoName(); }
    void undo();
    void redo();
    const History& history() const { return m_history; }
    // Replaces the history's bound and forgets its steps (tests use small bounds).
    void setHistoryBound(std::size_t maxSteps, std::size_t maxBytes);

    const std::optional<HiddenTask>& hiddenTask() const { return m_hiddenTask; }
    // Tells the listeners when it changes; no step, nothing kept.
    void setHiddenTask(const std::optional<HiddenTask>& task);

    [[nodiscard]] Listeners::Subscription subscribe(Listeners::Function listener)
    {
        return m_listeners.subscribe(std::move(listener));
    }

private:
    // Runs one change, then `done` when it succeeded; the listeners hear of what it touched,
    // also when it throws.
    template <typename Change, typename Done> void change(Change&& run, Done&& done);
    template <typename Change> void change(Change&& run);
    // As change(), and records it as a step under `name` when it succeeds.
    template <typename Change> void step(const std::string& name, Change&& run);

    void assignView(const TBitmap& picture, Changes& changes);
    void takeViewSize(Changes& changes);
    void centreView(Changes& changes);
    void zurueck(Changes& changes);
    void uebernehmen(Changes& changes);
    // What load() and neuesBild() share: the picture and its name become the source, taken over.
    void takeOverNew(
        std::shared_ptr<const TGraphic> graphic, const std::string& name, Changes& changes);
    void runOperation(const Operation& operation, const TypedSettings* typed, Changes& changes,
        bool writeEntries = false, OwnValues own = OwnValues::Kept);
    // The filter settings applyEntries runs an operation that reads the filter panel with.
    FilterSettings settingsFromEntries(
        const Operation& operation, const TypedSettings& typed) const;
    // Tells the listeners of a change; a preview ends when the view, its place or sicherung change.
    void notify(const Changes& changes);
    // Writes settings into the entries unless the entries already give them.
    void showInEntries(const FilterSettings& settings, Changes& changes);
    void restore(PictureState state);

    int m_panelWidth;
    int m_panelHeight;
    PictureState m_state;
    FilterSettings m_settings;
    std::vector<KeptValue> m_parameters;
    TypedEntries m_entries;
    std::optional<int> m_failedEntry;
    TypedSettings m_typed = convertEntries(m_entries, &m_failedEntry);
    bool m_autoReset = kStartAutoReset;
    bool m_takenOver = false;
    std::string m_savedFileName;
    RecentFiles m_recentFiles;
    History m_history;
    Listeners m_listeners;
    std::optional<Preview> m_preview;
    Listeners m_previewListeners;
    std::uint64_t m_revision = 0;
    std::optional<HiddenTask> m_hiddenTask;
};
