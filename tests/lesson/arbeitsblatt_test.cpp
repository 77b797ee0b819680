// The worksheet's content: the default title, the proposed pixels, the places' names, and each
// task's tables, notes and solution lines, checked against the border rule as the help states it.

#include "image/error.h"
#include "lesson/arbeitsblatt.h"
#include "lesson/lupe.h"
#include "model/model.h"
#include "model/operations.h"
#include "ops/presets.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

namespace {

using test::Pixel;

// The worksheet deals with a single channel, so the tests compare pixels through this one value.
// Whatever is neither Rot nor Gruen is read as blue.
int channelOf(const Pixel& p, Channel channel)
{
    return channel == Channel::Rot ? p.r : channel == Channel::Gruen ? p.g : p.b;
}

TEST(ArbeitsblattTitle, NamesThePresetWhoseKernelAndFactorAreTyped)
{
    // The title is found by comparing kernel and factor with the presets, not from a remembered
    // choice, so changing the border below keeps the name.
    FilterSettings gauss = withPreset(FilterSettings {}, 7);
    EXPECT_EQ(Arbeitsblatt::defaultTitle(gauss), "Arbeitsblatt: Gauß-Weichzeichnung");
    gauss.border = BorderOption::Spiegeln; // the border option is no part of a preset
    EXPECT_EQ(Arbeitsblatt::defaultTitle(gauss), "Arbeitsblatt: Gauß-Weichzeichnung");
    // The window's start settings are the Hipass preset's.
    EXPECT_EQ(Arbeitsblatt::defaultTitle(FilterSettings {}), "Arbeitsblatt: Hipass-Verfahren");
    // The kernel is still the preset's; a different factor alone makes it an own filter.
    gauss.factor = 16;
    EXPECT_EQ(Arbeitsblatt::defaultTitle(gauss), "Arbeitsblatt: eigener Filter");

    // A title given stands; an empty one is the default.
    Arbeitsblatt blatt;
    blatt.settings = withPreset(FilterSettings {}, 7);
    EXPECT_EQ(titleOf(blatt), "Arbeitsblatt: Gauß-Weichzeichnung");
    blatt.title = "Ränder";
    EXPECT_EQ(titleOf(blatt), "Ränder");
}

TEST(ProposePixels, AnInnerAnEdgeAndACornerPixelWhereTheChannelSpreadsMost)
{
    // The order is that of the proposals, which the loop further down uses when it turns an index
    // from 0 to 2 into a Kind.
    enum Kind { Inner, Edge, Corner };
    const auto kindOf = [](const TBitmap& picture, TPoint p) {
        // 1 when the pixel lies in an outer column. With atY the sum is 2 at a corner, 1 at an
        // edge and 0 inside: (4, 0) in the 9 x 7 picture gives 0 + 1, an edge. In a picture one
        // pixel wide atX is 1 everywhere, so nothing counts as inner.
        const int atX = p.x == 0 || p.x == picture.width() - 1;
        const int atY = p.y == 0 || p.y == picture.height() - 1;
        return atX + atY == 2 ? Corner : atX + atY == 1 ? Edge : Inner;
    };
    TBitmap uniform = test::marked(9, 7, PixelFormat::Bit24);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x)
            test::setPixel(uniform, x, y, test::gray(90));
    }
    TBitmap spot = uniform;
    // Green stays 90 everywhere, so for that channel the picture is as even as `uniform`.
    test::setPixel(spot, 6, 5, { 250, 90, 90, 0 }); // red only

    // Without anything to tell them apart: the centre, the middle of the top edge, the corner.
    const std::vector<TPoint> natural { { 4, 3 }, { 4, 0 }, { 0, 0 } };
    EXPECT_EQ(proposePixels(uniform, Channel::Rot), natural);
    EXPECT_EQ(proposePixels(spot, Channel::Gruen), natural);

    // The red spot draws the inner and the edge pixel, whose neighbourhoods hold it.
    const std::vector<TPoint> red = proposePixels(spot, Channel::Rot);
    // ASSERT rather than EXPECT, because the lines below index the three entries.
    ASSERT_EQ(red.size(), 3U);
    // Only pixels at most one step from (6, 5) have both 250 and 90 among their nine. Of the edge
    // pixels these are (5, 6), (6, 6) and (7, 6).
    for (const TPoint p : { red[0], red[1] })
        EXPECT_TRUE(std::abs(p.x - 6) <= 1 && std::abs(p.y - 5) <= 1) << p.x << ", " << p.y;
    EXPECT_EQ(kindOf(spot, red[0]), Inner);
    EXPECT_EQ(kindOf(spot, red[1]), Edge);
    // No corner has the spot among its neighbours, as the nearest, (8, 6), is two columns away.
    // All four corners are equal, and the natural one stays.
    EXPECT_EQ(red[2], (TPoint { 0, 0 }));

    // Those taken are passed over; each kind comes once.
    const std::vector<TPoint> more = proposePixels(uniform, Channel::Rot, natural);
    ASSERT_EQ(more.size(), 3U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kindOf(uniform, more[static_cast<std::size_t>(i)]), static_cast<Kind>(i));
        // None of the three natural pixels may come a second time.
        EXPECT_EQ(std::count(natural.begin(), natural.end(), more[static_cast<std::size_t>(i)]), 0);
    }

    // Small pictures lack kinds: no inner pixel below 3, no edge pixel beside corners alone.
    struct Case {
        int width;
        int height;
        std::vector<TPoint> expected;
    };
    // In the 1 x 5 picture the single column is the left and the right border at once, so (0, 2)
    // is an edge pixel and (0, 0) a corner. The 3 x 3 picture is the smallest with all three
    // kinds.
    const Case cases[] = {
        { 1, 1, { { 0, 0 } } },
        { 2, 2, { { 0, 0 } } },
        { 1, 5, { { 0, 2 }, { 0, 0 } } },
        { 3, 3, { { 1, 1 }, { 1, 0 }, { 0, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // With scattered colours the contents choose the places, so only the number of proposals
        // is compared.
        EXPECT_EQ(proposePixels(
                      test::scatteredPicture(c.width, c.height, PixelFormat::Bit32), Channel::Blau)
                      .size(),
            c.expected.size());
        // An even picture leaves nothing to prefer, so here the exact places can be demanded.
        TBitmap flat = test::marked(c.width, c.height, PixelFormat::Bit32);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                test::setPixel(flat, x, y, test::gray(7));
        }
        EXPECT_EQ(proposePixels(flat, Channel::Blau), c.expected);
    }
}

TEST(PlaceName, TellsTheInsideEachEdgeAndEachCorner)
{
    const TBitmap picture = test::marked(5, 4);
    struct Case {
        TPoint pixel;
        const char* name;
    };
    // In a 5 x 4 picture the last column is 4 and the last row 3. The edge rows use pixels away
    // from the corners, since a corner has a name of its own.
    const Case cases[] = {
        { { 2, 1 }, "im Inneren" },
        { { 2, 0 }, "am oberen Rand" },
        { { 2, 3 }, "am unteren Rand" },
        { { 0, 2 }, "am linken Rand" },
        { { 4, 2 }, "am rechten Rand" },
        { { 0, 0 }, "in der Ecke oben links" },
        { { 4, 0 }, "in der Ecke oben rechts" },
        { { 0, 3 }, "in der Ecke unten links" },
        { { 4, 3 }, "in der Ecke unten rechts" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeName(picture, c.pixel), c.name) << c.pixel.x << ", " << c.pixel.y;
    // A picture one pixel wide: its top pixel is a corner.
    EXPECT_EQ(placeName(test::marked(1, 3), { 0, 0 }), "in der Ecke oben links");
}

// Where the filter reads neighbour (nx, ny) by the border option's rule as the help states it:
// "Spiegeln" from the opposite edge, "Erweitern" (and "Spiegeln" diagonally past a corner) the
// nearest pixel.
TPoint borderSource(int nx, int ny, const TBitmap& picture, BorderOption border)
{
    const int w = picture.width();
    const int h = picture.height();
    // The two directions are judged apart, because "Spiegeln" treats a neighbour beyond one edge
    // differently from one beyond a corner.
    const bool outsideX = nx < 0 || nx >= w;
    const bool outsideY = ny < 0 || ny >= h;
    // On a picture 6 wide, neighbour (-1, 2) reads (5, 2) and neighbour (6, 2) reads (0, 2): the
    // value comes from the opposite edge, not from a reflection at the near one.
    if (border == BorderOption::Spiegeln && outsideX && !outsideY)
        return { nx < 0 ? w - 1 : 0, ny };
    if (border == BorderOption::Spiegeln && outsideY && !outsideX)
        return { nx, ny < 0 ? h - 1 : 0 };
    // A neighbour inside the picture comes back unchanged, (-1, -1) becomes (0, 0). "Ignorieren"
    // takes this way too, but the caller asks only for neighbours inside then.
    return { std::clamp(nx, 0, w - 1), std::clamp(ny, 0, h - 1) };
}

// Recomputes each cell, sum, quotient and result of the tasks from the picture and the kernel,
// independently of makeTasks, and compares the solution with the Lupe's text. Each border option
// runs once, with a different channel each time.
TEST(ArbeitsblattTasks, TheTablesHoldTheNeighbourhoodWithTheBorderCellsSourcesAndTheProducts)
{
    struct Case {
        BorderOption border;
        Channel channel;
        PixelFormat format;
    };
    const Case cases[] = {
        { BorderOption::Spiegeln, Channel::Rot, PixelFormat::Bit24 },
        { BorderOption::Erweitern, Channel::Gruen, PixelFormat::Bit24 },
        { BorderOption::Ignorieren, Channel::Blau, PixelFormat::Bit32 },
    };
    // Asymmetric, with negative coefficients, so that a flipped kernel or a product's sign shows.
    const Kernel kernel { 1, 2, -3, 0, 5, -1, 4, 0, -2 };
    for (const Case& c : cases) {
        SCOPED_TRACE(borderName(c.border));
        Arbeitsblatt blatt;
        blatt.before = test::scatteredPicture(6, 5, c.format);
        blatt.settings = FilterSettings { kernel, 3, c.border };
        // One pixel inside, two opposite corners, one on the top and one on the left edge, so that
        // neighbours lie beyond a single edge as well as beyond a corner.
        blatt.pixels = { { 2, 2 }, { 0, 0 }, { 5, 4 }, { 3, 0 }, { 0, 2 } };
        blatt.channel = c.channel;
        // The filtered picture is a second source for the results: the task must agree with it,
        // and it must agree with the sum worked out here.
        const TBitmap after = filtered(blatt);
        const std::vector<Task> tasks = makeTasks(blatt);
        // Tasks and pixels are paired by index below, so their numbers must match first.
        ASSERT_EQ(tasks.size(), blatt.pixels.size());
        for (std::size_t t = 0; t < tasks.size(); ++t) {
            const Task& task = tasks[t];
            const TPoint p = blatt.pixels[t];
            SCOPED_TRACE(testing::Message() << "pixel " << p.x << ", " << p.y);
            EXPECT_EQ(task.number, static_cast<int>(t) + 1);
            EXPECT_EQ(task.pixel, p);
            EXPECT_EQ(task.heading,
                "Aufgabe " + std::to_string(t + 1) + ": Pixel (" + std::to_string(p.x) + ", "
                    + std::to_string(p.y) + ") – " + placeName(blatt.before, p));
            // 5 and 4 are the last column and row of the 6 x 5 picture.
            const bool atEdge = p.x == 0 || p.y == 0 || p.x == 5 || p.y == 4;
            // Under "Ignorieren" a border pixel is kept and not computed, so even its neighbours
            // inside the picture have no product.
            const bool unread = atEdge && c.border == BorderOption::Ignorieren;
            std::int64_t sum = 0;
            for (int i = 0; i < 9; ++i) {
                // The cells run row by row: i = 5 is column 2 of row 1, the neighbour to the right
                // of the pixel.
                const int nx = p.x + i % 3 - 1;
                const int ny = p.y + i / 3 - 1;
                const bool outside = !inside(blatt.before, nx, ny);
                const Cell& value = task.values[static_cast<std::size_t>(i)];
                const Cell& product = task.products[static_cast<std::size_t>(i)];
                SCOPED_TRACE(i);
                EXPECT_EQ(value.shaded, outside);
                EXPECT_EQ(product.shaded, outside);
                // Beyond the border "Ignorieren" reads nothing, so there is no value to look up
                // and nothing to add.
                if (outside && c.border == BorderOption::Ignorieren) {
                    EXPECT_EQ(value.text, "–");
                    EXPECT_EQ(value.note, "außerhalb");
                    EXPECT_EQ(product.text, "–");
                    continue;
                }
                const TPoint from = borderSource(nx, ny, blatt.before, c.border);
                const int v = channelOf(test::pixelAt(blatt.before, from.x, from.y), c.channel);
                EXPECT_EQ(value.text, std::to_string(v));
                EXPECT_EQ(value.note,
                    outside ? "aus (" + std::to_string(from.x) + ", " + std::to_string(from.y) + ")"
                            : "");
                // Here the neighbour lies inside, so its value is shown, but the pixel itself is
                // kept and the product stays a dash.
                if (unread) {
                    EXPECT_EQ(product.text, "–");
                    continue;
                }
                // Coefficient and neighbour share the index i, so the kernel lies on the picture
                // as typed: the -3 at i = 2 belongs to the neighbour at the upper right.
                const int k = kernel[static_cast<std::size_t>(i)];
                EXPECT_EQ(product.text, std::to_string(k * v));
                EXPECT_EQ(product.note, std::to_string(k) + "·" + std::to_string(v));
                sum += k * v;
            }
            const int result = channelOf(test::pixelAt(after, p.x, p.y), c.channel);
            EXPECT_EQ(task.result, std::to_string(result));
            if (unread) {
                EXPECT_EQ(task.sum, "–");
                EXPECT_EQ(task.quotient, "–");
            } else {
                EXPECT_EQ(task.sum, std::to_string(sum));
                // C++ division cuts towards zero and the remainder takes the sign of the sum: -7
                // is expected as "-2 Rest -1", not as -3 with a remainder of 2.
                EXPECT_EQ(
                    task.quotient, std::to_string(sum / 3) + " Rest " + std::to_string(sum % 3));
                // The quotient is limited to what a channel holds: 900 / 3 = 300 becomes 255, and
                // -2 becomes 0. Only computed pixels are checked this way; a kept one has no
                // quotient.
                EXPECT_EQ(result, std::clamp<std::int64_t>(sum / 3, 0, 255));
            }
            // The solution's lines are the Lupe's header and the channel's line.
            const std::string lupe = filterText(
                explainFilter(blatt.before, p.x, p.y, kernel, 3, c.border), kernel, 3, c.border);
            // There must be one newline and no second, so the text is exactly two lines.
            const std::size_t newline = task.lupeLines.find('\n');
            ASSERT_NE(newline, std::string::npos);
            EXPECT_EQ(task.lupeLines.find('\n', newline + 1), std::string::npos);
            // rfind with position 0 asks whether the Lupe's text starts with the header. The
            // newline added to it makes sure that the whole first line is equal and not just its
            // beginning.
            EXPECT_EQ(lupe.rfind(task.lupeLines.substr(0, newline) + '\n', 0), 0U);
            const std::string channelLine = task.lupeLines.substr(newline + 1);
            EXPECT_EQ(channelLine.rfind(kChannelNames[static_cast<int>(c.channel)], 0), 0U)
                << channelLine;
            // The newline in front demands that the channel's line begins a line of the Lupe's
            // text as well.
            EXPECT_NE(lupe.find('\n' + channelLine), std::string::npos) << lupe;
        }
    }
}

TEST(ArbeitsblattTasks, ASumBeyond32BitsSaysSoAndTheNotesSayWhatGreyMeans)
{
    TBitmap white = test::marked(3, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x)
            test::setPixel(white, x, y, test::gray(255));
    }
    Arbeitsblatt blatt;
    blatt.before = white;
    // Each coefficient still fits 32 bits, but on white the sum is 3 * 2^30 * 255 = 821412495360,
    // far above 2147483647.
    blatt.settings.kernel = { 1 << 30, 1 << 30, 1 << 30, 0, 0, 0, 0, 0, 0 };
    blatt.settings.border = BorderOption::Erweitern;
    // All nine cells around the middle of a 3 x 3 picture lie inside it, so this task has no grey
    // cell.
    blatt.pixels = { { 1, 1 } };
    const std::vector<Task> inner = makeTasks(blatt);
    EXPECT_NE(inner[0].sum.find(" (Überlauf)"), std::string::npos) << inner[0].sum;
    // No cell from beyond the border: no word on grey cells.
    const auto greyNote = [](const std::vector<std::string>& paragraphs) {
        // Stays empty when no paragraph starts with "Grau: ", so that a missing note can be
        // compared like any other text.
        std::string found;
        for (const std::string& p : paragraphs) {
            if (p.rfind("Grau: ", 0) == 0)
                found = p;
        }
        return found;
    };
    EXPECT_EQ(greyNote(filterParagraphs(blatt, inner)), "");
    // Around the corner five of the nine cells lie outside, so the note has to appear.
    blatt.pixels = { { 0, 0 } };
    EXPECT_EQ(greyNote(filterParagraphs(blatt, makeTasks(blatt))),
        "Grau: ein Nachbar außerhalb des Bildes; darunter steht, von welchem Pixel die "
        "Randoption den Wert nimmt.");
    // No value is taken from another pixel now, so the half of the sentence about its source must
    // go.
    blatt.settings.border = BorderOption::Ignorieren;
    EXPECT_EQ(greyNote(filterParagraphs(blatt, makeTasks(blatt))),
        "Grau: ein Nachbar außerhalb des Bildes.");
    EXPECT_EQ(valuesCaption(Channel::Gruen), "Grünwerte um das Pixel");
}

TEST(ArbeitsblattTasks, NoPixelTooManyOrOneOutsideIsAnError)
{
    Arbeitsblatt blatt;
    blatt.before = test::scatteredPicture(6, 5, PixelFormat::Bit24);
    // No pixel has been set yet: a worksheet without a task is refused.
    EXPECT_THROW(makeTasks(blatt), AppError);
    // Fills the row of six and goes on in the next: i = 6 gives (0, 1). All of them lie inside the
    // picture.
    for (int i = 0; i < Arbeitsblatt::kMaxTasks; ++i)
        blatt.pixels.push_back({ i % 6, i / 6 });
    // The literal 8 pins the value of kMaxTasks, so changing the constant makes this line fail.
    EXPECT_EQ(makeTasks(blatt).size(), 8U);
    // (5, 4) is the last pixel of the 6 x 5 picture and still inside, so only the number of pixels
    // can cause the error.
    blatt.pixels.push_back({ 5, 4 });
    EXPECT_THROW(makeTasks(blatt), AppError);
    // One column too far, one row too far and a negative coordinate.
    for (const TPoint outside : { TPoint { 6, 0 }, TPoint { 0, 5 }, TPoint { -1, 2 } }) {
        // The first pixel is valid, so the message has to name the second, and the check must go
        // beyond the first entry.
        blatt.pixels = { { 1, 1 }, outside };
        try {
            makeTasks(blatt);
            ADD_FAILURE() << "pixel " << outside.x << ", " << outside.y << " taken";
        } catch (const AppError& error) {
            EXPECT_EQ(std::string(error.what()),
                "Pixel (" + std::to_string(outside.x) + ", " + std::to_string(outside.y)
                    + ") outside the picture");
        }
    }
}

} // namespace

