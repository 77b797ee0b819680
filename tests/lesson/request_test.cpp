// The command line's request as read from its arguments: what each option gives, and the message
// of each wrong use. The real executable's bytes are tests/cli's.

#include "image/error.h"
#include "lesson/request.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// What reading and checking the arguments (after the program's name) says, or "" when they run.
std::string wrongUse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "farblabor");
    try {
        checkUse(parseRequest(arguments));
    } catch (const UsageError& error) {
        return error.message;
    } catch (const AppError& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(Request, EachWrongUseHasItsMessage)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string message; // its beginning
    };
    const Case cases[] = {
        { "unknown operation", { "--apply", "gaus", "--out-dir", "neu", "a.bmp" },
            "unbekannte Operation „gaus“ (farblabor --list nennt alle)" },
        { "kernel of eight values",
            { "--apply", "filter", "--kernel", "1,2,3,4,5,6,7,8", "--out-dir", "neu", "a.bmp" },
            "--kernel braucht neun ganze Zahlen, durch Kommas getrennt" },
        { "kernel with an empty entry",
            { "--apply", "filter", "--kernel", "1,2,3,4,,6,7,8,9", "--out-dir", "neu", "a.bmp" },
            "'' is not a valid integer value" },
        { "factor that is no integer",
            { "--apply", "filter", "--factor", "1.5", "-o", "neu.bmp", "a.bmp" },
            "'1.5' is not a valid integer value" },
        { "unknown border option", { "--border", "rund", "--out-dir", "neu", "a.bmp" },
            "unbekannte Randoption „rund“ (spiegeln, erweitern oder ignorieren)" },
        { "-o with two inputs", { "--apply", "sepia", "-o", "neu.bmp", "a.bmp", "b.png" },
            "-o nimmt genau eine EINGABE, hier 2; --out-dir nimmt mehrere" },
        { "-o and --out-dir", { "-o", "neu.bmp", "--out-dir", "neu", "a.bmp" },
            "-o und --out-dir schließen einander aus" },
        { "no input", { "--apply", "sepia", "--out-dir", "neu" }, "keine EINGABE angegeben" },
        { "no output", { "--apply", "sepia", "a.bmp" },
            "keine Ausgabe: -o AUSGABE oder --out-dir ORDNER" },
        { "unknown option", { "--apply", "sepia", "--schnell", "--out-dir", "neu", "a.bmp" },
            "unbekannte Option --schnell" },
        { "no number of pictures at a time", { "--jobs", "0", "--out-dir", "neu", "a.bmp" },
            "--jobs braucht eine Zahl ab 1, nicht „0“" },
        { "option without its value", { "--out-dir", "neu", "a.bmp", "--apply" },
            "Option --apply braucht einen Wert" },
        { "flag with a value", { "--force=ja", "--out-dir", "neu", "a.bmp" },
            "Option --force nimmt keinen Wert" },
        { "nine worksheet pixels",
            { "--arbeitsblatt", "blatt.pdf", "--pixel", "0,0", "--pixel", "1,0", "--pixel", "2,0",
                "--pixel", "3,0", "--pixel", "4,0", "--pixel", "0,1", "--pixel", "1,1", "--pixel",
                "2,1", "--pixel", "3,1", "a.bmp" },
            "ein Arbeitsblatt nimmt höchstens 8 Pixel" },
        { "a worksheet pixel twice",
            { "--arbeitsblatt", "blatt.pdf", "--pixel", "1,2", "--pixel", " 1, +2", "a.bmp" },
            "Pixel 1,2 steht zweimal da" },
        { "unknown channel", { "--arbeitsblatt", "blatt.pdf", "--kanal", "gelb", "a.bmp" },
            "unbekannter Kanal „gelb“ (rot, gruen oder blau)" },
        { "pixel without a place", { "--arbeitsblatt", "blatt.pdf", "--pixel", "3", "a.bmp" },
            "--pixel braucht X,Y, zwei ganze Zahlen, nicht „3“" },
        { "pixel without a worksheet",
            { "--apply", "sepia", "--pixel", "1,1", "-o", "neu.bmp", "a.bmp" },
            "--pixel gehört zu --arbeitsblatt" },
        { "worksheet and a picture", { "--arbeitsblatt", "blatt.pdf", "-o", "neu.bmp", "a.bmp" },
            "--arbeitsblatt schreibt keine Abbildung; -o und --out-dir passen nicht dazu" },
        { "worksheet of two inputs", { "--arbeitsblatt", "blatt.pdf", "a.bmp", "b.png" },
            "--arbeitsblatt nimmt genau eine EINGABE, hier 2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wrongUse(c.arguments), c.message);
    }
}

