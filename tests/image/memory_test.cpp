/*
 * Checks how memory sizes are read from text, what machineMemory() reports, which pictures
 * checkPictureFits() refuses and when MemoryBudget makes a thread wait. Tests that need a known
 * machine size set it through a guard object whose destructor brings the measured size back. The
 * budget test takes and gives bytes on two threads and tells waiting from running by whether a
 * future becomes ready.
 */
#include "image/memory.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kGiB = std::uint64_t { 1 } << 30;

// Holds machineMemory() at a given size for one test.
class MachineMemory {
public:
    // Two of these must not be nested: the inner one's end sets 0, which drops the outer size as
    // well.
    explicit MachineMemory(std::uint64_t bytes) { setMachineMemory(bytes); }
    ~MachineMemory() { setMachineMemory(0); }
};

} // namespace

TEST(MachineMemory, ParsesSizesAsTheEnvironmentGivesThem)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> bytes;
    };
    // Units are powers of 1024, so "512M" is 512 << 20 = 536870912. Zero counts as no size.
    // "20000000T" would be about 2.2e19, above the 1.8e19 that 64 bits hold.
    const Case cases[] = {
        { "4G", 4 * kGiB }, { "4g", 4 * kGiB }, { "4GB", 4 * kGiB }, { "4GiB", 4 * kGiB },
        { "512M", std::uint64_t { 512 } << 20 }, { "64k", std::uint64_t { 64 } << 10 },
        { "2T", std::uint64_t { 2 } << 40 }, { "3000000000", 3'000'000'000 }, { "100B", 100 },
        { "0", std::nullopt }, { "0G", std::nullopt }, { "", std::nullopt }, { "G", std::nullopt },
        { "4.5G", std::nullopt }, { "4 G", std::nullopt }, { "4X", std::nullopt },
        { "-4G", std::nullopt }, { "99999999999999999999", std::nullopt },
        { "20000000T", std::nullopt }, // beyond 64 bits once multiplied
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseMemorySize(c.text), c.bytes);
    }
}

TEST(MachineMemory, ReadsAControlGroupLimitOnlyWhenItIsANumber)
{
    // The line's newline is accepted, but a unit is not, unlike in parseMemorySize.
    EXPECT_EQ(parseCgroupLimit("4294967296\n"), 4 * kGiB);
    EXPECT_EQ(parseCgroupLimit("max\n"), std::nullopt);
    EXPECT_EQ(parseCgroupLimit("4G\n"), std::nullopt);
    EXPECT_EQ(parseCgroupLimit(""), std::nullopt);
}

TEST(MachineMemory, IsNoMoreThanThePhysicalMemoryUnlessSetForTests)
{
    // Both factors are widened first, so the product is formed in 64 bits.
    const auto physical = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES))
        * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t measured = machineMemory();
    EXPECT_GT(measured, 0u);
    if (!std::getenv("FARBLABOR_MEMORY")) {
        EXPECT_LE(measured, physical);
    }
    {
        // The block ends the guard before the last check, which shows that the measured size is
        // back.
        const MachineMemory small(4 * kGiB);
        EXPECT_EQ(machineMemory(), 4 * kGiB);
        EXPECT_EQ(pictureMemory(), 3 * kGiB);
    }
    EXPECT_EQ(machineMemory(), measured);
}

TEST(MachineMemory, RefusesPicturesWhoseCopiesExceedWhatTheComputerCanSpare)
{
    // Three quarters of 4 GiB are 3.2 GB; a picture needs 20 bytes a pixel.
    const MachineMemory small(4 * kGiB);
    struct Case {
        int width;
        int height;
        const char* message; // nullptr when it fits
    };
    // The limit is 3 * 2^30 = 3221225472 bytes. 12000 * 13421 * 20 stays below it; one more row
    // adds 240000 bytes and gives 3221280000. The messages count in powers of ten. The row with
    // 2147483647 needs 42949672940 bytes, which a 32-bit product could not hold.
    const Case cases[] = {
        { 12000, 12000, nullptr }, // 2.9 GB
        { 12000, 13421, nullptr }, // 3221040000 bytes, just below 3 GiB
        { 12000, 13422, "12000 × 13422 pixels need 3.2 GB, more than this computer can spare" },
        { 23000, 23000, "23000 × 23000 pixels need 10.6 GB, more than this computer can spare" },
        { 1, 2147483647, "1 × 2147483647 pixels need 42.9 GB, more than this computer can spare" },
        { 0, 0, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        try {
            checkPictureFits(c.width, c.height);
            EXPECT_EQ(c.message, nullptr);
        } catch (const MemoryRefusal& refusal) {
            ASSERT_NE(c.message, nullptr);
            EXPECT_STREQ(refusal.what(), c.message);
        }
    }
    EXPECT_EQ(bytesText(640'000'000), "640 MB");
}

TEST(MemoryBudget, LetsWorkWaitWhileTheOthersLeaveTooLittle)
{
    using namespace std::chrono_literals;
    MemoryBudget budget(100);
    budget.take(60);
    budget.take(40); // exactly what is left

    auto third = std::async(std::launch::async, [&] { budget.take(30); });
    // The short wait shows that the thread is still held; the 10 s below are only an upper bound
    // for a step that must happen.
    EXPECT_EQ(third.wait_for(50ms), std::future_status::timeout);
    budget.give(40); // 40 free now: the third fits
    ASSERT_EQ(third.wait_for(10s), std::future_status::ready);
    // Gives back what the first and the third piece hold, so that the budget is whole again.
    budget.give(60);
    budget.give(30);

    // Nothing else holds bytes: a piece larger than the whole runs, and the next waits for it.
    budget.take(500);
    auto next = std::async(std::launch::async, [&] { budget.take(1); });
    EXPECT_EQ(next.wait_for(50ms), std::future_status::timeout);
    // This runs on the test's own thread while 500 bytes are held. If it waited, the give() below
    // would never be reached.
    budget.take(0); // a piece whose need is not known never waits
    budget.give(500);
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    budget.give(1);
}
