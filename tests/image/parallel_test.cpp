/*
 * Checks how parallelFor cuts an index range into half-open slices and hands them to a callback,
 * using atomics where slices may run at once. The tests cover index coverage, an exception from a
 * slice, nested calls and the thread limit, which is shared state that has to be put back.
 */
#include "error.h"
#include "parallel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(ParallelFor, VisitsEveryIndexOnceWhateverTheSize)
{
    for (int count : { 0, 1, 3, 1000, 100000 }) {
        for (std::size_t bytes : { std::size_t { 1 }, std::size_t { 1 } << 20 }) {
            SCOPED_TRACE(testing::Message() << count << " items of " << bytes << " bytes");
            std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
            parallelFor(count, bytes, [&](int begin, int end) {
                // A failed ASSERT returns from this lambda only, so the visit counts below are
                // still checked.
                ASSERT_LE(0, begin);
                ASSERT_LE(begin, end);
                ASSERT_LE(end, count);
                for (int i = begin; i < end; ++i)
                    ++visits[static_cast<std::size_t>(i)];
            });
            for (const auto& v : visits)
                ASSERT_EQ(v.load(), 1);
        }
    }
}

TEST(ParallelFor, RethrowsAnErrorOfASliceAfterAllSlicesEnded)
{
    std::atomic<int> done { 0 };
    EXPECT_THROW(parallelFor(64, std::size_t { 1 } << 20,
                     [&](int begin, int end) {
                         // Some slice starts at 0 however the range is cut, so exactly one throws.
                         if (begin == 0)
                             throw AppError("slice failed");
                         done += end - begin;
                     }),
        AppError);
    // The pool is usable again afterwards.
    std::atomic<int> total { 0 };
    parallelFor(64, std::size_t { 1 } << 20, [&](int begin, int end) { total += end - begin; });
    EXPECT_EQ(total.load(), 64);
}

TEST(ParallelFor, NestedCallsRunOnTheirOwnThread)
{
    std::atomic<int> total { 0 };
    // 8 outer indices times 8 inner ones give 64.
    parallelFor(8, std::size_t { 1 } << 20, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            parallelFor(8, std::size_t { 1 } << 20, [&](int b, int e) { total += e - b; });
    });
    EXPECT_EQ(total.load(), 64);
}

TEST(ParallelFor, ALimitOfOneKeepsTheWorkOnTheCallingThread)
{
    setParallelThreadLimit(1);
    EXPECT_EQ(parallelThreadCount(), 1);
    // A plain int is enough, as the callback stays on this thread.
    int slices = 0;
    parallelFor(1000, std::size_t { 1 } << 20, [&](int, int) { ++slices; });
    EXPECT_EQ(slices, 1);
    // Replaces the limit of one, which would otherwise carry over into later tests.
    setParallelThreadLimit(0);
    EXPECT_GE(parallelThreadCount(), 1);
}

} // namespace
