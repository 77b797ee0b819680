// The command line's request as read from its arguments: what each option gives, and the message
// of each wrong use. The real executable's bytes are tests/cli's.

#include "image/error.h"
#include "lesson/request.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// What reading and checking the arguments (after the program's name) says, or "" when they run.
std::string wrongUse(std::vector<std::string> arguments)
{
    // The list is taken by value, so putting a program name in front leaves the caller's table row
    // as it was. The cases can then hold just what a user types after the name.
    arguments.insert(arguments.begin(), "farblabor");
    try {
        // The check runs on a request that was read without an error, so an error from parsing
        // hides whatever checkUse would have found. The order of judgement shows in the results:
        // "--apply helligkeit --betrag 256 a.bmp" also names no output, yet the message expected
        // for it is the one about the range.
        checkUse(parseRequest(arguments));
    } catch (const UsageError& error) {
        // The two error types hand over their text differently, one in a field and the other
        // through what(). Both are reduced to a plain string here, so a case need not know which
        // of them was thrown.
        return error.message;
    } catch (const AppError& error) {
        return error.what();
    }
    // An empty result means that both calls returned. Each row of the table below expects a text
    // that is not empty, so arguments that are accepted by mistake fail their comparison.
    return "";
}

} // namespace

// Runs a table of argument lists through wrongUse and compares the text that comes back. A new
// wrong use needs one more row and no further code.
TEST(Request, EachWrongUseHasItsMessage)
{
    // One row: a label for the failure output, the arguments without the program's name, and the
    // text wanted from wrongUse.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string message; // its beginning
    };
    // Rows are built so that the error they name is the one reported. The nine worksheet pixels
    // all differ, for example, so the limit of 8 is hit and not the rule against doubles. The rows
    // also fix how strictly numbers are read: --pixel takes " 1, +2" as the same place as "1,2",
    // while an operation's parameter refuses "+5" and " 5". Limits are tried one step outside the
    // range, such as 256 and -256 for a range from -255 to 255.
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
        { "a task without its pixel", { "--aufgabe", "a.bmp" },
            "--aufgabe braucht --pixel X,Y oder --aufgabensatz N" },
        { "a task of the edge strength",
            { "--aufgabe", "--verfahren", "kantenstaerke", "--pixel", "1,1", "a.bmp" },
            "--aufgabe fragt nach dem Filter oder dem Median: --verfahren filter oder median" },
        { "a task at two pixels", { "--aufgabe", "--pixel", "1,1", "--pixel", "2,1", "a.bmp" },
            "--aufgabe nimmt ein Pixel, hier 2" },
        { "a task at a pixel and of a set",
            { "--aufgabe", "--pixel", "1,1", "--aufgabensatz", "3", "a.bmp" },
            "--pixel und --aufgabensatz schließen einander aus" },
        { "a set of no number", { "--aufgabe", "--aufgabensatz", "0", "a.bmp" },
            "--aufgabensatz braucht eine Zahl von 1 bis 999999999, nicht „0“" },
        { "a set beyond the window's field",
            { "--aufgabe", "--aufgabensatz", "1000000000", "a.bmp" },
            "--aufgabensatz braucht eine Zahl von 1 bis 999999999, nicht „1000000000“" },
        { "a task and a picture", { "--aufgabe", "--pixel", "1,1", "-o", "neu.bmp", "a.bmp" },
            "--aufgabe schreibt keine Abbildung; -o und --out-dir passen nicht dazu" },
        { "a task of two inputs", { "--aufgabe", "--pixel", "1,1", "a.bmp", "b.bmp" },
            "--aufgabe nimmt genau eine EINGABE, hier 2" },
        { "a task and a worksheet",
            { "--aufgabe", "--arbeitsblatt", "blatt.pdf", "--pixel", "1,1", "a.bmp" },
            "--aufgabe und --arbeitsblatt schließen einander aus" },
        { "a worksheet's title for a task",
            { "--aufgabe", "--pixel", "1,1", "--titel", "Ränder", "a.bmp" },
            "--titel gehört zu --arbeitsblatt" },
        { "a solution without a task", { "--mit-loesung", "--out-dir", "neu", "a.bmp" },
            "--mit-loesung gehört zu --aufgabe" },
        { "a set for a worksheet",
            { "--arbeitsblatt", "blatt.pdf", "--aufgabensatz", "2", "a.bmp" },
            "--aufgabensatz gehört zu --aufgabe" },
        // An operation's own parameters, each after its --apply.
        { "amount above its range", { "--apply", "helligkeit", "--betrag", "256", "a.bmp" },
            "--betrag nimmt eine ganze Zahl von -255 bis 255, nicht „256“" },
        { "amount below its range", { "--apply", "helligkeit", "--betrag=-256", "a.bmp" },
            "--betrag nimmt eine ganze Zahl von -255 bis 255, nicht „-256“" },
        { "a minus where the range has no negative values",
            { "--apply", "kontrast", "--prozent", "-0", "a.bmp" },
            "--prozent nimmt eine ganze Zahl von 0 bis 255, nicht „-0“" },
        { "a plus sign", { "--apply", "helligkeit", "--betrag", "+5", "a.bmp" },
            "--betrag nimmt eine ganze Zahl von -255 bis 255, nicht „+5“" },
        { "a space", { "--apply", "helligkeit", "--betrag", " 5", "a.bmp" },
            "--betrag nimmt eine ganze Zahl von -255 bis 255, nicht „ 5“" },
        { "a number followed by letters", { "--apply", "kontrast", "--prozent", "12a", "a.bmp" },
            "--prozent nimmt eine ganze Zahl von 0 bis 255, nicht „12a“" },
        { "hexadecimal, which only the grid takes",
            { "--apply", "kontrast", "--prozent", "$10", "a.bmp" },
            "--prozent nimmt eine ganze Zahl von 0 bis 255, nicht „$10“" },
        { "an empty value", { "--apply", "kontrast", "--prozent=", "a.bmp" },
            "--prozent nimmt eine ganze Zahl von 0 bis 255, nicht „“" },
        { "a number too long for any integer",
            { "--apply", "rauschen-salz", "--saat", "99999999999999999999", "a.bmp" },
            "--saat nimmt eine ganze Zahl von 0 bis 4294967295, nicht „99999999999999999999“" },
        { "a name that only another parameter takes",
            { "--apply", "helligkeit", "--betrag", "otsu", "a.bmp" },
            "--betrag nimmt eine ganze Zahl von -255 bis 255, nicht „otsu“" },
        { "a parameter the operation does not have",
            { "--apply", "median", "--saat", "3", "a.bmp" },
            "„median“ hat keinen Parameter --saat: er gehört hinter --apply rauschen-salz oder "
            "--apply rauschen-gauss (eine ganze Zahl von 0 bis 4294967295)" },
        { "the filter has none of its own", { "--apply", "filter", "--betrag", "3", "a.bmp" },
            "„filter“ hat keinen Parameter --betrag: er gehört hinter --apply helligkeit (eine "
            "ganze Zahl von -255 bis 255)" },
        { "a parameter before any --apply", { "--schwelle", "100", "--apply", "schwelle", "a.bmp" },
            "Parameter --schwelle vor jedem --apply: er gehört hinter --apply schwelle (eine ganze "
            "Zahl von 0 bis 255 oder otsu)" },
        { "a parameter twice for one operation",
            { "--apply", "schwelle", "--schwelle", "100", "--border", "spiegeln", "--schwelle=otsu",
                "a.bmp" },
            "Parameter --schwelle zweimal hinter --apply schwelle (eine ganze Zahl von 0 bis 255 "
            "oder otsu)" },
        { "a parameter for the operation before the last",
            { "--apply", "rauschen-salz", "--apply", "median", "--anteil", "10", "a.bmp" },
            "„median“ hat keinen Parameter --anteil: er gehört hinter --apply rauschen-salz (eine "
            "ganze Zahl von 0 bis 100)" },
        { "a parameter without its value", { "--apply", "helligkeit", "a.bmp", "--betrag" },
            "Option --betrag braucht einen Wert" },
    };
    // A mismatch is recorded and the loop goes on, so one run shows all rows whose message has
    // changed.
    for (const Case& c : cases) {
        // All rows share one comparison, so without this label a failure would not tell which row
        // it came from.
        SCOPED_TRACE(c.what);
        // The strings are compared whole. A change of wording, of the German quotation marks or of
        // the listed range therefore fails the row, even if the start of the message stays the
        // same.
        EXPECT_EQ(wrongUse(c.arguments), c.message);
    }
}

