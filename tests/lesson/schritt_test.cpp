// "Schritt für Schritt" without its window: the walk over the region of what the next "Filter
// anwenden" reads, its steps, the restart rule, the texts and the rows it copies for the board.

#include "lesson/lupe.h"
#include "lesson/schritt.h"
#include "model/model.h"
#include "model/operations.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>

namespace {

// Cuts at each separator and keeps empty parts, because an empty cell of the board stands for a
// result not computed yet. "40\t50\t\t" cut at tabs gives the four parts "40", "50", "" and "",
// and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no separator after it, so it is added here even when empty: n separators
    // give n + 1 parts. A text that ends in a line break therefore ends in an empty line, which
    // block() takes as the end of a table.
    parts.push_back(part);
    return parts;
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The lengths are compared first, since the unsigned subtraction would wrap round for a text
    // shorter than the end looked for.
    return text.size() >= end.size()
        && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The rows of one block of the copied text ("Rot vorher", "Blau nachher" …), each cell's text.
std::vector<std::vector<std::string>> block(const std::string& text, const std::string& title)
{
    const std::vector<std::string> lines = split(text, '\n');
    std::vector<std::vector<std::string>> rows;
    const auto at = std::find(lines.begin(), lines.end(), title);
    for (auto line = at == lines.end() ? at : at + 1; line != lines.end(); ++line) {
        // A table ends at the next title or at an empty line. A row with nothing computed yet is
        // not an empty line while the region is wider than one pixel, since its tabs remain, so it
        // still counts as a row.
        if (endsWith(*line, " vorher") || endsWith(*line, " nachher") || line->empty())
            break;
        rows.push_back(split(*line, '\t'));
    }
    return rows;
}

// How many result cells the copied text shows filled, and whether they come first in reading
// order.
std::pair<int, bool> filled(const std::string& text)
{
    int count = 0;
    bool gap = false;
    bool inOrder = true;
    for (const auto& row : block(text, "Rot nachher")) {
        for (const std::string& cell : row) {
            if (cell.empty()) {
                gap = true;
            } else {
                ++count;
                // Turns false for good at the first filled cell after an empty one. Six results in
                // a 4 x 3 region give { 6, true }, and an empty text gives { 0, true }.
                inOrder = inOrder && !gap;
            }
        }
    }
    return { count, inOrder };
}

// Holds a model and the walk that reads it. A change of the model rebuilds the walk through the
// subscription, while a change made on the walk itself (region, region size, operation) is
// followed by an explicit rebuild() in these tests. The helpers go through the typed entries, so a
// test enters text just as it would stand in the grid.
class WalkControllerTest : public ::testing::Test {
protected:
    WalkControllerTest()
    {
        // As the window does: every change of the model reads again.
        subscription = model.subscribe([this](const Changes&) { walk.rebuild(); });
    }
    void loadRandomPicture(int width, int height, unsigned seed)
    {
        std::mt19937 random(seed);
        model.load(std::make_shared<TBitmap>(
            test::randomPicture(width, height, PixelFormat::Bit24, random)));
    }
    void setKernel(const std::vector<std::string>& cells, const std::string& factor)
    {
        // Starts from a copy of the current entries, so that the border option stays as it was;
        // the nine texts and the factor reach the model in one change. `cells` needs at least nine
        // elements, as they are indexed without a check.
        TypedEntries entries = model.entries();
        for (std::size_t i = 0; i < 9; ++i)
            entries.cells[i] = cells[i];
        entries.factor = factor;
        model.setEntries(entries);
    }
    void setCell(std::size_t cell, const std::string& text)
    {
        TypedEntries entries = model.entries();
        entries.cells[cell] = text;
        model.setEntries(entries);
    }
    void setBorder(BorderOption border)
    {
        TypedEntries entries = model.entries();
        entries.border = border;
        model.setEntries(entries);
    }
    void moveRegionTo(int left, int top)
    {
        // The subscription covers changes of the model, so the move is followed by a rebuild here.
        walk.moveRegionTo(left, top);
        walk.rebuild();
    }
    const Operation& op(const char* id) { return *findOperation(id); }

