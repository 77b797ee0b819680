// The Pixel-Lupe's texts: the calculation the next "Filter anwenden" does at a pixel with the
// entries as typed, how the view came to be there, the kernel's sum and what "Kopieren" copies.

#include "lesson/lupe.h"
#include "model/model.h"
#include "ops/explain.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

namespace {

// Empty lines within the text are kept, which the check of the copied layout counts on; a line
// break at the very end adds no further line.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& start)
{
    // A text shorter than the start compares as unequal, so no length check is needed.
    return text.compare(0, start.size(), start) == 0;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The number after "Ergebnis" on the line of a channel ("Rot", "Grün", "Blau").
int resultOf(const std::string& text, const std::string& channel)
{
    // The first line of the channel counts. In the copied text the next filter stands before the
    // origin, so its result is the one found, even when the origin has a line for the same
    // channel.
    for (const std::string& line : linesOf(text)) {
        // Searched from the end, since the result closes the line. The 9 below is the length of
        // "Ergebnis " with its space, and std::stoi stops at whatever follows the digits.
        const std::size_t at = line.rfind("Ergebnis ");
        if (startsWith(line, channel + ": ") && at != std::string::npos)
            return std::stoi(line.substr(at + 9));
    }
    // No colour value is negative, so a missing line or result fails the comparison with a pixel
    // instead of matching by chance.
    return -1;
}

// Each test gets a new model. The helpers change the entries by reading them all, replacing some
// and setting them back, so a kernel set earlier survives a change of the border and the other way
// round.
class LupeTextsTest : public ::testing::Test {
protected:
    void load(int width, int height, const std::function<test::Pixel(int, int)>& colour)
    {
        // The marked picture only supplies the size and format; every one of its pixels is
        // overwritten by the colour function.
        auto picture = std::make_shared<TBitmap>(test::marked(width, height, PixelFormat::Bit24));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                test::setPixel(*picture, x, y, colour(x, y));
        }
        model.load(picture);
    }
    // Takes the nine cells as the text a user would type, so a test can also enter something that
    // is no number.
    void setKernel(std::array<const char*, 9> cells, const char* factor)
    {
        TypedEntries entries = model.entries();
        for (std::size_t i = 0; i < 9; ++i)
            entries.cells[i] = cells[i];
        entries.factor = factor;
        model.setEntries(entries);
    }
    void setBorder(BorderOption border)
    {
        TypedEntries entries = model.entries();
        entries.border = border;
        model.setEntries(entries);
    }
    // The id has to be one in the table, as the result is dereferenced at once.
    const Operation& op(const char* id) { return *findOperation(id); }

    Model model { 800, 600 };
};

TEST_F(LupeTextsTest, TheCopiedCalculationIsWhatFilterAnwendenThenShows)
{
    // Red changes only with x and green only with y, while blue mixes both, so neighbours taken
    // from a wrong column or row change at least one channel. The largest red is 40 * 4 + 10 =
    // 170, so nothing overflows the byte.
    load(5, 4, [](int x, int y) {
        return test::Pixel { static_cast<std::uint8_t>(40 * x + 10),
            static_cast<std::uint8_t>(50 * y + 20),
            static_cast<std::uint8_t>((x * 37 + y * 91) % 256), 0 };
    });
    // No two opposite cells are alike, so a kernel applied mirrored or turned would give other
    // sums.
    setKernel({ "1", "2", "-1", "0", "3", "1", "-2", "1", "4" }, "3");
    struct Case {
        BorderOption border;
        const char* name;
    };
    for (const Case border : { Case { BorderOption::Spiegeln, "Spiegeln" },
             Case { BorderOption::Erweitern, "Erweitern" },
             Case { BorderOption::Ignorieren, "Ignorieren" } }) {
        setBorder(border.border);
        // In this picture of 5 by 4 these are a pixel inside, one on the right edge and the bottom
        // left corner. Only the inner one has x = 2, which is why x != 2 stands for "at the
        // border" below.
        for (const auto& [x, y] : { std::pair { 2, 1 }, std::pair { 4, 2 }, std::pair { 0, 3 } }) {
            SCOPED_TRACE(
                std::string(border.name) + " at " + std::to_string(x) + ", " + std::to_string(y));
            // The round before ended with the filter applied; the reset takes the view back so
            // that the texts are again asked before the filter runs. The typed entries outlast it,
            // as the header expected below shows.
            model.reset();
            const LupeTexts texts = lupeTexts(model, x, y, true);
            const std::string& copied = texts.copied;
            EXPECT_TRUE(startsWith(copied,
                "Pixel (" + std::to_string(x) + ", " + std::to_string(y)
                    + ") – Rand: " + border.name + " – Faktor 3\n"))
                << copied;
            // Each computed channel divides with its remainder, which completes the division.
            int divisions = 0;
            for (const std::string& line : linesOf(copied)) {
                const std::size_t equals = line.find(" = ");
                const std::size_t divided = line.find(" / 3 = ");
                // Passes over the header and the lines without a division, such as those of a
                // border pixel that stays unchanged.
                if (equals == std::string::npos || divided == std::string::npos)
                    continue;
                ++divisions;
                // A line ends like "= 1010; 1010 / 3 = 336 Rest 2; Ergebnis 255". This cuts out
                // the first 1010, from behind the equals sign up to the semicolon, and the same
                // number has to be the one divided.
                const std::string sum
                    = line.substr(equals + 3, line.find(';', equals) - equals - 3);
                EXPECT_TRUE(contains(line, "; " + sum + " / 3 = ")) << line;
                const std::size_t rest = line.find(" Rest ");
                // Stops the test here, as the positions below are counted from the place found.
                ASSERT_NE(rest, std::string::npos) << line;
                const int quotient = std::stoi(line.substr(divided + 7));
                const int remainder = std::stoi(line.substr(rest + 6));
                // 336 * 3 + 2 gives 1010 again. With a negative sum the remainder is negative too:
                // -7 is -2 * 3 - 1.
                EXPECT_EQ(quotient * 3 + remainder, std::stoi(sum)) << line;
                EXPECT_TRUE(contains(line.substr(rest), "; Ergebnis ")) << line;
            }
            const bool unchanged = border.border == BorderOption::Ignorieren && x != 2;
            // One division for each of the three channels, or none where Ignorieren leaves a
            // border pixel as it is.
            EXPECT_EQ(divisions, unchanged ? 0 : 3) << copied;
            // The values the border option took from elsewhere are named beside the calculation.
            EXPECT_EQ(contains(texts.nextFilter, "Vom Rand genommen"),
                border.border != BorderOption::Ignorieren && x != 2);
            if (unchanged) {
                EXPECT_TRUE(contains(copied, "Randpixel bleibt unverändert"));
            }
            // A pixel that stays unchanged already has the filter's result before the filter runs,
            // so for it either sentence is right; for the others the view has to be reported as
            // different.
            EXPECT_TRUE(contains(texts.nextFilter, "Die Ansicht zeigt (noch) ein anderes Ergebnis.")
                || (unchanged && contains(texts.nextFilter, "Die Ansicht zeigt dieses Ergebnis.")));
            // The text was taken before this call, so the comparison below tests a prediction. It
            // covers unchanged border pixels too, whose lines need a result even without a
            // division.
            model.applyEntries(op("filter"));
            const test::Pixel shown = test::pixelAt(model.view(), x, y);
            EXPECT_EQ(resultOf(copied, "Rot"), shown.r) << copied;
            EXPECT_EQ(resultOf(copied, "Grün"), shown.g);
            EXPECT_EQ(resultOf(copied, "Blau"), shown.b);
            EXPECT_TRUE(contains(
                lupeTexts(model, x, y, true).nextFilter, "Die Ansicht zeigt dieses Ergebnis."));
        }
    }
}

TEST_F(LupeTextsTest, HowTheViewCameToBeStandsBesideTheNextFilterAlsoAfterUndo)
{
    std::mt19937 random(3);
    model.load(
        std::make_shared<TBitmap>(test::randomPicture(200, 100, PixelFormat::Bit24, random)));
    const int x = 120;
    const int y = 45;
    EXPECT_EQ(lupeTexts(model, x, y, true).origin, "Unverändert seit dem Laden.");

    // A touched setting, then a colour button: the grey formula made the view, the typed
    // settings make the next filter.
    setBorder(BorderOption::Erweitern);
    // Read after setBorder, so setting these entries back keeps Erweitern. The 2 in the first cell
    // is what the channel lines of the next filter start with.
    TypedEntries entries = model.entries();
    entries.cells[0] = "2";
    model.setEntries(entries);
    model.apply(op("graustufen"));
    // After the step, sicherung() gives the picture the step read, whose colours the grey formula
    // has to name.
    const test::Pixel before = test::pixelAt(model.sicherung(), x, y);
    // The weights add up to 256, so the shift by eight bits divides by their sum and white stays
    // 255. For the colour (100, 50, 200) it is 7700 + 7550 + 5600 = 20850, which gives 81.
    const int grey = (77 * before.r + 151 * before.g + 28 * before.b) >> 8;
    const std::string greyLine = "Rot: (77·" + std::to_string(before.r) + " + 151·"
        + std::to_string(before.g) + " + 28·" + std::to_string(before.b) + ") >> 8; Ergebnis "
        + std::to_string(grey);
    LupeTexts texts = lupeTexts(model, x, y, true);
    EXPECT_TRUE(contains(texts.origin, greyLine)) << texts.origin;
    EXPECT_TRUE(
        startsWith(texts.nextFilter, "Pixel (120, 45) – Rand: Erweitern – Faktor 1\nRot: 2·"));
    // The last argument only adds "festgehalten" to the position, as the same call with false
    // shows.
    EXPECT_EQ(texts.position, "Pixel (120, 45) – festgehalten");
    EXPECT_EQ(lupeTexts(model, x, y, false).position, "Pixel (120, 45)");

    // Copied: the next filter first, in its header and three channel lines, then the origin.
    const std::vector<std::string> lines = linesOf(texts.copied);
    // Makes sure the lines read by index below exist before they are touched.
    ASSERT_GE(lines.size(), 7U);
    EXPECT_EQ(lines[0], "Pixel (120, 45) – Rand: Erweitern – Faktor 1");
    EXPECT_TRUE(startsWith(lines[1], "Rot: 2·"));
    EXPECT_TRUE(startsWith(lines[2], "Grün: 2·"));
    EXPECT_TRUE(startsWith(lines[3], "Blau: 2·"));
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "Wie die Ansicht entstand:");
    // Looks for the formula as a complete line, where the check of the origin above was content
    // with a part of the text.
    EXPECT_NE(std::find(lines.begin(), lines.end(), greyLine), lines.end());