// Covers the two accepted ways to ask for a task, by the number of a set and by a single pixel.
// The rows above cover the refused mixtures of both.
TEST(Request, ATaskTakesOnePixelOrASetAndItsChannel)
{
    // The channel is written "Blau" with a capital letter, so this also shows that its name is
    // matched without regard to case. The border option is one of the general settings and is
    // allowed beside a task.
    Request request = parseRequest({ "farblabor", "--aufgabe", "--aufgabensatz", "7", "--kanal",
        "Blau", "--mit-loesung", "--border", "spiegeln", "a.bmp" });
    // A task passes the check without -o or --out-dir, which a request for pictures must have.
    EXPECT_NO_THROW(checkUse(request));
    EXPECT_TRUE(request.task);
    // The set is an optional number, so a request without --aufgabensatz can be told from one that
    // names a set.
    EXPECT_EQ(request.taskSet, std::optional<std::uint64_t>(7));
    EXPECT_EQ(request.channel, Channel::Blau);
    EXPECT_TRUE(request.channelGiven);
    EXPECT_TRUE(request.withSolution);
    // The whole request is replaced, so nothing from the first command line carries over. The two
    // flags expected to be false below were true a moment ago.
    request = parseRequest({ "farblabor", "--aufgabe", "--pixel", "3,4", "a.bmp" });
    EXPECT_NO_THROW(checkUse(request));
    EXPECT_EQ(request.pixels, (std::vector<TPoint> { { 3, 4 } }));
    // channelGiven records whether --kanal was written at all, which the channel's value alone
    // could not tell once it has a default.
    EXPECT_FALSE(request.channelGiven);
    EXPECT_FALSE(request.withSolution);
}

