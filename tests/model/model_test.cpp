// The model of the work without a window: the sequences the buttons run, what listeners hear, and
// undo and redo with their bound.

#include "image/error.h"
#include "image/memory.h"
#include "image/uebertragen.h"
#include "model/model.h"
#include "ops/colour.h"
#include "ops/filter.h"
#include "ops/geometry.h"
#include "ops/presets.h"
#include "test_support.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Calls with the same size, format and seed give the same picture. Tests that must see a
// difference pass another seed or another size.
std::shared_ptr<TBitmap> randomPicture(
    int width, int height, PixelFormat format = PixelFormat::Bit24, unsigned seed = 1)
{
    std::mt19937 random(seed);
    return std::make_shared<TBitmap>(test::randomPicture(width, height, format, random));
}

// Builds the picture a button should give. The format is set before the operation runs, as the
// operation works on the bytes of that format, and the copy keeps the picture passed in unchanged.
TBitmap with(const TBitmap& picture, PixelFormat format, void (*operation)(TBitmap&))
{
    TBitmap copy;
    copy.assign(picture);
    copy.setPixelFormat(format);
    operation(copy);
    return copy;
}

// A graphic that paints only its even pixels, as a picture with transparent parts does.
class HalfTransparent : public TGraphic {
public:
    int width() const override { return 3; }
    int height() const override { return 2; }
    void drawOnto(TBitmap& target, int x, int y) const override
    {
        for (int ty = 0; ty < 2; ++ty) {
            // Starting at ty % 2 and going in steps of two paints (0, 0), (2, 0) and (1, 1) and
            // leaves the other three pixels of the 3 x 2 picture as they were.
            for (int tx = (ty % 2); tx < 3; tx += 2) {
                // Three bytes a pixel: the target has to be a 24-bit bitmap that holds the whole
                // graphic at x, y.
                std::uint8_t* p = target.scanLine(y + ty) + 3 * (x + tx);
                p[0] = p[1] = p[2] = 10;
            }
        }
    }
};

constexpr int kPanelWidth = 807;
constexpr int kPanelHeight = 723;

// Starts each test with a 5 x 3 picture already taken over, an empty history and a listener whose
// notices collect in heard.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source has 32 bits while sicherung gets 24, so a test can tell the two apart by
        // their format.
        model.setSource(randomPicture(5, 3, PixelFormat::Bit32));
        model.uebernehmen();
        // The listener joins after the take-over, so heard starts empty.
        subscription = model.subscribe([this](const Changes& c) { heard.push_back(c); });
    }
    // For ids that are in the table: the expectation reports a missing one but does not stop the
    // test before the pointer is used.
    const Operation& op(const char* id)
    {
        const Operation* operation = findOperation(id);
        EXPECT_NE(operation, nullptr) << id;
        return *operation;
    }
    // Whole-number division as in the model: a 5 x 3 picture lies at (401, 360), and turned to 3 x
    // 5 at (402, 359).
    static ViewPlace centred(int width, int height)
    {
        return { (kPanelWidth - width) / 2, (kPanelHeight - height) / 2, width, height };
    }

    Model model { kPanelWidth, kPanelHeight, { 55, 52, 532, 478 } };
    std::vector<Changes> heard;
    // The last member is destroyed first, so the listener ends before heard, which it writes to.
    Listeners::Subscription subscription;
};

} // namespace

// Fixes the order of the table along with its ids. The presets' numbers follow from that order, so
// moving a row or putting one between them shows up here.
TEST(OperationTable, IdsCaptionsAndControlsAreThePublicOnes)
{
    const std::vector<std::string> ids { "filter", "laplace", "hipass", "kantensuche", "schaerfe",
        "kantenerweiterung", "farbkanten", "unscharfmaskierung", "gauss", "prewitt", "scharr",
        "rechteck", "anti-aliasing", "graustufen", "mittelwert", "sepia", "invertieren",
        "helligkeit", "kontrast", "nur-rot", "nur-gruen", "nur-blau", "tausche-rg", "tausche-rb",
        "tausche-gb", "invertiere-r", "invertiere-g", "invertiere-b", "spiegeln-horizontal",
        "spiegeln-vertikal", "drehen" };
    // The rows after them are the operations beyond the window's buttons and list.
    const std::vector<std::string> beyond { "vorzeichen", "median", "minimum", "maximum",
        "kantenstaerke", "schwelle", "ausgleich", "rauschen-salz", "rauschen-gauss" };
    // Asserted rather than expected, because the loops below index the table up to this length.
    ASSERT_EQ(operations().size(), ids.size() + beyond.size());
    for (std::size_t i = 0; i < beyond.size(); ++i) {
        const Operation& operation = operations()[ids.size() + i];
        EXPECT_EQ(operation.id, beyond[i]);
        EXPECT_EQ(operation.control, nullptr);
        EXPECT_EQ(operation.kind, OperationKind::Pixels);
        // findOperation takes the caption as well as the id, and a caption shared by two rows
        // would find the wrong one of them.
        EXPECT_EQ(findOperation(operation.caption), &operation);
    }
    std::set<std::string> controls;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Operation& operation = operations()[i];
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(operation.id, ids[i]);
        EXPECT_EQ(findOperation(operation.caption), &operation);
        EXPECT_GT(std::string(operation.description).size(), 10U);
        if (operation.kind == OperationKind::Preset) {
            // Row 0 is "filter" and the presets follow it, so row i holds preset i - 1: "gauss" in
            // row 8 is preset 7.
            EXPECT_EQ(operation.preset, static_cast<int>(i) - 1);
            EXPECT_STREQ(operation.caption, vorgaben[i - 1].name);
            EXPECT_EQ(presetOperation(operation.preset), &operation);
        } else {
            ASSERT_NE(operation.control, nullptr);
            // insert() returns false in second for a name already in the set, so this fails when
            // two operations share a control.
            EXPECT_TRUE(controls.insert(operation.control).second);
        }
    }
    EXPECT_STREQ(findOperation("graustufen")->control, "D4");
    EXPECT_STREQ(findOperation("tausche-gb")->control, "D10");
    EXPECT_STREQ(findOperation("Vierteldrehung")->id, "drehen");
    EXPECT_STREQ(findOperation("Spiegeln links–rechts")->control, "S1");
    EXPECT_EQ(findOperation("Gauß-Weichzeichnung"), presetOperation(7));
    EXPECT_EQ(findOperation("nichts"), nullptr);
    // The presets run from 0 for "laplace" to 11 for "anti-aliasing"; 12 is the first number past
    // them and gives a null pointer.
    EXPECT_EQ(presetOperation(12), nullptr);
}