    // After the filter and an undo back to the grey step, the grey formula again; after another
    // undo the view is the loaded one.
    model.applyEntries(op("filter"));
    EXPECT_TRUE(
        startsWith(lupeTexts(model, x, y, true).origin, "Filter anwenden:\nPixel (120, 45)"));
    // The entries are still those of the filter, yet the origin tells of the grey step again: it
    // follows the step that made the view, not the settings.
    model.undo();
    EXPECT_TRUE(contains(lupeTexts(model, x, y, true).origin, greyLine));
    // Two undos for two applied steps reach the loaded picture, so the changes of entries in
    // between are no steps of their own.
    model.undo();
    EXPECT_EQ(lupeTexts(model, x, y, true).origin, "Unverändert seit dem Laden.");
}

TEST_F(LupeTextsTest, AnEntryThatIsNoIntegerOrAPixelOutsideLeavesNothingToCopy)
{
    load(3, 2, [](int x, int y) {
        return test::Pixel { static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 0 };
    });
    EXPECT_EQ(lupeTexts().position, "Zeigen Sie auf ein Pixel der Ansicht.");
    EXPECT_TRUE(lupeTexts().copied.empty());

    // The columns run from 0 to 2, so x = 3 is the first one outside.
    LupeTexts outside = lupeTexts(model, 3, 0, false);
    EXPECT_EQ(outside.values, "vorher: außerhalb des Bildes     nachher: außerhalb des Bildes");
    EXPECT_EQ(outside.origin, "Das Pixel liegt außerhalb des Bildes.");
    EXPECT_EQ(outside.nextFilter, "Das Pixel liegt außerhalb des Bildes.");
    EXPECT_TRUE(outside.copied.empty());
    EXPECT_TRUE(outside.hint.empty());

    EXPECT_EQ(
        lupeTexts(model, 2, 1, false).values, "vorher: R 2  G 1  B 7     nachher: R 2  G 1  B 7");
    // Two entries are wrong here, and the message names the cell. Only when the cell is mended
    // below does the factor's "0x" come up, so the cells are read before the factor.
    setKernel({ "0", "0", "x", "0", "1", "0", "0", "0", "0" }, "0x");
    const LupeTexts wrong = lupeTexts(model, 1, 1, true);
    EXPECT_EQ(wrong.nextFilter, "'x' is not a valid integer value.");
    EXPECT_TRUE(wrong.copied.empty());
    EXPECT_TRUE(wrong.hint.empty());
    setKernel({ "0", "0", "1", "0", "1", "0", "0", "0", "0" }, "0x");
    EXPECT_EQ(lupeTexts(model, 1, 1, true).nextFilter, "'0x' is not a valid integer value.");
}