namespace {

// The number after "Ergebnis" at the end of the channel's line of the Lupe's words.
int lupeResult(const std::string& lines)
{
    // The searched text has 11 characters, so at + 11 is where the number begins; stoi stops at
    // the first character that is no digit. Without the text the answer is -1, which no channel
    // value equals, so the comparison fails instead of passing by chance.
    const std::size_t at = lines.rfind("; Ergebnis ");
    return at == std::string::npos ? -1 : std::stoi(lines.substr(at + 11));
}

} // namespace

// Compares three ways to the same pixel: the worksheet's tasks, the picture a Model shows after
// the operation is applied, and the number in the Lupe's words. This runs for each operation and
// rule in the table, with each of kBorderOptions and two channels.
TEST(ArbeitsblattTasks, TheSolutionOfEachOperationIsThePixelItsPressMakes)
{
    // A fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937 random(17);
    const TBitmap picture = test::randomPicture(9, 6, PixelFormat::Bit24, random);
    // Sobel x: negative quotients for every rule of the filter with a sign.
    const Kernel sobelX { -1, 0, 1, -2, 0, 2, -1, 0, 1 };
    struct Case {
        WalkOperation operation;
        NegativeRule rule;
    };
    // Only the rows of Vorzeichen vary the rule, and only for them is it handed to the model
    // below.
    const Case cases[] = {
        { WalkOperation::Filter, NegativeRule::Betrag },
        { WalkOperation::Vorzeichen, NegativeRule::Abschneiden },
        { WalkOperation::Vorzeichen, NegativeRule::Betrag },
        { WalkOperation::Vorzeichen, NegativeRule::Versatz },
        { WalkOperation::Kantenstaerke, NegativeRule::Betrag },
        { WalkOperation::Median, NegativeRule::Betrag },
    };
    for (const Case& c : cases) {
        // This same row is applied to the model, so the worksheet and the press are held to one
        // operation.
        const Operation& row = *findOperation(walkOperationId(c.operation));
        for (const BorderOption border : kBorderOptions) {
            for (const Channel channel : { Channel::Rot, Channel::Blau }) {
                SCOPED_TRACE(std::string(row.id) + " " + negativeRuleName(c.rule) + " "
                    + borderName(border) + " " + kChannelNames[static_cast<int>(channel)]);
                Arbeitsblatt blatt;
                blatt.before = picture;
                blatt.settings = { sobelX, 1, border };
                blatt.operation = c.operation;
                blatt.rule = c.rule;
                blatt.channel = channel;
                // Corners, edges and inside.
                blatt.pixels = { { 0, 0 }, { 8, 5 }, { 4, 0 }, { 0, 3 }, { 4, 2 }, { 7, 4 } };
                const std::vector<Task> tasks = makeTasks(blatt);

                // What the press makes: the model with the same settings and values.
                Model model(100, 100);
                // The model gets a copy, so `picture` stays as it is for the next combination.
                model.load(std::make_shared<TBitmap>(picture));
                // The settings, and the rule below, have to stand before apply(), which uses them
                // to make the step.
                model.setFilterSettings(blatt.settings);
                if (c.operation == WalkOperation::Vorzeichen)
                    model.setParameterValue(row, 1, Named { static_cast<int>(c.rule) });
                model.apply(row);
                const TBitmap& pressed = model.view();
                // The whole pictures are compared first; if they differ, the checks of single
                // pixels below would only repeat that.
                ASSERT_TRUE(test::samePixels(filtered(blatt), pressed));
                for (const Task& task : tasks) {
                    const int expected
                        = channelOf(test::pixelAt(pressed, task.pixel.x, task.pixel.y), channel);
                    // The result is checked in the table and again in the words, as the two are
                    // separate texts that could drift apart.
                    EXPECT_EQ(task.result, std::to_string(expected)) << task.heading;
                    EXPECT_EQ(lupeResult(task.lupeLines), expected) << task.lupeLines;
                    // The Lupe's words for the step, as it shows them once the press is made.
                    const std::string origin
                        = lupeTexts(model, task.pixel.x, task.pixel.y, true).origin;
                    const std::string header = task.lupeLines.substr(0, task.lupeLines.find('\n'));
                    const std::string line = task.lupeLines.substr(task.lupeLines.find('\n') + 1);
                    // For Filter the header need not open the Lupe's words here; only the
                    // channel's line is looked for.
                    if (c.operation != WalkOperation::Filter) {
                        EXPECT_EQ(origin.rfind(header + "\n", 0), 0U) << origin;
                    }
                    EXPECT_NE(origin.find(line), std::string::npos) << origin << "\n" << line;
                }
            }
        }
    }
}

