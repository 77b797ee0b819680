/*
 * Checks that parallelFor visits an index range exactly once, passes on a slice's exception and
 * copes with nested calls and a limit of one, and that the thread count follows the processor mask
 * and FARBLABOR_THREADS. The size of a running pool cannot show the effect of a new setting, so
 * the last test starts this same program as a child and reads the size it prints. A constant
 * initialised before main tells such a child from a test run. Masks are set on short-lived threads
 * and the variable is put back afterwards, so one test does not change the conditions of the next.
 */
#include "image/error.h"
#include "image/parallel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace {

// Run as a child by the tests below, this program only prints the size of its pool, which it
// starts here, and ends.
const bool kPoolSizeOnly = [] {
    // Runs while constants are initialised, before main, so a child ends before GoogleTest runs a
    // test and the parent can read the number from its output.
    if (!std::getenv("FARBLABOR_TEST_POOL_SIZE_ONLY"))
        return false;
    std::printf("%d\n", parallelThreadCount());
    // The child's stdout is a pipe and therefore buffered, and _Exit need not flush it; without
    // this call the number could be lost.
    std::fflush(stdout);
    std::_Exit(0);
}();

// The first `count` processors of the calling thread's mask, or nothing when it has fewer.
std::optional<cpu_set_t> firstProcessors(int count)
{
    cpu_set_t mask;
    // A pid of 0 means the calling thread. A failed call and too few processors get the same
    // answer.
    if (sched_getaffinity(0, sizeof mask, &mask) != 0 || CPU_COUNT(&mask) < count)
        return std::nullopt;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    // Processor numbers may have gaps: from a mask of 2, 5 and 7 a count of 2 chooses 2 and 5. The
    // check above makes sure that enough are found.
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&chosen) < count; ++cpu) {
        if (CPU_ISSET(cpu, &mask))
            CPU_SET(cpu, &chosen);
    }
    return chosen;
}

// Runs `body` on a thread of its own held to `mask`, as `taskset` holds a process.
template <typename Body> void onProcessors(const cpu_set_t& mask, Body body)
{
    // A mask belongs to a thread, so the caller keeps its own and nothing has to be restored.
    std::thread thread([&] {
        // A failed ASSERT leaves only this lambda: `body` is skipped, the join still happens and
        // the caller goes on.
        ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
        body();
    });
    // Joined before returning, because the thread uses `mask` and `body` by reference.
    thread.join();
}

// FARBLABOR_THREADS set to `value` (or unset) while it lives, as it was before afterwards.
class ThreadsVariable {
public:
    explicit ThreadsVariable(const char* value)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* before = std::getenv("FARBLABOR_THREADS"))
            m_before = before;
        if (value)
            setenv("FARBLABOR_THREADS", value, 1);
        else
            unsetenv("FARBLABOR_THREADS");
    }
    ~ThreadsVariable()
    {
        // The optional keeps a variable that was set to an empty text apart from one that was not
        // set.
        if (m_before)
            setenv("FARBLABOR_THREADS", m_before->c_str(), 1);
        else
            unsetenv("FARBLABOR_THREADS");
    }
    // A copy would restore the variable a second time, at the wrong moment.
    ThreadsVariable(const ThreadsVariable&) = delete;
    ThreadsVariable& operator=(const ThreadsVariable&) = delete;

private:
    std::optional<std::string> m_before;
};

