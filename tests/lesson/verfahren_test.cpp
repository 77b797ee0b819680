// The menu "Verfahren" as the table makes it: which operations it offers, their texts and
// groups, and what each dialog says it takes from the main window.

#include "lesson/verfahren.h"
#include "model/operations.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

// Checks the menu against the operation table from both directions, then the sentences of the
// dialogs. The first test walks the groups and records each operation's group index by its id. It
// then walks operations() to see that exactly the expected ids were recorded, and compares the
// indexes for grouping and order. The second test needs no menu: it looks operations up by id and
// passes a border option along.
TEST(VerfahrenMenu, OffersEveryOperationWithoutAButtonOrWithAnItemOnceInItsGroup)
{
    const auto groups = verfahrenMenu();
    std::map<std::string, std::size_t> groupOf;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        ASSERT_FALSE(groups[g].empty());
        for (const VerfahrenItem& item : groups[g]) {
            SCOPED_TRACE(item.operation->id);
            // emplace refuses a key it already holds, so an operation listed twice fails here,
            // even when the second entry stands in another group.
            EXPECT_TRUE(groupOf.emplace(item.operation->id, g).second);
            const std::string expected = item.operation->menuItem
                ? item.operation->menuItem
                : std::string(item.operation->caption) + " …";
            EXPECT_EQ(item.text, expected);
        }
    }
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.id);
        // An own menuItem is enough, whatever the control or kind; without one, a control, Preset
        // or Filter keeps the operation out.
        const bool offered = operation.menuItem
            || (!operation.control && operation.kind != OperationKind::Preset
                && operation.kind != OperationKind::Filter);
        EXPECT_EQ(groupOf.count(operation.id), offered ? 1U : 0U);
    }

    // The families that belong together share a group, and the groups stand in teaching order.
    ASSERT_TRUE(groupOf.count("vorzeichen") && groupOf.count("kantenstaerke")
        && groupOf.count("median") && groupOf.count("rauschen-salz") && groupOf.count("schwelle"));
    // operator[] yields group 0 for an absent id, hence the presence check on five ids beforehand.
    EXPECT_EQ(groupOf["vorzeichen"], groupOf["kantenstaerke"]);
    EXPECT_EQ(groupOf["median"], groupOf["minimum"]);
    EXPECT_EQ(groupOf["median"], groupOf["maximum"]);
    EXPECT_EQ(groupOf["rauschen-salz"], groupOf["rauschen-gauss"]);
    EXPECT_EQ(groupOf["schwelle"], groupOf["ausgleich"]);
    // Strictly rising indexes also prove that these four families lie in four different groups.
    EXPECT_LT(groupOf["kantenstaerke"], groupOf["median"]);
    EXPECT_LT(groupOf["median"], groupOf["rauschen-salz"]);
    EXPECT_LT(groupOf["rauschen-salz"], groupOf["schwelle"]);
}

TEST(VerfahrenMenu, TheDialogNamesWhatItTakesFromTheMainWindow)
{
    struct Case {
        const char* id;
        BorderOption border;
        const char* sentence;
    };
    // The border's name ends the sentence only where the operation uses it; for "schwelle" the
    // passed Spiegeln leaves no trace.
    const Case cases[] = {
        { "median", BorderOption::Spiegeln,
            "Verwendet die Randoption des Hauptfensters: Spiegeln" },
        { "kantenstaerke", BorderOption::Ignorieren,
            "Verwendet die Randoption des Hauptfensters: Ignorieren" },
        { "vorzeichen", BorderOption::Spiegeln,
            "Verwendet die Matrix, den Faktor und die Randoption des Hauptfensters: Spiegeln" },
        { "filter", BorderOption::Erweitern,
            "Verwendet die Matrix, den Faktor und die Randoption des Hauptfensters: Erweitern" },
        { "schwelle", BorderOption::Spiegeln, "" },
        { "rauschen-salz", BorderOption::Spiegeln, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The result of findOperation is dereferenced unchecked, so every id in the cases must
        // exist in the table.
        EXPECT_EQ(usesSentence(*findOperation(c.id), c.border), c.sentence);
    }
}