// The take-over happened in SetUp. It is no step, so there is nothing to undo, and view and
// sicherung begin with the same pixels.
TEST_F(ModelTest, TakeOverMakesA24BitCopyCentred)
{
    EXPECT_EQ(model.sicherung().pixelFormat(), PixelFormat::Bit24);
    TBitmap expected;
    uebertragen(expected, *model.source());
    EXPECT_TRUE(test::samePixels(model.sicherung(), expected));
    EXPECT_TRUE(test::samePixels(model.view(), expected));
    EXPECT_EQ(model.place(), centred(5, 3));
    EXPECT_FALSE(model.canUndo());
}

// Compares the button with the plain function run on sicherung in the format given. The expected
// picture never starts from the view, so an operation that kept the previous result would differ.
TEST_F(ModelTest, EveryPixelOperationRunsOnAFreshCopyInItsFormat)
{
    struct Case {
        const char* id;
        PixelFormat format;
        void (*operation)(TBitmap&);
    };
    const Case cases[] = {
        { "graustufen", PixelFormat::Bit24, graustufen },
        { "sepia", PixelFormat::Bit24, sepia },
        { "invertieren", PixelFormat::Bit32, invertieren },
        { "tausche-rb", PixelFormat::Bit24, tauscheRB },
        { "spiegeln-horizontal", PixelFormat::Bit24, spiegelnHorizontal },
        { "spiegeln-vertikal", PixelFormat::Bit24, spiegelnVertikal },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        model.apply(op("nur-gruen")); // something for the reset to undo
        model.apply(op(c.id));
        EXPECT_TRUE(test::samePixels(model.view(), with(model.sicherung(), c.format, c.operation)));
        EXPECT_EQ(model.place(), centred(5, 3));
    }
}

// With the automatic reset off, an operation starts from the view and not from sicherung, and the
// view takes on the format of the last operation.
TEST_F(ModelTest, WithoutAutomaticResetOperationsAccumulateAndFormatsFollowTheButton)
{
    model.setAutoReset(false);
    model.apply(op("invertieren"));
    EXPECT_EQ(model.view().pixelFormat(), PixelFormat::Bit32);
    model.apply(op("invertieren"));
    // Two inversions at 32 bits give back every byte, the fourth (0 from the take-over) included.
    TBitmap original;
    original.assign(model.sicherung());
    original.setPixelFormat(PixelFormat::Bit32);
    EXPECT_TRUE(test::samePixels(model.view(), original));

    // Brightness turns the view back to 24 bits. The two inversions cancelled each other, so the
    // expected picture can start from sicherung again.
    model.apply(op("helligkeit"));
    EXPECT_EQ(model.view().pixelFormat(), PixelFormat::Bit24);
    model.apply(op("helligkeit"));
    TBitmap twice;
    twice.assign(model.sicherung());
    helligkeit(twice, twice, 15);
    helligkeit(twice, twice, 15);
    EXPECT_TRUE(test::samePixels(model.view(), twice));
}