// Works one small picture through three operations with numbers that can be checked by hand, and
// shows that the same members of a task carry different things: the sum and the quotient hold gx
// and gy for the edge strength, and the products hold sorted values for the median.
TEST(ArbeitsblattTasks, EachOperationsTablesAndFieldsShowItsOwnSteps)
{
    // Red 10 * (y * 3 + x + 1) on a 3 x 3 picture: the middle pixel's nine are 10 … 90.
    TBitmap picture = test::marked(3, 3, PixelFormat::Bit24);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x)
            test::setPixel(
                picture, x, y, test::gray(static_cast<std::uint8_t>(10 * (y * 3 + x + 1))));
    }
    Arbeitsblatt blatt;
    blatt.before = picture;
    // The left column counts 10 + 2 * 40 + 70 = 160 and the right one 30 + 2 * 60 + 90 = 240 with
    // a minus, so the sum at the middle pixel is -80.
    blatt.settings = { { 1, 0, -1, 2, 0, -2, 1, 0, -1 }, 1, BorderOption::Ignorieren };
    blatt.pixels = { { 1, 1 }, { 0, 0 } };

    // The filter with a sign: the filter's fields, the quotient -80 made 80 by its amount.
    blatt.operation = WalkOperation::Vorzeichen;
    std::vector<Task> tasks = makeTasks(blatt);
    EXPECT_EQ(tasks[0].productsCaption, "Matrix · Wert");
    EXPECT_EQ(
        tasks[0].fieldLabels, (std::array<std::string, 3> { "Summe", "÷ Faktor", "Ergebnis" }));
    EXPECT_EQ(tasks[0].sum, "-80");
    EXPECT_EQ(tasks[0].quotient, "-80 Rest 0");
    // No rule was set above, so the 80 also fixes the default: cutting off would give 0.
    EXPECT_EQ(tasks[0].result, "80");
    // Cell 5 is the right one of the middle row: the value 60 times -2.
    EXPECT_EQ(tasks[0].products[5].text, "-120");
    EXPECT_EQ(tasks[0].products[5].note, "-2·60");
    EXPECT_EQ(titleOf(blatt), "Arbeitsblatt: Filter mit Vorzeichen – eigener Filter");
    // The kept corner under "Ignorieren": nothing to compute, the value stays.
    EXPECT_EQ(tasks[1].sum, "–");
    // The corner's own value in the picture, 10 * (0 * 3 + 0 + 1).
    EXPECT_EQ(tasks[1].result, "10");

    // The edge strength: gx = 80, gy = 240, the root of 64000 is 252 and a remainder.
    blatt.operation = WalkOperation::Kantenstaerke;
    // The tasks are texts made for one operation, so they are built anew after each change of it.
    tasks = makeTasks(blatt);
    EXPECT_EQ(tasks[0].fieldLabels, (std::array<std::string, 3> { "gx", "gy", "Ergebnis" }));
    // Right column minus left, 240 - 160 = 80. For gy it is the bottom row minus the top one, 320
    // - 80 = 240.
    EXPECT_EQ(tasks[0].sum, "80");
    EXPECT_EQ(tasks[0].quotient, "240");
    // 252 * 252 = 63504 and 253 * 253 = 64009, so the root of 64000 is cut down to 252.
    EXPECT_EQ(tasks[0].result, "252");
    EXPECT_EQ(tasks[0].products[0].text, "-10 | -10");
    EXPECT_EQ(tasks[0].products[0].note, "(-1 | -1)·10");
    // Cell 7 lies in the middle of the bottom row: its value 80 counts 0 times for gx and twice
    // for gy.
    EXPECT_EQ(tasks[0].products[7].text, "0 | 160");
    EXPECT_EQ(titleOf(blatt), "Arbeitsblatt: Kantenstärke (Sobel)");

    // The median: the nine sorted, the fifth marked.
    blatt.operation = WalkOperation::Median;
    tasks = makeTasks(blatt);
    EXPECT_EQ(tasks[0].fieldLabels[0], "");
    EXPECT_EQ(tasks[0].result, "50");
    // The picture already rises in reading order, so the sorted values are 10, 20 and so on up to
    // 90, and index 4 is the fifth, 50.
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(tasks[0].products[i].text, std::to_string(10 * (i + 1)));
        EXPECT_EQ(tasks[0].products[i].marked, i == 4);
    }
    EXPECT_EQ(titleOf(blatt), "Arbeitsblatt: Median");
    const std::vector<std::string> paragraphs = filterParagraphs(blatt, tasks);
    EXPECT_EQ(paragraphs[0].rfind("Rand: Ignorieren", 0), 0U); // no factor: it reads none
    // The note on grey cells is the last paragraph. It appears because the second task is the
    // corner, with neighbours outside the picture.
    EXPECT_NE(paragraphs.back().find("Grau"), std::string::npos);

    // An operation the worksheet does not offer is an error before anything is made.
    blatt.operation = WalkOperation::Maximum;
    // Being a WalkOperation is not enough: makeTasks must refuse this one although picture,
    // settings and pixels are valid.
    EXPECT_THROW(makeTasks(blatt), AppError);
}