// Reads values in the loose forms that the general options accept, then a worksheet, then a
// command line without options. checkUse is not called here: the subject is what the parser
// stores.
TEST(Request, OptionsGiveWhatTheGridTheFieldsAndTheGroupTake)
{
    // Each argument stands for one rule of reading. An operation is found by its shown name or its
    // id, a value follows after a space or after "=", and case does not matter for the border
    // option. The "--" ends the options, which is why "-a.bmp" becomes an input although it starts
    // with a minus.
    const Request request = parseRequest({ "farblabor", "--apply", "Sepia-Tönung", "--apply=gauss",
        "--kernel", "$10,-2,x0,0,0,0,0,0,0xFFFFFFFF", "--factor", "65536", "--border", "SPIEGELN",
        "--jobs", " 3", "-f", "--sync", "-v", "--out-dir=neu", "--", "-a.bmp", "b.png" });
    // The next two lines index into the steps, so a wrong count has to end the test here.
    ASSERT_EQ(request.steps.size(), 2U);
    EXPECT_STREQ(request.steps[0].operation->id, "sepia");
    EXPECT_STREQ(request.steps[1].operation->id, "gauss");
    // The kernel's entries may be hexadecimal with "$", "x" or "0x" in front: $10 is 16 and x0 is
    // 0. 0xFFFFFFFF has all 32 bits set, which as a signed 32-bit number is -1.
    EXPECT_EQ(request.settings.kernel, (Kernel { 16, -2, 0, 0, 0, 0, 0, 0, -1 }));
    EXPECT_EQ(request.settings.factor, 1); // the low 16 bits, where 0 stands for 1
    EXPECT_EQ(request.settings.border, BorderOption::Spiegeln);
    // The argument is " 3" with a leading space, which --jobs accepts.
    EXPECT_EQ(request.jobs, 3);
    EXPECT_TRUE(request.force && request.sync && request.verbose);
    EXPECT_EQ(request.outputFolder, "neu");
    EXPECT_EQ(request.inputs, (std::vector<std::string> { "-a.bmp", "b.png" }));

    // A single "-" is kept as an input and not taken for an option without a name.
    const Request worksheet = parseRequest({ "farblabor", "--arbeitsblatt", "blatt.pdf", "--pixel",
        "120,45", "--kanal", "GRÜN", "--titel", "Übung", "--ohne-loesungen", "-", "x.png" });
    EXPECT_EQ(worksheet.worksheet, "blatt.pdf");
    EXPECT_EQ(worksheet.pixels, (std::vector<TPoint> { { 120, 45 } }));
    // "GRÜN" here and "gruen" further down give the same channel, so both the umlaut and its
    // spelling with "ue" are known, and the capital Ü is matched as well.
    EXPECT_EQ(worksheet.channel, Channel::Gruen);
    EXPECT_EQ(worksheet.title, "Übung");
    EXPECT_TRUE(worksheet.withoutSolutions);
    EXPECT_EQ(worksheet.inputs, (std::vector<std::string> { "-", "x.png" }));
    // This command line has no input and would not pass checkUse. Parsing alone accepts it, which
    // is enough to see the channel.
    EXPECT_EQ(parseRequest({ "farblabor", "--kanal", "gruen" }).channel, Channel::Gruen);
    // Without options the window's start values.
    EXPECT_EQ(parseRequest({ "farblabor", "a.bmp" }).settings, FilterSettings {});
}

