/*
 * Turns a session into one flat run of bytes and back. writeSession sends the fields through a
 * Writer into a temporary file and renames it over the target at the end; readSession takes them
 * through a Reader in the same order. No field carries a tag, so a change to one function's order
 * or widths needs the same change in the other. The Writer reports a failure by throwing errno as
 * an int, the Reader by throwing an AppError with the bare reason; each function catches its own
 * kind and adds the path.
 */
#include "session.h"

#include "error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// A session file: the magic, then little-endian fields, then the rows of sicherung and, unless
// the view shares sicherung's pixels, those of the view, each from the top, without padding.
//   "FLSITZ01", u32 flags (1 automatic reset, 2 the view is sicherung), 9 x i32 kernel,
//   u32 factor, u32 border, 4 x i32 place, u32 name length, the name (UTF-8),
//   per picture: u32 width, u32 height, u32 bytes per pixel, then width x height x that.
namespace {

constexpr char kMagic[8] = { 'F', 'L', 'S', 'I', 'T', 'Z', '0', '1' };
constexpr std::uint32_t kAutoReset = 1;
constexpr std::uint32_t kViewIsSicherung = 2;
constexpr std::size_t kMaxName = 1 << 16;

class Writer {
public:
    explicit Writer(int fd)
        : m_fd(fd)
    {
    }
    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        // Small fields gather in the buffer; rows go straight to the file.
        if (m_used + size > sizeof m_buffer)
            flush();
        // Anything pending was flushed just above, so writing past the buffer keeps the order:
        // with 100 bytes waiting, a row of 70000 sends the 100 first.
        if (size >= sizeof m_buffer) {
            put(p, size);
            return;
        }
        std::memcpy(m_buffer + m_used, p, size);
        m_used += size;
    }
    void u32(std::uint32_t value)
    {
        std::uint8_t b[4]
            = { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
        bytes(b, 4);
    }
    void picture(const TBitmap& picture)
    {
        u32(static_cast<std::uint32_t>(picture.width()));
        u32(static_cast<std::uint32_t>(picture.height()));
        u32(static_cast<std::uint32_t>(picture.bytesPerPixel()));
        // The pixels alone, without the stride's spare bytes: 5 pixels of 3 bytes give 15.
        const std::size_t row = static_cast<std::size_t>(picture.width()) * picture.bytesPerPixel();
        for (int y = 0; y < picture.height(); ++y)
            bytes(picture.constScanLine(y), row);
    }
    // No destructor does this, so the last bytes reach the file only if the caller flushes before
    // closing the descriptor.
    void flush()
    {
        put(m_buffer, m_used);
        m_used = 0;
    }

private:
    void put(const std::uint8_t* p, std::size_t size)
    {
        while (size > 0) {
            // A write may take only part of the bytes; the loop goes on with the rest, and repeats
            // a call that a signal interrupted.
            const ssize_t written = ::write(m_fd, p, size);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw errno;
            }
            p += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    int m_fd;
    std::uint8_t m_buffer[1 << 16];
    std::size_t m_used = 0;
};

class Reader {
public:
    explicit Reader(std::FILE* file)
        : m_file(file)
    {
    }
    void bytes(void* data, std::size_t size)
    {
        if (std::fread(data, 1, size, m_file) != size)
            throw AppError("the file is cut short");
    }
    std::uint32_t u32()
    {
        std::uint8_t b[4];
        bytes(b, 4);
        // The top byte is widened to unsigned first, as a value from 128 on shifted by 24 does not
        // fit an int; the lower three do.
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    TBitmap picture()
    {
        const std::uint32_t width = u32();
        const std::uint32_t height = u32();
        const std::uint32_t bpp = u32();
        // Each side is limited before the product counts: 2^31 x 2^31 x 4 is 2^64, which wraps to
        // 0 in 64 bits and would pass the size test alone.
        if ((bpp != 3 && bpp != 4) || width > kMaxPixelBytes || height > kMaxPixelBytes
            || std::uint64_t { width } * height * bpp > kMaxPixelBytes)
            throw AppError("the file is no session");
        TBitmap picture;
        picture.allocate(static_cast<int>(width), static_cast<int>(height),
            bpp == 3 ? PixelFormat::Bit24 : PixelFormat::Bit32);
        const std::size_t row = std::size_t { width } * bpp;
        for (int y = 0; y < picture.height(); ++y)
            bytes(picture.scanLine(y), row);
        return picture;
    }
    // Takes a byte when there is one, so it can only be the last call.
    bool atEnd() { return std::fgetc(m_file) == EOF; }

private:
    std::FILE* m_file;
};

} // namespace

void writeSession(const std::string& path, const Session& session)
{
    // In the same directory as the target, so that the rename stays within one file system and
    // replaces the old file in one step.
    const std::string temporary = path + ".tmp";
    // A leftover from an interrupted run is emptied; a new file is readable and writable by its
    // owner only.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw AppError("Cannot keep session " + path + ": " + std::strerror(errno));
    try {
        Writer out(fd);
        out.bytes(kMagic, sizeof kMagic);
        const bool shared = session.view.storeKey() == session.sicherung.storeKey()
            && session.view.pixelFormat() == session.sicherung.pixelFormat();
        out.u32((session.autoReset ? kAutoReset : 0) | (shared ? kViewIsSicherung : 0));
        for (const std::int32_t k : session.settings.kernel)
            out.u32(static_cast<std::uint32_t>(k));
        out.u32(session.settings.factor);
        out.u32(static_cast<std::uint32_t>(session.settings.border));
        // Negative values survive the unsigned field: -5 is written as 0xFFFFFFFB, which i32 turns
        // back into -5.
        for (const int value :
            { session.place.left, session.place.top, session.place.width, session.place.height })
            out.u32(static_cast<std::uint32_t>(value));
        out.u32(static_cast<std::uint32_t>(session.sourceName.size()));
        out.bytes(session.sourceName.data(), session.sourceName.size());
        out.picture(session.sicherung);
        if (!shared)
            out.picture(session.view);
        // Inside the try, so that a failure of this last write removes the temporary file too.
        out.flush();
    } catch (const int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw AppError("Cannot keep session " + path + ": " + std::strerror(error));
    }
    // A write error may surface only at close; the rename is then not tried and the old session
    // stays.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // Taken before unlink, which may set errno itself.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw AppError("Cannot keep session " + path + ": " + std::strerror(error));
    }
}

Session readSession(const std::string& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file)
        throw AppError("Cannot read session " + path + ": " + std::strerror(errno));
    try {
        Reader in(file.get());
        char magic[sizeof kMagic];
        in.bytes(magic, sizeof magic);
        if (std::memcmp(magic, kMagic, sizeof kMagic) != 0)
            throw AppError("the file is no session");
        Session session;
        const std::uint32_t flags = in.u32();
        session.autoReset = (flags & kAutoReset) != 0;
        for (std::int32_t& k : session.settings.kernel)
            k = in.i32();
        const std::uint32_t factor = in.u32();
        const std::uint32_t border = in.u32();
        // Tested at full width, before the narrowing below: 65536 would turn into a factor of 0.
        if (factor < 1 || factor > 65535 || border > 2)
            throw AppError("the file is no session");
        session.settings.factor = static_cast<std::uint16_t>(factor);
        session.settings.border = static_cast<BorderOption>(border);
        session.place.left = in.i32();
        session.place.top = in.i32();
        session.place.width = in.i32();
        session.place.height = in.i32();
        const std::uint32_t nameLength = in.u32();
        // Tested before the resize, so a damaged length cannot ask for more than 65536 bytes.
        if (nameLength > kMaxName)
            throw AppError("the file is no session");
        session.sourceName.resize(nameLength);
        in.bytes(session.sourceName.data(), nameLength);
        session.sicherung = in.picture();
        // Needs sicherung already read, as no second picture follows in this case.
        if (flags & kViewIsSicherung)
            session.view.assign(session.sicherung);
        else
            session.view = in.picture();
        if (!in.atEnd())
            throw AppError("the file is longer than its pictures");
        return session;
    } catch (const AppError& error) {
        throw AppError("Cannot read session " + path + ": " + error.what());
    }
}
