/*
 * Opens names through RegularFile and compares status, error number, reason and descriptor. A
 * plain file gives a descriptor that works for reading and that release() hands to the caller; a
 * FIFO, a device, a folder and a missing name are refused with the descriptor at -1. The files lie
 * in a temporary folder removed with its object. Each refusal is tried on a second thread, so that
 * an open which blocks is reported as a failure.
 */
#include "image/regularfile.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of its own for the test, gone with the object.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the six X in place, so it needs a writable string of its own.
        std::string name = (std::filesystem::temp_directory_path() / "regularfile-XXXXXX").string();
        if (::mkdtemp(name.data()))
            m_path = name;
    }
    ~TempFolder()
    {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do. It removes a symbolic link itself and leaves the target alone.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string path(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace

TEST(RegularFile, OpensARegularFileWithItsSize)
{
    const TempFolder folder;
    const std::string name = folder.path("bild.bmp");
    // The temporary stream is closed at the end of this statement, so the six bytes are written
    // before the file is opened.
    std::ofstream(name) << "BM1234";
    RegularFile file(name);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 6u);
    EXPECT_EQ(file.reason(), "");
    char bytes[6] {};
    EXPECT_EQ(::pread(file.descriptor(), bytes, 6, 0), 6);
    EXPECT_EQ(std::string(bytes, 6), "BM1234");
    // Reads wait again as on any file, and the descriptor does not pass to another program.
    EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(file.descriptor(), F_GETFD) & FD_CLOEXEC, 0);

    // From here the caller has to close the descriptor; that close() succeeds shows that release()
    // left it open.
    const int descriptor = file.release();
    EXPECT_EQ(file.descriptor(), -1);
    EXPECT_EQ(::close(descriptor), 0);
}

TEST(RegularFile, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    using namespace std::chrono_literals;
    const TempFolder folder;
    const std::string fifo = folder.path("x.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link's target decides, not its name: /dev/zero is a device.
    std::filesystem::create_symlink("/dev/zero", folder.path("x.heic"));
    std::filesystem::create_directory(folder.path("ordner.bmp"));

    struct Case {
        std::string name;
        RegularFile::Status status;
        int error;
        std::string reason;
    };
    // NotRegular comes without an error number. A folder counts as CannotOpen with EISDIR, as a
    // missing file does with ENOENT.
    const Case cases[] = {
        { fifo, RegularFile::Status::NotRegular, 0, "not a regular file" },
        { folder.path("x.heic"), RegularFile::Status::NotRegular, 0, "not a regular file" },
        { "/dev/null", RegularFile::Status::NotRegular, 0, "not a regular file" },
        { folder.path("ordner.bmp"), RegularFile::Status::CannotOpen, EISDIR, "Is a directory" },
        { folder.path("fehlt.bmp"), RegularFile::Status::CannotOpen, ENOENT,
            "No such file or directory" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened to wait for a writer, the FIFO would never answer; the test then lets it go.
        auto opened = std::async(std::launch::async, [&] {
            const RegularFile file(c.name);
            // The values are taken out in a tuple because `file` ends with the lambda.
            return std::tuple(file.status(), file.error(), file.reason(), file.descriptor());
        });
        if (opened.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "opening waited";
            // A writer releases a reader that is blocked in open. O_NONBLOCK keeps this call from
            // waiting in its turn. Without it the future would wait for its thread forever.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            opened.wait();
            ::close(writer);
            continue;
        }
        const auto [status, error, reason, descriptor] = opened.get();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(descriptor, -1);
    }
}