// Ties the defaults printed in the help to fixed text, so a changed start value or a changed line
// layout shows up here.
TEST(Request, HelpNamesTheStartValuesOfTheSettings)
{
    const std::string help = helpText();
    // The help begins with the complete usage text and a line break, so the short and the long
    // text cannot drift apart.
    EXPECT_TRUE(help.starts_with(usageText() + "\n"));
    // The line break at the end is part of the search. It makes sure that the ninth value closes
    // the line and nothing follows it.
    EXPECT_NE(help.find("ohne die Option -1,-1,-1,-1,9,-1,-1,-1,-1\n"), std::string::npos);
    EXPECT_NE(help.find("(0 zählt als 1); ohne die Option 1\n"), std::string::npos);
    // Here the line is wrapped before the default, so the search text holds the break and the
    // indentation of the next line.
    EXPECT_NE(help.find("ohne die Option\n                    ignorieren\n"), std::string::npos);
}

// Plans the outputs for real files in a temporary folder, because the result depends on which
// files exist. The plan is only looked at: no picture is read or written by this test's own steps.
TEST(Request, ThePlanGivesEachInputItsOutputOrWhyNot)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    const fs::path folder
        = fs::temp_directory_path() / ("farblabor-plan-" + std::to_string(::getpid()));
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    fs::create_directories(folder / "neu");
    // One letter is enough as content, since the plan depends on names and on what exists, not on
    // pictures that can be decoded. "neu/da.bmp" is there beforehand so that the input da.bmp
    // meets an output that already exists.
    for (const char* name :
        { "a/bild.jpg", "b/bild.jpg", "foto.GIF", "ohne", "punkt.", "neu/da.bmp", "da.bmp" })
        std::ofstream(folder / name) << "x";
    const std::string f = folder.string();
    // The two bild.jpg come from different folders but lead to the same name in the output folder.
    // The order matters: the first one gets the name and the later one is refused.
    Request request = parseRequest({ "farblabor", "--out-dir", f + "/neu", f + "/a/bild.jpg",
        f + "/b/bild.jpg", f + "/foto.GIF", f + "/ohne", f + "/punkt.", f + "/da.bmp" });
    // Output and refusal are checked side by side because a refused job still names the output it
    // would have had.
    struct Expected {
        std::string output;
        std::string refusal;
    };
    // In the order of the inputs. The endings jpg and bmp are kept, while GIF, no ending and a
    // bare dot at the end all become png: "punkt." turns into "punkt.png", not "punkt..png".
    const Expected expected[] = {
        { f + "/neu/bild.jpg", "" },
        { f + "/neu/bild.jpg", "dorthin geht schon das Ergebnis von " + f + "/a/bild.jpg" },
        { f + "/neu/foto.png", "" },
        { f + "/neu/ohne.png", "" },
        { f + "/neu/punkt.png", "" },
        { f + "/neu/da.bmp", "die Datei gibt es schon; --force ersetzt sie" },
    };
    std::vector<PlannedJob> jobs = planJobs(request);
    // There is one job for each input, refused ones included. The loop reads expected[i] and
    // inputs[i], so a different count must stop the test first.
    ASSERT_EQ(jobs.size(), std::size(expected));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].input);
        EXPECT_EQ(jobs[i].input, request.inputs[i]);
        EXPECT_EQ(jobs[i].output, expected[i].output);
        EXPECT_EQ(jobs[i].refusal, expected[i].refusal);
    }
    // Same request, now with leave to replace files. Job 5 is da.bmp, whose refusal was the file
    // already present in the output folder.
    request.force = true;
    EXPECT_EQ(planJobs(request)[5].refusal, "");
    // An input is never an output, even with --force, also by another name.
    request = parseRequest({ "farblabor", "--force", "-o", f + "/a/../da.bmp", f + "/da.bmp" });
    // The strings "a/../da.bmp" and "da.bmp" differ but lead to the same file, so a plain
    // comparison of the two arguments would not find the clash.
    EXPECT_EQ(planJobs(request)[0].refusal, "eine EINGABE wird nie überschrieben");
    // The folder has to last until here, since each call of planJobs above depends on the files in
    // it.
    fs::remove_all(folder);
}

