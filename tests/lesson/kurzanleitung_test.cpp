// The Kurzanleitung's page: every operation under its group, the keys as declared, and the worked
// example that adds up on whatever photograph it is given.

#include "lesson/kurzanleitung.h"
#include "model/operations.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <regex>

using test::pixelAt;
using test::randomPicture;

namespace {

// Without arguments the page has no photograph and no declared keys, so each test passes just what
// it looks at. The spans do not own their arrays, which have to outlive the call.
std::string page(const TBitmap* foto = nullptr, std::span<const MenuItemKeys> menuKeys = {},
    std::span<const ToolWindowKeys> toolKeys = {})
{
    return kurzanleitungHtml(foto, menuKeys, toolKeys);
}

} // namespace

TEST(Kurzanleitung, DescribesEveryOperationUnderItsGroup)
{
    const std::string html = page();
    // The positions of the three headings serve as borders: a row belongs to the group whose
    // heading it follows and whose next heading it precedes.
    const std::size_t colours = html.find("<h3>Farben (Knöpfe)</h3>");
    const std::size_t geometric = html.find("<h3>Spiegeln und Drehen (Knöpfe unten links)</h3>");
    const std::size_t beyond
        = html.find("<h3>Weitere Verfahren (Menü „Verfahren“ oder auf der Befehlszeile mit "
                    "--apply)</h3>");
    ASSERT_NE(colours, std::string::npos);
    ASSERT_NE(geometric, std::string::npos);
    ASSERT_NE(beyond, std::string::npos);
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.id);
        const std::size_t at = html.find("<tr><td><b>" + htmlEscaped(operation.caption)
            + "</b></td><td>" + htmlEscaped(operation.description) + "</td></tr>");
        ASSERT_NE(at, std::string::npos);
        // Asked before the kind Pixels, so an operation whose id starts with "spiegeln" is looked
        // for under the turning heading whatever its kind.
        const bool turnsOrMirrors = operation.kind == OperationKind::Turn
            || std::string_view(operation.id).starts_with("spiegeln");
        if (turnsOrMirrors) {
            EXPECT_GT(at, geometric);
            EXPECT_LT(at, beyond);
        } else if (operation.kind == OperationKind::Pixels && !operation.control) {
            // An operation on pixels without a control has no button to be described with, so its
            // row stands under the last heading.
            EXPECT_GT(at, beyond);
        } else if (operation.kind == OperationKind::Pixels) {
            EXPECT_GT(at, colours);
            EXPECT_LT(at, geometric);
        } else {
            // The remaining kinds are described before the first of the three headings.
            EXPECT_LT(at, colours);
        }
    }
}

TEST(Kurzanleitung, ListsTheKeysAsDeclaredInTheirOrderAndEscaped)
{
    const MenuItemKeys menuKeys[] = {
        { { "Ctrl+S" }, "Abbildung speichern", "Datei" },
        { { "Ctrl+Y", "Ctrl+Shift+Z" }, "Wiederholen", "Bearbeiten" },
    };
    // The texts hold <, & and, in the window's title below, quotation marks, so that a place where
    // the page forgets to escape shows up as a row not found.
    constexpr KeyHelp kTestKeys[] = { { "<", "kleiner & feiner" }, { "N", "weiter" } };
    const ToolWindowKeys toolKeys[] = { { "Im \"Testfenster\"", kTestKeys } };
    const std::string html = page(nullptr, menuKeys, toolKeys);

    const std::size_t main = html.find("<h3>Im Hauptfenster</h3>");
    const std::size_t save
        = html.find("<tr><td><b>Ctrl+S</b></td><td>Abbildung speichern (Menü Datei)</td></tr>");
    // An item with two key sequences gets one row, with both joined by "oder".
    const std::size_t redo = html.find(
        "<tr><td><b>Ctrl+Y oder Ctrl+Shift+Z</b></td><td>Wiederholen (Menü Bearbeiten)</td></tr>");
    const std::size_t heading = html.find("<h3>Im &quot;Testfenster&quot;</h3>");
    const std::size_t smaller
        = html.find("<tr><td><b>&lt;</b></td><td>kleiner &amp; feiner</td></tr>");
    const std::size_t next = html.find("<tr><td><b>N</b></td><td>weiter</td></tr>");
    // Checked before the order is compared: npos is the largest std::size_t, so a missing entry on
    // the right of EXPECT_LT would pass as a late one.
    for (const std::size_t at : { main, save, redo, heading, smaller, next })
        ASSERT_NE(at, std::string::npos);
    EXPECT_LT(main, save);
    EXPECT_LT(save, redo);
    EXPECT_LT(redo, heading);
    EXPECT_LT(heading, smaller);
    EXPECT_LT(smaller, next);
    // Enter is the hidden item's key, listed with the filter before every declared one.
    EXPECT_LT(html.find("<b>Eingabetaste</b>"), save);
}

