// The worksheet's choice of operation on the command line: --aufgaben and its wrong uses.

#include "image/error.h"
#include "lesson/request.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(WorksheetRequest, AufgabenTakesTheOperationsAWorksheetAsksForAndOnlyWithAWorksheet)
{
    struct Case {
        const char* given;
        WalkOperation operation;
    };
    const Case cases[] = {
        { "filter", WalkOperation::Filter },
        { "vorzeichen", WalkOperation::Vorzeichen },
        { "Kantenstaerke", WalkOperation::Kantenstaerke },
        { "median", WalkOperation::Median },
    };
    for (const Case& c : cases) {
        const Request request = parseRequest(
            { "farblabor", "--arbeitsblatt", "blatt.pdf", "--aufgaben", c.given, "a.bmp" });
        EXPECT_NO_THROW(checkUse(request));
        EXPECT_EQ(request.worksheetOperation, c.operation) << c.given;
    }
    EXPECT_EQ(
        parseRequest({ "farblabor", "--arbeitsblatt", "blatt.pdf", "a.bmp" }).worksheetOperation,
        WalkOperation::Filter);

    const std::vector<std::vector<std::string>> wrong {
        { "farblabor", "--arbeitsblatt", "blatt.pdf", "--aufgaben", "maximum", "a.bmp" },
        { "farblabor", "--arbeitsblatt", "blatt.pdf", "--aufgaben", "", "a.bmp" },
        { "farblabor", "--aufgaben", "median", "-o", "neu.bmp", "a.bmp" },
    };
    const std::string messages[] = {
        "--aufgaben nimmt filter, vorzeichen, kantenstaerke oder median, nicht „maximum“",
        "--aufgaben nimmt filter, vorzeichen, kantenstaerke oder median, nicht „“",
        "--aufgaben gehört zu --arbeitsblatt",
    };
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
