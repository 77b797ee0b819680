// Practice tasks: the answers are the operations' own pixels, every hint fires on the wrong
// answer of its kind, the task sequence follows from the set's number alone, the tally counts
// each task once, and the Pixel-Lupe keeps an open task's result back.

#include "image/error.h"
#include "lesson/lupe.h"
#include "lesson/uebung.h"
#include "model/model.h"
#include "model/operations.h"
#include "ops/filter.h"
#include "ops/rank.h"
#include "ops/threshold.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using test::Pixel;

const Operation& op(const char* id) { return *findOperation(id); }

// The settings make up one single parameter value. The rank tasks are posed with them too, though
// for those the border option is the part that decides.
ParameterValues filterValues(const Kernel& kernel, std::uint16_t factor, BorderOption border)
{
    return { FilterSettings { kernel, factor, border } };
}

int channelOf(const Pixel& p, Channel channel)
{
    return channel == Channel::Rot ? p.r : channel == Channel::Gruen ? p.g : p.b;
}

// The complete right answers in the order of the fields. The tests copy them and spoil single
// ones, so an index into the answers is the index of a field in the task.
Antworten answersOf(const Uebung& u)
{
    Antworten answers;
    for (const Feld& f : u.fields)
        answers.push_back(f.answer);
    return answers;
}

// A 5 x 4 picture whose red values name their place (10 · (5y + x) + 7) and whose green and
// blue run the other ways, so that a value from the wrong side is never the right one.
TBitmap placesPicture()
{
    // The formulas stay within a byte: red runs from 7 to 197, green from 250 down to 193, blue
    // from 30 to 154. The pixel (2, 1), used in many of the hints, is (77, 223, 72).
    TBitmap picture = test::marked(5, 4, PixelFormat::Bit24);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x)
            test::setPixel(picture, x, y,
                { static_cast<std::uint8_t>(10 * (5 * y + x) + 7),
                    static_cast<std::uint8_t>(250 - 12 * x - 3 * y),
                    static_cast<std::uint8_t>(30 + 40 * y + x), 0 });
    }
    return picture;
}