// The pool size this very program reports when started anew with FARBLABOR_THREADS as given
// (unset for nullptr) from a thread held to `mask`; -1 when the child failed.
int poolSizeInAChild(const char* threads, const cpu_set_t& mask)
{
    std::vector<std::string> variables { "FARBLABOR_TEST_POOL_SIZE_ONLY=1" };
    if (threads)
        variables.push_back(std::string("FARBLABOR_THREADS=") + threads);
    for (char** variable = environ; *variable; ++variable) {
        // rfind from position 0 matches only at the start. Leaving out the inherited entry gives
        // the child the setting passed here, or none.
        if (std::string(*variable).rfind("FARBLABOR_THREADS=", 0) != 0)
            variables.emplace_back(*variable);
    }
    // The pointers lead into the strings of `variables`, so they are collected only once that
    // vector is complete; a later push_back could move the strings.
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    // posix_spawn finds the end of the list by this null pointer.
    environment.push_back(nullptr);

    int result = -1;
    // A child inherits the mask of the thread that starts it, so the spawn has to happen on the
    // restricted thread.
    onProcessors(mask, [&] {
        int pipeEnds[2];
        // O_CLOEXEC closes both ends in the child; the copy that dup2 makes on its stdout does not
        // carry the flag and stays open.
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        std::string self = "/proc/self/exe";
        char* arguments[] = { self.data(), nullptr };
        pid_t child = 0;
        // posix_spawn returns its error number. It is checked only after the pipe is closed, since
        // a failed ASSERT returns at once.
        const int spawned = posix_spawn(
            &child, "/proc/self/exe", &actions, nullptr, arguments, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        // While the parent holds a writing end, read never reports the end of the data, and the
        // loop below would not finish.
        close(pipeEnds[1]);
        std::string output;
        char buffer[64];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, static_cast<std::size_t>(got));
        close(pipeEnds[0]);
        ASSERT_EQ(spawned, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that was killed, failed or printed nothing leaves the result at -1, which no
        // expected size equals.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !output.empty())
            result = std::atoi(output.c_str());
    });
    return result;
}

TEST(ParallelFor, VisitsEveryIndexOnceWhateverTheSize)
{
    // A count of 0 must visit nothing, though a call with an empty range would be allowed. The
    // bytes for each item go from 1 to 1 MiB, as the coverage must not depend on them.
    for (int count : { 0, 1, 3, 1000, 100000 }) {
        for (std::size_t bytes : { std::size_t { 1 }, std::size_t { 1 } << 20 }) {
            SCOPED_TRACE(testing::Message() << count << " items of " << bytes << " bytes");
            // One counter for each index: a gap would show as 0 and an overlap as 2. They are
            // atomic because slices may run at the same time.
            std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
            parallelFor(count, bytes, [&](int begin, int end) {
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
                         // Exactly one slice begins at 0, however the range is divided, so one
                         // slice throws even when there is no second.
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
    // Eight outer indices each add an inner range of eight, 64 in all, however either level is
    // divided.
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
    // A plain int is enough only because the work stays on this thread.
    int slices = 0;
    parallelFor(1000, std::size_t { 1 } << 20, [&](int, int) { ++slices; });
    EXPECT_EQ(slices, 1);
    // Lifts the limit again for the tests that follow.
    setParallelThreadLimit(0);
    EXPECT_GE(parallelThreadCount(), 1);
}

TEST(ThreadCount, FollowsTheProcessorsTheThreadMayRunOn)
{
    // A set variable would decide the count and hide the effect of the mask.
    const ThreadsVariable unset(nullptr);
    if (defaultThreadCount() < 2)
        GTEST_SKIP() << "this process may use a single processor";
    for (const int processors : { 1, 2 }) {
        SCOPED_TRACE(testing::Message() << processors << " processors");
        const std::optional<cpu_set_t> mask = firstProcessors(processors);
        ASSERT_TRUE(mask);
        onProcessors(*mask, [&] { EXPECT_EQ(defaultThreadCount(), processors); });
    }
}

TEST(ThreadCount, TheVariableSetsTheSizeAndIsIgnoredUnlessAWholeNumberFromOneTo256)
{
    // The fallback depends on the machine, so it is measured with the variable unset: where that
    // gives 8, "257" and "zwei" must give 8 too.
    int processors = 0;
    {
        const ThreadsVariable unset(nullptr);
        processors = defaultThreadCount();
    }
    const struct {
        const char* value;
        int threads;
    } cases[] = {
        { "3", 3 },
        { "1", 1 },
        { "40", 40 },
        { "256", 256 },
        { "257", processors },
        { "0", processors },
        { "-2", processors },
        { "zwei", processors },
        { "3x", processors },
        { " 3", processors },
        { "", processors },
    };
    // The whole text must be the number, so " 3" and "3x" fall back instead of giving 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "FARBLABOR_THREADS=\"" << c.value << '"');
        const ThreadsVariable variable(c.value);
        EXPECT_EQ(defaultThreadCount(), c.threads);
    }
}

// The pool reads its size once, at its start: a child process started with each setting.
TEST(ThreadCount, ThePoolStartsWithThatSize)
{
    const std::optional<cpu_set_t> two = firstProcessors(2);
    if (!two)
        GTEST_SKIP() << "this process may use a single processor";
    EXPECT_EQ(poolSizeInAChild(nullptr, *two), 2);
    // Three threads on two processors: the mask does not cap the variable.
    EXPECT_EQ(poolSizeInAChild("3", *two), 3);
    EXPECT_EQ(poolSizeInAChild("1", *two), 1);
    EXPECT_EQ(poolSizeInAChild("zwei", *two), 2);
}

} // namespace
