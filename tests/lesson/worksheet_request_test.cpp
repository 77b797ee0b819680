// The worksheet's choice of operation on the command line: --verfahren and its wrong uses.

#include "image/error.h"
#include "lesson/request.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// Accepted and refused spellings both go through parseRequest and then checkUse, so the test holds
// whichever of the two finds the mistake.
TEST(WorksheetRequest, AufgabenTakesTheOperationsAWorksheetAsksForAndOnlyWithAWorksheet)
{
    struct Case {
        const char* given;
        WorksheetChoice choice;
    };
    // The name reads the same in upper and lower case. A bare "vorzeichen" leaves the rule as
    // std::nullopt, while a suffix such as "-versatz" fills it in.
    const Case cases[] = {
        { "filter", { WalkOperation::Filter, std::nullopt } },
        { "vorzeichen", { WalkOperation::Vorzeichen, std::nullopt } },
        { "vorzeichen-abschneiden", { WalkOperation::Vorzeichen, NegativeRule::Abschneiden } },
        { "Vorzeichen-Versatz", { WalkOperation::Vorzeichen, NegativeRule::Versatz } },
        { "vorzeichen-betrag", { WalkOperation::Vorzeichen, NegativeRule::Betrag } },
        { "Kantenstaerke", { WalkOperation::Kantenstaerke, std::nullopt } },
        { "median", { WalkOperation::Median, std::nullopt } },
    };
    for (const Case& c : cases) {
        const Request request = parseRequest(
            { "farblabor", "--arbeitsblatt", "blatt.pdf", "--verfahren", c.given, "a.bmp" });
        EXPECT_NO_THROW(checkUse(request));
        EXPECT_EQ(request.tasks, c.choice) << c.given;
    }
    // Without --verfahren the choice equals a default-constructed WorksheetChoice.
    EXPECT_EQ(parseRequest({ "farblabor", "--arbeitsblatt", "blatt.pdf", "a.bmp" }).tasks,
        WorksheetChoice {});

    // The first three give a value that --verfahren does not take, among them a rule after an
    // operation that has none; the last uses the option without --arbeitsblatt.
    const std::vector<std::vector<std::string>> wrong {
        { "farblabor", "--arbeitsblatt", "blatt.pdf", "--verfahren", "maximum", "a.bmp" },
        { "farblabor", "--arbeitsblatt", "blatt.pdf", "--verfahren", "", "a.bmp" },
        { "farblabor", "--arbeitsblatt", "blatt.pdf", "--verfahren", "median-betrag", "a.bmp" },
        { "farblabor", "--verfahren", "median", "-o", "neu.bmp", "a.bmp" },
    };
    const std::string messages[] = {
        "--verfahren nimmt filter, vorzeichen[-abschneiden|-betrag|-versatz], kantenstaerke oder "
        "median, nicht „maximum“",
        "--verfahren nimmt filter, vorzeichen[-abschneiden|-betrag|-versatz], kantenstaerke oder "
        "median, nicht „“",
        "--verfahren nimmt filter, vorzeichen[-abschneiden|-betrag|-versatz], kantenstaerke oder "
        "median, nicht „median-betrag“",
        "--verfahren gehört zu --arbeitsblatt",
    };
    // Row i of wrong belongs to row i of messages, so both lists must stay in the same order. The
    // message starts empty for each row: a request that is accepted by mistake then fails the
    // comparison, since no expected message is empty.
    for (std::size_t i = 0; i < wrong.size(); ++i) {
        std::string message;
        try {
            checkUse(parseRequest(wrong[i]));
        } catch (const UsageError& error) {
            message = error.message;
        }
        EXPECT_EQ(message, messages[i]);
    }
}