// Every pixel of a 6 x 5 picture is posed as a task and compared with a bitmap on which the
// operation itself has run, so the answers cannot drift from the operations. The right answers
// must also pass pruefen(). For the pixels the filter computes, its fields are checked against
// each other too.
TEST(UebungAnswers, AreThoseOfTheOperationsOwnPixelsAtEveryPlaceAndBorderOption)
{
    std::mt19937 random(36);
    const TBitmap picture = test::randomPicture(6, 5, PixelFormat::Bit24, random);
    // Asymmetric kernels: one that stays inside 0..255 mostly, one whose results go beyond both.
    const Kernel kernels[] = { { 1, 2, 3, 0, 5, -1, 2, 4, -3 }, { -4, 0, 9, 7, -8, 3, 1, 6, -2 } };
    // Goes with the kernels by index: the first is divided by 13, the second by 1.
    const std::uint16_t factors[] = { 13, 1 };
    const Operation* ranks[] = { &op("median"), &op("minimum"), &op("maximum") };
    const Rank rankOf[] = { Rank::Median, Rank::Minimum, Rank::Maximum };
    for (const BorderOption border : kBorderOptions) {
        for (std::size_t k = 0; k < 2; ++k) {
            // The operations change the bitmap they are given, so each run gets a fresh copy, and
            // the task is posed on the untouched picture.
            TBitmap after = picture;
            filtern(border, kernels[k], factors[k], after);
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 6; ++x) {
                    for (const Channel c : { Channel::Rot, Channel::Gruen, Channel::Blau }) {
                        SCOPED_TRACE(::testing::Message()
                            << borderName(border) << " kernel " << k << " (" << x << ", " << y
                            << ") " << static_cast<int>(c));
                        const Uebung u = aufgabe(picture, { x, y }, c, op("filter"),
                            filterValues(kernels[k], factors[k], border));
                        EXPECT_EQ(u.fields.back().answer, channelOf(test::pixelAt(after, x, y), c));
                        EXPECT_TRUE(pruefen(u, answersOf(u)).allRight());
                        // Such a pixel, in the outer ring under "Ignorieren", keeps its value and
                        // has no products to check.
                        if (u.unchanged)
                            continue;
                        // Fields 0 to 8 are the products in reading order, 9 is the sum, 10 the
                        // quotient, 11 the remainder and 12 the result.
                        ASSERT_EQ(u.fields.size(), 13U);
                        std::int64_t sum = 0;
                        for (std::size_t i = 0; i < 9; ++i) {
                            EXPECT_EQ(u.fields[i].answer, kernels[k][i] * u.read[i]);
                            EXPECT_EQ(std::stoi(u.values[i].text), u.read[i]);
                            sum += u.fields[i].answer;
                        }
                        EXPECT_EQ(u.fields[9].answer, sum);
                        // Quotient and remainder rebuild the sum, for negative sums too: -117 * 2
                        // - 1 = -235. That ties the three fields together without repeating the
                        // division.
                        EXPECT_EQ(u.fields[10].answer * factors[k] + u.fields[11].answer, sum);
                    }
                }
            }
        }
        for (std::size_t r = 0; r < 3; ++r) {
            TBitmap after = picture;
            rangfolge(rankOf[r], border, after);
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 6; ++x) {
                    SCOPED_TRACE(::testing::Message() << borderName(border) << " " << ranks[r]->id
                                                      << " (" << x << ", " << y << ")");
                    const Uebung u = aufgabe(picture, { x, y }, Channel::Gruen, *ranks[r],
                        filterValues(kStartKernel, 1, border));
                    EXPECT_EQ(u.fields.back().answer,
                        channelOf(test::pixelAt(after, x, y), Channel::Gruen));
                    EXPECT_TRUE(pruefen(u, answersOf(u)).allRight());
                }
            }
        }
    }
    // The two ways to give the threshold: a number, here 100, and a named choice, which stands for
    // Otsu's method. The named one is checked against otsuSchwelle() on the whole, unchanged
    // picture.
    for (const ParameterValue schwelle :
        { ParameterValue { std::int64_t { 100 } }, ParameterValue { Named { 0 } } }) {
        TBitmap after = picture;
        const bool otsu = std::holds_alternative<Named>(schwelle);
        schwellenwert(otsu ? otsuSchwelle(picture) : 100, after);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                const Uebung u
                    = aufgabe(picture, { x, y }, Channel::Blau, op("schwelle"), { schwelle });
                // Red is read although the task is in blue, because the threshold writes the same
                // value to all three channels.
                EXPECT_EQ(u.fields.back().answer, test::pixelAt(after, x, y).r);
                EXPECT_TRUE(pruefen(u, answersOf(u)).allRight());
            }
        }
    }
}

