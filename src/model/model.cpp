/*
 * Holds the picture on show, its source and the sicherung it can be reset to, and tells listeners
 * what an action touched. change() runs an action, collects flags in a Changes and notifies once
 * at the end; step() also records the state before it for undo. Helpers such as assignView() set
 * flags without notifying, so several can serve one action. runOperation() joins them: automatic
 * reset, settings, run, then the note of how the view was made. Settings, entries and parameter
 * values lie outside m_state, so undo() leaves them alone.
 */
#include "model/model.h"

#include "image/uebertragen.h"
#include "ops/presets.h"

#include <algorithm>
#include <filesystem>
#include <utility>

// Replaces kernel and factor and leaves the other settings, such as the border, as given. The
// factor is at index 9 of werte, after the kernel. at() throws for a number outside the table, a
// negative one too, since the cast makes it huge.
FilterSettings withPreset(FilterSettings settings, int preset)
{
    const Vorgabe& vorgabe = vorgaben.at(static_cast<std::size_t>(preset));
    for (std::size_t i = 0; i < settings.kernel.size(); ++i)
        settings.kernel[i] = vorgabe.werte[i];
    settings.factor = factorFromValue(vorgabe.werte[9]);
    return settings;
}

Model::Model(int panelWidth, int panelHeight, ViewPlace initialPlace)
    : m_panelWidth(panelWidth)
    , m_panelHeight(panelHeight)
{
    m_state.place = initialPlace;
}

// done runs if run did not throw, and before the listeners are told, so that they already find the
// new step in the history. With no flag set nobody is notified.
template <typename Change, typename Done> void Model::change(Change&& run, Done&& done)
{
    Changes changes;
    try {
        run(changes);
    } catch (...) {
        // What had been done stays done and is shown, but nothing more follows.
        if (changes.any())
            notify(changes);
        throw;
    }
    done();
    if (changes.any())
        notify(changes);
}

template <typename Change> void Model::change(Change&& run)
{
    change(std::forward<Change>(run), [] {});
}

// The state is copied before run touches it and goes to the history on success; if run throws, the
// copy is dropped and m_revision stays.
template <typename Change> void Model::step(const std::string& name, Change&& run)
{
    // A step that fails is no step: undo goes back past it.
    PictureState before = m_state;
    change(std::forward<Change>(run), [&] {
        m_history.record(name, std::move(before), m_state);
        ++m_revision;
    });
}

void Model::setFilterSettings(const FilterSettings& settings)
{
    if (settings == m_settings)
        return;
    change([&](Changes& changes) {
        m_settings = settings;
        changes.settings = true;
    });
}

void Model::setParameterValue(const Operation& operation, std::size_t index, ParameterValue value)
{
    // The index is tested first, since the other tests read parameters[index]. Filter settings are
    // refused because they live in m_settings, not among the kept values.
    if (index >= operation.parameters.size() || !takes(operation.parameters[index], value)
        || operation.parameters[index].kind == ParameterKind::FilterSettings)
        throw std::invalid_argument(std::string("no value for parameter of ") + operation.id);
    const Parameter& parameter = operation.parameters[index];
    KeptValue kept { operation.id, parameter.id, std::move(value) };
    // One value is kept for each pair of operation and parameter. The iterator is used again in
    // the change below, so m_parameters must not be altered in between.
    const auto same
        = std::find_if(m_parameters.begin(), m_parameters.end(), [&](const KeptValue& k) {
              return k.operation == kept.operation && k.parameter == kept.parameter;
          });
    if (same != m_parameters.end() && *same == kept)
        return;
    change([&](Changes& changes) {
        if (same != m_parameters.end())
            *same = std::move(kept);
        else
            m_parameters.push_back(std::move(kept));
        changes.settings = true;
    });
}

void Model::setEntries(const TypedEntries& entries)
{
    if (entries == m_entries)
        return;
    change([&](Changes& changes) {
        m_entries = entries;
        // m_typed is the conversion of m_entries and must be renewed with it. A bad entry does not
        // throw here; the error waits in m_typed until an operation needs the settings.
        m_typed = convertEntries(m_entries, &m_failedEntry);
        changes.entries = true;
    });
}

