// The kept session as a file: written whole, read back exactly, refused when damaged.

#include "image/error.h"
#include "image/memory.h"
#include "model/session.h"
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The window's view panel.
constexpr int kPanelWidth = 807;
// Both sides are odd and the centring divides whole numbers, so an empty picture is placed at
// (403, 361). That makes a top of 362 the first value below the panel's middle, which a later test
// expects to be refused.
constexpr int kPanelHeight = 723;

// The name is used as given, so two callers with the same name share one file. Folder gets a name
// of its own by passing a pattern that mkdtemp fills in.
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
        // When set, the view is a copy of sicherung and viewFormat has no effect, so this case
        // also covers a view of the same size as sicherung, not its turn.
        bool viewIsSicherung;
    };
    for (const Case c : { Case { "24-bit view", PixelFormat::Bit24, false },
             Case { "32-bit view", PixelFormat::Bit32, false },
             Case { "the view sharing sicherung", PixelFormat::Bit24, true } }) {
        SCOPED_TRACE(c.what);
        Session kept;
        kept.sicherung = test::randomPicture(5, 3, PixelFormat::Bit24, random);
        // The random view is 3 x 5 against a sicherung of 5 x 3. The reader accepts just two sizes
        // for a view, that of sicherung and that of its turn, so a freely chosen size would be
        // refused here.
        kept.view
            = c.viewIsSicherung ? kept.sicherung : test::randomPicture(3, 5, c.viewFormat, random);
        // A negative left must survive the trip through 32-bit fields. Width and height have to
        // repeat the view's size, because the reader refuses a place that differs from it.
        kept.place = { -7, 12, kept.view.width(), kept.view.height() };
        kept.sourceName = "/tmp/Übung & Bild.png";
        // The kernel holds both ends of the 32-bit range and 65535 is the largest factor the
        // reader takes. The lowest value is written as a difference because 2147483648 does not
        // fit an int before the minus sign is applied.
        kept.settings = { { 1, -2, 3, -4, 2147483647, -2147483647 - 1, 0, 8, 9 }, 65535,
            BorderOption::Erweitern };
        kept.autoReset = false;
        const std::string path = temporaryPath("farblabor-session-test.fls");
        writeSession(path, kept);
        const Session back = readSession(path, kPanelWidth, kPanelHeight);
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
    try {
        readSession("/nonexistent/farblabor.fls", kPanelWidth, kPanelHeight);
        // FAIL returns from the test, so the writing half below runs only after the reading half
        // has thrown as expected.
        FAIL() << "read a missing file";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(),
            "Cannot read session /nonexistent/farblabor.fls: No such file or directory");
    }
    try {
        // The session is empty, yet the message expected is about the folder. The writer does not
        // object to missing pictures; that check belongs to the reader.
        writeSession("/nonexistent/farblabor.fls", Session {});
        FAIL() << "wrote into a missing folder";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(),
            "Cannot keep session /nonexistent/farblabor.fls: No such file or directory");
    }
}