TEST(UebungTask, ShowsTheValuesAsReadWithWhereBorderCellsComeFrom)
{
    const TBitmap picture = placesPicture();
    const Uebung u = aufgabe(picture, { 0, 0 }, Channel::Rot, op("filter"),
        filterValues({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 32, BorderOption::Spiegeln));
    EXPECT_EQ(u.heading, "Pixel (0, 0) – in der Ecke oben links – Kanal Rot");
    EXPECT_EQ(u.settings, "Filter: Matrix 1 2 3 / 4 5 6 / 7 8 9 – Faktor 32 – Rand: Spiegeln");
    EXPECT_TRUE(u.amRand);
    // Above the top row lies the bottom one, left of the first column the last; the corner
    // repeats the corner pixel.
    EXPECT_EQ(u.values[0].text, "7");
    EXPECT_EQ(u.values[0].note, "aus (0, 0)");
    EXPECT_EQ(u.values[1].note, "aus (0, 3)");
    // The cell above (0, 0) has the row -1 and comes from row 3: 10 * (5 * 3 + 0) + 7 = 157.
    EXPECT_EQ(u.values[1].text, "157");
    EXPECT_EQ(u.values[3].note, "aus (4, 0)");
    EXPECT_TRUE(u.values[3].shaded);
    EXPECT_FALSE(u.values[4].shaded);
    EXPECT_EQ(u.values[8].text, "67");
    EXPECT_EQ(u.fields.front().label, "Produkt oben links");
    EXPECT_EQ(u.fields.back().label, "Ergebnis");

    // The columns run from 0 to 4, so 5 is the first one outside; the pixel is refused by an
    // exception and not moved into the picture.
    EXPECT_THROW(aufgabe(picture, { 5, 0 }, Channel::Rot, op("filter"),
                     filterValues(kStartKernel, 1, BorderOption::Spiegeln)),
        AppError);
    // An operation that cannot be practised throws too; uebbar() answers the same question
    // beforehand.
    EXPECT_THROW(aufgabe(picture, { 1, 1 }, Channel::Rot, op("graustufen"), {}), AppError);
    EXPECT_FALSE(uebbar(op("graustufen")));
    EXPECT_TRUE(uebbar(op("gauss")));
}

// Every hint, each fired by a made-up wrong answer of its kind with the other fields right.
TEST(UebungHints, EachWrongAnswerGetsItsSentenceFromTheNumbersTyped)
{
    const TBitmap picture = placesPicture();
    // Each coefficient is its position plus 1. At (2, 1) the red values read are 17 27 37, 67 77
    // 87 and 117 127 137, which gives the sum 1 · 17 + 2 · 27 + … + 9 · 137 = 4425 met in many
    // cases below; 4425 / 32 is 138 with the remainder 9.
    const Kernel ramp { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const Kernel signedKernel { -1, -1, -1, -1, 9, -1, -1, -1, -1 };
    // Makes the quotient negative, for the rules below 0: the green 235 at (1, 1) with the factor
    // 2 gives -117 with the remainder -1, since the division cuts towards 0.
    const Kernel negate { 0, 0, 0, 0, -1, 0, 0, 0, 0 };
    const BorderOption border = BorderOption::Spiegeln;
    // One wrong answer with the sentence it has to bring. The task is posed from the operation,
    // values, pixel and channel, its right answers are taken, the one at `field` is replaced by
    // what `wrong` returns, and then the fields in `more` are set.
    struct Case {
        const char* what;
        const char* operation;
        ParameterValues values;
        TPoint pixel;
        Channel channel;
        // What an index means depends on the operation: the products and the steps after them in a
        // filter, the nine sorted values and then the result in a rank, the brightness and then
        // the result in a threshold. Under "Ignorieren" a ring pixel has its result at 0.
        std::size_t field;
        // The wrong answer, from the right ones.
        std::int64_t (*wrong)(const Uebung& u);
        std::string hint;
        // More fields typed otherwise, after the wrong one.
        std::vector<std::pair<std::size_t, std::int64_t>> more {};
    };
    const Case cases[] = {
        { "a wrong product", "filter", filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 1, [](const Uebung& u) { return u.fields[1].answer + 9; },
            "2 · 27 ist 54, nicht 63." },
        { "a wrong product with a negative coefficient", "filter",
            filterValues(signedKernel, 1, BorderOption::Erweitern), { 2, 1 }, Channel::Rot, 0,
            [](const Uebung& u) { return -u.fields[0].answer; }, "(-1) · 17 ist -17, nicht 17." },
        { "a border value from the opposite side under Erweitern", "filter",
            filterValues(ramp, 32, BorderOption::Erweitern), { 0, 2 }, Channel::Rot, 3,
            [](const Uebung& u) {
                // The left neighbour of (0, 2) has the coefficient 4. Read from the opposite edge
                // it is 147 and the product 588; "Erweitern" repeats (0, 2) itself, which gives 4
                // · 107 = 428.
                return 4 * std::int64_t { 147 }; /* (4, 2) */
            },
            "Dieser Randwert kommt bei „Erweitern“ aus (0, 2), nicht aus (4, 2)." },
        { "a border value reflected under Spiegeln", "filter",
            filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 0 }, Channel::Rot, 1,
            [](const Uebung& u) {
                // The cell above (2, 0) has the coefficient 2. "Spiegeln" takes it from the bottom
                // row, 2 · 177 = 354; here the row next to the edge is taken, 2 · 77 = 154.
                return 2 * std::int64_t { 77 }; /* (2, 1) */
            },
            "Dieser Randwert kommt bei „Spiegeln“ aus (2, 3), nicht aus (2, 1)." },
        { "a missing row", "filter", filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 9,
            [](const Uebung& u) {
                // Leaves out 268 + 385 + 522 = 1175, so 3250 is typed. With the products
                // themselves right, pruefen() has to recognise the row by this number.
                return u.fields[9].answer - u.fields[3].answer - u.fields[4].answer
                    - u.fields[5].answer;
            },
            "Die Summe der Produkte ist 4425: Zeile 2 fehlt." },
        { "a missing column", "filter", filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 9,
            [](const Uebung& u) {
                return u.fields[9].answer - u.fields[2].answer - u.fields[5].answer
                    - u.fields[8].answer;
            },
            "Die Summe der Produkte ist 4425: Spalte 3 fehlt." },
        { "one product missing", "filter", filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 9,
            [](const Uebung& u) { return u.fields[9].answer - u.fields[7].answer; },
            "Die Summe der Produkte ist 4425: das Produkt unten (1016) fehlt." },
        { "a negative product added", "filter",
            filterValues(signedKernel, 1, BorderOption::Spiegeln), { 2, 1 }, Channel::Rot, 9,
            [](const Uebung& u) { return u.fields[9].answer - 2 * u.fields[0].answer; },
            "Die Summe der Produkte ist 77: -17 wird abgezogen, nicht addiert." },
        { "a sum simply wrong", "filter", filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 9, [](const Uebung& u) { return u.fields[9].answer + 1; },
            "Die Summe der Produkte ist 4425, nicht 4426." },
        { "a quotient with the remainder kept", "filter",
            filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 1 }, Channel::Rot, 10,
            [](const Uebung& u) { return u.fields[10].answer + 1; },
            "Beim Teilen fällt der Rest weg: 4425 / 32 = 138 Rest 9." },
        { "a quotient rounded down below zero", "filter", filterValues(negate, 2, border), { 1, 1 },
            Channel::Gruen, 10, [](const Uebung& u) { return u.fields[10].answer - 1; },
            "Beim Teilen fällt der Rest weg: -235 / 2 = -117 Rest -1." },
        { "a remainder of the wrong sign", "filter", filterValues(negate, 2, border), { 1, 1 },
            Channel::Gruen, 11, [](const Uebung& u) { return -u.fields[11].answer; },
            "Der Rest hat das Vorzeichen der Summe: -235 / 2 = -117 Rest -1." },
        { "a quotient far off", "filter", filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 10, [](const Uebung&) { return std::int64_t { 12 }; },
            "4425 / 32 ist 138, nicht 12." },
        { "a remainder wrong", "filter", filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 11, [](const Uebung& u) { return u.fields[11].answer + 2; },
            "Der Rest ist 4425 − 138 · 32 = 9, nicht 11." },
        { "an unbounded result", "filter", filterValues(ramp, 1, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 12, [](const Uebung& u) { return u.fields[10].answer; },
            "Über 255 wird auf 255 begrenzt: aus 4425 wird 255." },
        { "a negative result", "filter", filterValues(negate, 1, border), { 3, 2 }, Channel::Gruen,
            12, [](const Uebung& u) { return u.fields[10].answer; },
            "Unter 0 wird auf 0 begrenzt: aus -208 wird 0." },
        { "a result that is not the quotient", "filter",
            filterValues(ramp, 32, BorderOption::Spiegeln), { 2, 1 }, Channel::Rot, 12,
            [](const Uebung&) { return std::int64_t { 126 }; },
            "Der Quotient 138 liegt zwischen 0 und 255 und bleibt: das Ergebnis ist 138, nicht "
            "126." },
        { "a ring pixel under Ignorieren computed", "filter",
            filterValues(ramp, 32, BorderOption::Ignorieren), { 0, 1 }, Channel::Rot, 0,
            [](const Uebung&) { return std::int64_t { 40 }; },
            "Bei „Ignorieren“ behält ein Pixel am Rand seinen Wert: 57, nicht 40." },
        { "median values not in order", "median", filterValues(ramp, 1, border), { 2, 1 },
            Channel::Rot, 1, [](const Uebung&) { return std::int64_t { 37 }; },
            "Aufsteigend sortiert steht 27 vor 37.", { { 2, 27 } } },
        { "median value missing", "median", filterValues(ramp, 1, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 0, [](const Uebung&) { return std::int64_t { 18 }; },
            "17 fehlt in der Reihe, 18 steht zu oft darin." },
        { "median border value from the wrong side", "median",
            filterValues(ramp, 1, BorderOption::Erweitern), { 0, 0 }, Channel::Rot, 3,
            [](const Uebung&) { return std::int64_t { 17 }; },
            "Dieser Randwert kommt bei „Erweitern“ aus (0, 0), nicht aus (4, 0).",
            // The left neighbour (0, 0) taken from the right edge, (4, 0): 7 7 7 17 17 47 57 57 67.
            { { 4, 17 }, { 5, 47 } } },
        { "the wrong rank chosen", "median", filterValues(ramp, 1, BorderOption::Spiegeln),
            { 2, 1 }, Channel::Rot, 9, [](const Uebung& u) { return u.fields[5].answer; },
            "Der Median ist der fünfte der sortierten Werte: 77, nicht 87." },
        { "the minimum", "minimum", filterValues(ramp, 1, BorderOption::Spiegeln), { 2, 1 },
            Channel::Rot, 9, [](const Uebung& u) { return u.fields[1].answer; },
            "Das Minimum ist der kleinste der sortierten Werte: 17, nicht 27." },
        { "a brightness not shifted", "schwelle", { std::int64_t { 128 } }, { 1, 2 }, Channel::Rot,
            0,
            [](const Uebung& u) {
                // The weighted sum before the shift: 9009 + 35032 + 3108 = 47149. Shifted right by
                // 8 bits it is 184, as 184 · 256 = 47104.
                return std::int64_t { 77 } * u.colour[0] + 151 * u.colour[1] + 28 * u.colour[2];
            },
            "(77 · 117 + 151 · 232 + 28 · 111) >> 8: die Summe 47149 noch um 8 Bit verschieben "
            "(durch 256 teilen, der Rest fällt weg): 184." },
        { "a brightness wrong", "schwelle", { std::int64_t { 128 } }, { 1, 2 }, Channel::Rot, 0,
            [](const Uebung&) { return std::int64_t { 185 }; },
            "(77 · 117 + 151 · 232 + 28 · 111) >> 8 ist 184, nicht 185." },
        { "a threshold reached", "schwelle", { std::int64_t { 184 } }, { 1, 2 }, Channel::Rot, 1,
            [](const Uebung&) { return std::int64_t { 0 }; },
            "184 erreicht die Schwelle 184: das Ergebnis ist 255, nicht 0." },
        { "a threshold missed", "schwelle", { std::int64_t { 185 } }, { 1, 2 }, Channel::Rot, 1,
            [](const Uebung&) { return std::int64_t { 255 }; },
            "184 liegt unter der Schwelle 185: das Ergebnis ist 0, nicht 255." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Uebung u = aufgabe(picture, c.pixel, c.channel, op(c.operation), c.values);
        Antworten answers = answersOf(u);
        // The other answers stay right, so the hint can come from no field but those changed. at()
        // throws if a case names a field the task does not have.
        answers.at(c.field) = c.wrong(u);
        // Set after the wrong answer, for mistakes that show in several sorted values at once.
        for (const auto& [field, value] : c.more)
            answers.at(field) = value;
        const Pruefung p = pruefen(u, answers);
        EXPECT_EQ(p.hint, c.hint);
        EXPECT_FALSE(p.right[c.field]);
        // The marks are given field by field against the right answers, not from the hint: one
        // wrong product does not make the sum after it wrong.
        for (std::size_t i = 0; i < u.fields.size(); ++i)
            EXPECT_EQ(p.right[i], answers[i] == u.fields[i].answer) << i;
    }
}

TEST(UebungHints, AnEmptyFieldIsNamedAndEveryLaterFieldStillMarked)
{
    const Uebung u = aufgabe(placesPicture(), { 2, 1 }, Channel::Rot, op("filter"),
        filterValues({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 32, BorderOption::Spiegeln));
    Antworten answers = answersOf(u);
    answers[9] = std::nullopt;
    answers[12] = 0;
    const Pruefung p = pruefen(u, answers);
    // Two fields are wrong here, but the hint names the first of them.
    EXPECT_EQ(p.hint, "Im Feld „Summe“ steht keine ganze Zahl.");
    EXPECT_FALSE(p.right[9]);
    // The quotient is held against its own right answer, so it counts as right even though the sum
    // it comes from is empty.
    EXPECT_TRUE(p.right[10]);
    EXPECT_FALSE(p.right[12]);
    // Fewer answers than fields: the rest are empty.
    EXPECT_EQ(pruefen(u, {}).hint, "Im Feld „Produkt oben links“ steht keine ganze Zahl.");
    EXPECT_EQ(pruefen(u, answersOf(u)).hint, "Alles richtig.");
}

TEST(UebungSequence, GoesInnerEdgeCornerAndFollowsFromTheSetAlone)
{
    // Counts the directions in which the pixel lies on the border: 0 is an inner pixel, 1 an edge,
    // 2 a corner. This is also the order the tasks go through, which makes `i % 3` the expected
    // kind.
    auto kind = [](TPoint p, int w, int h) {
        const int atX = p.x == 0 || p.x == w - 1;
        const int atY = p.y == 0 || p.y == h - 1;
        return atX + atY;
    };
    for (const std::uint64_t satz : { 1ULL, 2ULL, 36ULL, 0xFFFFFFFFULL }) {
        for (std::uint64_t i = 0; i < 12; ++i) {
            const AufgabenOrt ort = aufgabenOrt(640, 480, satz, i);
            EXPECT_EQ(kind(ort.pixel, 640, 480), static_cast<int>(i % 3)) << satz << " " << i;
            EXPECT_TRUE(
                ort.pixel.x >= 0 && ort.pixel.x < 640 && ort.pixel.y >= 0 && ort.pixel.y < 480);
        }
    }
    // The first tasks of set 1 on the built-in photograph's size, as every computer draws them.
    struct Expected {
        std::uint64_t index;
        TPoint pixel;
        Channel channel;
    };
    // Fixed results: a change in the way the places are drawn would give a set number other tasks
    // than before, and this check would fail.
    for (const Expected e : {
             Expected { 0, { 494, 141 }, Channel::Gruen },
             Expected { 1, { 639, 189 }, Channel::Gruen },
             Expected { 2, { 0, 479 }, Channel::Rot },
         }) {
        const AufgabenOrt ort = aufgabenOrt(640, 480, 1, e.index);
        EXPECT_EQ(ort.pixel, e.pixel) << e.index;
        EXPECT_EQ(ort.channel, e.channel) << e.index;
    }
    // A kind the picture lacks passes to the next: a 1 x 1 picture has only its corner, a row
    // of 1 x 5 its inner pixels as edge pixels and its ends as corners.
    for (std::uint64_t i = 0; i < 6; ++i) {
        EXPECT_EQ(aufgabenOrt(1, 1, 7, i).pixel, (TPoint { 0, 0 }));
        const TPoint p = aufgabenOrt(5, 1, 7, i).pixel;
        EXPECT_EQ(p.y, 0);
        // Only the third kind, the corner, has to land on an end; the inner and the edge task both
        // get an x from 1 to 3.
        EXPECT_EQ(p.x == 0 || p.x == 4, i % 3 == 2) << i;
        const TPoint q = aufgabenOrt(2, 2, 7, i).pixel;
        EXPECT_TRUE(q.x <= 1 && q.y <= 1);
    }
    EXPECT_THROW(aufgabenOrt(0, 5, 1, 0), AppError);

    Uebungslauf lauf;
    lauf.setSatz(36);
    const AufgabenOrt first = lauf.naechsterOrt(640, 480);
    // Moves the sequence on, so that the comparison after the second setSatz() shows a real return
    // to the first task. The same number set again restarts as well.
    lauf.naechsterOrt(640, 480);
    lauf.setSatz(36);
    EXPECT_EQ(lauf.naechsterOrt(640, 480).pixel, first.pixel);
}

// One run of tasks with the tally checked along the way. A task is settled by its first check or
// by showing its solution, whichever comes first; posing the next task without either leaves the
// tally as it was.
TEST(UebungTally, CountsEachTaskOnceAtItsFirstCheckOrItsSolution)
{
    const TBitmap picture = placesPicture();
    const ParameterValues values
        = filterValues({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 32, BorderOption::Spiegeln);
    auto task = [&](TPoint p) { return aufgabe(picture, p, Channel::Rot, op("filter"), values); };
    Uebungslauf lauf;
    EXPECT_EQ(lauf.bilanz(), "Noch keine Aufgabe geprüft.");
    EXPECT_FALSE(lauf.verborgen());

    lauf.stelle(task({ 2, 1 })); // right at once
    EXPECT_EQ(lauf.verborgen(), (HiddenTask { { 2, 1 }, Channel::Rot }));
    EXPECT_TRUE(lauf.pruefe(answersOf(*lauf.uebung())).allRight());
    EXPECT_TRUE(lauf.pruefe(answersOf(*lauf.uebung())).allRight()); // counted once
    EXPECT_EQ(lauf.bilanz(), "1 von 1 Aufgabe richtig");

    lauf.stelle(task({ 0, 0 })); // wrong first, then right: wrong
    Antworten wrong = answersOf(*lauf.uebung());
    wrong[0] = 1;
    EXPECT_FALSE(lauf.pruefe(wrong).allRight());
    lauf.pruefe(answersOf(*lauf.uebung()));
    EXPECT_EQ(lauf.bilanz(), "1 von 2 Aufgaben richtig");

    // (4, 3) is the last pixel of the 5 x 4 picture. It is the one right answer at the border in
    // the total below; the corner (0, 0) was answered wrongly first.
    lauf.stelle(task({ 4, 3 })); // right at a corner
    lauf.pruefe(answersOf(*lauf.uebung()));
    lauf.stelle(task({ 1, 1 })); // the solution shown first: wrong, and no longer hidden
    lauf.zeigeLoesung();
    EXPECT_FALSE(lauf.verborgen());
    lauf.pruefe(answersOf(*lauf.uebung()));
    lauf.stelle(task({ 3, 0 })); // never checked: not counted
    lauf.stelle(task({ 3, 1 }));
    EXPECT_EQ(lauf.bilanz(), "2 von 4 Aufgaben richtig, davon 1 am Rand");
    // Another set starts its sequence afresh; the task posed goes, the tally stays.
    lauf.setSatz(9);
    EXPECT_FALSE(lauf.uebung());
    EXPECT_FALSE(lauf.verborgen());
    EXPECT_EQ(lauf.bilanz(), "2 von 4 Aufgaben richtig, davon 1 am Rand");
}

// A task in red can be read off from green if both channels hold the same values wherever the task
// reads, since the same calculation then gives the same result. Each case sets which pixels have
// green equal to red and checks whether the hidden task still names red or names no channel, which
// stands for all.
TEST(UebungHidden, EveryChannelIsKeptBackWhereAnotherReadsTheSameValues)
{
    // The pixel (2, 1) of a 5 x 4 picture; `grey` makes green equal to red where it holds.
    struct Case {
        const char* name;
        const char* operation;
        BorderOption border;
        TPoint pixel;
        std::function<bool(int x, int y)> grey;
        bool allKept;
    };
    const auto everywhere = [](int, int) { return true; };
    // The task at (2, 1) reads the columns 1 to 3 and the rows 0 to 2, so the single pixel (3, 2)
    // is enough to tell the channels apart. The corner (0, 0) reads column 4 and row 3 under
    // "Spiegeln", but stays within columns and rows 0 and 1 under "Erweitern".
    const Case cases[] = {
        { "a colour picture", "filter", BorderOption::Spiegeln, { 2, 1 },
            [](int, int) { return false; }, false },
        { "a grey picture", "filter", BorderOption::Spiegeln, { 2, 1 }, everywhere, true },
        { "the median on a grey picture", "median", BorderOption::Spiegeln, { 2, 1 }, everywhere,
            true },
        { "grey but for one neighbour", "filter", BorderOption::Spiegeln, { 2, 1 },
            [](int x, int y) { return !(x == 3 && y == 2); }, false },
        // "Spiegeln" takes the cells above and left of the corner from the opposite edges.
        { "grey beside a corner but where its border reads", "filter", BorderOption::Spiegeln,
            { 0, 0 }, [](int x, int y) { return x < 2 && y < 2; }, false },
        { "grey where the corner's border reads too", "filter", BorderOption::Erweitern, { 0, 0 },
            [](int x, int y) { return x < 2 && y < 2; }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap picture = placesPicture();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                if (c.grey(x, y)) {
                    // A 24-bit row holds blue, green and red for each pixel, so p[2] is red and
                    // p[0] blue.
                    const std::uint8_t* p = picture.constScanLine(y) + 3 * x;
                    // Green takes the red value and blue keeps its own, so the picture is not
                    // truly grey: two equal channels are enough. The bytes are read before
                    // setPixel() writes.
                    test::setPixel(picture, x, y, { p[2], p[2], p[0], 0 });
                }
            }
        }
        const Operation& operation = op(c.operation);
        const ParameterValues values
            = valuesFor(operation, { { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 32, c.border }, {});
        Uebungslauf lauf;
        lauf.stelle(aufgabe(picture, c.pixel, Channel::Rot, operation, values));
        EXPECT_EQ(lauf.verborgen(),
            (HiddenTask { c.pixel, c.allKept ? std::nullopt : std::optional(Channel::Rot) }));
    }
}

// The Lupe shows the same result in several texts, and each of those checked has to hide it: the
// calculation, the copied text and the values after the operation. Only the task's channel at the
// task's pixel is affected.
TEST(UebungHidden, TheLupeKeepsTheTasksResultBackUntilTheSolution)
{
    Model model { 800, 600 };
    model.load(std::make_shared<TBitmap>(placesPicture()));
    const LupeTexts open = lupeTexts(model, 2, 1, true);
    // If the red line were not there at all, the checks below that it is hidden would mean
    // nothing.
    ASSERT_NE(open.nextFilter.find("Rot: "), std::string::npos);
    EXPECT_EQ(open.nextFilter.find(kVerborgen), std::string::npos);

    model.setHiddenTask(HiddenTask { { 2, 1 }, Channel::Rot });
    const LupeTexts hidden = lupeTexts(model, 2, 1, true);
    EXPECT_NE(hidden.nextFilter.find("Rot: beim Üben verborgen\n"), std::string::npos);
    // Green still shows its calculation, which begins with -1, the first coefficient of the kernel
    // the model starts with.
    EXPECT_NE(hidden.nextFilter.find("Grün: (-1)·"), std::string::npos);
    EXPECT_NE(hidden.copied.find("Rot: beim Üben verborgen"), std::string::npos);
    EXPECT_NE(hidden.values.find("nachher: R beim Üben verborgen  G "), std::string::npos);
    // Another pixel shows everything.
    EXPECT_EQ(lupeTexts(model, 3, 1, true).nextFilter.find(kVerborgen), std::string::npos);

    // The threshold makes the channels alike: all three are kept back.
    EXPECT_EQ(verbirg("Pixel (1, 1) – Schwellenwert\nRot: a\nGrün: b\nBlau: c",
                  HiddenTask { { 1, 1 }, std::nullopt }),
        "Pixel (1, 1) – Schwellenwert\nRot: beim Üben verborgen\nGrün: beim Üben verborgen\n"
        "Blau: beim Üben verborgen");
    model.setHiddenTask(std::nullopt);
    EXPECT_EQ(lupeTexts(model, 2, 1, true).nextFilter, open.nextFilter);
}

} // namespace