void Model::showInEntries(const FilterSettings& settings, Changes& changes)
{
    // Entries that already give these settings stay as they were typed, even if written another
    // way.
    if (!m_typed.error && m_typed.settings == settings)
        return;
    const TypedEntries shown = entriesOf(settings);
    if (shown == m_entries)
        return;
    m_entries = shown;
    m_typed = convertEntries(m_entries, &m_failedEntry);
    changes.entries = true;
}

void Model::setAutoReset(bool on)
{
    if (on == m_autoReset)
        return;
    change([&](Changes& changes) {
        m_autoReset = on;
        changes.settings = true;
    });
}

void Model::setHiddenTask(const std::optional<HiddenTask>& task)
{
    if (task == m_hiddenTask)
        return;
    change([&](Changes& changes) {
        m_hiddenTask = task;
        changes.hidden = true;
    });
}

// Changes the source alone: sicherung and the view follow with uebernehmen(). No step is recorded.
void Model::setSource(std::shared_ptr<const TGraphic> source)
{
    change([&](Changes& changes) {
        m_state.source = std::move(source);
        changes.source = true;
    });
}

void Model::uebernehmen()
{
    change([this](Changes& changes) { uebernehmen(changes); });
}

void Model::load(std::shared_ptr<const TGraphic> graphic, const std::string& fileName)
{
    step("Abbildung laden", [&](Changes& changes) {
        takeOverNew(std::move(graphic), fileName, changes);
        if (!fileName.empty()) {
            m_recentFiles.add(fileName);
            changes.files = true;
        }
    });
}

void Model::neuesBild(std::shared_ptr<const TGraphic> graphic, const std::string& name)
{
    step("Neues Bild", [&](Changes& changes) { takeOverNew(std::move(graphic), name, changes); });
}

// The common part of load() and neuesBild(), run inside their steps. The source must be set before
// uebernehmen(), which draws sicherung from it; sicherungMadeBy is cleared because it described
// the previous picture.
void Model::takeOverNew(
    std::shared_ptr<const TGraphic> graphic, const std::string& name, Changes& changes)
{
    m_state.source = std::move(graphic);
    m_state.sourceName = name;
    m_state.sicherungMadeBy.clear();
    m_state.viewTakenOver = false;
    changes.source = true;
    changes.picture = true;
    uebernehmen(changes);
    // A later "Abbildung speichern" must not put this picture over another one's file.
    m_savedFileName.clear();
}

void Model::save(const std::string& fileName, const std::function<void(const TBitmap&)>& write)
{
    // Comes first and outside change(): if writing throws, neither the saved name nor the recent
    // files are touched.
    write(m_state.view);
    change([&](Changes& changes) {
        m_savedFileName = fileName;
        m_recentFiles.add(fileName);
        changes.files = true;
    });
}

void Model::forgetRecentFile(const std::string& fileName)
{
    change([&](Changes& changes) { changes.files = m_recentFiles.remove(fileName); });
}

void Model::clearRecentFiles()
{
    change([this](Changes& changes) {
        // Asked before clear(), after which the list would be empty in any case.
        changes.files = !m_recentFiles.names().empty();
        m_recentFiles.clear();
    });
}

// Compares store, format and size, not pixels, so it stays cheap. A view that still shares
// sicherung's store has nothing to take over; one with a store of its own has, even if its pixels
// happen to be equal.
bool Model::kannAnsichtUebernehmen() const
{
    const TBitmap& view = m_state.view;
    const TBitmap& sicherung = m_state.sicherung;
    return m_takenOver && !view.empty()
        && !(view.storeKey() == sicherung.storeKey()
            && view.pixelFormat() == sicherung.pixelFormat() && view.width() == sicherung.width()
            && view.height() == sicherung.height());
}

void Model::ansichtUebernehmen()
{
    if (!kannAnsichtUebernehmen())
        return;
    step("Ansicht übernehmen", [&](Changes& changes) {
        // The saved name goes on naming what made the picture from the file.
        std::vector<const Operation*> madeBy = m_state.sicherungMadeBy;
        // Joined before uebernehmen(), which clears m_state.madeBy through assignView(). If A made
        // sicherung and B and C then made the view, the new sicherung is made by A, B, C.
        madeBy.insert(madeBy.end(), m_state.madeBy.begin(), m_state.madeBy.end());
        auto source = std::make_shared<TBitmap>();
        source->assign(m_state.view);
        m_state.source = std::move(source);
        uebernehmen(changes);
        m_state.sicherungMadeBy = std::move(madeBy);
        m_state.viewTakenOver = true;
    });
}

