#pragma once

#include "ops/operation.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// The operation table: the rows each family of operations declares beside its loops (the filter
// and its presets, the colour operations, the geometric ones), in that order, then any row
// registered. A row stays where it is, so pointers to it hold for the program's run.
class OperationTable {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Operation;
        using difference_type = std::ptrdiff_t;
        using pointer = const Operation*;
        using reference = const Operation&;
        Iterator() = default;
        explicit Iterator(std::vector<const Operation*>::const_iterator at)
            : m_at(at)
        {
        }
        const Operation& operator*() const { return **m_at; }
        const Operation* operator->() const { return *m_at; }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const Iterator&) const = default;

    private:
        std::vector<const Operation*>::const_iterator m_at;
    };

    explicit OperationTable(std::vector<const Operation*> rows)
        : m_rows(std::move(rows))
    {
    }
    Iterator begin() const { return Iterator(m_rows.begin()); }
    Iterator end() const { return Iterator(m_rows.end()); }
    std::size_t size() const { return m_rows.size(); }
    const Operation& operator[](std::size_t i) const { return *m_rows[i]; }

private:
    std::vector<const Operation*> m_rows;
};

// Every operation: "filter", the twelve presets in the list's order, the colour operations, the
// geometric ones, then those registered.
const OperationTable& operations();

// Adds a row after the others (a new operation declared outside the families, as a test does).
// The row must live as long as the program; its id must be new (else std::logic_error). Not
// while another thread reads the table.
void registerOperation(const Operation& operation);

// The operation with this id or German caption; nullptr when there is none.
const Operation* findOperation(std::string_view idOrCaption);

// The tooltip of a control that runs no operation, by its object name ("SG1", "Edit1", "C1",
// the border options "Spiegeln", "Erweitern" and "Ignorieren", …); nullptr when it has none.
// The operation buttons' tooltips are their operations' descriptions.
const char* controlTip(std::string_view control);

// The operation of the button with this object name ("D4", "S3"); nullptr when there is none.
const Operation* operationOfControl(std::string_view control);

// The operation of the preset with this index into vorgaben; nullptr outside 0..11.
const Operation* presetOperation(int index);

// A parameter's value as the model keeps it between presses and the session file keeps it
// between runs: under the ids of the operation and the parameter.
struct KeptValue {
    std::string operation;
    std::string parameter;
    ParameterValue value;
    bool operator==(const KeptValue&) const = default;
};

// The values an operation runs with: for its filter-settings parameter `settings`, for each
// other one the value kept in `kept` for it (as the model keeps them) or else its default.
ParameterValues valuesFor(
    const Operation& operation, const FilterSettings& settings, const std::vector<KeptValue>& kept);