namespace {

// A folder of the test's own, removed with what it holds.
class Folder {
public:
    Folder()
    {
        std::string pattern = temporaryPath("farblabor-session-XXXXXX");
        // mkdtemp replaces the X characters in place, which is why it gets the string's own
        // writable buffer. If it fails, m_path stays empty.
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    // The destructor deletes the folder, so a copy would delete it a second time, or while the
    // first owner still uses it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder()
    {
        // The overload with an error code reports file system errors through it instead of
        // throwing, since an exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string file(const char* name) const { return m_path + '/' + name; }
    // Tests compare this list with the one file they expect, so a temporary file left behind by a
    // write shows up as an extra name.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order; sorting makes the result comparable with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes
// exactly as stored.
std::string bytesOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

void putBytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary and closes at the end of this statement, so the bytes can be read
    // back as soon as the function returns. Truncating drops the tail of a longer file that stood
    // there before.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Returns the message of the AppError, or a fixed text when the read succeeds, so that a test can
// state either outcome with one comparison. An exception of another type passes through and fails
// the test.
std::string readError(const std::string& path)
{
    try {
        readSession(path, kPanelWidth, kPanelHeight);
    } catch (const AppError& error) {
        return error.what();
    }
    return "(read without error)";
}

// The counterpart of readError for writing. Its fixed success text is also what the forked writers
// compare with further down.
std::string writeError(const std::string& path, const Session& session)
{
    try {
        writeSession(path, session);
    } catch (const AppError& error) {
        return error.what();
    }
    return "(written without error)";
}

// A session as the window keeps one: a 24-bit sicherung and its turn as a 32-bit view, centred.
Session keptSession(int width, int height, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Session session;
    session.sicherung = test::randomPicture(width, height, PixelFormat::Bit24, random);
    // Width and height are swapped on purpose: the view is the turn of sicherung, so a sicherung
    // of 4 x 3 gets a view of 3 x 4.
    session.view = test::randomPicture(height, width, PixelFormat::Bit32, random);
    // For a sicherung of 4 x 3 this gives left (807 - 4) / 2 = 401, top (723 - 3) / 2 = 360 and a
    // size of 3 x 4. The refusal messages expected below contain these numbers.
    session.place = { (kPanelWidth - width) / 2, (kPanelHeight - height) / 2, height, width };
    session.sourceName = "/tmp/bild.png";
    return session;
}

// Overwrites four bytes that must already exist, lowest byte first whatever the computer's own
// byte order. 100000, or 0x186A0, becomes A0 86 01 00.
void setU32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Where sicherung's width stands in a file of a session without a source name.
constexpr std::size_t kSicherungAt = 8 + 4 + 9 * 4 + 4 + 4 + 4 * 4 + 4;

} // namespace

TEST(SessionFile, WhatTheWindowNeverKeepsIsRefusedWithItsReason)
{
    const Folder folder;
    const std::string path = folder.file("sitzung.fls");
    struct Case {
        const char* what;
        std::function<void(Session&)> change;
        // Each case sets either change or patch and leaves the other empty. An empty std::function
        // tests as false, which is how the loop knows what to skip.
        std::function<void(std::string&)> patch; // of the written bytes, where a session cannot
        std::string reason;
    };
    // The expected reasons rest on keptSession(4, 3, 5) with one thing altered: sicherung 4 x 3,
    // view 3 x 4, place (401, 360). Changing that call means changing the sizes and places quoted
    // here.
    const Case cases[] = {
        { "sicherung of 0 x 0", [](Session& s) { s.sicherung = TBitmap(); }, {},
            "sicherung has no pixels" },
        { "a view of 0 x 0", [](Session& s) { s.view = TBitmap(); }, {}, "the view has no pixels" },
        { "a view of another size",
            [](Session& s) {
                s.view.allocate(4, 4, PixelFormat::Bit24);
                // The place follows the view's new size, so that the relation to sicherung is the
                // one thing wrong and the place's own size check cannot answer instead.
                s.place.width = s.place.height = 4;
            },
            {},
            "the view of 4 × 4 pixels is neither the size of sicherung (4 × 3) nor that of its "
            "turn" },
        { "a place far to the left", [](Session& s) { s.place.left = -2147483647 - 1; }, {},
            "the view's place (-2147483648, 360) lies where the view panel never puts it" },
        { "a place below the panel's middle", [](Session& s) { s.place.top = 362; }, {},
            "the view's place (401, 362) lies where the view panel never puts it" },
        { "a place of another size than the view", [](Session& s) { s.place.width = 5; }, {},
            "the view's place is 5 × 4 pixels, not the view's size" },
        { "factor 0", [](Session& s) { s.settings.factor = 0; }, {},
            "the factor 0 lies outside 1 to 65535" },
        { "border option 3", [](Session& s) { s.settings.border = static_cast<BorderOption>(3); },
            {}, "the border option 3 is none of the three" },
        { "a flag no version writes", {}, [](std::string& b) { setU32(b, 8, 4); },
            "the file is no session" },
        { "100000 x 100000 pixels", {},
            [](std::string& b) {
                // The width stands at byte 76 and the height four bytes after it. At three bytes a
                // pixel this picture would need 30 GB.
                setU32(b, kSicherungAt, 100000);
                setU32(b, kSicherungAt + 4, 100000);
            },
            "sicherung of 100000 × 100000 pixels is larger than one picture may be" },
        // More than the file holds: refused before the picture is allocated.
        { "10000 x 10000 pixels in a few bytes", {},
            [](std::string& b) {
                // 300 MB of pixels pass the limit for one picture and the 4 GiB set below, so the
                // length of the file is what refuses them.
                setU32(b, kSicherungAt, 10000);
                setU32(b, kSicherungAt + 4, 10000);
            },
            "the file is cut short" },
        { "20000 x 20000 pixels on a computer of 4 GiB", {},
            [](std::string& b) {
                // This file is too short as well, yet the reason expected is memory, so that check
                // has to come before the one on the file's length. 8.0 GB for 400 million pixels
                // is 20 bytes a pixel, far more than the stored 3.
                setU32(b, kSicherungAt, 20000);
                setU32(b, kSicherungAt + 4, 20000);
            },
            "20000 × 20000 pixels need 8.0 GB, more than this computer can spare" },
    };
    // Fixes the memory the reader reckons with, so that the last case gives the same answer on any
    // computer. The shift is done in 64 bits because 4 GiB does not fit in 32.
    setMachineMemory(std::uint64_t { 4 } << 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session session = keptSession(4, 3, 5);
        // kSicherungAt counts no bytes for a name. The 13 bytes of "/tmp/bild.png" would push the
        // pictures back and the patches would hit other fields.
        session.sourceName.clear();
        if (c.change)
            c.change(session);
        // Writing must succeed even for a session that will be refused, otherwise the read below
        // would meet no file or the file of the previous case.
        ASSERT_EQ(writeError(path, session), "(written without error)");
        // The patched values are ones this test does not get through a Session: a flag word of 4
        // at byte 8, right after the signature, and sizes for which no pixels exist.
        if (c.patch) {
            std::string bytes = bytesOf(path);
            c.patch(bytes);
            putBytes(path, bytes);
        }
        EXPECT_EQ(readError(path), "Cannot read session " + path + ": " + c.reason);
    }
    setMachineMemory(0);
}

TEST(SessionFile, EveryPlaceTheCentringGivesIsTakenBack)
{
    const Folder folder;
    const std::string path = folder.file("sitzung.fls");
    // After an empty picture the centring gives half the panel; after the longest picture one
    // may hold, the most negative place.
    const int farthest
        = static_cast<int>((kPanelWidth - static_cast<std::int64_t>(kMaxPixelBytes / 3)) / 2);
    struct Case {
        int left;
        int top;
    };
    // The first place is (403, 361), the largest the centring can give. The others are far
    // negative in one direction each, as for very wide or very high pictures.
    for (const Case c : { Case { kPanelWidth / 2, kPanelHeight / 2 }, Case { farthest, 0 },
             Case { -3, farthest + 361 } }) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top);
        Session session = keptSession(2, 5, 3);
        // The picture stays small while the place belongs to one of another size. The reader
        // therefore has to check the place against a range and cannot compare it with the centre
        // for this view.
        session.place.left = c.left;
        session.place.top = c.top;
        writeSession(path, session);
        EXPECT_EQ(readSession(path, kPanelWidth, kPanelHeight).place, session.place);
    }
}

TEST(SessionFile, WhatIsNoRegularFileIsRefusedWithoutWaitingForIt)
{
    const Folder folder;
    const std::string fifo = folder.file("fifo.fls");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        { fifo, "not a regular file" },
        { folder.path(), "Is a directory" },
        { "/dev/zero", "not a regular file" },
    };
    // Each path would trap a plain open and read differently: the fifo blocks until a writer
    // comes, the folder opens but cannot be read, and /dev/zero never ends.
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        // The read runs in a thread of its own so that a blocked open can be noticed. Without the
        // explicit launch policy it might be deferred, and wait_for would then never report it as
        // ready.
        auto reading = std::async(std::launch::async, [&] { return readError(path); });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // A writer lets the blocked open return, so that the test can end.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "the read waited for a writer";
            // The writer is closed only after the read has returned, so the blocked open finds it
            // there.
            reading.wait();
            ::close(writer);
            continue;
        }
        EXPECT_EQ(reading.get(), "Cannot read session " + path + ": " + reason);
    }
}