// Two sets of amounts are in play: the kept ones, which setParameterValue changes, and the
// declared ones. OwnValues::Declared uses the second for a single run and leaves the first alone.
TEST_F(ModelTest, AButtonAppliesTheDeclaredAmountsAndTheMenuItemTheKeptOnes)
{
    struct Case {
        const char* operation;
        std::int64_t kept;
        std::int64_t declared;
        void (*plain)(TBitmap&, std::int64_t);
    };
    const Case cases[] = {
        { "helligkeit", -20, 15,
            [](TBitmap& b, std::int64_t n) { helligkeit(b, b, static_cast<std::int32_t>(n)); } },
        { "kontrast", 200, 55,
            [](TBitmap& b, std::int64_t p) { kontrast(b, static_cast<std::uint8_t>(p)); } },
    };
    // The process id in the name keeps test programs running at the same time from writing to each
    // other's file.
    const std::string path = (std::filesystem::temp_directory_path()
        / ("farblabor-amounts-" + std::to_string(::getpid()) + ".fls"))
                                 .string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const Operation& operation = op(c.operation);
        // The amount is applied once to a 24-bit copy of sicherung, as the automatic reset drops
        // the result of the run before.
        const auto expected = [&](std::int64_t amount) {
            TBitmap picture;
            picture.assign(model.sicherung());
            picture.setPixelFormat(PixelFormat::Bit24);
            c.plain(picture, amount);
            return picture;
        };
        model.setParameterValue(operation, 0, c.kept);
        model.apply(operation, Model::OwnValues::Declared);
        EXPECT_TRUE(test::samePixels(model.view(), expected(c.declared)));
        // making() names the values the view was really made with, which here differ from the kept
        // ones.
        EXPECT_EQ(model.making().values, (ParameterValues { c.declared }));
        // The menu item's run, after its dialog gave the value.
        model.apply(operation);
        EXPECT_TRUE(test::samePixels(model.view(), expected(c.kept)));
        EXPECT_EQ(model.making().values, (ParameterValues { c.kept }));
        // The button did not change what is kept, and the session brings it back.
        model.apply(operation, Model::OwnValues::Declared);
        // Written right after a run with the declared amounts, so a session that stored the last
        // used value instead of the kept one would give 15 here and not -20.
        writeSession(path, model.session());
        // This model has no picture of its own; the session brings the pictures the operation then
        // runs on.
        Model restored(kPanelWidth, kPanelHeight);
        restored.restoreSession(readSession(path, kPanelWidth, kPanelHeight));
        EXPECT_EQ(restored.parameterValues(operation), (ParameterValues { c.kept }));
        restored.apply(operation);
        EXPECT_EQ(restored.making().values, (ParameterValues { c.kept }));
        restored.apply(operation, Model::OwnValues::Declared);
        EXPECT_EQ(restored.making().values, (ParameterValues { c.declared }));
    }
    std::filesystem::remove(path);
}

// An operation centres its result while a reset leaves the corner where it is, so the order turn,
// reset, operation shows both.
TEST_F(ModelTest, TurnCentresResetKeepsThePlaceAndTheNextOperationCentresAgain)
{
    model.apply(op("drehen"));
    EXPECT_EQ(model.view().pixelFormat(), PixelFormat::Bit32);
    EXPECT_EQ(model.place(), centred(3, 5));
    model.reset();
    EXPECT_TRUE(test::samePixels(model.view(), model.sicherung()));
    // The corner is still that of the 3 x 5 view, (402, 359), with the size back at 5 x 3;
    // centring would have given (401, 360).
    EXPECT_EQ(model.place(), (ViewPlace { centred(3, 5).left, centred(3, 5).top, 5, 3 }));
    model.apply(op("graustufen"));
    EXPECT_EQ(model.place(), centred(5, 3));
}

TEST_F(ModelTest, CentringTruncatesTowardZeroForPicturesLargerThanThePanel)
{
    struct Case {
        int width, height, left, top;
    };
    // The first three cases have negative differences. 807 - 808 = -1 gives 0, 807 - 809 = -2
    // gives -1, and 807 - 1000 = -193 gives -96, where rounding down would give -97. The last case
    // fills the panel exactly.
    for (const Case c : { Case { 808, 724, 0, 0 }, Case { 809, 725, -1, -1 },
             Case { 1000, 1000, -96, -138 }, Case { 807, 723, 0, 0 } }) {
        model.load(randomPicture(c.width, c.height));
        EXPECT_EQ(model.place(), (ViewPlace { c.left, c.top, c.width, c.height }));
    }
}

TEST_F(ModelTest, FilterUsesTheTypedSettingsAndPresetsWriteTheirs)
{
    // Changes the view first, so that a filter starting from it and not from sicherung would show.
    model.apply(op("nur-rot"));
    FilterSettings settings;
    settings.kernel = { 1, 2, 0, -1, 3, 0, 0, 0, 4 };
    settings.factor = 3;
    settings.border = BorderOption::Spiegeln;
    // The settings given with the call become the model's own filter settings as well as those of
    // this run.
    model.apply(op("filter"), TypedSettings { settings, std::nullopt });
    TBitmap expected;
    expected.assign(model.sicherung());
    filternSpiegeln(settings.kernel, 3, expected);
    EXPECT_TRUE(test::samePixels(model.view(), expected));
    EXPECT_EQ(model.filterSettings(), settings);

    // A preset takes its kernel and factor, and the border option typed.
    model.apply(*presetOperation(7), TypedSettings { settings, std::nullopt });
    // The preset brings its kernel and its factor of 32, which is the sum of the nine weights, 8 *
    // 3 + 8. The border option is not part of the preset and stays as typed.
    const FilterSettings gauss { { 3, 3, 3, 3, 8, 3, 3, 3, 3 }, 32, BorderOption::Spiegeln };
    EXPECT_EQ(model.filterSettings(), gauss);
    expected.assign(model.sicherung());
    filternSpiegeln(gauss.kernel, 32, expected);
    EXPECT_TRUE(test::samePixels(model.view(), expected));
}