TEST(Request, OptionsGiveWhatTheGridTheFieldsAndTheGroupTake)
{
    const Request request = parseRequest({ "farblabor", "--apply", "Sepia-Tönung", "--apply=gauss",
        "--kernel", "$10,-2,x0,0,0,0,0,0,0xFFFFFFFF", "--factor", "65536", "--border", "SPIEGELN",
        "--jobs", " 3", "-f", "--sync", "-v", "--out-dir=neu", "--", "-a.bmp", "b.png" });
    ASSERT_EQ(request.operations.size(), 2U);
    EXPECT_STREQ(request.operations[0]->id, "sepia");
    EXPECT_STREQ(request.operations[1]->id, "gauss");
    EXPECT_EQ(request.settings.kernel, (Kernel { 16, -2, 0, 0, 0, 0, 0, 0, -1 }));
    EXPECT_EQ(request.settings.factor, 1); // the low 16 bits, where 0 stands for 1
    EXPECT_EQ(request.settings.border, BorderOption::Spiegeln);
    EXPECT_EQ(request.jobs, 3);
    EXPECT_TRUE(request.force && request.sync && request.verbose);
    EXPECT_EQ(request.outputFolder, "neu");
    EXPECT_EQ(request.inputs, (std::vector<std::string> { "-a.bmp", "b.png" }));

    const Request worksheet = parseRequest({ "farblabor", "--arbeitsblatt", "blatt.pdf", "--pixel",
        "120,45", "--kanal", "GRÜN", "--titel", "Übung", "--ohne-loesungen", "-", "x.png" });
    EXPECT_EQ(worksheet.worksheet, "blatt.pdf");
    EXPECT_EQ(worksheet.pixels, (std::vector<TPoint> { { 120, 45 } }));
    EXPECT_EQ(worksheet.channel, Channel::Gruen);
    EXPECT_EQ(worksheet.title, "Übung");
    EXPECT_TRUE(worksheet.withoutSolutions);
    EXPECT_EQ(worksheet.inputs, (std::vector<std::string> { "-", "x.png" }));
    EXPECT_EQ(parseRequest({ "farblabor", "--kanal", "gruen" }).channel, Channel::Gruen);
    // Without options the window's start values.
    EXPECT_EQ(parseRequest({ "farblabor", "a.bmp" }).settings, FilterSettings {});
}

TEST(Request, HelpNamesTheStartValuesOfTheSettings)
{
    const std::string help = helpText();
    EXPECT_TRUE(help.starts_with(usageText() + "\n"));
    EXPECT_NE(help.find("ohne die Option -1,-1,-1,-1,9,-1,-1,-1,-1\n"), std::string::npos);
    EXPECT_NE(help.find("(0 zählt als 1); ohne die Option 1\n"), std::string::npos);
    EXPECT_NE(help.find("ohne die Option\n                    ignorieren\n"), std::string::npos);
}

TEST(Request, ThePlanGivesEachInputItsOutputOrWhyNot)
{
    namespace fs = std::filesystem;
    const fs::path folder
        = fs::temp_directory_path() / ("farblabor-plan-" + std::to_string(::getpid()));
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    fs::create_directories(folder / "neu");
    for (const char* name :
        { "a/bild.jpg", "b/bild.jpg", "foto.GIF", "ohne", "punkt.", "neu/da.bmp", "da.bmp" })
        std::ofstream(folder / name) << "x";
    const std::string f = folder.string();
    Request request = parseRequest({ "farblabor", "--out-dir", f + "/neu", f + "/a/bild.jpg",
        f + "/b/bild.jpg", f + "/foto.GIF", f + "/ohne", f + "/punkt.", f + "/da.bmp" });
    struct Expected {
        std::string output;
        std::string refusal;
    };
    const Expected expected[] = {
        { f + "/neu/bild.jpg", "" },
        { f + "/neu/bild.jpg", "dorthin geht schon das Ergebnis von " + f + "/a/bild.jpg" },
        { f + "/neu/foto.png", "" },
        { f + "/neu/ohne.png", "" },
        { f + "/neu/punkt.png", "" },
        { f + "/neu/da.bmp", "die Datei gibt es schon; --force ersetzt sie" },
    };
    std::vector<PlannedJob> jobs = planJobs(request);
    ASSERT_EQ(jobs.size(), std::size(expected));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].input);
        EXPECT_EQ(jobs[i].input, request.inputs[i]);
        EXPECT_EQ(jobs[i].output, expected[i].output);
        EXPECT_EQ(jobs[i].refusal, expected[i].refusal);
    }
    request.force = true;
    EXPECT_EQ(planJobs(request)[5].refusal, "");
    // An input is never an output, even with --force, also by another name.
    request = parseRequest({ "farblabor", "--force", "-o", f + "/a/../da.bmp", f + "/da.bmp" });
    EXPECT_EQ(planJobs(request)[0].refusal, "eine EINGABE wird nie überschrieben");
    fs::remove_all(folder);
}

TEST(Request, TheThresholdTakesANumberOrOtsu)
{
    const std::pair<const char*, ParameterValue> given[]
        = { { "OTSU", Named { 0 } }, { "0", std::int64_t { 0 } }, { "255", std::int64_t { 255 } } };
    for (const auto& [text, value] : given) {
        SCOPED_TRACE(text);
        const Request request = parseRequest(
            { "farblabor", "--apply", "schwelle", "--schwelle", text, "-o", "a.png", "a.bmp" });
        EXPECT_EQ(request.values, (std::vector<KeptValue> { { "schwelle", "schwelle", value } }));
    }
    const std::string help = helpText();
    EXPECT_NE(help.find("eine ganze Zahl von 0 bis 255 oder otsu; ohne die Option 128"),
        std::string::npos)
        << help;
    for (const char* wrong : { "-1", "256", "otsu2", "" }) {
        SCOPED_TRACE(wrong);
        EXPECT_EQ(wrongUse({ "--apply", "schwelle", "--schwelle", wrong, "-o", "a.png", "a.bmp" }),
            std::string("--schwelle nimmt eine ganze Zahl von 0 bis 255 oder otsu, nicht „") + wrong
                + "“");
    }
}