TEST(Kurzanleitung, TheWorkedExampleAddsUpOnThePictureGiven)
{
    std::mt19937 random(7);
    const TBitmap foto
        = randomPicture(kBeispielX + 20, kBeispielY + 10, PixelFormat::Bit24, random);
    // Kept in a named string, as the regex iterators and matches below point into it.
    const std::string html = page(&foto);
    ASSERT_NE(html.find("<h2>Ein Beispiel zum Nachrechnen</h2>"), std::string::npos);

    // Nine cells "weight · value = product" with the red values around the pixel.
    const std::regex cell("<td align=\"center\">(-?\\d+) · (\\d+) = (-?\\d+)</td>");
    long long sum = 0;
    int cells = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), cell);
         it != std::sregex_iterator(); ++it, ++cells) {
        const int weight = std::stoi((*it)[1]);
        const int value = std::stoi((*it)[2]);
        // The cells are read row by row from the top left: cell 0 gives dx -1 and dy -1, cell 5
        // gives dx 1 and dy 0.
        const int dx = cells % 3 - 1;
        const int dy = cells / 3 - 1;
        SCOPED_TRACE(cells);
        EXPECT_EQ(value, pixelAt(foto, kBeispielX + dx, kBeispielY + dy).r);
        EXPECT_EQ(std::stoll((*it)[3]), static_cast<long long>(weight) * value);
        sum += std::stoll((*it)[3]);
    }
    EXPECT_EQ(cells, 9);
    std::smatch result;
    // The \1 demands that the number divided is the very sum written before it.
    ASSERT_TRUE(std::regex_search(html, result,
        std::regex("Summe: (-?\\d+)\\. Geteilt durch den Faktor: \\1 / (\\d+) = (-?\\d+) Rest "
                   "(-?\\d+)\\. Ergebnis im Rotkanal: (\\d+)\\.")));
    EXPECT_EQ(std::stoll(result[1]), sum);
    const long long factor = std::stoll(result[2]);
    // Division in C++ cuts towards zero and the remainder takes the sign of the sum: -7 by 3 is -2
    // Rest -1. The page has to write negative sums the same way.
    EXPECT_EQ(std::stoll(result[3]), sum / factor);
    EXPECT_EQ(std::stoll(result[4]), sum % factor);
    // The quotient is limited to a byte's range only here, after the division, so -2 becomes 0 and
    // 336 becomes 255.
    EXPECT_EQ(std::stoll(result[5]), std::clamp(sum / factor, 0LL, 255LL));
}

TEST(Kurzanleitung, GoesWithoutTheExampleWhereThePictureCannotHoldIt)
{
    std::mt19937 random(1);
    // The columns end at kBeispielX - 1 and the rows at kBeispielY. The example reads up to one
    // beyond its pixel both ways, so this picture is two columns and one row short.
    const TBitmap small = randomPicture(kBeispielX, kBeispielY + 1, PixelFormat::Bit24, random);
    // The cast gives both elements one type, without which the list's type could not be deduced.
    // No picture and a small one have to lead to the same: the example is left out, the other
    // chapters stay.
    for (const TBitmap* foto : { static_cast<const TBitmap*>(nullptr), &small }) {
        const std::string html = page(foto);
        EXPECT_EQ(html.find("Ein Beispiel zum Nachrechnen"), std::string::npos);
        EXPECT_NE(html.find("<h2>Die Operationen</h2>"), std::string::npos);
        EXPECT_NE(html.find("<h2>Tasten</h2>"), std::string::npos);
    }
}