    // The order of these members matters. The walk is built on the model, and members are
    // destroyed in reverse, so the subscription goes before the walk and the model that its
    // callback uses.
    Model model { 800, 600 };
    WalkController walk { model, 0, 0 };
    Listeners::Subscription subscription;
};

// For each place the walk is run to its end and its board text kept, then "filter" is applied to
// the same entries and the region's pixels are read from the view. Agreement in all three channels
// shows that the walk and the operation calculate alike, at the border and with huge coefficients
// too.
TEST_F(WalkControllerTest, AfterEndEveryResultIsThePixelFilterAnwendenMakesThere)
{
    loadRandomPicture(29, 17, 3);
    std::mt19937 random(7);
    struct Place {
        const char* name;
        int x, y;
    };
    // In a picture of 29 x 17 the last column is 28 and the last row 16. The corners and the
    // bottom edge make the walk read cells outside the picture, where the three border options
    // differ.
    const Place places[] = {
        { "top-left", 0, 0 },
        { "top-right", 28, 0 },
        { "bottom-left", 0, 16 },
        { "bottom-right", 28, 16 },
        { "bottom edge", 9, 16 },
        { "inside", 10, 5 },
    };
    // 24 bits: the loaded picture as "Zurücksetzen" keeps it; 32 bits: the inverted view read
    // without the automatic reset.
    for (const bool bits32 : { false, true }) {
        // With the automatic reset the filter reads the loaded picture, without it the current
        // view. Both the walk and the press have to follow this switch.
        model.setAutoReset(!bits32);
        model.reset();
        if (bits32) {
            model.apply(op("invertieren"));
            ASSERT_EQ(model.view().pixelFormat(), PixelFormat::Bit32);
        }
        for (const BorderOption border :
            { BorderOption::Spiegeln, BorderOption::Erweitern, BorderOption::Ignorieren }) {
            for (const Place& place : places) {
                std::vector<std::string> kernel;
                for (int i = 0; i < 9; ++i) {
                    // One kind is any 32-bit number, one a small number from -10 to 10 (random() %
                    // 21 gives 0 to 20, less 10), and one an end of the 32-bit range. The large
                    // ones can push the sums beyond 32 bits.
                    const auto kind = random() % 3;
                    kernel.push_back(std::to_string(kind == 0 ? static_cast<std::int32_t>(random())
                            : kind == 1                       ? static_cast<int>(random() % 21) - 10
                            : random() % 2                    ? 2147483647
                                                              : -2147483647 - 1));
                }
                const std::string factor
                    = std::to_string(random() % 2 ? 65535 : 1 + random() % 300);
                std::string kernelText;
                for (const std::string& k : kernel)
                    kernelText += k + " ";
                SCOPED_TRACE(std::string(bits32 ? "32" : "24") + " bits, border "
                    + borderName(border) + ", " + place.name + ", kernel " + kernelText + "/ "
                    + factor);
                if (bits32) {
                    ASSERT_EQ(model.view().pixelFormat(), PixelFormat::Bit32);
                }
                setKernel(kernel, factor);
                setBorder(border);
                moveRegionTo(place.x, place.y);
                walk.toEnd();
                const std::string text = walk.boardText();
                ASSERT_NE(walk.walk(), nullptr);
                // A copy and not a reference: the pixel comparison needs the region as it was
                // walked, also after the press, which changes the model and so rebuilds the walk.
                // The board text is taken beforehand for the same reason.
                const FilterWalk region = *walk.walk();
                ASSERT_TRUE(place.x >= region.left && place.x < region.left + region.width
                    && place.y >= region.top && place.y < region.top + region.height);
                ASSERT_EQ(filled(text).first, region.width * region.height);

                model.applyEntries(op("filter"));
                const TBitmap& after = model.view();
                int c = 0;
                for (const char* channel : { "Rot", "Grün", "Blau" }) {
                    const auto rows = block(text, std::string(channel) + " nachher");
                    ASSERT_EQ(static_cast<int>(rows.size()), region.height);
                    for (int y = 0; y < region.height; ++y) {
                        for (int x = 0; x < region.width; ++x) {
                            const test::Pixel expected
                                = test::pixelAt(after, region.left + x, region.top + y);
                            const int value = c == 0 ? expected.r
                                : c == 1             ? expected.g
                                                     : expected.b;
                            ASSERT_EQ(
                                std::stoi(
                                    rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]),
                                value)
                                << channel << " at " << region.left + x << ", " << region.top + y;
                        }
                    }
                    ++c;
                }
                // Without the automatic reset the next round reads the same picture again.
                if (bits32)
                    model.undo();
            }
        }
    }
}