// The threshold's value is either a number or a name. The test goes through both kinds, both ends
// of the range, the help's wording and values that are refused.
TEST(Request, TheThresholdTakesANumberOrOtsu)
{
    // Named { 0 } and the number 0 are different values, though both hold a zero: "OTSU" must give
    // the first and "0" the second. The numbers are written as std::int64_t so that they pick
    // exactly the number's type in ParameterValue.
    const std::pair<const char*, ParameterValue> given[]
        = { { "OTSU", Named { 0 } }, { "0", std::int64_t { 0 } }, { "255", std::int64_t { 255 } } };
    for (const auto& [text, value] : given) {
        SCOPED_TRACE(text);
        const Request request = parseRequest(
            { "farblabor", "--apply", "schwelle", "--schwelle", text, "-o", "a.png", "a.bmp" });
        ASSERT_EQ(request.steps.size(), 1U);
        // The comparison covers the whole list, so the step must hold this one value under the id
        // "schwelle" and nothing besides.
        EXPECT_EQ(request.steps[0].values, (std::vector<GivenValue> { { "schwelle", value } }));
    }
    const std::string help = helpText();
    EXPECT_NE(help.find("eine ganze Zahl von 0 bis 255 oder otsu; ohne die Option 128"),
        std::string::npos)
        << help;
    // -1 and 256 lie just outside the range, "otsu2" starts like the valid name, and the empty
    // string stands for a value left blank. "-1" is a separate argument here and is still read as
    // the value of --schwelle, not as an option.
    for (const char* wrong : { "-1", "256", "otsu2", "" }) {
        SCOPED_TRACE(wrong);
        // The message repeats the rejected text unchanged between the quotation marks, so the
        // expected string is put together from the same argument.
        EXPECT_EQ(wrongUse({ "--apply", "schwelle", "--schwelle", wrong, "-o", "a.png", "a.bmp" }),
            std::string("--schwelle nimmt eine ganze Zahl von 0 bis 255 oder otsu, nicht „") + wrong
                + "“");
    }
}

