#include "image/regularfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

RegularFile::RegularFile(const std::string& path)
{
    // O_NONBLOCK keeps open(2) from waiting on a FIFO without a writer; O_NOCTTY keeps a
    // terminal from becoming the program's.
    int descriptor = -1;
    do
        descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        m_error = errno;
        return;
    }
    struct stat facts { };
    if (::fstat(descriptor, &facts) != 0) {
        m_error = errno;
        ::close(descriptor);
        return;
    }
    if (S_ISDIR(facts.st_mode)) {
        m_error = EISDIR;
        ::close(descriptor);
        return;
    }
    if (!S_ISREG(facts.st_mode)) {
        m_status = Status::NotRegular;
        ::close(descriptor);
        return;
    }
    // Reads of a regular file never wait anyway; the flag goes so that whoever takes the
    // descriptor over finds an ordinary one.
    if (const int flags = ::fcntl(descriptor, F_GETFL); flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    m_status = Status::Open;
    m_descriptor = descriptor;
    m_size = static_cast<std::uint64_t>(facts.st_size);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_status(other.m_status)
    , m_error(other.m_error)
    , m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(other.m_size)
{
}

RegularFile::~RegularFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::string RegularFile::reason() const
{
    switch (m_status) {
    case Status::Open:
        return {};
    case Status::NotRegular:
        return "not a regular file";
    case Status::CannotOpen:
        break;
    }
    return std::strerror(m_error);
}

int RegularFile::release() { return std::exchange(m_descriptor, -1); }