// One walk over 8 x 6 pixels, followed through its step commands and then through its texts. Later
// parts go on from the step where the earlier ones stop, so their order is part of the test.
TEST_F(WalkControllerTest, ItsStepsStayWithinTheWalkAndItsTextIsTheLupesForTheChannelChosen)
{
    loadRandomPicture(20, 12, 4);
    setKernel({ "1", "2", "-1", "0", "3", "1", "-2", "1", "4" }, "3");
    setBorder(BorderOption::Ignorieren);
    moveRegionTo(0, 0);
    EXPECT_EQ(walk.count(), 48);
    EXPECT_EQ(walk.progress(), "Schritt 0 von 48");
    EXPECT_EQ(walk.stepText(Channel::Rot),
        "Noch kein Pixel berechnet. „Start“ (Leertaste) lässt den Rahmen laufen, „Schritt“ (N) "
        "setzt ihn auf das erste Pixel oben links.");
    EXPECT_EQ(walk.header(),
        "Pixel (0, 0) bis (7, 5) – Rand: Ignorieren – Faktor 3 – liest das geladene Bild "
        "(Autozurücksetzen)");
    struct Step {
        const char* what;
        std::function<void()> run;
        int done;
    };
    // Run one after another on the same walk, so each expected number follows from the row before
    // it. At 48 neither stepForward() nor advance() goes further, and at 0 stepBack() stays.
    const Step steps[] = {
        { "on", [&] { walk.stepForward(); }, 1 },
        { "on", [&] { walk.stepForward(); }, 2 },
        { "back", [&] { walk.stepBack(); }, 1 },
        { "to the end", [&] { walk.toEnd(); }, 48 },
        { "on at the end", [&] { walk.stepForward(); }, 48 },
        { "running at the end", [&] { walk.advance(); }, 48 },
        { "to the start", [&] { walk.toStart(); }, 0 },
        { "back at the start", [&] { walk.stepBack(); }, 0 },
        { "running", [&] { walk.advance(); }, 1 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(walk.done(), step.done);
        // Ties the number to the board: as many red cells are filled as steps are done, and they
        // come first in reading order, also after a step back.
        EXPECT_EQ(filled(walk.boardText()), std::make_pair(step.done, true));
    }

    // The step's arithmetic in the Lupe's words; the outer ring under "Ignorieren" is unchanged.
    EXPECT_EQ(split(walk.stepText(Channel::Rot), '\n').size(), 2U);
    EXPECT_EQ(walk.stepText(Channel::Rot),
        "Pixel (0, 0) – Rand: Ignorieren – Faktor 3\nRot: Randpixel bleibt unverändert; Ergebnis "
            + std::to_string(test::pixelAt(model.sicherung(), 0, 0).r));
    for (int i = 0; i < 9; ++i)
        walk.stepForward(); // to (1, 1)
    const std::string line = split(walk.stepText(Channel::Rot), '\n')[1];
    EXPECT_EQ(line.rfind("Rot: 1·", 0), 0U) << line;
    // The division with its remainder, which completes it.
    const std::size_t equals = line.find(" = ");
    const std::size_t divided = line.find(" / 3 = ");
    const std::size_t rest = line.find(" Rest ");
    ASSERT_TRUE(
        equals != std::string::npos && divided != std::string::npos && rest != std::string::npos)
        << line;
    // The sum stands between the first " = " and the next semicolon; 3 is the length of " = ". It
    // is kept as text, because the same digits have to come back as the dividend.
    const std::string sum = line.substr(equals + 3, line.find(';', equals) - equals - 3);
    EXPECT_NE(line.find("; " + sum + " / 3 = "), std::string::npos) << line;
    const int remainder = std::stoi(line.substr(rest + 6));
    // Holds for a negative sum too: -7 / 3 is -2 with the remainder -1, and -2 * 3 - 1 = -7. That
    // is why the size of the remainder is checked without its sign. The offset 7 is the length of
    // " / 3 = ".
    EXPECT_EQ(std::stoi(line.substr(divided + 7)) * 3 + remainder, std::stoi(sum));
    EXPECT_LT(std::abs(remainder), 3);
    const std::vector<std::string> all = split(walk.stepText(std::nullopt), '\n');
    ASSERT_EQ(all.size(), 4U);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NE(all[1 + c].find("; Ergebnis "), std::string::npos) << all[1 + c];
    EXPECT_EQ(split(walk.stepText(Channel::Blau), '\n')[1].rfind("Blau: ", 0), 0U);
    EXPECT_EQ(walk.progress(), "Schritt 10 von 48");

    // A sum that wraps says so; the last step says that all are done.
    setKernel({ "2147483647", "0", "0", "0", "2147483647", "0", "0", "0", "0" }, "1");
    // The new kernel restarts the walk; its last step is (7, 5), inside the ring of a 20 x 12
    // picture and so computed. The two products with 2147483647 leave the 32-bit range as soon as
    // their pixel values add up to 2.
    walk.toEnd();
    const std::string last = walk.stepText(Channel::Rot);
    EXPECT_NE(last.find(" (Überlauf); "), std::string::npos) << last;
    EXPECT_TRUE(endsWith(
        last, "\nFertig: alle 48 Pixel berechnet, so wie „Filter anwenden“ sie berechnet."));
    model.setAutoReset(false);
    EXPECT_TRUE(endsWith(walk.header(), " – liest die Ansicht"));
}

TEST_F(WalkControllerTest, ItCopiesTheRegionAndTheResultsSoFarForTheBoard)
{
    // Red 10 * (y * 4 + x + 1), green 200, blue 3 at pixel (x, y) of a 4 x 3 picture.
    auto picture = std::make_shared<TBitmap>(test::marked(4, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            test::setPixel(
                *picture, x, y, { static_cast<std::uint8_t>(10 * (y * 4 + x + 1)), 200, 3, 0 });
    }
    model.load(picture);
    // Twice the pixel less its right neighbour; "Erweitern" repeats the right column.
    setKernel({ "0", "0", "0", "0", "2", "-1", "0", "0", "0" }, "1");
    setBorder(BorderOption::Erweitern);
    walk.setRegionSize(0); // 4 x 3: the whole picture
    walk.rebuild();
    for (int i = 0; i < 6; ++i)
        walk.stepForward();
    // Red at (0, 0) is 2 * 10 - 20 = 0, at (1, 1) it is 2 * 60 - 70 = 50. At (3, 0) the right
    // neighbour lies outside and is read as 40 again: 2 * 40 - 40 = 40. Green and blue are the
    // same everywhere, so twice the value less itself is the value. Cells after the sixth stay
    // empty between their tabs.
    EXPECT_EQ(walk.boardText(),
        "Schritt für Schritt: Pixel (0, 0) bis (3, 2) – Rand: Erweitern – Faktor 1\n"
        "Rot vorher\n"
        "10\t20\t30\t40\n"
        "50\t60\t70\t80\n"
        "90\t100\t110\t120\n"
        "Rot nachher\n"
        "0\t10\t20\t40\n"
        "40\t50\t\t\n"
        "\t\t\t\n"
        "Grün vorher\n"
        "200\t200\t200\t200\n"
        "200\t200\t200\t200\n"
        "200\t200\t200\t200\n"
        "Grün nachher\n"
        "200\t200\t200\t200\n"
        "200\t200\t\t\n"
        "\t\t\t\n"
        "Blau vorher\n"
        "3\t3\t3\t3\n"
        "3\t3\t3\t3\n"
        "3\t3\t3\t3\n"
        "Blau nachher\n"
        "3\t3\t3\t3\n"
        "3\t3\t\t\n"
        "\t\t\t\n");
    // The tooltips of the grids: a ring cell the border option fills, a picture pixel in the
    // ring, a result computed and one not yet.
    const FilterWalk& shown = *walk.walk();
    EXPECT_EQ(walkCellText(shown, 4, 0),
        "Außerhalb des Bildes bei (4, 0): „Erweitern“ wiederholt das nächste Randpixel, Pixel (3, "
        "0): R 40  G 200  B 3.");
    EXPECT_EQ(walkCellText(shown, 1, 1), "Pixel (1, 1): R 60  G 200  B 3");
    // (1, 1) has the index 1 * 4 + 1 = 5 and is the sixth and last result computed; (2, 1) with
    // index 6 is the first still open.
    EXPECT_EQ(walkResultText(shown, walk.done(), 1, 1), "Ergebnis bei (1, 1): R 50  G 200  B 3");
    EXPECT_EQ(
        walkResultText(shown, walk.done(), 2, 1), "Ergebnis bei (2, 1): noch nicht berechnet");
    // The walk is asked for again from here on, as the change of the border option rebuilds it and
    // `shown` was taken before that.
    setBorder(BorderOption::Spiegeln);
    EXPECT_EQ(walkCellText(*walk.walk(), -1, -1),
        "Außerhalb des Bildes bei (-1, -1): „Spiegeln“ nimmt an der Ecke das nächste Eckpixel, "
        "Pixel (0, 0): R 10  G 200  B 3.");
    // Row -1 is taken from the opposite edge, row 2, and not from the row next to it: red at (1,
    // 2) is 10 * (2 * 4 + 1 + 1) = 100.
    EXPECT_EQ(walkCellText(*walk.walk(), 1, -1),
        "Außerhalb des Bildes bei (1, -1): „Spiegeln“ nimmt Pixel (1, 2) vom gegenüberliegenden "
        "Rand: R 100  G 200  B 3.");
    setBorder(BorderOption::Ignorieren);
    EXPECT_EQ(walkCellText(*walk.walk(), 0, 3),
        "Außerhalb des Bildes bei (0, 3): „Ignorieren“ liest hier nichts – die äußersten Pixel "
        "des Bildes bleiben unverändert.");
}

// Hiding touches the texts alone: the walk keeps its steps, and the full board returns once the
// task is taken away. The cases are measured against the board copied while no task was set.
TEST_F(WalkControllerTest, APracticeTasksResultIsKeptBackInTheStepAndOnTheBoard)
{
    // Red 10 * (y * 4 + x + 1), green 200, blue 3, as on the board above; six steps done.
    auto picture = std::make_shared<TBitmap>(test::marked(4, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            test::setPixel(
                *picture, x, y, { static_cast<std::uint8_t>(10 * (y * 4 + x + 1)), 200, 3, 0 });
    }
    model.load(picture);
    setKernel({ "0", "0", "0", "0", "2", "-1", "0", "0", "0" }, "1");
    setBorder(BorderOption::Erweitern);
    walk.setRegionSize(0);
    walk.rebuild();
    for (int i = 0; i < 6; ++i)
        walk.stepForward();
    const std::string open = walk.boardText();
    using Rows = std::vector<std::vector<std::string>>;
    const Rows red = { { "0", "10", "20", "40" }, { "40", "50", "", "" }, { "", "", "", "" } };
    const Rows green
        = { { "200", "200", "200", "200" }, { "200", "200", "", "" }, { "", "", "", "" } };
    Rows redKept = red;
    redKept[1][1] = "?";
    Rows greenKept = green;
    greenKept[1][1] = "?";
    struct Case {
        const char* name;
        HiddenTask task;
        Rows red;
        Rows green;
        bool named; // the board names the result kept back below its tables
    };
    // Six steps are done, so (1, 1) with index 5 has a result to hide. The pixel (2, 1) with index
    // 6 has none yet: its cell stays empty, and the board is the same as without a task.
    const Case cases[] = {
        { "the step shown, in red", { { 1, 1 }, Channel::Rot }, redKept, green, true },
        { "in green", { { 1, 1 }, Channel::Gruen }, red, greenKept, true },
        { "every channel", { { 1, 1 }, std::nullopt }, redKept, greenKept, true },
        { "a result not computed yet", { { 2, 1 }, Channel::Rot }, red, green, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setHiddenTask(c.task);
        ASSERT_EQ(walk.done(), 6);
        const std::string board = walk.boardText();
        EXPECT_EQ(block(board, "Rot vorher"), block(open, "Rot vorher"));
        EXPECT_EQ(block(board, "Rot nachher"), c.red);
        EXPECT_EQ(block(board, "Grün nachher"), c.green);
        EXPECT_EQ(block(board, "Blau nachher")[1][1], c.task.channel ? "3" : "?");
        EXPECT_EQ(endsWith(board, "\nErgebnis bei (1, 1): beim Üben verborgen\n"), c.named);
        if (!c.named)
            EXPECT_EQ(board, open);
        // The step at (1, 1) is the sixth, the one shown.
        const std::string step = walk.stepText(std::nullopt);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string line = std::string("\n") + kChannelNames[k] + ": beim Üben verborgen";
            // The same `k` indexes the channel names and is cast to Channel, so the two orders
            // have to agree. A line is kept back if the task's pixel is the step shown and the
            // task names this channel or none.
            const bool kept = c.named && (!c.task.channel || *c.task.channel == Channel(k));
            EXPECT_EQ(step.find(line) != std::string::npos, kept) << k;
        }
    }
    model.setHiddenTask(std::nullopt);
    EXPECT_EQ(walk.boardText(), open);

    // Another operation walked keeps its step back at the task's pixel as well.
    walk.choose(WalkOperation::Median);
    walk.rebuild();
    walk.toEnd();
    walk.stepBack(); // the last but one step: (2, 2)
    model.setHiddenTask(HiddenTask { { 2, 2 }, Channel::Blau });
    EXPECT_NE(walk.stepText(Channel::Blau).find("\nBlau: beim Üben verborgen"), std::string::npos)
        << walk.stepText(Channel::Blau);
    EXPECT_EQ(block(walk.boardText(), "Blau nachher")[2][2], "?");
    // "Erweitern" reads row 2 again below the picture, so 100, 110 and 120 each come twice and the
    // fifth of the nine is 100. Red is shown, because the task is in blue.
    EXPECT_EQ(block(walk.boardText(), "Rot nachher")[2][2], "100"); // 60 70 80 100 [100] 110 …
}

// The changes run in order on one model, and some rest on the one before: "+7" repeats the value 7
// just typed, and the region is moved to (2, 2) twice. What counts is whether the values read
// differ, not whether something was typed.
TEST_F(WalkControllerTest, AChangeOfWhatItReadsStartsTheWalkAgain)
{
    loadRandomPicture(30, 20, 5);
    moveRegionTo(15, 10);
    // Starts from 0 each time, since a case without a restart leaves the walk at 5. A failed
    // ASSERT leaves this lambda only, not the test.
    const auto fiveSteps = [this] {
        walk.toStart();
        for (int i = 0; i < 5; ++i)
            walk.stepForward();
        ASSERT_EQ(walk.done(), 5);
    };
    struct Change {
        const char* name;
        std::function<void()> change;
        bool restarts;
    };
    const Change changes[] = {
        { "a cell", [this] { setCell(0, "7"); }, true },
        { "the same value typed again", [this] { setCell(0, "+7"); }, false },
        { "the factor",
            [this] {
                setKernel(std::vector<std::string>(
                              model.entries().cells.begin(), model.entries().cells.end()),
                    "4");
            },
            true },
        { "the border option", [this] { setBorder(BorderOption::Spiegeln); }, true },
        { "a preset", [this] { model.applyEntries(*presetOperation(7)); }, true },
        { "the region", [this] { moveRegionTo(2, 2); }, true },
        { "the region where it is", [this] { moveRegionTo(2, 2); }, false },
        // With the automatic reset the filter reads the loaded picture, which a press leaves.
        { "Filter anwenden", [this] { model.applyEntries(op("filter")); }, false },
        { "another picture", [this] { loadRandomPicture(30, 20, 6); }, true },
        { "Autozurücksetzen off after a change of the view",
            [this] {
                // The inversion alone leaves the loaded picture, which is what is read with the
                // automatic reset on. Once it is off, the inverted view is read instead, and the
                // walk restarts.
                model.apply(op("invertieren"));
                model.setAutoReset(false);
            },
            true },
        { "the view, read without the automatic reset",
            [this] { model.applyEntries(op("filter")); }, true },
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        fiveSteps();
        c.change();
        EXPECT_EQ(walk.done(), c.restarts ? 0 : 5);
        EXPECT_EQ(filled(walk.boardText()).first, walk.done());
    }

    // An entry that does not convert is named in place of the walk, with no walk to step.
    fiveSteps();
    setCell(8, "x");
    EXPECT_EQ(walk.walk(), nullptr);
    EXPECT_EQ(walk.done(), 0);
    EXPECT_EQ(walk.stepText(Channel::Rot), "'x' is not a valid integer value.");
    EXPECT_EQ(walk.header(), "");
    EXPECT_EQ(walk.progress(), "");
    walk.stepForward();
    walk.advance();
    EXPECT_EQ(walk.done(), 0);
    EXPECT_TRUE(walk.boardText().empty());
    // A valid entry brings a new walk at step 0; the five steps from before do not come back.
    setCell(8, "1");
    ASSERT_NE(walk.walk(), nullptr);
    EXPECT_EQ(walk.done(), 0);

    // No picture: no walk, and the window says how to get one.
    model.load(std::make_shared<TBitmap>());
    EXPECT_EQ(walk.walk(), nullptr);
    EXPECT_EQ(walk.message(),
        "Kein Bild: laden Sie ein Bild, dann zeigt dieses Fenster den Filter Schritt für Schritt.");
}

} // namespace

// Each operation is walked under the border options at four places and then applied; the results
// on the board have to be the pixels made. After that the walk is stepped through again, and its
// text is compared line by line with what the Lupe says about the same pixel.
TEST_F(WalkControllerTest, EachOperationWalkedEndsWithThePixelsItsPressMakesInTheLupesWords)
{
    loadRandomPicture(13, 9, 8);
    struct Walked {
        WalkOperation operation;
        int rule; // the filter with a sign's rule for negative quotients; -1 for none
    };
    const Walked walked[] = {
        { WalkOperation::Vorzeichen, 0 },
        { WalkOperation::Vorzeichen, 1 },
        { WalkOperation::Vorzeichen, 2 },
        { WalkOperation::Kantenstaerke, -1 },
        { WalkOperation::Median, -1 },
        { WalkOperation::Minimum, -1 },
        { WalkOperation::Maximum, -1 },
    };
    struct Place {
        const char* name;
        int x, y;
    };
    const Place places[] = {
        { "top-left", 0, 0 },
        { "bottom-right", 12, 8 },
        { "top edge", 4, 0 },
        { "inside", 3, 2 },
    };
    // Sobel x, whose results below 0 each rule makes another value.
    setKernel({ "-1", "0", "1", "-2", "0", "2", "-1", "0", "1" }, "1");
    for (const Walked& w : walked) {
        const Operation& row = op(walkOperationId(w.operation));
        // The rule is the operation's parameter with the index 1. It is set before the walk is
        // rebuilt, so that walk and press use the same one.
        if (w.rule >= 0)
            model.setParameterValue(row, 1, Named { w.rule });
        for (const BorderOption border : kBorderOptions) {
            for (const Place& place : places) {
                SCOPED_TRACE(std::string(row.id) + " rule " + std::to_string(w.rule) + ", "
                    + borderName(border) + ", " + place.name);
                setBorder(border);
                // The choice takes effect with the rebuild in moveRegionTo(), which has to come
                // after it.
                walk.choose(w.operation);
                moveRegionTo(place.x, place.y);
                walk.toEnd();
                ASSERT_NE(walk.walk(), nullptr);
                const FilterWalk region = *walk.walk();
                const std::string text = walk.boardText();

                model.applyEntries(row);
                ASSERT_EQ(walk.operation(), w.operation);
                const TBitmap& after = model.view();
                int c = 0;
                for (const char* channel : { "Rot", "Grün", "Blau" }) {
                    const auto rows = block(text, std::string(channel) + " nachher");
                    ASSERT_EQ(static_cast<int>(rows.size()), region.height);
                    for (int y = 0; y < region.height; ++y) {
                        for (int x = 0; x < region.width; ++x) {
                            const test::Pixel p
                                = test::pixelAt(after, region.left + x, region.top + y);
                            ASSERT_EQ(
                                std::stoi(
                                    rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]),
                                c == 0       ? p.r
                                    : c == 1 ? p.g
                                             : p.b)
                                << channel << " at " << region.left + x << ", " << region.top + y;
                        }
                    }
                    ++c;
                }
                // The press read what the walk read: it stays where it was, and each step says
                // what the Lupe says of the pixel the press made.
                ASSERT_EQ(walk.done(), walk.count());
                walk.toStart();
                for (int i = 0; i < walk.count(); ++i) {
                    walk.stepForward();
                    const int x = region.left + i % region.width;
                    const int y = region.top + i / region.width;
                    const std::vector<std::string> origin
                        = split(lupeTexts(model, x, y, true).origin, '\n');
                    const std::vector<std::string> step = split(walk.stepText(std::nullopt), '\n');
                    // Both begin with a heading and the three channel lines. The last step adds
                    // its closing line, so at least four lines are asked for, and only the first
                    // four are compared.
                    ASSERT_GE(origin.size(), 4U);
                    ASSERT_GE(step.size(), 4U);
                    for (std::size_t line = 0; line < 4; ++line)
                        ASSERT_EQ(step[line], origin[line]) << x << ", " << y;
                }
                EXPECT_TRUE(endsWith(walk.stepText(Channel::Gruen),
                    std::string("so wie „") + row.caption + "“ sie berechnet."));
            }
        }
    }
}

// The walk follows the operation that made the view, a choice by hand overrides it until the next
// such operation, and an operation it cannot walk changes nothing. The second half checks what the
// header says and that the median does without a valid grid.
TEST_F(WalkControllerTest, ItWalksTheOperationThatMadeTheViewUntilAnotherIsChosen)
{
    loadRandomPicture(20, 12, 9);
    moveRegionTo(0, 0);
    EXPECT_EQ(walk.operation(), WalkOperation::Filter);
    const std::vector<WalkOperation> offered = WalkController::offered();
    EXPECT_EQ(offered, std::vector<WalkOperation>(kWalkOperations.begin(), kWalkOperations.end()));
    EXPECT_EQ(WalkController::caption(WalkOperation::Kantenstaerke), "Kantenstärke (Sobel)");

    struct Step {
        const char* what;
        std::function<void()> run;
        WalkOperation walked;
    };
    // Run in order on one model: the undo takes back the maximum and so returns to the preset
    // before it, which is walked as the plain filter. The colour operation has no walk, so the
    // median stays.
    const Step steps[] = {
        { "a median", [&] { model.applyEntries(op("median")); }, WalkOperation::Median },
        { "a colour operation", [&] { model.apply(op("invertieren")); }, WalkOperation::Median },
        { "the strength chosen", [&] { walk.choose(WalkOperation::Kantenstaerke); },
            WalkOperation::Kantenstaerke },
        { "typing in the grid", [&] { setCell(0, "5"); }, WalkOperation::Kantenstaerke },
        { "a preset", [&] { model.applyEntries(*presetOperation(3)); }, WalkOperation::Filter },
        { "a maximum", [&] { model.applyEntries(op("maximum")); }, WalkOperation::Maximum },
        { "undo to the preset", [&] { model.undo(); }, WalkOperation::Filter },
        { "redo", [&] { model.redo(); }, WalkOperation::Maximum },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        // choose() is called on the walk and not on the model, so its row needs this rebuild.
        walk.rebuild();
        EXPECT_EQ(walk.operation(), step.walked);
        ASSERT_NE(walk.walk(), nullptr);
        EXPECT_EQ(walk.walk()->operation, step.walked);
    }

    // The header names the operation, the factor only where it reads the grid, and its choices.
    setBorder(BorderOption::Erweitern);
    EXPECT_EQ(walk.header(),
        "Maximum – Pixel (0, 0) bis (7, 5) – Rand: Erweitern – liest das geladene Bild "
        "(Autozurücksetzen)");
    const Operation& vorzeichen = op("vorzeichen");
    model.setParameterValue(vorzeichen, 1, Named { 2 });
    walk.choose(WalkOperation::Vorzeichen);
    walk.rebuild();
    EXPECT_EQ(walk.header(),
        "Filter mit Vorzeichen – Pixel (0, 0) bis (7, 5) – Rand: Erweitern – Faktor "
            + model.entries().factor
            + " – Negative Werte: versatz – liest das geladene Bild (Autozurücksetzen)");

    // An entry that does not convert stops the walks that read the grid, not the others.
    setCell(4, "x");
    EXPECT_EQ(walk.walk(), nullptr);
    // The median takes the nine pixel values without coefficients, so the "x" in the grid does not
    // stop it; the border option still comes from the entries.
    walk.choose(WalkOperation::Median);
    walk.rebuild();
    ASSERT_NE(walk.walk(), nullptr);
    EXPECT_EQ(walk.walk()->border, BorderOption::Erweitern);
}