// A value belongs to the --apply directly before it and is not remembered for a later use of the
// same operation. The first half checks this on the parsed steps, the second on the picture that
// results.
TEST(Request, AnOperationsValuesHoldForItsOwnApplyAlone)
{
    // helligkeit and schwelle come back later without a value, to show that -40 and 100 are not
    // reused. The --kernel after "Helligkeit erhöhen" is a general setting and must not appear
    // among that step's values. "0255" is read as decimal 255 in spite of its leading zero, and
    // "-0" counts as 0 because this range has negative numbers.
    const Request request = parseRequest({ "farblabor", "--apply", "helligkeit", "--betrag", "-40",
        "--apply", "schwelle", "--schwelle", "100", "--apply", "median", "--apply", "schwelle",
        "--apply", "Helligkeit erhöhen", "--kernel", "0,0,0,0,1,0,0,0,0", "--apply=kontrast",
        "--prozent=0255", "--apply", "helligkeit", "--betrag", "-0", "a.bmp" });
    struct Expected {
        const char* operation;
        std::vector<GivenValue> values;
    };
    // An empty list means that no value was given. The parser does not fill in the default, which
    // is seen only once the operation has run.
    const Expected expected[] = {
        { "helligkeit", { { "betrag", std::int64_t { -40 } } } },
        { "schwelle", { { "schwelle", std::int64_t { 100 } } } },
        { "median", {} },
        { "schwelle", {} },
        { "helligkeit", {} },
        { "kontrast", { { "prozent", std::int64_t { 255 } } } },
        { "helligkeit", { { "betrag", std::int64_t { 0 } } } },
    };
    ASSERT_EQ(request.steps.size(), std::size(expected));
    for (std::size_t i = 0; i < request.steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(request.steps[i].operation->id, expected[i].operation);
        EXPECT_EQ(request.steps[i].values, expected[i].values);
    }

    // Run: the second brightening adds the default 15 to the darkened picture, not another −40,
    // and a second threshold runs with the default 128, as its step records.
    TBitmap picture = test::marked(2, 1);
    // The values lie at the ends of the range and close to 40, so that some of them are cut off at
    // 0 when 40 is taken away and others are not.
    test::setPixel(picture, 0, 0, { 110, 30, 255 });
    test::setPixel(picture, 1, 0, { 0, 39, 41 });
    // Takes the request through a fresh model in the order load, prepare, apply. Each call gets
    // its own copy of the picture, so the second run starts from the same pixels as the first.
    const auto run = [&](const std::vector<std::string>& arguments) {
        auto model = std::make_unique<Model>(100, 100);
        model->load(std::make_shared<TBitmap>(picture));
        const Request r = parseRequest(arguments);
        prepareModel(*model, r);
        applyOperations(*model, r);
        return model;
    };
    const auto brightened = run({ "farblabor", "--apply", "helligkeit", "--betrag", "-40",
        "--apply", "helligkeit", "a.bmp" });
    // 110 becomes 70 and then 85, and 255 becomes 215 and then 230. 30 would fall to -10, is held
    // at 0 and ends at 15. With -40 used twice, the first value would be 30 instead.
    EXPECT_EQ(test::pixelAt(brightened->view(), 0, 0), (test::Pixel { 85, 15, 230 }));
    // 39 is held at 0 and gives 15, while 41 leaves 1 and gives 16. The cut at 0 therefore happens
    // after the first step and not on the sum, which would give 14 for 39.
    EXPECT_EQ(test::pixelAt(brightened->view(), 1, 0), (test::Pixel { 15, 15, 16 }));
    // making() describes the last step, here with the value it really used: the parsed step had
    // none, and the default 15 has been filled in.
    EXPECT_EQ(brightened->making().values, (ParameterValues { std::int64_t { 15 } }));
    const auto thresholds = run({ "farblabor", "--apply", "schwelle", "--schwelle", "100",
        "--apply", "median", "--apply", "schwelle", "a.bmp" });
    // The earlier 100 is two steps back, with the median between them, and has no effect on the
    // last threshold.
    EXPECT_EQ(thresholds->making().values, (ParameterValues { std::int64_t { 128 } }));
}