void Model::zurueck()
{
    change([this](Changes& changes) { zurueck(changes); });
}

// Unlike zurueck() this is a step, works with the automatic reset off too and does not centre the
// view.
void Model::reset()
{
    step("Zurücksetzen", [this](Changes& changes) { assignView(m_state.sicherung, changes); });
}

void Model::apply(const Operation& operation, OwnValues own)
{
    step(operation.caption,
        [&](Changes& changes) { runOperation(operation, nullptr, changes, false, own); });
}

void Model::apply(const Operation& operation, const TypedSettings& typed)
{
    step(operation.caption, [&](Changes& changes) { runOperation(operation, &typed, changes); });
}

void Model::applyEntries(const Operation& operation)
{
    // A preset needs no entry but the border option: it brings its kernel and factor.
    TypedSettings typed = m_typed;
    if (operation.kind == OperationKind::Preset) {
        // This also drops an error in the cells, which would make runOperation() throw although
        // the preset replaces them.
        typed = {};
        typed.settings = m_settings;
        typed.settings.border = m_entries.border;
    }
    step(operation.caption,
        [&](Changes& changes) { runOperation(operation, &typed, changes, true); });
}

void Model::undo()
{
    if (!canUndo())
        return;
    restore(m_history.undo(m_state));
}

void Model::redo()
{
    if (!canRedo())
        return;
    restore(m_history.redo(m_state));
}

// The history is replaced by an empty one, so the steps recorded so far are lost.
void Model::setHistoryBound(std::size_t maxSteps, std::size_t maxBytes)
{
    m_history = History(maxSteps, maxBytes);
}

// A caller that knows how the picture was made must set making and madeBy after this call, as
// runOperation() does.
void Model::assignView(const TBitmap& picture, Changes& changes)
{
    // Whatever made the view before, this picture did not.
    m_state.making = {};
    m_state.madeBy.clear();
    m_state.view.assign(picture);
    changes.pixels = true;
    takeViewSize(changes);
}

void Model::takeViewSize(Changes& changes)
{
    const ViewPlace before = m_state.place;
    takeSize(m_state.place, m_state.view);
    // Or-ed in, so that a move noted earlier in the same action is not lost when this call changes
    // nothing.
    changes.place |= m_state.place != before;
}

void Model::centreView(Changes& changes)
{
    const ViewPlace before = m_state.place;
    centre(m_state.place, m_state.view, m_panelWidth, m_panelHeight);
    changes.place |= m_state.place != before;
}

void Model::zurueck(Changes& changes)
{
    if (!m_autoReset)
        return;
    assignView(m_state.sicherung, changes);
    centreView(changes);
}

void Model::uebernehmen(Changes& changes)
{
    // Drawn onto a fresh bitmap: whatever a transparent picture leaves uncovered shows white,
    // never the picture taken over before.
    TBitmap copy;
    if (m_state.source)
        uebertragen(copy, *m_state.source);
    else
        uebertragen(copy, TBitmap());
    m_state.sicherung.assign(copy);
    m_takenOver = true;
    changes.source = true;
    // The view shares sicherung's store from here on, so right after a takeover
    // kannAnsichtUebernehmen() is false.
    assignView(m_state.sicherung, changes);
    centreView(changes);
}

