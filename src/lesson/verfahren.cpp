/*
 * Sorts the operation table into the menu's groups and supplies the sentences, names and ready
 * kernels that the operation dialogs show. The menu is built in one walk over operations(): rows
 * that offeredInMenu() turns down are dropped, and each other row goes to a fixed group, to a
 * group opened for its family, or into one of its own. Belonging to a family is decided by a row's
 * address, not its content. The items point into the table, so its rows must outlive the menu and
 * stay where they are.
 */
#include "lesson/verfahren.h"

#include "model/operations.h"
#include "model/preview.h"
#include "ops/families.h"
#include "ops/colour.h"
#include "ops/edges.h"
#include "ops/equalise.h"
#include "ops/explain.h"
#include "ops/noise.h"
#include "ops/rank.h"
#include "ops/threshold.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <utility>

namespace {

using Family = std::span<const Operation> (*)();

// The families whose items share a group, the groups in the menu's order.
const std::vector<std::vector<Family>>& familyGroups()
{
    static const std::vector<std::vector<Family>> groups {
        { edgeOperations },
        { rankOperations },
        { noiseOperations },
        { thresholdOperations, equaliseOperations },
        { colourOperations },
    };
    return groups;
}

bool inFamily(const Operation& operation, std::span<const Operation> family)
{
    // Holds only for a row that lies in the family's own storage; a copy of the same row would
    // count as belonging to no family.
    return !family.empty() && &operation >= family.data()
        && &operation < family.data() + family.size();
}

} // namespace

bool offeredInMenu(const Operation& operation)
{
    if (operation.menuItem)
        return true;
    // Without a menu text of its own, a row with a button is left out, and so is one of any other
    // kind.
    return !operation.control
        && (operation.kind == OperationKind::Pixels || operation.kind == OperationKind::Turn);
}

std::vector<std::vector<VerfahrenItem>> verfahrenMenu()
{
    const auto& grouped = familyGroups();
    // A group for each entry of familyGroups(), then one for each other family as the table
    // meets it (by the family's first row); a registered row belongs to no family.
    std::vector<std::vector<VerfahrenItem>> groups(grouped.size());
    // Each family is recognised by the address of its first row, paired with its index in
    // `groups`.
    std::vector<std::pair<const Operation*, std::size_t>> otherFamilies;
    std::vector<std::vector<VerfahrenItem>> registered;
    for (const Operation& operation : operations()) {
        if (!offeredInMenu(operation))
            continue;
        VerfahrenItem item { &operation,
            operation.menuItem ? std::string(operation.menuItem)
                               : std::string(operation.caption) + " …" };
        std::optional<std::size_t> group;
        for (std::size_t g = 0; g < grouped.size(); ++g) {
            for (const Family family : grouped[g]) {
                // The first match wins; testing `group` first keeps a later family from
                // overwriting it.
                if (!group && inFamily(operation, family()))
                    group = g;
            }
        }
        for (const std::span<const Operation> family : operationFamilies()) {
            if (group || !inFamily(operation, family))
                continue;
            const auto met = std::find_if(otherFamilies.begin(), otherFamilies.end(),
                [&](const auto& other) { return other.first == family.data(); });
            if (met != otherFamilies.end()) {
                group = met->second;
            } else {
                // The size before the append is the new group's index: with five fixed groups, the
                // first other family gets 5.
                group = groups.size();
                groups.emplace_back();
                otherFamilies.emplace_back(family.data(), *group);
            }
        }
        // Registered rows wait in their own list, so that they follow every family's group even
        // when the table has them earlier.
        if (group)
            groups[*group].push_back(std::move(item));
        else
            registered.push_back({ std::move(item) });
    }
    for (auto& group : registered)
        groups.push_back(std::move(group));
    // Must come last: `group` and `otherFamilies` hold indices into `groups`, which removing an
    // empty group would shift.
    std::erase_if(groups, [](const auto& group) { return group.empty(); });
    return groups;
}

std::string usesSentence(const Operation& operation, BorderOption border)
{
    // Asked first, so an operation that passes both tests gets the longer sentence.
    if (readsKernel(operation))
        return std::string("Verwendet die Matrix, den Faktor und die Randoption des "
                           "Hauptfensters: ")
            + borderName(border);
    if (readsFilterSettings(operation))
        return std::string("Verwendet die Randoption des Hauptfensters: ") + borderName(border);
    return {};
}

std::string shownName(const char* name)
{
    std::string shown(name);
    // The cast matters because islower() and toupper() are undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    if (!shown.empty() && std::islower(static_cast<unsigned char>(shown[0])))
        shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
    return shown;
}

std::span<const KernelChoice> edgeKernels()
{
    // Static, because the returned span only points at the array. The weights of each kernel sum
    // to 0, so an evenly coloured area gives 0.
    static constexpr KernelChoice kKernels[] = {
        { "Sobel x", { -1, 0, 1, -2, 0, 2, -1, 0, 1 }, 1 },
        { "Sobel y", { -1, -2, -1, 0, 0, 0, 1, 2, 1 }, 1 },
        { "Prewitt x", { -1, 0, 1, -1, 0, 1, -1, 0, 1 }, 1 },
        { "Prewitt y", { -1, -1, -1, 0, 0, 0, 1, 1, 1 }, 1 },
        { "Laplace", { 0, 1, 0, 1, -4, 1, 0, 1, 0 }, 1 },
    };
    return kKernels;
}