TEST(SessionFile, TwoProgramsEndingTogetherEachWriteWholeAndTheLastOneStays)
{
    const Folder folder;
    const std::string path = folder.file("sitzung.fls");
    // Large enough that the writes overlap.
    const Session sessions[] = { keptSession(700, 500, 1), keptSession(500, 700, 2) };
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            // The exit status is the child's way to report, since a failed expectation in its copy
            // of the process would not reach the parent. It leaves through _exit, which runs no
            // destructors, so the child does not remove the folder the parent still needs.
            int status = 0;
            // Several rounds give the two processes many chances to be writing at the same moment.
            for (int round = 0; round < 8; ++round) {
                const std::string message = writeError(path, sessions[i]);
                if (message != "(written without error)") {
                    std::fprintf(stderr, "%s\n", message.c_str());
                    status = 1;
                }
            }
            ::_exit(status);
        }
    }
    // Both children must have ended before the file is read, or the read could see the state
    // between two writes.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
    const Session back = readSession(path, kPanelWidth, kPanelHeight);
    // Sicherung and view have to come from the same writer. One picture from each would make both
    // flags false.
    const bool first = test::samePixels(back.sicherung, sessions[0].sicherung)
        && test::samePixels(back.view, sessions[0].view);
    const bool second = test::samePixels(back.sicherung, sessions[1].sicherung)
        && test::samePixels(back.view, sessions[1].view);
    EXPECT_TRUE(first || second);
    // Each write must also have cleared away whatever it used on the way, so the one name is all
    // that is left.
    EXPECT_EQ(folder.entries(), std::vector<std::string> { "sitzung.fls" });
}