// Compares the help with the table of operations, so a parameter that is added there must also
// turn up in the help, under the right --apply.
TEST(Request, HelpNamesEachOperationsParametersUnderItsApply)
{
    // The lines under "  --apply <id>" up to the next line that is not indented further.
    const std::string help = helpText();
    // Cuts one operation's part out of the help. It gives an empty string both when the heading is
    // missing and when no indented line follows it.
    const auto block = [&](const std::string& id) {
        // The line breaks on both sides make the id match as a whole line, so an id that is merely
        // the start of a longer one finds nothing.
        const std::string heading = "\n  --apply " + id + "\n";
        const std::size_t at = help.find(heading);
        if (at == std::string::npos)
            return std::string();
        // Reading starts right after the heading. The first line with fewer than four leading
        // spaces ends the part, and that includes an empty line.
        std::istringstream lines(help.substr(at + heading.size()));
        std::string text;
        for (std::string line; std::getline(lines, line) && line.starts_with("    ");)
            text += line + "\n";
        return text;
    };
    // Counts the operations that have a parameter of their own, for the check after the loop.
    int withParameters = 0;
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.id);
        const std::string own = block(operation.id);
        bool any = false;
        for (const Parameter& parameter : operation.parameters) {
            // The filter settings are set by the general options --kernel, --factor and --border,
            // so they get no entry under an operation.
            if (parameter.kind == ParameterKind::FilterSettings)
                continue;
            any = true;
            // The ending " WERT" belongs to the search, so a parameter whose id is the beginning
            // of another one is not mistaken for it.
            const std::string option = std::string("    --") + parameter.id + " WERT";
            const std::size_t at = own.find(option);
            ASSERT_NE(at, std::string::npos) << help;
            // Searching again one character further on shows that the option is listed just once
            // in this part.
            EXPECT_EQ(own.find(option, at + 1), std::string::npos) << own;
            // The search starts at the option's own place, so a default that stands before it, for
            // an earlier parameter, does not count.
            EXPECT_NE(own.find("; ohne die Option", at), std::string::npos) << own;
        }
        // Works in both directions: an operation with own parameters must have a part in the help,
        // and one without them must have none.
        EXPECT_EQ(any, !own.empty()) << help;
        withParameters += any;
    }
    // Without a lower bound the loop would also pass if the table were empty or no operation had
    // parameters of its own.
    EXPECT_GE(withParameters, 5);
    // The amounts and one shared id under each of its operations, with range and default.
    EXPECT_NE(block("helligkeit").find("eine ganze Zahl von -255 bis 255; ohne die Option 15\n"),
        std::string::npos)
        << help;
    EXPECT_NE(block("kontrast").find("eine ganze Zahl von 0 bis 255; ohne die Option 55\n"),
        std::string::npos)
        << help;
    for (const char* noise : { "rauschen-salz", "rauschen-gauss" })
        EXPECT_NE(block(noise).find("    --saat WERT"), std::string::npos) << help;
    // Every line fits a terminal of the help's width.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Counts characters, not bytes. In UTF-8 each byte after a character's first has the bits
        // 10 at the top and is skipped, so "für" has four bytes but counts as three columns.
        std::size_t columns = 0;
        for (const char c : line)
            columns += (c & 0xC0) != 0x80;
        EXPECT_LE(columns, 93U) << line;
    }
}