// typed is null when the model's own settings apply. An exception leaves what was done so far,
// such as the automatic reset, and change() shows it, but step() records nothing.
void Model::runOperation(const Operation& operation, const TypedSettings* typed, Changes& changes,
    bool writeEntries, OwnValues own)
{
    // A lambda, so that the filter branch can read the values after m_settings has been renewed.
    const auto valuesNow = [&] {
        return own == OwnValues::Kept ? parameterValues(operation)
                                      : valuesFor(operation, m_settings, {});
    };
    zurueck(changes);
    // What made the view that this operation reads, and so what makes its result with it.
    std::vector<const Operation*> madeBy = m_state.madeBy;
    // The list was read after the reset, which clears it: with the automatic reset on, the result
    // is made by this operation alone; with it off, A and then B give A, B.
    madeBy.push_back(&operation);
    TBitmap& view = m_state.view;
    switch (operation.kind) {
    case OperationKind::Filter:
    case OperationKind::Preset: {
        FilterSettings settings = typed ? typed->settings : m_settings;
        if (operation.kind == OperationKind::Preset) {
            settings = withPreset(settings, operation.preset);
            // Shown in the entries also where there is nothing to filter.
            if (writeEntries)
                showInEntries(settings, changes);
        }
        // A picture without pixels leaves nothing to filter and nothing to read the grid for.
        if (view.empty())
            return;
        if (typed && typed->error)
            throw *typed->error;
        if (settings != m_settings) {
            m_settings = settings;
            changes.settings = true;
        }
        // The filter runs on a 24-bit copy, so if it throws, the view keeps its pixels.
        TBitmap picture;
        picture.setPixelFormat(PixelFormat::Bit24);
        uebertragen(picture, view);
        ParameterValues values = valuesNow();
        operation.run(picture, values);
        assignView(picture, changes);
        // Must follow assignView(), which clears making. m_autoReset serves as fromSicherung,
        // since zurueck() above put sicherung into the view just when it is on.
        m_state.making = { &operation, settings, std::move(values), m_autoReset };
        m_state.madeBy = std::move(madeBy);
        return;
    }
    case OperationKind::Pixels:
    case OperationKind::Turn: {
        ParameterValues values = valuesNow();
        if (typed && readsFilterSettings(operation)) {
            // With the entries: the settings they give become the model's, as the filter's do.
            const FilterSettings settings = settingsFromEntries(operation, *typed);
            values = valuesFor(operation, settings,
                own == OwnValues::Kept ? m_parameters : std::vector<KeptValue> {});
            if (settings != m_settings) {
                m_settings = settings;
                changes.settings = true;
            }
        }
        // A 32-bit operation takes a 24-bit view as it is and changes the format in its own pass.
        if (operation.format == PixelFormat::Bit24)
            view.setPixelFormat(PixelFormat::Bit24);
        // Set before run(), which works on the view itself: if it throws halfway, change() still
        // has the flag and the listeners show what the view then holds.
        changes.pixels = true;
        operation.run(view, values);
        m_state.making = { &operation, m_settings, std::move(values), m_autoReset };
        m_state.madeBy = std::move(madeBy);
        takeViewSize(changes);
        if (operation.kind == OperationKind::Turn)
            centreView(changes);
        return;
    }
    }
}

Session Model::session() const
{
    return { m_state.sicherung, m_state.view, m_state.place, m_state.sourceName, m_settings,
        m_autoReset, m_parameters };
}

// Needs a picture taken over, with sicherung and view not empty. Then a named source, an earlier
// takeover of the view or a view that differs from sicherung is enough; the untouched built-in
// picture is not kept.
bool Model::worthKeeping() const
{
    if (!m_takenOver || m_state.sicherung.empty() || m_state.view.empty())
        return false;
    return !m_state.sourceName.empty() || m_state.viewTakenOver
        || m_state.view.storeKey() != m_state.sicherung.storeKey()
        || m_state.view.pixelFormat() != m_state.sicherung.pixelFormat();
}

void Model::restoreSession(const Session& session)
{
    step("Sitzung wiederherstellen", [&](Changes& changes) {
        // A session has no source of its own, so its sicherung serves as one.
        auto source = std::make_shared<TBitmap>();
        source->assign(session.sicherung);
        m_state.source = std::move(source);
        m_state.sourceName = session.sourceName;
        m_state.sicherungMadeBy.clear();
        m_state.viewTakenOver = false;
        changes.picture = true;
        m_state.sicherung.assign(session.sicherung);
        assignView(session.view, changes);
        // After assignView(), which adjusts the place to the view and would otherwise alter the
        // restored one.
        m_state.place = session.place;
        changes.source = true;
        changes.place = true;
        m_takenOver = true;
        if (m_settings != session.settings || m_autoReset != session.autoReset
            || m_parameters != session.parameters) {
            m_settings = session.settings;
            m_autoReset = session.autoReset;
            m_parameters = session.parameters;
            changes.settings = true;
            // The settings it brings are shown in the entries, where these do not give them.
            showInEntries(m_settings, changes);
        }
    });
}