TEST_F(LupeTextsTest, AnyKernelSumIsWrittenOutInFull)
{
    load(3, 3, [](int, int) { return test::Pixel { 1, 2, 3, 0 }; });
    struct Case {
        std::array<const char*, 9> kernel;
        const char* factor;
        const char* hint;
    };
    // The factor for flat areas is the sum divided by the typed factor, written without an
    // exponent however large or small: 1 / 65535 is 0,000015. -3 / 2 gives -1,5, which counts as
    // darker. A sum equal to the factor and a sum of 0 have sentences of their own.
    const Case cases[] = {
        { { "0", "0", "0", "0", "1073741824", "0", "0", "0", "0" }, "1",
            "Summe der Matrix: 1073741824. Das Bild wird heller: Flächen mal 1.073.741.824." },
        { { "0", "0", "0", "0", "1", "0", "0", "0", "0" }, "65535",
            "Summe der Matrix: 1. Das Bild wird dunkler: Flächen mal 0,000015." },
        { { "1", "1", "1", "1", "1", "1", "1", "1", "1" }, "9",
            "Summe der Matrix: 9. Sie ist gleich dem Faktor: die Helligkeit bleibt." },
        { { "-1", "-1", "-1", "-1", "8", "-1", "-1", "-1", "-1" }, "1",
            "Summe der Matrix: 0. Kanten auf Schwarz: gleichmäßige Flächen werden 0, negative "
            "Ergebnisse auch." },
        { { "0", "0", "0", "0", "-3", "0", "0", "0", "0" }, "2",
            "Summe der Matrix: -3. Das Bild wird dunkler: Flächen mal -1,5." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        setKernel(c.kernel, c.factor);
        EXPECT_EQ(lupeTexts(model, 1, 1, true).hint, c.hint);
    }
}

TEST(FullNumber, ThreeSignificantDigitsInGermanNotationRoundedHalfAwayFromZero)
{
    const std::pair<double, const char*> cases[] = {
        { 1073741824.0, "1.073.741.824" },
        { 1000.0, "1.000" },
        { 999.5, "1.000" },
        { 123.4, "123" },
        { 99.96, "100" },
        { 10.0, "10" },
        { 12.25, "12,3" },
        { 1.125, "1,13" },
        { -1.125, "-1,13" },
        { 2.0 / 3.0, "0,667" },
        { 0.5, "0,5" },
        { 1.0 / 65535.0, "0,000015" },
        { 0.00001, "0,00001" },
        { -4096.0 / 3.0, "-1.365" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(fullNumber(value), text) << value;
}

} // namespace

TEST_F(LupeTextsTest, HowTheViewCameToBeIsThePixelEveryOperationBeyondTheButtonsMade)
{
    std::mt19937 random(21);
    const TBitmap picture = test::randomPicture(7, 5, PixelFormat::Bit24, random);
    // The lambda refers to the picture above, which is enough because load calls it for each pixel
    // before it returns.
    load(7, 5, [&picture](int x, int y) { return test::pixelAt(picture, x, y); });
    // The cells add up to 0, so sums of either sign can arise.
    setKernel({ "-1", "0", "1", "-2", "0", "2", "-1", "0", "1" }, "1");
    struct Case {
        const char* id;
        std::size_t parameter; // the one set, with `value`; none where `value` is empty
        std::optional<ParameterValue> value;
    };
    // The two noise cases demand that the explanation arrives at the very noise the run gave that
    // pixel. For "schwelle" the same parameter takes a number in one case and a named value in the
    // next.
    const Case cases[] = {
        { "median", 0, std::nullopt },
        { "minimum", 0, std::nullopt },
        { "maximum", 0, std::nullopt },
        { "kantenstaerke", 0, std::nullopt },
        { "vorzeichen", 1, Named { 0 } },
        { "vorzeichen", 1, Named { 1 } },
        { "vorzeichen", 1, Named { 2 } },
        { "schwelle", 0, std::int64_t { 100 } },
        { "schwelle", 0, Named { 0 } }, // Otsu
        { "ausgleich", 0, std::nullopt },
        { "rauschen-salz", 0, std::int64_t { 40 } },
        { "rauschen-gauss", 0, std::int64_t { 60 } },
    };
    for (const Case& c : cases) {
        const Operation& row = op(c.id);
        // A value set here stays in the model for the later cases, so the cases that depend on one
        // set their own, and the others leave the parameters alone.
        if (c.value)
            model.setParameterValue(row, c.parameter, *c.value);
        for (const BorderOption border : kBorderOptions) {
            setBorder(border);
            // There is no reset between the rounds. It needs none, as the origin is compared with
            // the view this very step made, whatever picture it ran on.
            model.applyEntries(row);
            // Every pixel of the small picture: its corners, its edges and inside.
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 7; ++x) {
                    SCOPED_TRACE(std::string(c.id) + ", " + borderName(border) + " at "
                        + std::to_string(x) + ", " + std::to_string(y));
                    const std::string origin = lupeTexts(model, x, y, true).origin;
                    // Here the header names the operation's caption in place of border and factor.
                    // With at(0) an empty text ends in an exception instead of an undefined read.
                    EXPECT_EQ(linesOf(origin).at(0),
                        "Pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") – "
                            + row.caption);
                    const test::Pixel p = test::pixelAt(model.view(), x, y);
                    EXPECT_EQ(resultOf(origin, "Rot"), p.r) << origin;
                    EXPECT_EQ(resultOf(origin, "Grün"), p.g) << origin;
                    EXPECT_EQ(resultOf(origin, "Blau"), p.b) << origin;
                }
            }
        }
    }
}
