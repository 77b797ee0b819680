// The kept session as a file: written whole, read back exactly, refused when damaged.

#include "error.h"
#include "session.h"
#include "test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace {

// The same name gives the same path, so each run of the loop writes over what an earlier one may
// have left.
std::string temporaryPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

} // namespace

TEST(SessionFile, ReadsBackEveryPictureSettingAndNameAsWritten)
{
    std::mt19937 random(17);
    struct Case {
        const char* what;
        PixelFormat viewFormat;
        bool viewIsSicherung;
    };
    for (const Case c : { Case { "24-bit view", PixelFormat::Bit24, false },
             Case { "32-bit view", PixelFormat::Bit32, false },
             Case { "the view sharing sicherung", PixelFormat::Bit24, true } }) {
        SCOPED_TRACE(c.what);
        Session kept;
        kept.sicherung = test::randomPicture(5, 3, PixelFormat::Bit24, random);
        // In the sharing case the view is a copy of sicherung, 5 x 3 at 24 bits; otherwise it has
        // a size and bytes of its own, so mixing up the two pictures shows.
        kept.view
            = c.viewIsSicherung ? kept.sicherung : test::randomPicture(3, 5, c.viewFormat, random);
        kept.place = { -7, 12, 3, 5 };
        kept.sourceName = "/tmp/Übung & Bild.png";
        // The kernel holds both ends of the 32-bit range. The lower one is written as -2147483647
        // - 1, because 2147483648 does not fit an int before the minus is applied.
        kept.settings = { { 1, -2, 3, -4, 2147483647, -2147483647 - 1, 0, 8, 9 }, 65535,
            BorderOption::Erweitern };
        kept.autoReset = false;
        const std::string path = temporaryPath("farblabor-session-test.fls");
        writeSession(path, kept);
        const Session back = readSession(path);
        // Removed before the checks, so that a failing one leaves no file behind.
        std::remove(path.c_str());
        EXPECT_TRUE(test::samePixels(back.sicherung, kept.sicherung));
        EXPECT_TRUE(test::samePixels(back.view, kept.view));
        EXPECT_EQ(back.view.pixelFormat(), kept.view.pixelFormat());
        EXPECT_EQ(back.place, kept.place);
        EXPECT_EQ(back.sourceName, kept.sourceName);
        EXPECT_EQ(back.settings, kept.settings);
        EXPECT_FALSE(back.autoReset);
    }
}

TEST(SessionFile, AFileThatCannotBeReadOrWrittenIsRefusedWithTheReason)
{
    // A catch instead of EXPECT_THROW lets the whole text be compared: what was tried, the path,
    // and the system's reason.
    try {
        readSession("/nonexistent/farblabor.fls");
        FAIL() << "read a missing file";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(),
            "Cannot read session /nonexistent/farblabor.fls: No such file or directory");
    }
    try {
        writeSession("/nonexistent/farblabor.fls", Session {});
        FAIL() << "wrote into a missing folder";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(),
            "Cannot keep session /nonexistent/farblabor.fls: No such file or directory");
    }
}
