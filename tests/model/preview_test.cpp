// The preview of an operation: the same pixels and place as its press with the entries, made
// from a task that any thread may run, shown without a step and without a word to the model's
// listeners; a real change of the view ends it.

#include "image/error.h"
#include "model/model.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPanelWidth = 807;
constexpr int kPanelHeight = 723;

// Values other than the defaults where a parameter has any: the largest number, the last name.
ParameterValues unusualValues(const Operation& operation, const ParameterValues& defaults)
{
    ParameterValues values = defaults;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Parameter& parameter = operation.parameters[i];
        if (parameter.kind == ParameterKind::Integer)
            values[i] = parameter.maximum;
        else if (parameter.kind == ParameterKind::IntegerOrName)
            values[i] = parameter.minimum + 1;
        else if (parameter.kind == ParameterKind::Choice)
            values[i] = Named { static_cast<int>(parameter.names.size()) - 1 };
    }
    return values;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::mt19937 random(5);
        model.setSource(
            std::make_shared<TBitmap>(test::randomPicture(7, 4, PixelFormat::Bit32, random)));
        model.uebernehmen();
        // A view that differs from sicherung, so that the automatic reset shows.
        model.setAutoReset(false);
        model.apply(*findOperation("drehen"));
        heard = 0;
        subscription = model.subscribe([this](const Changes&) { ++heard; });
        previewSubscription = model.subscribePreview([this](const Changes& changes) {
            EXPECT_TRUE(changes.pixels);
            ++previewHeard;
        });
    }

    Model model { kPanelWidth, kPanelHeight, { 55, 52, 532, 478 } };
    int heard = 0;
    int previewHeard = 0;
    Listeners::Subscription subscription;
    Listeners::Subscription previewSubscription;
};

} // namespace

TEST_F(PreviewTest, ShowsWhatThePressMakesWithoutAStepAndTakesItBack)
{
    // Every operation a dialog may preview, with and without the automatic reset, at its
    // defaults and at unusual values, under another border option than the model's settings.
    TypedEntries entries = model.entries();
    entries.border = BorderOption::Spiegeln;
    entries.cells[1] = "3";
    model.setEntries(entries);
    for (const Operation& operation : operations()) {
        if (operation.kind == OperationKind::Preset)
            continue;
        for (const bool autoReset : { true, false }) {
            for (const bool unusual : { false, true }) {
                SCOPED_TRACE(std::string(operation.id) + (autoReset ? " reset" : " accumulating")
                    + (unusual ? " unusual" : ""));
                model.setAutoReset(autoReset);
                const ParameterValues defaults = model.parameterValues(operation);
                const ParameterValues values
                    = unusual ? unusualValues(operation, defaults) : defaults;
                const PictureState before = model.state();
                const std::uint64_t revision = model.revision();
                const std::string undoName = model.undoName();
                const std::size_t steps = model.history().steps();
                const std::vector<KeptValue> given = model.parameterValuesGiven();
                heard = previewHeard = 0;

                const PreviewTask task = model.previewTask(operation, values);
                model.showPreview(task.run());
                ASSERT_NE(model.preview(), nullptr);
                EXPECT_EQ(model.preview()->operation, &operation);
                EXPECT_EQ(previewHeard, 1);
                // Nothing of the work changed, and its listeners heard nothing.
                EXPECT_EQ(heard, 0);
                EXPECT_EQ(model.view().storeKey(), before.view.storeKey());
                EXPECT_EQ(model.place(), before.place);
                EXPECT_EQ(model.sicherung().storeKey(), before.sicherung.storeKey());
                EXPECT_EQ(model.revision(), revision);
                EXPECT_EQ(model.history().steps(), steps);
                EXPECT_EQ(model.undoName(), undoName);
                EXPECT_EQ(model.parameterValuesGiven(), given);

                const Preview shown = *model.preview();
                model.endPreview();
                EXPECT_EQ(model.preview(), nullptr);
                EXPECT_EQ(previewHeard, 2);
                model.endPreview();
                EXPECT_EQ(previewHeard, 2);

                // The press with the same values makes the same pixels and place.
                for (std::size_t i = 0; i < values.size(); ++i) {
                    if (operation.parameters[i].kind != ParameterKind::FilterSettings)
                        model.setParameterValue(operation, i, values[i]);
                }
                model.applyEntries(operation);
                EXPECT_TRUE(test::samePixels(model.view(), shown.view));
                EXPECT_EQ(model.place(), shown.place);
                EXPECT_EQ(model.undoName(), operation.caption);
                model.undo();
                EXPECT_TRUE(test::samePixels(model.view(), before.view));
            }
        }
    }
}

TEST_F(PreviewTest, AChangeOfTheViewEndsItAndAChangeOfTheEntriesDoesNot)
{
    const Operation& median = *findOperation("median");
    model.showPreview(model.previewTask(median, model.parameterValues(median)).run());
    TypedEntries entries = model.entries();
    entries.border = BorderOption::Erweitern;
    model.setEntries(entries);
    ASSERT_NE(model.preview(), nullptr);
    model.setParameterValue(*findOperation("schwelle"), 0, std::int64_t { 7 });
    ASSERT_NE(model.preview(), nullptr);

    model.apply(*findOperation("invertieren"));
    EXPECT_EQ(model.preview(), nullptr);
    model.showPreview(model.previewTask(median, model.parameterValues(median)).run());
    model.undo();
    EXPECT_EQ(model.preview(), nullptr);
}

TEST_F(PreviewTest, AnEntryThatIsNoIntegerStopsOnlyWhatReadsTheGrid)
{
    TypedEntries entries = model.entries();
    entries.cells[4] = "neun";
    entries.border = BorderOption::Erweitern;
    model.setEntries(entries);
    const Operation& filter = *findOperation("filter");
    EXPECT_THROW(model.previewTask(filter, model.parameterValues(filter)), AppError);

    // The neighbourhood's ranks read the border option chosen, whatever the cells hold.
    const Operation& median = *findOperation("median");
    const PreviewTask task = model.previewTask(median, model.parameterValues(median));
    EXPECT_EQ(std::get<FilterSettings>(task.values.at(0)).border, BorderOption::Erweitern);
    model.applyEntries(median);
    EXPECT_EQ(
        std::get<FilterSettings>(model.making().values.at(0)).border, BorderOption::Erweitern);
    EXPECT_TRUE(test::samePixels(model.view(), task.run().view));
}

TEST_F(PreviewTest, RefusesValuesTheParametersDoNotTake)
{
    const Operation& schwelle = *findOperation("schwelle");
    EXPECT_THROW(model.previewTask(schwelle, { std::int64_t { 256 } }), std::invalid_argument);
    EXPECT_THROW(model.previewTask(schwelle, {}), std::invalid_argument);
    EXPECT_NO_THROW(model.previewTask(schwelle, { Named { 0 } }));
}
