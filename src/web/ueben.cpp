// "Üben" in the page (web/API.md, "Üben"): the task, the check of the typed answers and the
// tally come from the lesson layer's Uebungslauf; the page only shows them. While the panel is
// open with a task unsolved, the model's hidden task keeps its result from the other panels.

#include "image/error.h"
#include "lesson/uebung.h"
#include "model/model.h"
#include "model/operations.h"
#include "web/core.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The operations a task can be about, in the order of the list: the filter as typed first.
const char* const kVerfahren[] = { "filter", "median", "minimum", "maximum", "schwelle" };
constexpr int kVerfahrenCount = int(sizeof kVerfahren / sizeof kVerfahren[0]);

struct Ueben {
    const Model* model = nullptr;
    Uebungslauf lauf;
    bool open = false;
    int verfahren = 0;
    Channel kanal = Channel::Rot;
    std::string message; // why no task could be made, or the last check's hint
    std::string marks; // the last check: one 'r' or 'f' a field
    int posed = 0; // moves with every task posed: the page clears the typed answers then
    int made = 0; // moves with every task posed or made afresh: the marks go then
};

Ueben& ueben()
{
    static Ueben instance;
    Model& model = webModel();
    if (instance.model != &model) {
        instance = Ueben();
        instance.model = &model;
    }
    return instance;
}

// The operation chosen, with the entries as typed for the filter's settings; nullptr with a
// message when the entries do not make a filter.
const Operation* chosen(ParameterValues& values, std::string& message)
{
    const Operation* operation = findOperation(kVerfahren[ueben().verfahren]);
    return aufgabenWerte(webModel(), *operation, values, message) ? operation : nullptr;
}

std::optional<Uebung> make(TPoint pixel, Channel channel)
{
    Ueben& u = ueben();
    ParameterValues values;
    std::string message;
    const Operation* operation = chosen(values, message);
    try {
        if (operation)
            return aufgabe(webModel().nextOperationReads(), pixel, channel, *operation, values);
    } catch (const AppError& error) {
        message = std::string(error.what()) + ".";
    }
    u.message = message;
    return std::nullopt;
}

void updateHidden()
{
    Ueben& u = ueben();
    webModel().setHiddenTask(u.open ? u.lauf.verborgen() : std::nullopt);
}

void pose(TPoint pixel, Channel channel)
{
    Ueben& u = ueben();
    std::optional<Uebung> task = make(pixel, channel);
    if (!task)
        return;
    u.lauf.stelle(std::move(*task));
    u.kanal = channel;
    u.message.clear();
    u.marks.clear();
    ++u.posed;
    ++u.made;
    updateHidden();
}

void nextTask()
{
    Ueben& u = ueben();
    const TBitmap& picture = webModel().nextOperationReads();
    if (picture.width() <= 0 || picture.height() <= 0) {
        u.message = "Ein Bild ohne Pixel hat keine Aufgaben.";
        return;
    }
    const AufgabenOrt ort = u.lauf.naechsterOrt(picture.width(), picture.height());
    pose(ort.pixel, ort.channel);
}

// The task posed made afresh where it stands, for another operation or channel, or for a change
// of the picture read or of the entries; on a picture it no longer lies in, the next task comes.
void remake(bool choiceChanged)
{
    Ueben& u = ueben();
    if (!u.lauf.uebung())
        return;
    const Uebung& posed = *u.lauf.uebung();
    const TBitmap& picture = webModel().nextOperationReads();
    if (!inside(picture, posed.pixel.x, posed.pixel.y)) {
        nextTask();
        return;
    }
    std::optional<Uebung> fresh = make(posed.pixel, choiceChanged ? u.kanal : posed.channel);
    if (!fresh)
        return;
    if (!choiceChanged && aufgabeText(*fresh, true) == aufgabeText(posed, true))
        return;
    u.lauf.aktualisiere(std::move(*fresh));
    u.message.clear();
    u.marks.clear();
    if (choiceChanged)
        ++u.posed;
    ++u.made;
    updateHidden();
}

std::string jsonCell(const Cell& cell)
{
    return "{\"text\":" + jsonString(cell.text) + ",\"note\":" + jsonString(cell.note)
        + ",\"shaded\":" + (cell.shaded ? "true" : "false") + "}";
}