// From the source "bild.bmp" and operations with the ids a and b comes "bild-a-b", those that made
// sicherung first. Beyond kNamedOperations a single "-usw" stands for the rest.
std::string Model::saveName() const
{
    std::string name = m_state.sourceName.empty()
        ? std::string("astronaut")
        : std::filesystem::path(m_state.sourceName).stem().string();
    std::vector<const Operation*> madeBy = m_state.sicherungMadeBy;
    madeBy.insert(madeBy.end(), m_state.madeBy.begin(), m_state.madeBy.end());
    for (std::size_t i = 0; i < madeBy.size() && i < kNamedOperations; ++i)
        name += std::string("-") + madeBy[i]->id;
    if (madeBy.size() > kNamedOperations)
        name += "-usw";
    return name;
}

// The result points into the model or its history, so use it before the next change. Without
// fromSicherung it is the view before the last step, or nullptr if the history holds no step.
const TBitmap* Model::madeFrom() const
{
    if (!m_state.making.operation)
        return nullptr;
    if (m_state.making.fromSicherung)
        return &m_state.sicherung;
    const PictureState* before = m_history.beforeLast();
    return before ? &before->view : nullptr;
}

// The flags compare old and new, so they are worked out before m_state is overwritten. m_revision
// goes up here too: undoing does not bring back an earlier number.
void Model::restore(PictureState state)
{
    ++m_revision;
    Changes changes;
    changes.pixels = true;
    changes.place = state.place != m_state.place;
    changes.source = state.source != m_state.source
        || state.sicherung.storeKey() != m_state.sicherung.storeKey()
        || state.sicherung.width() != m_state.sicherung.width()
        || state.sicherung.height() != m_state.sicherung.height();
    m_state = std::move(state);
    notify(changes);
}

// A change of settings, entries or files alone leaves a preview in place; one to the view or the
// source drops it before the listeners are told.
void Model::notify(const Changes& changes)
{
    // The preview's listeners hear nothing more: the view's own listeners show the view anew.
    if (changes.pixels || changes.place || changes.source)
        m_preview.reset();
    m_listeners.notify(changes);
}

// Gathers what the operation would work with and leaves the model unchanged. A value passed for a
// filter settings parameter is ignored, as those come from the preset or the entries. The task
// points to operation, which must outlive it.
PreviewTask Model::previewTask(const Operation& operation, const ParameterValues& values) const
{
    if (values.size() != operation.parameters.size())
        throw std::invalid_argument(std::string("no values for the parameters of ") + operation.id);
    PreviewTask task;
    task.operation = &operation;
    task.panelWidth = m_panelWidth;
    task.panelHeight = m_panelHeight;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Parameter& parameter = operation.parameters[i];
        if (parameter.kind == ParameterKind::FilterSettings) {
            // A preset brings its kernel and factor and needs only the border option.
            FilterSettings settings;
            if (operation.kind == OperationKind::Preset) {
                settings = withPreset(m_settings, operation.preset);
                settings.border = m_entries.border;
            } else {
                settings = settingsFromEntries(operation, m_typed);
            }
            task.values.emplace_back(settings);
        } else if (!takes(parameter, values[i])) {
            throw std::invalid_argument(std::string("no value for parameter ") + parameter.id);
        } else {
            task.values.push_back(values[i]);
        }
    }
    // What zurueck would do first.
    task.place = m_state.place;
    task.reads = nextOperationReads();
    if (m_autoReset) {
        takeSize(task.place, m_state.sicherung);
        centre(task.place, m_state.sicherung, m_panelWidth, m_panelHeight);
    }
    return task;
}

// Tells the preview's listeners alone and leaves m_state as it is, so there is no step to undo and
// endPreview() need only drop the preview.
void Model::showPreview(Preview preview)
{
    m_preview = std::move(preview);
    Changes changes;
    changes.pixels = true;
    changes.place = true;
    m_previewListeners.notify(changes);
}

void Model::endPreview()
{
    if (!m_preview)
        return;
    m_preview.reset();
    Changes changes;
    changes.pixels = true;
    changes.place = true;
    m_previewListeners.notify(changes);
}

FilterSettings Model::settingsFromEntries(
    const Operation& operation, const TypedSettings& typed) const
{
    if (!typed.error)
        return typed.settings;
    // Faulty cells stop a filter or an operation that reads the kernel, and the stored error is
    // thrown here, where it first matters.
    if (readsKernel(operation) || operation.kind == OperationKind::Filter)
        throw *typed.error;
    // The cells do not matter to it: the settings it reads are the border option chosen.
    FilterSettings settings = m_settings;
    settings.border = m_entries.border;
    return settings;
}
