#include "image/replacefile.h"

#include "image/error.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The system allows this many links in one path before it says ELOOP.
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;

std::string reason(int error) { return std::strerror(error); }

std::deque<std::string> componentsOf(const std::string& path)
{
    std::deque<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// The rule of protected_symlinks: in a sticky folder open to everyone, only links of this user
// or of the folder's owner are followed.
void refuseForeignLink(const std::string& folder, const struct stat& link, const std::string& name)
{
    struct stat status { };
    if (::stat(folder.empty() ? "/" : folder.c_str(), &status) != 0)
        return;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != ::geteuid() && link.st_uid != status.st_uid)
        throw AppError("the symbolic link " + name
            + " belongs to another user in a shared folder and is not followed");
}

// The temporary files being written, for the signal handler: a slot holds a path while its
// state is kLive. Lock-free atomics, so that a handler may read them at any moment.
constexpr int kSlots = 64;
constexpr int kFree = 0;
constexpr int kFilling = 1;
constexpr int kLive = 2;

struct Slot {
    std::atomic<int> state { kFree };
    char path[PATH_MAX];
};
Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free);

int registerTemporary(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].state.store(kLive, std::memory_order_release);
            return i;
        }
    }
    return -1; // more writers than slots: this one's file may stay behind on a signal
}

void unregisterTemporary(int slot)
{
    if (slot >= 0)
        g_slots[slot].state.store(kFree, std::memory_order_release);
}

// Six letters and digits from the system's random source, so that writers do not meet.
std::string randomSuffix()
{
    std::uint64_t value = 0;
#ifdef __EMSCRIPTEN__
    const bool drawn = ::getentropy(&value, sizeof value) == 0; // emscripten has no getrandom
#else
    const bool drawn = ::getrandom(&value, sizeof value, GRND_NONBLOCK) == sizeof value;
#endif
    if (!drawn) {
        static std::atomic<std::uint64_t> counter { 0 };
        value = (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter
            ^ reinterpret_cast<std::uintptr_t>(&value);
    }
    std::string suffix(6, '0');
    for (char& c : suffix) {
        c = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
        value /= 36;
    }
    return suffix;
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int descriptor)
        : fd(descriptor)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int descriptor = fd;
        fd = -1;
        return descriptor;
    }
};

} // namespace

std::string resolveForWriting(const std::string& path)
{
    if (path.empty())
        throw AppError(reason(ENOENT));
    // `resolved` is a real folder (no links in it) written without its final slash, "" for /.
    std::string resolved;
    if (path.front() != '/') {
        std::vector<char> folder(PATH_MAX);
        if (!::getcwd(folder.data(), folder.size()))
            throw AppError(reason(errno));
        resolved = folder.data();
        if (resolved == "/")
            resolved.clear();
    }
    std::deque<std::string> pending = componentsOf(path);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
            continue;
        }
        const std::string candidate = resolved + '/' + name;
        struct stat status { };
        // What is missing is created or reported by the write that follows.
        if (::lstat(candidate.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            resolved = candidate;
            continue;
        }
        if (++links > kMaxLinks)
            throw AppError(reason(ELOOP));
        refuseForeignLink(resolved, status, candidate);
        std::vector<char> target(PATH_MAX);
        const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
        if (length < 0)
            throw AppError(reason(errno));
        if (static_cast<std::size_t>(length) >= target.size())
            throw AppError(reason(ENAMETOOLONG));
        const std::string linked(target.data(), static_cast<std::size_t>(length));
        if (!linked.empty() && linked.front() == '/')
            resolved.clear();
        std::deque<std::string> inner = componentsOf(linked);
        pending.insert(pending.begin(), inner.begin(), inner.end());
    }
    return resolved.empty() ? "/" : resolved;
}

void replaceFile(
    const std::string& path, Flush flush, const std::function<void(int descriptor)>& write)
{
    const std::string target = resolveForWriting(path);
    const std::size_t slash = target.rfind('/');
    const std::string folderName = slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = target.substr(slash + 1);
    const Descriptor folder(::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        throw AppError(reason(errno));

    struct stat existing { };
    const bool replaces = ::fstatat(folder.fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(existing.st_mode);
    std::string temporary;
    Descriptor file;
    int slot = -1;
    for (int attempt = 0; file.fd < 0 && attempt < kNameAttempts; ++attempt) {
        temporary = name + '.' + randomSuffix();
        // Listed before it exists, so that a signal at any moment after its creation removes it.
        slot
            = registerTemporary(folderName == "/" ? '/' + temporary : folderName + '/' + temporary);
        // A new file gets 0666 less the umask, as a new file usually does; a replacement takes
        // the old one's mode below.
        file.fd = ::openat(folder.fd, temporary.c_str(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replaces ? 0600 : 0666);
        if (file.fd < 0) {
            const int error = errno;
            unregisterTemporary(slot); // none of ours by that name
            slot = -1;
            if (error != EEXIST)
                throw AppError(reason(error));
        }
    }
    if (file.fd < 0)
        throw AppError(reason(EEXIST));
    const auto discard = [&] {
        ::close(file.release());
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        unregisterTemporary(slot);
    };
    const auto fail = [&](int error) {
        discard();
        throw AppError(reason(error));
    };

    if (replaces) {
        // The owner is kept where this user may give the file away (root); else the group, if
        // this user belongs to it. The mode comes after, as a change of owner clears set-id bits.
        if (::fchown(file.fd, existing.st_uid, existing.st_gid) != 0) {
            if (errno != EPERM)
                fail(errno);
            (void)::fchown(file.fd, static_cast<uid_t>(-1), existing.st_gid);
        }
        if (::fchmod(file.fd, existing.st_mode & 07777) != 0)
            fail(errno);
    }
    try {
        write(file.fd);
    } catch (...) {
        discard();
        throw;
    }
    if (flush == Flush::ToDisk && ::fsync(file.fd) != 0)
        fail(errno);
    if (::close(file.release()) != 0) {
        const int error = errno;
        fail(error);
    }
    if (::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0)
        fail(errno);
    unregisterTemporary(slot);
    if (flush == Flush::ToDisk) {
        // The rename itself reaches the disk with the folder. The file is in place by now, so a
        // folder that cannot be opened for this (no read right) is left to the system.
        const Descriptor synced(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (synced.fd >= 0)
            (void)::fsync(synced.fd);
    }
}

void removeTemporaryFiles() noexcept
{
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) == kLive)
            ::unlink(slot.path);
    }
}