// The automatic reset comes before the typed settings are read. When reading fails, the view
// already shows sicherung, but no step is recorded and undo still names the inversion.
TEST_F(ModelTest, AFailingReadLeavesTheResetViewAndMakesNoStep)
{
    model.apply(op("invertieren"));
    // Drops the notice of the inversion, so that the count below is that of the failed call.
    heard.clear();
    EXPECT_THROW(model.apply(op("filter"),
                     TypedSettings { {}, AppError("'x' is not a valid integer value") }),
        AppError);
    EXPECT_TRUE(test::samePixels(model.view(), model.sicherung()));
    EXPECT_EQ(model.undoName(), "Bild invertieren");
    ASSERT_EQ(heard.size(), 1U); // the reset view is shown all the same
    EXPECT_TRUE(heard[0].pixels);
}

TEST_F(ModelTest, InvertingAnEmptyViewFailsAndMakesNoStep)
{
    // An empty bitmap can be loaded, and the load is an ordinary step whose name is remembered
    // here.
    model.load(std::make_shared<TBitmap>());
    EXPECT_TRUE(model.view().empty());
    const std::string last = model.undoName();
    // Inverting reports an empty view as an error where the filter just does nothing, so the two
    // operations must be treated apart.
    EXPECT_THROW(model.apply(op("invertieren")), AppError);
    EXPECT_EQ(model.undoName(), last);
    model.apply(op("filter")); // nothing to filter: no error
    EXPECT_TRUE(model.view().empty());
}

TEST_F(ModelTest, LoadingDrawsTransparentPartsOnWhiteNotOnThePreviousPicture)
{
    model.load(std::make_shared<HalfTransparent>());
    // Row 0 has pixel 0 painted and pixel 1, at byte 3, left out; in row 1 it is pixel 0 that is
    // left out. The left-out pixels must be the white the bitmap was filled with before drawing.
    const std::uint8_t* top = model.sicherung().constScanLine(0);
    EXPECT_EQ(top[0], 10);
    EXPECT_EQ(top[3], 255); // not the earlier coded picture
    EXPECT_EQ(model.sicherung().constScanLine(1)[0], 255);
}

