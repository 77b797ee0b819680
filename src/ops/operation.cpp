/*
 * Derives a parameter's starting value and checks a given value against the same declaration, both
 * by switching on its kind; neither function calls the other, so a default is not range-checked
 * here.
 */
#include "ops/operation.h"

ParameterValue defaultValue(const Parameter& parameter)
{
    switch (parameter.kind) {
    case ParameterKind::Integer:
        return parameter.defaultNumber;
    case ParameterKind::IntegerOrName:
        // Index 0 is a real name, so only a negative index falls through to the number.
        if (parameter.defaultName >= 0)
            return Named { parameter.defaultName };
        return parameter.defaultNumber;
    case ParameterKind::Choice:
        return Named { static_cast<int>(parameter.defaultNumber) };
    case ParameterKind::FilterSettings:
        break;
    }
    return FilterSettings {};
}

bool takes(const Parameter& parameter, const ParameterValue& value)
{
    const auto inRange = [&](std::int64_t number) {
        return number >= parameter.minimum && number <= parameter.maximum;
    };
    const auto named = [&](Named name) {
        // With three names, indices 0 to 2 pass; an empty list admits none.
        return name.index >= 0 && static_cast<std::size_t>(name.index) < parameter.names.size();
    };
    switch (parameter.kind) {
    case ParameterKind::Integer:
        // The type test must come first, because std::get throws when the variant holds another
        // alternative.
        return std::holds_alternative<std::int64_t>(value)
            && inRange(std::get<std::int64_t>(value));
    case ParameterKind::IntegerOrName:
        if (std::holds_alternative<Named>(value))
            return named(std::get<Named>(value));
        return std::holds_alternative<std::int64_t>(value)
            && inRange(std::get<std::int64_t>(value));
    case ParameterKind::Choice:
        return std::holds_alternative<Named>(value) && named(std::get<Named>(value));
    case ParameterKind::FilterSettings:
        return std::holds_alternative<FilterSettings>(value);
    }
    return false;
}
