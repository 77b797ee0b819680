// The menu "Verfahren" and its dialogs for the page (web/API.md): the items, groups and access
// keys as the desktop's menu has them, each dialog's fields from its operation's declaration, the
// preview in place of the view and OK as one step.

#include "lesson/verfahren.h"

#include "model/operations.h"
#include "model/preview.h"
#include "web/core.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
// EMSCRIPTEN_KEEPALIVE keeps a function in the module although no C++ code calls it; extern "C"
// keeps its name unmangled for the page.
#define FL_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define FL_EXPORT extern "C"
#endif

namespace {

// A Choice of this many names or fewer shows them as radio buttons, more as a list (as the
// desktop's dialog).
constexpr std::size_t kMostRadioNames = 4;

// Decodes UTF-8 into one element per character, so that accessKey's positions count characters and
// not bytes.
std::u32string decoded(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask strips the length bits of the lead byte: "Ä" is C3 84, so C3 & 1F gives 3, and
        // the loop makes (3 << 6) | 4 = C4.
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        // The second condition stops at the text's end when a sequence is cut short.
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
            code = (code << 6)
                | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out += code;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Letters as the captions have them: ASCII and Latin-1's (Ä, ö, ß).
bool isLetter(char32_t c)
{
    // 0xD7 and 0xF7 are the signs × and ÷, which lie among Latin-1's letters.
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')
        || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

char32_t lower(char32_t c)
{
    // Capitals lie 0x20 below their small letters. The range ends at 0xDE because ß, 0xDF, would
    // otherwise become ÿ.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    return c;
}

// The place (in characters) of the text's access key: the first letter that `taken` does not
// hold yet, a word's first letter before the others, which it then holds; -1 when every letter
// is taken. The desktop's withAccessKey chooses so.
int accessKey(const std::string& text, std::set<char32_t>& taken)
{
    const std::u32string chars = decoded(text);
    // The set holds small letters, so "V" and "v" count as one key.
    const auto free
        = [&](std::size_t i) { return isLetter(chars[i]) && !taken.contains(lower(chars[i])); };
    int chosen = -1;
    for (std::size_t i = 0; i < chars.size() && chosen < 0; ++i) {
        if ((i == 0 || !isLetter(chars[i - 1])) && free(i))
            chosen = static_cast<int>(i);
    }
    // Reached with chosen still -1 when every word's first letter is taken: "Minimum" with m held
    // gets its i, place 1.
    for (std::size_t i = 0; i < chars.size() && chosen < 0; ++i) {
        if (free(i))
            chosen = static_cast<int>(i);
    }
    if (chosen >= 0)
        taken.insert(lower(chars[static_cast<std::size_t>(chosen)]));
    return chosen;
}

const char* kindName(ParameterKind kind)
{
    // There is no default case, so the compiler can warn when a new kind is not named here.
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

// A whole number as the lessons write it, with the minus sign ("−5").
std::string written(std::int64_t number)
{
    return number < 0 ? "\u2212" + std::to_string(-number) : std::to_string(number);
}

std::string q(const std::string& text) { return webQuoted(text.c_str()); }

// Turns an id from the page into an operation, and throws for one that is unknown or not offered
// in the menu; a null id counts as empty. Callers need a try block or webGuarded around it.
const Operation& operationOf(const char* id)
{
    const Operation* operation = findOperation(id ? id : "");
    if (!operation || !offeredInMenu(*operation))
        throw std::invalid_argument(std::string("Unknown operation ") + (id ? id : ""));
    return *operation;
}

// The dialog's fields in the declaration's order, skipping the filter settings: each "12",
// "-12" or "#1" (the index of a name), separated by ";", put into the values the next press
// would run with.
ParameterValues valuesGiven(const Operation& operation, const char* given)
{
    // Starting from the model's values keeps the vector as long as the declaration, so index i
    // means the same parameter in both, and the skipped filter settings keep their entry.
    ParameterValues values = webModel().parameterValues(operation);
    std::string rest = given ? given : "";
    for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
        const Parameter& parameter = operation.parameters[i];
        if (parameter.kind == ParameterKind::FilterSettings)
            continue;
        // Without a further ";" the field is all that remains and the rest becomes empty, so a
        // parameter after it fails as having no value. "5;#1" gives the number 5, then the name
        // with index 1.
        const std::size_t end = rest.find(';');
        const std::string field = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        // Must come before the parsing, since strtoll reads an empty text as 0 and stops at its
        // end, which would pass for a number.
        if (field.empty())
            throw std::invalid_argument(std::string("No value for ") + parameter.id);
        char* stop = nullptr;
        const bool named = field[0] == '#';
        const long long number = std::strtoll(field.c_str() + (named ? 1 : 0), &stop, 10);
        // Characters left after the digits, as in "12a", refuse the whole field.
        if (*stop != '\0')
            throw std::invalid_argument(std::string("No value for ") + parameter.id);
        const ParameterValue value = named ? ParameterValue(Named { static_cast<int>(number) })
                                           : ParameterValue(static_cast<std::int64_t>(number));
        if (!takes(parameter, value))
            throw std::invalid_argument(std::string("Out of range: ") + parameter.id);
        values[i] = value;
    }
    return values;
}

// Writes one field's description. labelKeys gathers the letters already used in this dialog, so
// the order of the calls decides which label gets which letter.
std::string parameterJson(const Parameter& parameter, std::set<char32_t>& labelKeys)
{
    const std::string label = std::string(parameter.caption) + ":";
    std::string json = "{\"id\":" + webQuoted(parameter.id);
    json += ",\"label\":" + q(label);
    // The place is searched in the same string that is sent as the label, so it fits what the page
    // receives.
    json += ",\"access\":" + std::to_string(accessKey(label, labelKeys));
    json += ",\"tooltip\":" + webQuoted(parameter.tooltip);
    json += ",\"kind\":" + webQuoted(kindName(parameter.kind));
    json += ",\"minimum\":" + std::to_string(parameter.minimum);
    json += ",\"maximum\":" + std::to_string(parameter.maximum);
    json += ",\"default\":" + std::to_string(parameter.defaultNumber);
    json += ",\"range\":"
        + q("(" + written(parameter.minimum) + " bis " + written(parameter.maximum) + ")");
    json += std::string(",\"list\":")
        + (parameter.kind == ParameterKind::Choice && parameter.names.size() > kMostRadioNames
                ? "true"
                : "false");
    json += ",\"names\":[";
    for (std::size_t n = 0; n < parameter.names.size(); ++n)
        json += (n ? "," : "") + std::string("{\"id\":") + webQuoted(parameter.names[n])
            + ",\"shown\":" + q(shownName(parameter.names[n])) + "}";
    return json + "]}";
}

std::string itemJson(const VerfahrenItem& item, std::set<char32_t>& taken)
{
    const Operation& operation = *item.operation;
    std::string json = "{\"id\":" + webQuoted(operation.id);
    json += ",\"text\":" + q(item.text);
    json += ",\"access\":" + std::to_string(accessKey(item.text, taken));
    json += ",\"caption\":" + webQuoted(operation.caption);
    json += ",\"description\":" + webQuoted(operation.description);
    json += std::string(",\"readsPanel\":") + (readsFilterSettings(operation) ? "true" : "false");
    json += std::string(",\"readsKernel\":") + (readsKernel(operation) ? "true" : "false");
    // Stays empty for an operation without filter settings; the loop over the fields below leaves
    // that parameter out, so its tooltip is passed on here.
    std::string usesTip;
    for (const Parameter& parameter : operation.parameters) {
        if (parameter.kind == ParameterKind::FilterSettings)
            usesTip = parameter.tooltip;
    }
    json += ",\"usesTooltip\":" + q(usesTip);
    // The labels' letters are the dialog's own; "Vorschau" keeps its V.
    std::set<char32_t> labelKeys { U'v' };
    json += ",\"parameters\":[";
    // A flag instead of the index decides about the comma, because a skipped first parameter would
    // otherwise leave one at the front.
    bool first = true;
    for (const Parameter& parameter : operation.parameters) {
        if (parameter.kind == ParameterKind::FilterSettings)
            continue;
        json += (first ? "" : ",") + parameterJson(parameter, labelKeys);
        first = false;
    }
    return json + "]}";
}

} // namespace

FL_EXPORT const char* fl_verfahren_menu()
{
    std::string json = "[";
    // One set serves all groups, so a letter is given once in the whole menu and earlier items
    // choose first.
    std::set<char32_t> taken;
    bool firstGroup = true;
    for (const std::vector<VerfahrenItem>& group : verfahrenMenu()) {
        json += firstGroup ? "[" : ",[";
        firstGroup = false;
        for (std::size_t i = 0; i < group.size(); ++i)
            json += (i ? "," : "") + itemJson(group[i], taken);
        json += "]";
    }
    return webHandOut(json + "]");
}

FL_EXPORT const char* fl_verfahren_kernels()
{
    std::string json = "[";
    bool first = true;
    for (const KernelChoice& choice : edgeKernels()) {
        json += first ? "{" : ",{";
        first = false;
        json += "\"caption\":" + webQuoted(choice.caption) + ",\"kernel\":[";
        for (std::size_t i = 0; i < choice.kernel.size(); ++i)
            json += (i ? "," : "") + std::to_string(choice.kernel[i]);
        json += "],\"factor\":" + std::to_string(choice.factor) + "}";
    }
    return webHandOut(json + "]");
}

// The values the dialog starts with, in the declaration's order without the filter settings, which
// is the order valuesGiven expects back. An id that operationOf refuses yields an empty list.
FL_EXPORT const char* fl_verfahren_values(const char* id)
{
    std::string json = "[";
    try {
        const Operation& operation = operationOf(id);
        const ParameterValues values = webModel().parameterValues(operation);
        bool first = true;
        for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
            if (operation.parameters[i].kind == ParameterKind::FilterSettings)
                continue;
            json += first ? "" : ",";
            first = false;
            // A value is either a number or the index of a name; the index is what valuesGiven
            // takes after "#".
            if (const auto* number = std::get_if<std::int64_t>(&values[i]))
                json += "{\"number\":" + std::to_string(*number) + "}";
            else
                json += "{\"name\":" + std::to_string(std::get<Named>(values[i]).index) + "}";
        }
    } catch (const std::exception&) {
        return webHandOut("[]");
    }
    return webHandOut(json + "]");
}

FL_EXPORT const char* fl_verfahren_uses(const char* id)
{
    try {
        // The sentence depends on the border setting entered at the time of the call, so it has to
        // be fetched again after that changes.
        return webHandOut(usesSentence(operationOf(id), webModel().entries().border));
    } catch (const std::exception&) {
        return webHandOut("");
    }
}

// Returns an empty text when the preview is shown, otherwise the reason why there is none.
FL_EXPORT const char* fl_verfahren_preview(const char* id, const char* values)
{
    Model& model = webModel();
    try {
        const Operation& operation = operationOf(id);
        // The task runs to its end before showPreview gets the result, so an exception from the
        // values or the run never shows a half-made preview.
        model.showPreview(model.previewTask(operation, valuesGiven(operation, values)).run());
        return webHandOut("");
    } catch (const std::exception& error) {
        // An entry of the grid that is no integer: OK will say so, as a press does.
        model.endPreview();
        return webHandOut(std::string("Keine Vorschau: ") + error.what());
    }
}

FL_EXPORT void fl_verfahren_end_preview() { webModel().endPreview(); }

FL_EXPORT int fl_verfahren_apply(const char* id, const char* values)
{
    return webGuarded([&] {
        Model& model = webModel();
        const Operation& operation = operationOf(id);
        // The values are read before anything changes the model.
        const ParameterValues chosen = valuesGiven(operation, values);
        // The id and the values have both been accepted by now, so a refused press leaves the
        // preview and the stored values as they were.
        model.endPreview();
        // The filter settings were not read from the dialog, so they are not written back.
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            if (operation.parameters[i].kind != ParameterKind::FilterSettings)
                model.setParameterValue(operation, i, chosen[i]);
        }
        // Is handed just the operation, so the chosen values must already be stored in the model.
        model.applyEntries(operation);
    });
}
