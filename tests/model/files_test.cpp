// The files of the work: the recent list, the file last saved to, and saving, which changes no
// picture and no step.

#include "image/error.h"
#include "model/model.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The picture depends on the seed alone, so a test that must tell two pictures apart gives them
// different seeds or sizes.
std::shared_ptr<TBitmap> picture(int width, int height, PixelFormat format, unsigned seed)
{
    std::mt19937 random(seed);
    return std::make_shared<TBitmap>(test::randomPicture(width, height, format, random));
}

// A model with a small picture taken over as if it were the built-in one, and a listener that
// collects what the model tells.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setSource(picture(5, 3, PixelFormat::Bit24, 1));
        model.uebernehmen();
        // Subscribing comes last, so that heard is empty when a test begins and does not hold the
        // set-up's own changes.
        subscription = model.subscribe([this](const Changes& c) { heard.push_back(c); });
    }

    Model model { 807, 723 };
    std::vector<Changes> heard;
    // Declared after heard, so it is destroyed first and the listener is gone before the list it
    // writes to.
    Listeners::Subscription subscription;
};

} // namespace

// Each case sets the list as it was, makes one change and compares the whole list. Names stand
// newest first, so the last one is the oldest.
TEST(RecentFiles, KeepsTheNewestFirstEachOnceAndAtMostEight)
{
    struct Case {
        const char* what;
        Names before;
        std::function<void(RecentFiles&)> change;
        Names after;
    };
    const Names eight { "1", "2", "3", "4", "5", "6", "7", "8" };
    const Case cases[] = {
        { "add to empty", {}, [](RecentFiles& r) { r.add("a"); }, { "a" } },
        { "add goes first", { "a", "b" }, [](RecentFiles& r) { r.add("c"); }, { "c", "a", "b" } },
        { "a repeat moves up", { "a", "b", "c" }, [](RecentFiles& r) { r.add("c"); },
            { "c", "a", "b" } },
        { "the ninth pushes out the oldest", eight, [](RecentFiles& r) { r.add("9"); },
            { "9", "1", "2", "3", "4", "5", "6", "7" } },
        { "an empty name is no file", { "a" }, [](RecentFiles& r) { r.add(""); }, { "a" } },
        { "remove", { "a", "b", "c" }, [](RecentFiles& r) { EXPECT_TRUE(r.remove("b")); },
            { "a", "c" } },
        { "remove what is not there", { "a" }, [](RecentFiles& r) { EXPECT_FALSE(r.remove("b")); },
            { "a" } },
        { "clear", { "a", "b" }, [](RecentFiles& r) { r.clear(); }, {} },
        { "a kept list loses repeats, empty names and what is beyond eight", {},
            [](RecentFiles& r) {
                // Dropping the empty name and the second "a" leaves nine names, a to i; the limit
                // of eight then cuts off "i". Cutting to eight before dropping them would lose "g"
                // and "h" as well.
                r.setNames({ "a", "", "b", "a", "c", "d", "e", "f", "g", "h", "i" });
            },
            { "a", "b", "c", "d", "e", "f", "g", "h" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecentFiles files;
        files.setNames(c.before);
        c.change(files);
        EXPECT_EQ(files.names(), c.after);
    }
}

// Saving is checked for what it must leave alone: the pixels, the number of steps and the name of
// the step that undo would take back.
TEST_F(FilesTest, SavingHandsOverTheViewAndChangesNoPictureAndNoStep)
{
    model.apply(*findOperation("invertieren"));
    // The copies share their pixels with the model's bitmaps. Still sharing after the save shows
    // more than equal pixels would: the model's bitmaps were neither replaced nor given new
    // memory.
    const TBitmap view = model.view();
    const TBitmap sicherung = model.sicherung();
    const std::size_t steps = model.history().steps();
    // Applying the operation was told to the listener too; cleared here so that the save's own
    // notice stands alone.
    heard.clear();

    // The address is kept, not a copy, to show that the writer gets the model's own view.
    const TBitmap* written = nullptr;
    model.save("/bilder/a.png", [&](const TBitmap& v) { written = &v; });
    EXPECT_EQ(written, &model.view());
    EXPECT_TRUE(model.view().sharesPixelsWith(view));
    EXPECT_TRUE(model.sicherung().sharesPixelsWith(sicherung));
    EXPECT_EQ(model.history().steps(), steps);
    EXPECT_EQ(model.undoName(), "Bild invertieren");
    EXPECT_EQ(model.savedFileName(), "/bilder/a.png");
    EXPECT_EQ(model.recentFiles().names(), Names { "/bilder/a.png" });
    EXPECT_EQ(heard, std::vector<Changes> { { .files = true } });
}

TEST_F(FilesTest, AFailedSaveIsNotTheFileLastSavedToNorARecentOne)
{
    // A first save that succeeds gives the failing one something it could wrongly replace.
    model.save("/bilder/a.png", [](const TBitmap&) {});
    heard.clear();
    // The writer's error reaches the caller, and the name is recorded after the writer has
    // returned, so a throw leaves the saved name, the recent list and the listeners untouched.
    EXPECT_THROW(model.save("/fehlt/b.png",
                     [](const TBitmap&) { throw AppError("Cannot save picture /fehlt/b.png: x"); }),
        AppError);
    EXPECT_EQ(model.savedFileName(), "/bilder/a.png");
    EXPECT_EQ(model.recentFiles().names(), Names { "/bilder/a.png" });
    EXPECT_TRUE(heard.empty());
}

TEST_F(FilesTest, ALoadedFileIsRecentIsNoLongerSavedToAndUndoTakesTheLoadBack)
{
    model.save("/bilder/a.png", [](const TBitmap&) {});
    const TBitmap before = model.view();
    heard.clear();

    model.load(picture(2, 2, PixelFormat::Bit24, 2), "/bilder/b.bmp");
    // The file loaded last stands before the file saved earlier, as loads and saves share one
    // list.
    EXPECT_EQ(model.recentFiles().names(), (Names { "/bilder/b.bmp", "/bilder/a.png" }));
    // Saving now asks for a name: the loaded picture must not go over the other file.
    EXPECT_EQ(model.savedFileName(), "");
    EXPECT_EQ(model.view().width(), 2);
    // The load changes the pictures and the recent list but is told once, with both flags set in
    // the same Changes.
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_TRUE(heard[0].files);
    EXPECT_TRUE(heard[0].source);

    model.undo();
    EXPECT_TRUE(test::samePixels(model.view(), before));
    // The recent list is no picture: undo leaves it.
    EXPECT_EQ(model.recentFiles().names(), (Names { "/bilder/b.bmp", "/bilder/a.png" }));
}

TEST_F(FilesTest, ForgettingAndClearingTellTheListenersOnlyWhenTheListChanges)
{
    RecentFiles files;
    files.setNames({ "a", "b" });
    // Setting the whole list tells nobody, unlike forgetting or clearing, which tell the listeners
    // when a name really goes.
    model.setRecentFiles(files);
    EXPECT_TRUE(heard.empty());

    model.forgetRecentFile("x");
    EXPECT_TRUE(heard.empty());
    model.forgetRecentFile("a");
    EXPECT_EQ(model.recentFiles().names(), Names { "b" });
    EXPECT_EQ(heard, std::vector<Changes> { { .files = true } });

    heard.clear();
    model.clearRecentFiles();
    EXPECT_TRUE(model.recentFiles().names().empty());
    // The list is already empty, so this second call adds no notice and the one from the first
    // call stays alone.
    model.clearRecentFiles();
    EXPECT_EQ(heard, std::vector<Changes> { { .files = true } });
}

// The name is the source's file name without its folder and last extension, followed by the ids of
// the operations behind the view, joined by hyphens. With the automatic reset on, a press replaces
// the ids since the source was last taken over; with it off, the press adds its own.
TEST_F(FilesTest, TheSaveNameIsTheSourcesNameAndTheOperationsThatMadeTheView)
{
    // Each step: an operation id to apply, or "reset", "undo", "redo", "auto on", "auto off",
    // "take over" (the view as the source picture).
    struct Case {
        const char* what;
        std::string source; // loaded under this name first; empty keeps the built-in picture
        std::vector<std::string> steps;
        std::string expected;
    };
    // Ids from before a take-over stay in front and count towards the limit of five: gauss, sepia
    // and drehen, then nur-rot and filter fill it, and the sixth operation becomes "usw". The ids
    // follow undo and redo, so a name describes the view being shown, not the buttons pressed.
    const Case cases[] = {
        { "the built-in picture unchanged", "", {}, "astronaut" },
        { "the built-in picture filtered", "", { "hipass" }, "astronaut-hipass" },
        { "a loaded file loses its folder and extension", "/bilder/urlaub.foto.jpg", {},
            "urlaub.foto" },
        { "the automatic reset keeps only the last press", "/bilder/foto.jpg",
            { "hipass", "spiegeln-horizontal" }, "foto-spiegeln-horizontal" },
        { "without the automatic reset every press counts, in order", "/bilder/foto.jpg",
            { "auto off", "hipass", "spiegeln-horizontal", "drehen" },
            "foto-hipass-spiegeln-horizontal-drehen" },
        { "the press after switching it on again starts afresh", "/bilder/foto.jpg",
            { "auto off", "hipass", "auto on", "graustufen" }, "foto-graustufen" },
        { "Zuruecksetzen forgets them", "/bilder/foto.jpg", { "auto off", "hipass", "reset" },
            "foto" },
        { "undo goes back along them", "/bilder/foto.jpg",
            { "auto off", "gauss", "invertieren", "undo" }, "foto-gauss" },
        { "undo and redo follow the shown state", "/bilder/foto.jpg",
            { "auto off", "gauss", "invertieren", "undo", "undo", "redo", "redo" },
            "foto-gauss-invertieren" },
        { "undo of the load brings the built-in name back", "/bilder/foto.jpg",
            { "gauss", "undo", "undo" }, "astronaut" },
        { "five operations are named, more end in usw", "/b/f.png",
            { "auto off", "gauss", "gauss", "sepia", "drehen", "nur-rot", "filter" },
            "f-gauss-gauss-sepia-drehen-nur-rot-usw" },
        { "five operations are all named", "/b/f.png",
            { "auto off", "gauss", "gauss", "sepia", "drehen", "nur-rot" },
            "f-gauss-gauss-sepia-drehen-nur-rot" },
        { "a view taken over keeps the operations that made it", "/bilder/foto.jpg",
            { "rauschen-salz", "take over", "median" }, "foto-rauschen-salz-median" },
        { "and so does Zuruecksetzen after it", "/bilder/foto.jpg",
            { "auto off", "rauschen-salz", "drehen", "take over", "gauss", "reset" },
            "foto-rauschen-salz-drehen" },
        { "five are named across a take-over", "/b/f.png",
            { "auto off", "gauss", "sepia", "drehen", "take over", "nur-rot", "filter", "gauss" },
            "f-gauss-sepia-drehen-nur-rot-filter-usw" },
        { "undo of the take-over", "/bilder/foto.jpg",
            { "rauschen-salz", "take over", "median", "undo", "undo" }, "foto-rauschen-salz" },
        { "a load after a take-over starts afresh", "/bilder/foto.jpg",
            { "rauschen-salz", "take over", "load" }, "neu" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model for each case, since the automatic reset and the history would otherwise
        // carry over. The built-in picture is taken over before the load, so that undoing the load
        // has something to return to.
        Model work { 807, 723 };
        work.setSource(picture(5, 3, PixelFormat::Bit24, 1));
        work.uebernehmen();
        if (!c.source.empty())
            work.load(picture(4, 2, PixelFormat::Bit24, 2), c.source);
        for (const std::string& step : c.steps) {
            // The words for the model's own steps are compared first; whatever is left over must
            // be an operation id from the table, because the result of findOperation is
            // dereferenced directly.
            if (step == "reset")
                work.reset();
            else if (step == "undo")
                work.undo();
            else if (step == "redo")
                work.redo();
            else if (step == "take over")
                work.ansichtUebernehmen();
            else if (step == "load")
                work.load(picture(3, 3, PixelFormat::Bit24, 3), "/bilder/neu.png");
            else if (step == "auto on" || step == "auto off")
                work.setAutoReset(step == "auto on");
            else
                work.apply(*findOperation(step));
        }
        EXPECT_EQ(work.saveName(), c.expected);
    }
}

// The load without a file name is a step that can be undone like a load from a file.
TEST_F(FilesTest, LoadingTheBuiltInPictureIsAStepAndNoFileIsSavedToAnyMore)
{
    model.load(picture(2, 2, PixelFormat::Bit24, 2), "/bilder/b.bmp");
    model.save("/bilder/b.png", [](const TBitmap&) {});
    heard.clear();
    model.load(picture(3, 3, PixelFormat::Bit24, 3));
    EXPECT_EQ(model.sourceName(), "");
    EXPECT_EQ(model.savedFileName(), "");
    // The list is what it was before this load: the save of b.png came after the load of b.bmp and
    // stands first.
    EXPECT_EQ(model.recentFiles().names(), (Names { "/bilder/b.png", "/bilder/b.bmp" }));
    EXPECT_EQ(model.undoName(), "Abbildung laden");
    ASSERT_EQ(heard.size(), 1U);
    // The name of the saved file was emptied, yet files stays false here, as the recent list has
    // not changed.
    EXPECT_FALSE(heard[0].files);
    model.undo();
    EXPECT_EQ(model.sourceName(), "/bilder/b.bmp");
}
