// An operation declared here, with one parameter, registered into the table from this test only:
// the command line lists it, tells its parameter in its help and takes its option, the model
// runs it with the value and records it in the step, and the session file keeps the value.

#include "image/error.h"
#include "lesson/request.h"
#include "model/model.h"
#include "model/session.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// The top of the range, 2^32 - 1, fits std::int64_t but not a signed 32-bit int. The 7 is the
// value where none is given, which the help text and a fresh Model both show.
const Parameter kStufe[] = {
    { "stufe", "Stufe", "Der neue Blauwert aller Pixel, modulo 256", ParameterKind::Integer, 0,
        4294967295, 7 },
};

// Sets the blue of every pixel to the value's low eight bits.
void setBlue(TBitmap& picture, const ParameterValues& values)
{
    const auto blue = static_cast<std::uint8_t>(std::get<std::int64_t>(values.at(0)));
    for (int y = 0; y < picture.height(); ++y) {
        // The row is stepped three bytes a pixel with blue first, which fits the Bit24 that kBlau
        // declares.
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            row[x * 3] = blue;
    }
}

// Has to agree with setBlue: red and green come from the picture before the step, blue from the
// same low eight bits of the value. The results stand in the order red, green, blue, and the pixel
// is its own source.
OperationExplanation explainBlue(const TBitmap& before, int x, int y, const ParameterValues& values)
{
    OperationExplanation explanation;
    explanation.x = explanation.fromX = x;
    explanation.y = explanation.fromY = y;
    const test::Pixel p = test::pixelAt(before, x, y);
    explanation.results
        = { p.r, p.g, static_cast<std::uint8_t>(std::get<std::int64_t>(values[0])) };
    return explanation;
}

// Lives at namespace scope, so its address holds for the whole run. The tests compare that address
// with the operation in a parsed step and in the model's record.
const Operation kBlau { "blau-setzen", "Blau setzen", "Setzt den Blauwert jedes Pixels", nullptr,
    OperationKind::Pixels, PixelFormat::Bit24, kStufe, setBlue, explainBlue };

const Operation& declared()
{
    // The initialiser of a static local runs once, so kBlau is registered a single time although
    // both tests call this. Each test calls it itself and so also works alone or in another order.
    static const bool registered = [] {
        registerOperation(kBlau);
        return true;
    }();
    (void)registered;
    return kBlau;
}

} // namespace

TEST(DeclaredOperation, TheCommandLineListsItTellsItsParameterAndTakesItsOption)
{
    declared();
    const std::string list = listText();
    // The leading line break makes the match begin at a whole line, and the end of the text shows
    // that a registered operation is listed after the ones already there.
    EXPECT_TRUE(list.ends_with("\nrauschen-gauss\tGaußsches Rauschen\nblau-setzen\tBlau setzen\n"))
        << list;
    const std::string help = helpText();
    EXPECT_NE(help.find("  --apply blau-setzen\n"
                        "    --stufe WERT    Stufe: Der neue Blauwert aller Pixel, modulo 256\n"
                        "                    eine ganze Zahl von 0 bis 4294967295; ohne die "
                        "Option 7\n  -o AUSGABE"),
        std::string::npos)
        << help;

    const Request request = parseRequest({ "farblabor", "--apply", "blau-setzen", "--stufe",
        "4294967295", "-o", "neu.png", "a.bmp" });
    ASSERT_EQ(request.steps.size(), 1U);
    EXPECT_EQ(request.steps[0].operation, &kBlau);
    EXPECT_EQ(request.steps[0].values,
        (std::vector<GivenValue> { { "stufe", std::int64_t { 4294967295 } } }));
    // One below the range, one above it, a word and an empty value: each has to end in the same
    // message with the text as given.
    for (const char* wrong : { "-1", "4294967296", "sieben", "" }) {
        SCOPED_TRACE(wrong);
        try {
            parseRequest({ "farblabor", "--apply", "blau-setzen", "--stufe", wrong });
            // Reached only when parseRequest returns. It records a failure and throws nothing, so
            // the catch below cannot hide it.
            ADD_FAILURE() << "taken";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.message,
                std::string("--stufe nimmt eine ganze Zahl von 0 bis 4294967295, nicht „") + wrong
                    + "“");
        }
    }
}

TEST(DeclaredOperation, RunsWithItsValueWhichTheStepAndTheSessionKeep)
{
    const Operation& operation = declared();
    Model model(100, 100);
    model.load(std::make_shared<TBitmap>(test::marked(3, 2)));
    const Request request
        = parseRequest({ "farblabor", "--apply", "blau-setzen", "--stufe=258", "a.bmp" });
    prepareModel(model, request);
    applyOperations(model, request);
    EXPECT_EQ(model.parameterValues(operation), (ParameterValues { std::int64_t { 258 } }));
    // 258 is 256 + 2, so the low eight bits leave a blue of 2, while the model goes on keeping the
    // full 258.
    EXPECT_EQ(test::pixelAt(model.view(), 2, 1).b, 2);
    EXPECT_EQ(model.making().operation, &operation);
    EXPECT_EQ(model.making().values, (ParameterValues { std::int64_t { 258 } }));
    EXPECT_EQ(operation.explain(model.sicherung(), 2, 1, model.making().values).results[2], 2);
    // A value the parameter does not take is refused, and the one given stays.
    EXPECT_THROW(model.setParameterValue(operation, 0, std::int64_t { -1 }), std::invalid_argument);
    // A named value is of another kind than the whole number this parameter takes, so it is
    // refused whatever its index.
    EXPECT_THROW(model.setParameterValue(operation, 0, Named { 0 }), std::invalid_argument);

    // Each step records the values it ran with; undo and redo bring them back with the picture.
    Model window(100, 100);
    window.load(std::make_shared<TBitmap>(test::marked(3, 2)));
    window.setParameterValue(operation, 0, std::int64_t { 40 });
    window.apply(operation);
    window.setParameterValue(operation, 0, std::int64_t { 41 });
    window.apply(operation);
    window.undo();
    EXPECT_EQ(window.making().values, (ParameterValues { std::int64_t { 40 } }));
    EXPECT_EQ(test::pixelAt(window.view(), 0, 0).b, 40);
    window.redo();
    EXPECT_EQ(window.making().values, (ParameterValues { std::int64_t { 41 } }));

    // The process number in the name keeps test runs going on at the same time from writing to one
    // another's file.
    const std::string path = (std::filesystem::temp_directory_path()
        / ("farblabor-declared-" + std::to_string(::getpid()) + ".fls"))
                                 .string();
    writeSession(path, model.session());
    const Session back = readSession(path, 100, 100);
    // Removed as soon as it is read, so a failed expectation below leaves no file behind.
    std::filesystem::remove(path);
    EXPECT_EQ(back.parameters,
        (std::vector<KeptValue> { { "blau-setzen", "stufe", std::int64_t { 258 } } }));
    Model restored(100, 100);
    // The new model starts with 7 although the first one holds 258: values belong to a model and
    // not to the shared operation. The 258 afterwards can therefore come only from the session.
    EXPECT_EQ(restored.parameterValues(operation), (ParameterValues { std::int64_t { 7 } }));
    restored.restoreSession(back);
    EXPECT_EQ(restored.parameterValues(operation), (ParameterValues { std::int64_t { 258 } }));
}
