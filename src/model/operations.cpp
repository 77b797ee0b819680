/*
 * Gathers the families' operations into one table and looks them up by id, caption, control name
 * or preset index. The pointer list is built on first use and the table holds a copy of it, so a
 * registration extends the list and then rebuilds the table. The lookups walk the table in order,
 * the first match wins, and nullptr means no match.
 */
#include "model/operations.h"

#include "ops/families.h"
#include "ops/presets.h"

#include <stdexcept>
#include <string>

namespace {

std::vector<const Operation*>& rows()
{
    static std::vector<const Operation*> all = [] {
        std::vector<const Operation*> gathered;
        // Only addresses are kept, and `family` is a loop copy: it has to be a view of rows stored
        // elsewhere, or the pointers would dangle.
        for (const auto family : operationFamilies()) {
            for (const Operation& operation : family)
                gathered.push_back(&operation);
        }
        return gathered;
    }();
    return all;
}

OperationTable& table()
{
    static OperationTable all(rows());
    return all;
}

} // namespace

const OperationTable& operations() { return table(); }

void registerOperation(const Operation& operation)
{
    // Captions match too, so an id equal to another row's caption is refused as well; the throw
    // comes before anything is changed.
    if (findOperation(operation.id))
        throw std::logic_error(std::string("operation ") + operation.id + " registered twice");
    rows().push_back(&operation);
    // Assigns into the same object: references from operations() stay good, iterators taken
    // earlier do not.
    table() = OperationTable(rows());
}

const Operation* findOperation(std::string_view idOrCaption)
{
    for (const Operation& operation : operations()) {
        if (idOrCaption == operation.id || idOrCaption == operation.caption)
            return &operation;
    }
    return nullptr;
}

ParameterValues valuesFor(
    const Operation& operation, const FilterSettings& settings, const std::vector<KeptValue>& kept)
{
    ParameterValues values;
    for (const Parameter& parameter : operation.parameters) {
        if (parameter.kind == ParameterKind::FilterSettings) {
            values.emplace_back(settings);
            continue;
        }
        ParameterValue value = defaultValue(parameter);
        // No break, so the last matching entry wins: 10 and then 20 kept for one parameter gives
        // 20.
        for (const KeptValue& k : kept) {
            if (k.operation == operation.id && k.parameter == parameter.id)
                value = k.value;
        }
        values.push_back(value);
    }
    return values;
}

const char* controlTip(std::string_view control)
{
    struct Tip {
        std::string_view control;
        const char* text; // UTF-8, one line
    };
    static constexpr Tip kTips[] = {
        { "D1", "Öffnet ein Bild aus einer Datei" },
        { "D3", "Zeigt wieder das unveränderte geladene Bild" },
        { "SG1",
            "Gewichte der 3×3-Nachbarschaft: jedes Pixel wird aus sich und seinen acht Nachbarn, "
            "jeder mal seinem Gewicht, zusammengezählt" },
        { "Edit1", "Faktor: die Summe wird durch diese ganze Zahl geteilt (0 zählt als 1)" },
        { "C1",
            "Vorgaben: ein benannter Filter füllt Matrix und Faktor und wird gleich angewandt" },
        { "CB1",
            "Mit Haken beginnt jede Operation beim geladenen Bild, ohne wirkt sie auf die "
            "Ansicht" },
        { "Spiegeln", "Am Bildrand liest der Filter die Pixel vom gegenüberliegenden Rand" },
        { "Erweitern", "Am Bildrand wiederholt der Filter das nächste Randpixel" },
        { "Ignorieren", "Die äußersten Zeilen und Spalten bleiben, wie sie sind" },
    };
    for (const Tip& tip : kTips) {
        if (tip.control == control)
            return tip.text;
    }
    return nullptr;
}

const Operation* operationOfControl(std::string_view control)
{
    for (const Operation& operation : operations()) {
        // A row may have no control; the null test must come first, since comparing a string_view
        // with a null pointer is undefined.
        if (operation.control && control == operation.control)
            return &operation;
    }
    return nullptr;
}

const Operation* presetOperation(int index)
{
    for (const Operation& operation : operations()) {
        // The kind is tested too, so a `preset` number in a row of another kind cannot match.
        if (operation.kind == OperationKind::Preset && operation.preset == index)
            return &operation;
    }
    return nullptr;
}