namespace {

// A folder that holds only a few kilobytes, or none: a small tmpfs where this process may mount
// one (as root), else this process's own file size limit, which fails a write as a full disk
// does (a read-only one cannot be had without mounting).
class SmallDisk {
public:
    explicit SmallDisk(bool readOnly = false)
    {
        // Mounting succeeds with enough rights only; the 64 KB given here are the whole capacity.
        // The new file system covers the folder, so files written through its path land there.
        if (::mount("farblabor-test", m_folder.path().c_str(), "tmpfs", 0, "size=64k") == 0) {
            m_mounted = true;
            m_reason = "No space left on device";
            return;
        }
        // A size limit cannot imitate a read-only disk, so nothing is set up and usable() stays
        // false.
        if (readOnly)
            return;
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        // The limit has been saved but not lowered yet, so a first session can still be written.
        // SIGXFSZ is ignored because its default action ends the process; ignored, the write fails
        // with the error named here.
        m_limited = true;
        m_reason = "File too large";
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk()
    {
        // This runs before m_folder is destroyed, so the folder is uncovered again when its
        // destructor removes it. MNT_DETACH detaches it even if something still holds it open.
        if (m_mounted)
            ::umount2(m_folder.path().c_str(), MNT_DETACH);
        // The limit holds for the whole process and would make later tests fail on large files if
        // it were not put back.
        if (m_limited)
            ::setrlimit(RLIMIT_FSIZE, &m_limit);
    }
    // From now on the disk is full, or read-only.
    void fill()
    {
        // On the tmpfs there is nothing to do, as its size was limited from the start.
        if (m_limited) {
            rlimit small = m_limit;
            // Only the soft limit is lowered. The hard one stays as it was, which lets the
            // destructor raise the soft one again without special rights.
            small.rlim_cur = 64 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    // Remounts the same tmpfs with the read-only flag. Without a mount of its own it returns false
    // and calls nothing.
    bool makeReadOnly()
    {
        return m_mounted
            && ::mount("farblabor-test", m_folder.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                   nullptr)
            == 0;
    }
    bool usable() const { return m_mounted || m_limited; }
    std::string file(const char* name) const { return m_folder.file(name); }
    std::vector<std::string> entries() const { return m_folder.entries(); }
    const std::string& reason() const { return m_reason; }

private:
    Folder m_folder;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_limit {};
    std::string m_reason;
};

} // namespace

TEST(SessionFile, OnAFullDiskTheOldSessionStaysAndTheMessageNamesTheReason)
{
    SmallDisk disk;
    ASSERT_TRUE(disk.usable());
    const std::string path = disk.file("sitzung.fls");
    writeSession(path, keptSession(3, 2, 4));
    const std::string old = bytesOf(path);
    // Called after the first write, so that an old session exists to be preserved. The next one
    // needs 60000 pixels at 3 and at 4 bytes, 420000 bytes against a limit of 65536.
    disk.fill();
    // Noise of 400 KB, more than the disk takes.
    EXPECT_EQ(writeError(path, keptSession(300, 200, 6)),
        "Cannot keep session " + path + ": " + disk.reason());
    // The failed write must not have touched the file under its final name, neither emptied nor
    // partly replaced it.
    EXPECT_EQ(bytesOf(path), old);
    EXPECT_EQ(disk.entries(), std::vector<std::string> { "sitzung.fls" });
}

TEST(SessionFile, OnAReadOnlyDiskTheMessageSaysSo)
{
    SmallDisk disk(true);
    // Also taken when no mount was possible in the constructor. The test is skipped then because
    // there is no read-only disk to write to.
    if (!disk.makeReadOnly())
        GTEST_SKIP() << "this process may not mount a file system";
    const std::string path = disk.file("sitzung.fls");
    EXPECT_EQ(writeError(path, keptSession(3, 2, 4)),
        "Cannot keep session " + path + ": Read-only file system");
}

namespace {

// Appends where setU32 overwrites, in the same byte order. Negative values arrive as two's
// complement, so -2 becomes FE FF FF FF.
void putU32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(value >> (8 * i));
}

// A session as the version before wrote it ("FLSITZ01": no parameter values after the pictures).
std::string sessionOfTheVersionBefore(const Session& session)
{
    // The order of the fields below is the format. It puts the flags at byte 8, the kernel at 12,
    // the factor at 48, the border at 52, the place at 56, the name's length at 72 and, without a
    // name, the pictures at 76.
    std::string bytes = "FLSITZ01";
    putU32(bytes, session.autoReset ? 1 : 0);
    for (const std::int32_t k : session.settings.kernel)
        putU32(bytes, static_cast<std::uint32_t>(k));
    putU32(bytes, session.settings.factor);
    putU32(bytes, static_cast<std::uint32_t>(session.settings.border));
    for (const int value :
        { session.place.left, session.place.top, session.place.width, session.place.height })
        putU32(bytes, static_cast<std::uint32_t>(value));
    // The length counts bytes, not characters, so a name with an umlaut in UTF-8 counts more than
    // its letters.
    putU32(bytes, static_cast<std::uint32_t>(session.sourceName.size()));
    bytes += session.sourceName;
    for (const TBitmap* picture : { &session.sicherung, &session.view }) {
        putU32(bytes, static_cast<std::uint32_t>(picture->width()));
        putU32(bytes, static_cast<std::uint32_t>(picture->height()));
        putU32(bytes, static_cast<std::uint32_t>(picture->bytesPerPixel()));
        // Rows are stored from the top and without the padding they have in memory: five 24-bit
        // pixels take 15 bytes.
        for (int y = 0; y < picture->height(); ++y)
            bytes.append(reinterpret_cast<const char*>(picture->constScanLine(y)),
                static_cast<std::size_t>(picture->width()) * picture->bytesPerPixel());
    }
    return bytes;
}

} // namespace

TEST(SessionFile, ASessionOfTheVersionBeforeIsReadWithoutParameterValues)
{
    const Folder folder;
    const std::string path = folder.file("alt.fls");
    Session kept = keptSession(5, 3, 41);
    kept.settings = { { 3, 3, 3, 3, 8, 3, 3, 3, 3 }, 32, BorderOption::Spiegeln };
    kept.autoReset = false;
    putBytes(path, sessionOfTheVersionBefore(kept));
    const Session back = readSession(path, kPanelWidth, kPanelHeight);
    EXPECT_TRUE(test::samePixels(back.sicherung, kept.sicherung));
    EXPECT_TRUE(test::samePixels(back.view, kept.view));
    EXPECT_EQ(back.view.pixelFormat(), PixelFormat::Bit32);
    EXPECT_EQ(back.place, kept.place);
    EXPECT_EQ(back.sourceName, kept.sourceName);
    EXPECT_EQ(back.settings, kept.settings);
    EXPECT_FALSE(back.autoReset);
    EXPECT_TRUE(back.parameters.empty());
    // Written again, it is of this version, and read back the same.
    writeSession(path, back);
    EXPECT_EQ(bytesOf(path).substr(0, 8), "FLSITZ02");
    EXPECT_EQ(readSession(path, kPanelWidth, kPanelHeight).settings, kept.settings);
    // Bytes after the pictures of the version before are none of its own.
    putBytes(path, sessionOfTheVersionBefore(kept) + std::string(4, '\0'));
    // The four extra bytes are zero, but their presence alone has to be refused, because the
    // pictures end a file with the older signature.
    EXPECT_EQ(
        readError(path), "Cannot read session " + path + ": the file is longer than its pictures");
}

TEST(SessionFile, AValueOfAnOperationOrParameterTheTableLacksIsRefused)
{
    const Folder folder;
    const std::string path = folder.file("sitzung.fls");
    struct Case {
        KeptValue value;
        std::string reason;
    };
    // The cases fail one step later each time: the operation is unknown, the operation is known
    // but not the parameter, and both are known but the value is not accepted.
    const Case cases[] = {
        { { "aquarell", "radius", std::int64_t { 1 } },
            "the operation aquarell is none the program has" },
        { { "sepia", "tiefe", std::int64_t { 34 } }, "the operation sepia has no parameter tiefe" },
        { { "filter", "filter", std::int64_t { 1 } },
            "the value of filter filter is none it takes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Session session = keptSession(4, 3, 5);
        session.parameters = { c.value };
        // The writer stores such values without complaint; looking them up in the table is left to
        // the reader.
        writeSession(path, session);
        EXPECT_EQ(readError(path), "Cannot read session " + path + ": " + c.reason);
    }
}

TEST(SessionFile, InMemoryTheBytesAreTheFilesAndAreReadWithItsChecks)
{
    Session kept = keptSession(4, 3, 23);
    kept.parameters = { { "helligkeit", "betrag", std::int64_t { -40 } } };
    Folder folder;
    const std::string path = folder.file("letzte-sitzung.fls");
    writeSession(path, kept);
    const std::vector<std::uint8_t> bytes = sessionBytes(kept);
    const std::string file = bytesOf(path);
    // Fatal, because the damaged cases below are cut from the file's bytes and stand for both
    // readers only if the two forms are identical.
    ASSERT_EQ(std::string(bytes.begin(), bytes.end()), file);

    const Session back
        = readSession(bytes.data(), bytes.size(), "sitzung.fls", kPanelWidth, kPanelHeight);
    EXPECT_TRUE(test::samePixels(back.sicherung, kept.sicherung));
    EXPECT_TRUE(test::samePixels(back.view, kept.view));
    EXPECT_EQ(back.view.pixelFormat(), PixelFormat::Bit32);
    EXPECT_EQ(back.place, kept.place);
    EXPECT_EQ(back.sourceName, kept.sourceName);
    EXPECT_EQ(back.parameters, kept.parameters);

    // What the file's reader refuses, the bytes' reader refuses with the same reason.
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string wrongPlace = file;
    // Byte 56 is the place's left. 100000 lies far to the right of 403, the largest left the
    // centring can give.
    setU32(wrongPlace, 8 + 4 + 9 * 4 + 4 + 4, 100000);
    // "BM" replaces the first two bytes of the signature and keeps the length, so that case fails
    // on the signature and not on the size.
    for (const Case& c : { Case { "cut short", file.substr(0, file.size() - 1) },
             Case { "too long", file + '\0' }, Case { "no session", "BM" + file.substr(2) },
             Case { "empty", "" }, Case { "a place no centring gives", wrongPlace } }) {
        SCOPED_TRACE(c.what);
        putBytes(path, c.bytes);
        const std::string fromFile = readError(path);
        std::string fromBytes = "(read without error)";
        try {
            // The path is passed as the name to report, since the messages contain it and could
            // not be equal otherwise.
            readSession(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), path,
                kPanelWidth, kPanelHeight);
        } catch (const AppError& error) {
            fromBytes = error.what();
        }
        // Without this check two successful reads would count as agreement, because both sides
        // would hold the same success text.
        EXPECT_NE(fromFile, "(read without error)");
        EXPECT_EQ(fromBytes, fromFile);
    }
}