// The cases run in this order on one model and build on each other: the reset needs the turned
// view, undo and redo need the load before them, and the repeated calls need the same call in the
// row above.
TEST_F(ModelTest, ListenersHearWhatEachChangeTouched)
{
    struct Case {
        const char* what;
        std::function<void()> run;
        Changes expected;
    };
    auto settingsChange = [] {
        Changes c;
        c.settings = true;
        return c;
    };
    // A load sets picture as well as source; undoing and redoing it sets source without picture,
    // so a listener can tell a new picture from a return to an old one.
    const Case cases[] = {
        { "colour", [&] { model.apply(op("sepia")); }, { .pixels = true } },
        { "turn", [&] { model.apply(op("drehen")); }, { .pixels = true, .place = true } },
        { "reset after a turn", [&] { model.reset(); }, { .pixels = true, .place = true } },
        { "load", [&] { model.load(randomPicture(4, 4)); },
            { .pixels = true, .place = true, .source = true, .picture = true } },
        { "undo of the load", [&] { model.undo(); },
            { .pixels = true, .place = true, .source = true } },
        { "redo of the load", [&] { model.redo(); },
            { .pixels = true, .place = true, .source = true } },
        { "automatic reset off", [&] { model.setAutoReset(false); }, settingsChange() },
        { "automatic reset off again", [&] { model.setAutoReset(false); }, {} },
        { "filter with new settings",
            [&] {
                model.apply(op("filter"),
                    TypedSettings {
                        { { 0, 0, 0, 0, 2, 0, 0, 0, 0 }, 1, BorderOption::Erweitern }, {} });
            },
            { .pixels = true, .settings = true } },
        // A practice task's result kept back is no step and nothing else.
        { "a practice task's pixel kept back",
            [&] {
                // The revision is taken before the call, as hiding a result must tell the
                // listeners without counting as a change of the work.
                const std::uint64_t revision = model.revision();
                model.setHiddenTask(HiddenTask { { 1, 2 }, Channel::Gruen });
                EXPECT_EQ(model.revision(), revision);
            },
            { .hidden = true } },
        { "the same again",
            [&] {
                model.setHiddenTask(HiddenTask { { 1, 2 }, Channel::Gruen });
            },
            {} },
        { "kept back no more", [&] { model.setHiddenTask(std::nullopt); }, { .hidden = true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        c.run();
        // An empty Changes in the table means that the listener is not called at all, not that it
        // gets a notice with no flags.
        if (c.expected.any()) {
            ASSERT_EQ(heard.size(), 1U);
            EXPECT_EQ(heard[0], c.expected);
        } else {
            EXPECT_TRUE(heard.empty());
        }
    }
}

// The model has to survive its list of listeners changing while it goes through that list, and a
// subscription has to survive the end of its model.
TEST_F(ModelTest, AListenerThatIsGoneHearsNothingAndMayLeaveWhileTold)
{
    int first = 0;
    int second = 0;
    // Held by a pointer so that the other listener can end it from inside its own call.
    auto one = std::make_unique<Listeners::Subscription>(
        model.subscribe([&](const Changes&) { ++first; }));
    Listeners::Subscription two = model.subscribe([&](const Changes&) {
        ++second;
        // In the first round this ends the first listener, which had already been told because it
        // subscribed earlier, so first stays at 1. In the second round the pointer is already null
        // and the reset does nothing.
        one.reset(); // a listener that closes another one
    });
    model.apply(op("graustufen"));
    model.apply(op("graustufen"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    two.reset();
    model.apply(op("graustufen"));
    EXPECT_EQ(second, 2);
    // A subscription may outlive its model.
    Listeners::Subscription late;
    {
        Model shortLived(10, 10);
        late = shortLived.subscribe([](const Changes&) {});
    }
    // Ending the subscription here comes after its model has been destroyed and must not reach
    // into it.
    late.reset();
}

// Goes through steps that differ in what they change, all the way back and all the way forward,
// and compares the whole state at each stop.
TEST_F(ModelTest, UndoAndRedoRestoreEveryKindOfStepExactly)
{
    model.setAutoReset(false);
    // Holds one state more than there are names: states[i] is the one before step i and states[i +
    // 1] the one after it.
    std::vector<PictureState> states { model.state() };
    std::vector<std::string> names;
    auto record = [&](const std::string& name) {
        states.push_back(model.state());
        names.push_back(name);
    };
    model.apply(op("invertieren"));
    record("Bild invertieren"); // 32-bit
    model.apply(op("drehen"));
    record("Vierteldrehung"); // size and place
    model.reset();
    record("Zurücksetzen");
    model.load(randomPicture(2, 7, PixelFormat::Bit24, 5));
    record("Abbildung laden"); // source and sicherung
    model.apply(*presetOperation(0));
    record("Laplace-Verfahren");

    auto expectState = [&](const PictureState& expected) {
        // The source is compared by address, since undo must bring back the same object; the
        // pictures are compared by their pixels.
        EXPECT_EQ(model.source(), expected.source.get());
        EXPECT_TRUE(test::samePixels(model.sicherung(), expected.sicherung));
        EXPECT_TRUE(test::samePixels(model.view(), expected.view));
        EXPECT_EQ(model.place(), expected.place);
    };
    // The index is unsigned, so the test i-- > 0 compares before it counts down; the loop ends
    // after 0 and the body never sees a wrapped value.
    for (std::size_t i = names.size(); i-- > 0;) {
        SCOPED_TRACE("undo " + names[i]);
        EXPECT_EQ(model.undoName(), names[i]);
        model.undo();
        expectState(states[i]);
        EXPECT_EQ(model.redoName(), names[i]);
    }
    EXPECT_FALSE(model.canUndo());
    // Step i, redone, must lead to states[i + 1], the state recorded right after it was first
    // made.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("redo " + names[i]);
        model.redo();
        expectState(states[i + 1]);
    }
    EXPECT_FALSE(model.canRedo());
}

TEST_F(ModelTest, AnsichtUebernehmenMakesTheViewTheSourceAndSicherungAsOneStepThatUndoTakesBack)
{
    // While the view is sicherung itself there is nothing to take over: no step, nothing heard.
    EXPECT_FALSE(model.kannAnsichtUebernehmen());
    // Called all the same, to show that the method itself does nothing here and does not count on
    // its caller asking first.
    model.ansichtUebernehmen();
    EXPECT_FALSE(model.canUndo());
    EXPECT_TRUE(heard.empty());

    // Each case: the steps that make the view ("auto off" unticks the automatic reset).
    struct Case {
        const char* what;
        std::vector<const char*> steps;
    };
    const Case cases[] = {
        { "a 24-bit view", { "rauschen-salz" } },
        { "a 32-bit view, whose copy is drawn at 24 bits", { "invertieren" } },
        { "a turned view without the automatic reset", { "auto off", "drehen", "nur-rot" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A model for each case, since the take-over replaces source and sicherung and the cases
        // switch the automatic reset differently.
        Model work { kPanelWidth, kPanelHeight };
        work.setSource(randomPicture(5, 3, PixelFormat::Bit32));
        work.uebernehmen();
        // Loaded and saved under two different names, so that the checks below can tell the
        // source's name from the file last saved to.
        work.load(randomPicture(5, 3, PixelFormat::Bit24, 2), "/bilder/foto.png");
        work.save("/bilder/foto-neu.png", [](const TBitmap&) {});
        work.setParameterValue(op("rauschen-salz"), 0, std::int64_t { 50 }); // half the pixels
        for (const char* step : c.steps) {
            if (std::string(step) == "auto off")
                work.setAutoReset(false);
            else
                work.apply(op(step));
        }
        ASSERT_TRUE(work.kannAnsichtUebernehmen());
        // Keeps the state from before, whose pictures the undo at the end must bring back.
        const PictureState before = work.state();
        std::vector<Changes> told;
        // Subscribed after the preparations, so told holds the take-over alone. It is declared
        // after told and so ends before it in each round.
        const Listeners::Subscription listening
            = work.subscribe([&](const Changes& changes) { told.push_back(changes); });

        work.ansichtUebernehmen();
        const int width = before.view.width();
        const int height = before.view.height();
        const auto* source = dynamic_cast<const TBitmap*>(work.source());
        ASSERT_NE(source, nullptr);
        // The source keeps the view in its own format, 32 bits after an inversion, while sicherung
        // is drawn from it at 24 bits.
        EXPECT_TRUE(test::samePixels(*source, before.view));
        TBitmap expected;
        uebertragen(expected, before.view);
        EXPECT_EQ(expected.pixelFormat(), PixelFormat::Bit24);
        EXPECT_TRUE(test::samePixels(work.sicherung(), expected));
        EXPECT_TRUE(test::samePixels(work.view(), expected));
        EXPECT_EQ(work.place(), centred(width, height));
        // The picture is still the file's: its name, the file saved to, nothing explained.
        EXPECT_EQ(work.sourceName(), "/bilder/foto.png");
        EXPECT_EQ(work.savedFileName(), "/bilder/foto-neu.png");
        EXPECT_EQ(work.making().operation, nullptr);
        EXPECT_EQ(work.undoName(), "Ansicht übernehmen");
        EXPECT_FALSE(work.kannAnsichtUebernehmen());
        ASSERT_EQ(told.size(), 1U);
        EXPECT_TRUE(told[0].source && told[0].pixels);
        // The flag stays off because the work goes on with the same picture, where a load or a new
        // picture sets it.
        EXPECT_FALSE(told[0].picture);

        // The next press with the automatic reset starts from it.
        work.setAutoReset(true);
        work.apply(op("graustufen"));
        EXPECT_TRUE(test::samePixels(work.view(), with(expected, PixelFormat::Bit24, graustufen)));
        EXPECT_TRUE(test::samePixels(work.sicherung(), expected));

        // The first undo takes back the greyscale operation, the second the take-over.
        work.undo();
        work.undo();
        EXPECT_EQ(work.source(), before.source.get());
        // Shared pixels show that the history gives back the old sicherung itself and does not
        // compute or copy it anew.
        EXPECT_TRUE(work.sicherung().sharesPixelsWith(before.sicherung));
        EXPECT_TRUE(test::samePixels(work.view(), before.view));
        EXPECT_EQ(work.place(), before.place);
        EXPECT_EQ(work.making().operation, before.making.operation);
        EXPECT_EQ(work.state().madeBy, before.madeBy);
        EXPECT_TRUE(work.kannAnsichtUebernehmen());
        // One redo brings back the take-over and stops before the greyscale operation, so the view
        // equals sicherung again.
        work.redo();
        EXPECT_TRUE(test::samePixels(work.sicherung(), expected));
        EXPECT_TRUE(test::samePixels(work.view(), expected));
        EXPECT_EQ(work.undoName(), "Ansicht übernehmen");
    }
}

// The new picture gets a source name, but that name is no file: it must not enter the recent list,
// and the file saved to before must be forgotten.
TEST_F(ModelTest, ANewPictureIsTakenOverAsALoadIsUnderItsNameButNoFile)
{
    model.load(randomPicture(7, 5, PixelFormat::Bit24, 2), "/bilder/foto.png");
    model.save("/bilder/foto-neu.png", [](const TBitmap&) {});
    // Leaves a 32-bit view behind, so that undo has a format to restore as well as the pixels.
    model.apply(op("invertieren"));
    const PictureState before = model.state();
    const std::vector<std::string> recent = model.recentFiles().names();
    heard.clear();

    const auto made = randomPicture(4, 3, PixelFormat::Bit24, 9);
    model.neuesBild(made, "zahlenbild");
    // The same address: the model shares the picture handed over and makes no copy of it for the
    // source.
    EXPECT_EQ(model.source(), made.get());
    EXPECT_TRUE(test::samePixels(model.sicherung(), *made));
    EXPECT_TRUE(test::samePixels(model.view(), *made));
    EXPECT_EQ(model.place(), centred(4, 3));
    EXPECT_EQ(model.making().operation, nullptr);
    EXPECT_EQ(model.undoName(), "Neues Bild");
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_TRUE(heard[0].source && heard[0].picture && heard[0].pixels);
    // The recent list is unchanged, so listeners that show it have nothing to do.
    EXPECT_FALSE(heard[0].files);
    // Saved under its own name, never over the file saved to before; no file to open again.
    EXPECT_EQ(model.sourceName(), "zahlenbild");
    EXPECT_EQ(model.saveName(), "zahlenbild");
    EXPECT_EQ(model.savedFileName(), "");
    EXPECT_EQ(model.recentFiles().names(), recent);
    EXPECT_TRUE(model.worthKeeping());
    model.apply(op("graustufen"));
    // The name given to neuesBild stands in the place of a file name, and the operations are added
    // to it as usual.
    EXPECT_EQ(model.saveName(), "zahlenbild-graustufen");

    // Two undos, one for the greyscale operation and one for the new picture, lead back to the
    // inverted view.
    model.undo();
    model.undo();
    EXPECT_EQ(model.source(), before.source.get());
    EXPECT_EQ(model.sourceName(), "/bilder/foto.png");
    EXPECT_TRUE(test::samePixels(model.sicherung(), before.sicherung));
    EXPECT_TRUE(test::samePixels(model.view(), before.view));
    EXPECT_EQ(model.view().pixelFormat(), PixelFormat::Bit32);
    EXPECT_EQ(model.place(), before.place);
    EXPECT_EQ(model.making().operation, before.making.operation);
    model.redo();
    EXPECT_TRUE(test::samePixels(model.view(), *made));
    EXPECT_EQ(model.undoName(), "Neues Bild");
}

TEST_F(ModelTest, AViewTakenOverIsKeptAsTheSessionsPictureAlsoFromTheBuiltInOne)
{
    // The built-in picture has no name: only the taken-over view makes it worth keeping, where
    // the view is sicherung once more.
    Model work { kPanelWidth, kPanelHeight };
    // Taken over without a name, as the built-in picture is; up to here there is nothing that a
    // session would need to keep.
    work.setSource(randomPicture(6, 4, PixelFormat::Bit24, 3));
    work.uebernehmen();
    EXPECT_FALSE(work.worthKeeping());
    work.setParameterValue(op("rauschen-salz"), 0, std::int64_t { 50 });
    work.apply(op("rauschen-salz"));
    work.ansichtUebernehmen();
    EXPECT_TRUE(work.worthKeeping());
    // Shares its pixels with this sicherung, to compare after the session has gone through the
    // file.
    const TBitmap taken = work.sicherung();

    const std::string path
        = (std::filesystem::temp_directory_path() / "farblabor-model-uebernehmen.fls").string();
    writeSession(path, work.session());
    const Session back = readSession(path, kPanelWidth, kPanelHeight);
    // The session has been read completely by now, so the file can go before the session is
    // restored.
    std::remove(path.c_str());
    Model next { kPanelWidth, kPanelHeight };
    // Starts with a picture of another size, so that the comparison below cannot pass unless the
    // session really replaced it.
    next.setSource(randomPicture(5, 3, PixelFormat::Bit24, 4));
    next.uebernehmen();
    next.restoreSession(back);
    EXPECT_TRUE(test::samePixels(next.sicherung(), taken));
    EXPECT_TRUE(test::samePixels(next.view(), taken));
    // Its press starts from the noisy picture, as before the program ended.
    next.apply(op("invertieren"));
    EXPECT_TRUE(test::samePixels(next.view(), with(taken, PixelFormat::Bit32, invertieren)));
}

// After an undo a new operation takes the place of the one taken back. "sepia" is gone for good,
// and undoing "nur-blau" leads to "graustufen", the step before it.
TEST_F(ModelTest, ANewStepDropsWhatCouldHaveBeenRedone)
{
    model.apply(op("graustufen"));
    model.apply(op("sepia"));
    model.undo();
    EXPECT_EQ(model.redoName(), "Sepia-Tönung");
    model.apply(op("nur-blau"));
    EXPECT_FALSE(model.canRedo());
    EXPECT_EQ(model.undoName(), "Blau");
    model.undo();
    EXPECT_EQ(model.undoName(), "Graustufenbild");
}

TEST_F(ModelTest, TheBoundDropsTheOldestStepsFirst)
{
    // The byte limit of 1 GiB is far beyond these tiny pictures, so the limit of three steps is
    // the one that acts.
    model.setHistoryBound(3, std::size_t { 1 } << 30);
    // Without the reset each operation gives the view a new state built on the last one.
    model.setAutoReset(false);
    for (const char* id : { "nur-rot", "tausche-rg", "invertiere-b", "graustufen" })
        model.apply(op(id));
    EXPECT_EQ(model.history().steps(), 3U);
    model.undo();
    model.undo();
    model.undo();
    EXPECT_FALSE(model.canUndo());
    EXPECT_EQ(model.redoName(), "R-G"); // "Rot" was the oldest and went first

    // In bytes: each step keeps one view of its own (5 x 3 at 24 bits: 48 bytes), so a bound of
    // 100 bytes holds two of them.
    model.setHistoryBound(50, 100);
    for (const char* id : { "nur-rot", "tausche-rg", "invertiere-b", "graustufen" })
        model.apply(op(id));
    EXPECT_EQ(model.history().steps(), 2U);
    EXPECT_LE(model.history().bytesHeld(model.state()), 100U);
    // Undo hands the history the view it leaves: the bound holds then too.
    while (model.canUndo()) {
        // What the history holds is counted against the current state, which changes with every
        // undo, so the bound is checked after each one and not just at the end.
        model.undo();
        EXPECT_LE(model.history().bytesHeld(model.state()), 100U);
    }
    while (model.canRedo()) {
        model.redo();
        EXPECT_LE(model.history().bytesHeld(model.state()), 100U);
    }
}

// The bound is a quarter of the memory until that reaches 1.5 GiB, then it stays there.
TEST(HistoryBound, IsAQuarterOfTheComputersMemoryAndAtMostOnePointFiveGiB)
{
    // 64 bits, so that four and more of them stay exact where std::size_t has 32.
    constexpr std::uint64_t kGiB = std::uint64_t { 1 } << 30;
    struct Case {
        std::uint64_t memory;
        std::size_t maxBytes;
    };
    // 6 GiB is where the two rules meet, 6 / 4 = 1.5. For 64 GiB a quarter would be 16 GiB, and
    // the upper limit applies.
    const Case cases[] = {
        { 2 * kGiB, kGiB / 2 },
        { 4 * kGiB, kGiB },
        { 6 * kGiB, History::kMaxBytes },
        { 64 * kGiB, History::kMaxBytes },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        // Has to come before the model is made, as the model's history takes its bound from this
        // value.
        setMachineMemory(c.memory);
        // A new window's model has the bound of the computer it runs on.
        const Model model(808, 724);
        EXPECT_EQ(model.history().maxBytes(), c.maxBytes);
        EXPECT_EQ(model.history().maxSteps(), History::kMaxSteps);
    }
    // The value outlives this test; without this call later models in the same program would still
    // count with 64 GiB.
    setMachineMemory(0);
}

// The entries are kept as text next to the settings read from them. An entry that cannot be read
// leaves an error in typedSettings() and its index in failedEntry(), and the first one in order
// counts.
TEST_F(ModelTest, TheEntriesAreConvertedOnceAndNameTheFirstThatIsNoInteger)
{
    struct Case {
        const char* what;
        std::function<void(TypedEntries&)> edit;
        std::optional<int> failed; // the entry named; nothing: the settings below
        const char* message;
    };
    // Leading zeros and a space do not matter: " 007" is 7. "$10" and "0x20" are hexadecimal, 16
    // and 32. The cells count from 0 row by row, and the factor comes after them, so a bad cell 7
    // is named before a bad factor.
    const Case cases[] = {
        { "as typed, hexadecimal and with spaces",
            [](TypedEntries& e) {
                e.cells[0] = " 007";
                e.cells[8] = "$10";
                e.factor = "0x20";
                e.border = BorderOption::Spiegeln;
            },
            std::nullopt, "" },
        { "a cell", [](TypedEntries& e) { e.cells[5] = "1 2"; }, 5,
            "'1 2' is not a valid integer value" },
        { "the first of two",
            [](TypedEntries& e) {
                e.cells[7] = "x";
                e.factor = "y";
            },
            7, "'x' is not a valid integer value" },
        { "the factor", [](TypedEntries& e) { e.factor = "Größe"; }, kFactorEntry,
            "'Größe' is not a valid integer value" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Begins with the default entries, so a case changes just the fields it is about; the -1
        // and 9 in the expected kernel are those defaults.
        TypedEntries entries;
        c.edit(entries);
        heard.clear();
        model.setEntries(entries);
        EXPECT_EQ(model.entries(), entries);
        // Several entries may have changed at once, but setEntries tells it as one change.
        ASSERT_EQ(heard.size(), 1U);
        EXPECT_EQ(heard[0], (Changes { .entries = true }));
        EXPECT_EQ(model.failedEntry(), c.failed);
        const TypedSettings& typed = model.typedSettings();
        if (c.failed) {
            ASSERT_TRUE(typed.error.has_value());
            EXPECT_EQ(std::string(typed.error->what()), c.message);
            // The filter fails with that message after the automatic reset; a preset needs none
            // of the entries.
            EXPECT_THROW(model.applyEntries(op("filter")), AppError);
            // The preset runs although an entry is unreadable and then writes its own kernel and
            // factor over the entries.
            model.applyEntries(*presetOperation(7));
            EXPECT_EQ(model.entries(), entriesOf(model.filterSettings()));
        } else {
            EXPECT_FALSE(typed.error.has_value());
            const FilterSettings expected { { 7, -1, -1, -1, 9, -1, -1, -1, 16 }, 32,
                BorderOption::Spiegeln };
            EXPECT_EQ(typed.settings, expected);
            // The filter runs with them and leaves the entries as typed.
            model.applyEntries(op("filter"));
            EXPECT_EQ(model.filterSettings(), expected);
            // The entries keep the text as typed: the first cell still reads " 007" and is not
            // rewritten as "7".
            EXPECT_EQ(model.entries(), entries);
        }
    }
    heard.clear();
    model.setEntries(model.entries()); // no change, nothing to hear
    EXPECT_TRUE(heard.empty());
}

TEST_F(ModelTest, APresetAndAKeptSessionWriteTheirSettingsIntoTheEntries)
{
    TypedEntries typed;
    // An unreadable cell must not stop the preset, which replaces it; the border option typed
    // below is the one entry it takes over.
    typed.cells[0] = "x";
    typed.border = BorderOption::Erweitern;
    model.setEntries(typed);
    heard.clear();
    model.applyEntries(*presetOperation(7));
    const FilterSettings gauss { { 3, 3, 3, 3, 8, 3, 3, 3, 3 }, 32, BorderOption::Erweitern };
    EXPECT_EQ(model.filterSettings(), gauss);
    EXPECT_EQ(model.entries(), entriesOf(gauss));
    ASSERT_EQ(heard.size(), 1U); // one step, told once
    EXPECT_TRUE(heard[0].entries && heard[0].settings && heard[0].pixels);

    // Also where there is nothing to filter.
    model.load(std::make_shared<TBitmap>());
    // The view is empty and nothing gets filtered, yet the preset's settings must still appear in
    // the entries.
    model.applyEntries(*presetOperation(0));
    // The border option comes from the settings before, so it is still Erweitern.
    EXPECT_EQ(model.entries(), entriesOf(withPreset(gauss, 0)));

    // A session brings its settings; entries that give them already stay as typed.
    Session session = model.session();
    // The model's pictures are empty at this point, so the session gets a picture of its own, with
    // a view and a place that fit its size.
    session.sicherung.assign(*randomPicture(4, 3));
    session.view.assign(session.sicherung);
    session.place = { 0, 0, 4, 3 };
    session.settings = FilterSettings { { 0, 0, 0, 0, 1, 0, 0, 0, 0 }, 1, BorderOption::Spiegeln };
    model.restoreSession(session);
    EXPECT_EQ(model.entries(), entriesOf(session.settings));
    TypedEntries same = entriesOf(session.settings);
    // "+1" reads as 1, the value the session has for this cell, so the typed text already gives
    // the session's settings.
    same.cells[4] = "+1";
    model.setEntries(same);
    // Makes the session differ from the one restored before in something other than the filter
    // settings.
    session.autoReset = !session.autoReset;
    model.restoreSession(session);
    // Restoring compares the values and not the text; rewriting the entries would have turned "+1"
    // into "1".
    EXPECT_EQ(model.entries(), same);
}