// What the panel shows, as JSON (web/API.md).
std::string state()
{
    Ueben& u = ueben();
    std::string out = "{\"verfahren\":[";
    for (int i = 0; i < kVerfahrenCount; ++i) {
        const std::string caption = std::string_view(kVerfahren[i]) == "filter"
            ? "Filter, wie eingegeben"
            : findOperation(kVerfahren[i])->caption;
        out += (i ? "," : "") + jsonString(caption);
    }
    out += "],\"chosen\":" + std::to_string(u.verfahren) + ",\"kanaele\":[";
    for (int i = 0; i < 3; ++i)
        out += (i ? "," : "") + jsonString(kChannelNames[i]);
    out += "],\"kanal\":" + std::to_string(int(u.kanal))
        + ",\"satz\":" + std::to_string(u.lauf.satz())
        + ",\"ersterSatz\":" + std::to_string(Uebungslauf::kErsterSatz) + ",\"letzterSatz\":"
        + std::to_string(Uebungslauf::kLetzterSatz) + ",\"posed\":" + std::to_string(u.posed)
        + ",\"made\":" + std::to_string(u.made) + ",\"message\":" + jsonString(u.message)
        + ",\"marks\":" + jsonString(u.marks) + ",\"tally\":" + jsonString(u.lauf.bilanz());
    const std::optional<Uebung>& task = u.lauf.uebung();
    if (!task)
        return out + ",\"task\":null}";
    const bool solved = u.lauf.loesungGezeigt();
    out += ",\"task\":{\"x\":" + std::to_string(task->pixel.x)
        + ",\"y\":" + std::to_string(task->pixel.y) + ",\"heading\":" + jsonString(task->heading)
        + ",\"settings\":" + jsonString(task->settings)
        + ",\"neighbourhood\":" + (task->neighbourhood ? "true" : "false") + ",\"cells\":[";
    for (std::size_t i = 0; i < task->values.size(); ++i)
        out += (i ? "," : "") + jsonCell(task->values[i]);
    out += "],\"given\":" + jsonString(task->given) + ",\"fields\":[";
    for (std::size_t i = 0; i < task->fields.size(); ++i) {
        out += (i ? "," : "") + std::string("{\"label\":") + jsonString(task->fields[i].label);
        // The answers stay in the core until the solution is shown.
        if (solved)
            out += ",\"answer\":" + std::to_string(task->fields[i].answer);
        out += "}";
    }
    out += "],\"solved\":" + std::string(solved ? "true" : "false")
        + ",\"solution\":" + jsonString(solved ? task->solution : std::string()) + "}}";
    return out;
}

} // namespace

// The panel opened at (x, y), or at the set's next task where x or y is negative; the task
// posed before, if any, stays when no pixel is named.
FL_EXPORT const char* fl_ueben_open(int x, int y)
{
    Ueben& u = ueben();
    u.open = true;
    // Where the view was made by one of the operations listed, the first tasks are about it.
    if (const Operation* madeBy = webModel().making().operation; madeBy && !u.lauf.uebung()) {
        for (int i = 1; i < kVerfahrenCount; ++i)
            if (std::string_view(madeBy->id) == kVerfahren[i])
                u.verfahren = i;
    }
    if (x >= 0 && y >= 0)
        pose({ x, y }, u.kanal);
    else if (!u.lauf.uebung())
        nextTask();
    else
        remake(false);
    updateHidden();
    return webHandOut(state());
}

// What the panel shows now; a change of the picture read or of the entries since makes the task
// afresh where it stands.
FL_EXPORT const char* fl_ueben()
{
    if (ueben().open)
        remake(false);
    return webHandOut(state());
}

// A command of the panel: "neu", "pose" (pixel a, b), "verfahren" (index a), "kanal" (a),
// "satz" (a), "loesung", "schliessen". Returns the state as fl_ueben does.
FL_EXPORT const char* fl_ueben_do(const char* command, double a, double b)
{
    Ueben& u = ueben();
    const std::string_view name = command;
    if (name == "neu") {
        nextTask();
    } else if (name == "pose") {
        pose({ int(a), int(b) }, u.kanal);
    } else if (name == "verfahren") {
        if (a >= 0 && a < kVerfahrenCount && int(a) != u.verfahren) {
            u.verfahren = int(a);
            remake(true);
        }
    } else if (name == "kanal") {
        if (a >= 0 && a < 3 && Channel(int(a)) != u.kanal) {
            u.kanal = Channel(int(a));
            remake(true);
        }
    } else if (name == "satz") {
        const double lowest = double(Uebungslauf::kErsterSatz);
        const double highest = double(Uebungslauf::kLetzterSatz);
        if (a >= lowest && a <= highest) {
            u.lauf.setSatz(std::uint64_t(a));
            nextTask();
        }
    } else if (name == "loesung") {
        if (u.lauf.uebung()) {
            u.lauf.zeigeLoesung();
            updateHidden();
        }
    } else if (name == "schliessen") {
        u.open = false;
        updateHidden();
    }
    return webHandOut(state());
}

// Checks the answers typed, one line each in the fields' order (a line without a whole number
// counts as empty); the marks and the hint go into the state returned.
FL_EXPORT const char* fl_ueben_check(const char* answers)
{
    Ueben& u = ueben();
    if (!u.lauf.uebung())
        return webHandOut(state());
    Antworten antworten;
    std::string_view rest = answers;
    const std::size_t count = u.lauf.uebung()->fields.size();
    while (antworten.size() < count) {
        const std::size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && line.front() == ' ')
            line.erase(line.begin());
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        char* stop = nullptr;
        const long long value = std::strtoll(line.c_str(), &stop, 10);
        const bool whole = !line.empty() && stop && *stop == '\0' && line.size() <= 16;
        antworten.push_back(whole ? std::optional<std::int64_t>(value) : std::nullopt);
    }
    const Pruefung p = u.lauf.pruefe(antworten);
    u.marks.clear();
    for (bool right : p.right)
        u.marks += right ? 'r' : 'f';
    u.message = p.hint;
    updateHidden();
    return webHandOut(state());
}
