#include "model/session.h"

#include "image/error.h"
#include "image/memory.h"
#include "image/regularfile.h"
#include "image/replacefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <variant>

// A session file: the magic, then little-endian fields, then the rows of sicherung and, unless
// the view shares sicherung's pixels, those of the view, each from the top, without padding.
//   "FLSITZ01", u32 flags (1 automatic reset, 2 the view is sicherung), 9 x i32 kernel,
//   u32 factor, u32 border, 4 x i32 place, u32 name length, the name (UTF-8),
//   per picture: u32 width, u32 height, u32 bytes per pixel, then width x height x that;
// since "FLSITZ02", after the pictures the parameter values given: u32 count, then per value
//   u32 length and the operation's id, u32 length and the parameter's id, u32 kind (0 a whole
//   number, 1 a name), i64 the number or the name's index.
// "FLSITZ01" files, the version before, end after the pictures and are read as well.
namespace {

constexpr char kMagic[8] = { 'F', 'L', 'S', 'I', 'T', 'Z', '0', '2' };
constexpr char kMagicBefore[8] = { 'F', 'L', 'S', 'I', 'T', 'Z', '0', '1' };
constexpr std::uint32_t kNumber = 0;
constexpr std::uint32_t kName = 1;
constexpr std::size_t kMaxId = 256;
constexpr std::uint32_t kAutoReset = 1;
constexpr std::uint32_t kViewIsSicherung = 2;
constexpr std::size_t kMaxName = 1 << 16;

// Gathers the fields and hands them to `put` (a file or a block of memory) in large pieces.
class Writer {
public:
    using Put = std::function<void(const std::uint8_t*, std::size_t)>;
    explicit Writer(Put put)
        : m_put(std::move(put))
    {
    }
    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        // Small fields gather in the buffer; rows go straight to the file.
        if (m_used + size > sizeof m_buffer)
            flush();
        if (size >= sizeof m_buffer) {
            m_put(p, size);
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
    void text(const std::string& value)
    {
        u32(static_cast<std::uint32_t>(value.size()));
        bytes(value.data(), value.size());
    }
    void i64(std::int64_t value)
    {
        const auto bits = static_cast<std::uint64_t>(value);
        u32(static_cast<std::uint32_t>(bits));
        u32(static_cast<std::uint32_t>(bits >> 32));
    }
    void picture(const TBitmap& picture)
    {
        u32(static_cast<std::uint32_t>(picture.width()));
        u32(static_cast<std::uint32_t>(picture.height()));
        u32(static_cast<std::uint32_t>(picture.bytesPerPixel()));
        const std::size_t row = static_cast<std::size_t>(picture.width()) * picture.bytesPerPixel();
        for (int y = 0; y < picture.height(); ++y)
            bytes(picture.constScanLine(y), row);
    }
    void flush()
    {
        m_put(m_buffer, m_used);
        m_used = 0;
    }

private:
    Put m_put;
    std::uint8_t m_buffer[1 << 16];
    std::size_t m_used = 0;
};

// Reads the file through a buffer, never past the size it had when opened: a file that grows
// meanwhile is not read without end. `get` fills the bytes asked for or returns fewer at the end.
class Reader {
public:
    using Get = std::function<std::size_t(std::uint8_t*, std::size_t)>;
    Reader(Get get, std::uint64_t size)
        : m_get(std::move(get))
        , m_left(size)
    {
    }
    void bytes(void* data, std::size_t size)
    {
        if (size > m_left + (m_end - m_next))
            throw AppError("the file is cut short");
        auto* p = static_cast<std::uint8_t*>(data);
        const std::size_t buffered = std::min(size, m_end - m_next);
        std::memcpy(p, m_buffer + m_next, buffered);
        m_next += buffered;
        p += buffered;
        size -= buffered;
        if (size == 0)
            return;
        // Rows go straight into the picture; small fields come through the buffer.
        if (size >= sizeof m_buffer) {
            get(p, size);
            return;
        }
        m_next = 0;
        m_end = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof m_buffer, m_left));
        get(m_buffer, m_end);
        std::memcpy(p, m_buffer, size);
        m_next = size;
    }
    std::uint32_t u32()
    {
        std::uint8_t b[4];
        bytes(b, 4);
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64()
    {
        const std::uint64_t low = u32();
        const std::uint64_t high = u32();
        return static_cast<std::int64_t>(low | high << 32);
    }
    std::string text(std::size_t maxLength)
    {
        const std::uint32_t length = u32();
        if (length > maxLength)
            throw AppError("the file is no session");
        std::string value(length, '\0');
        bytes(value.data(), length);
        return value;
    }
    // `what` names the picture in a reason.
    TBitmap picture(const std::string& what)
    {
        const std::uint32_t width = u32();
        const std::uint32_t height = u32();
        const std::uint32_t bpp = u32();
        if (bpp != 3 && bpp != 4)
            throw AppError("the file is no session");
        if (width == 0 || height == 0)
            throw AppError(what + " has no pixels");
        const PixelFormat format = bpp == 3 ? PixelFormat::Bit24 : PixelFormat::Bit32;
        // Rows of whole 4-byte words, as the store keeps them; divided, so that nothing overflows.
        const std::uint64_t rowBytes = (std::uint64_t { width } * bpp + 3) / 4 * 4;
        if (width > kMaxPixelBytes || height > kMaxPixelBytes || rowBytes > kMaxPixelBytes / height)
            throw AppError(what + " of " + std::to_string(width) + " × " + std::to_string(height)
                + " pixels is larger than one picture may be");
        checkPictureFits(static_cast<int>(width), static_cast<int>(height));
        // Refused before anything is allocated for it.
        if (std::uint64_t { width } * height * bpp > left())
            throw AppError("the file is cut short");
        TBitmap picture;
        picture.allocate(static_cast<int>(width), static_cast<int>(height), format);
        const std::size_t row = std::size_t { width } * bpp;
        for (int y = 0; y < picture.height(); ++y)
            bytes(picture.scanLine(y), row);
        return picture;
    }
    // What the file holds beyond what was read.
    std::uint64_t left() const { return m_left + (m_end - m_next); }

private:
    void get(std::uint8_t* p, std::size_t size)
    {
        while (size > 0) {
            const std::size_t got = m_get(p, size);
            if (got == 0)
                throw AppError("the file is cut short");
            p += got;
            size -= got;
            m_left -= got;
        }
    }

    Get m_get;
    std::uint64_t m_left; // not yet read from the file
    std::uint8_t m_buffer[1 << 16];
    std::size_t m_next = 0;
    std::size_t m_end = 0;
};

std::string sizeText(int width, int height)
{
    return std::to_string(width) + " × " + std::to_string(height);
}

// What the window itself never keeps: a view of another size than sicherung or its turn, a
// place that is not the view's own size or lies where no centring in the panel puts it.
void checkPictures(const Session& session, int panelWidth, int panelHeight)
{
    const TBitmap& sicherung = session.sicherung;
    const TBitmap& view = session.view;
    const bool same = view.width() == sicherung.width() && view.height() == sicherung.height();
    const bool turned = view.width() == sicherung.height() && view.height() == sicherung.width();
    if (!same && !turned)
        throw AppError("the view of " + sizeText(view.width(), view.height())
            + " pixels is neither the size of sicherung ("
            + sizeText(sicherung.width(), sicherung.height()) + ") nor that of its turn");
    const ViewPlace& place = session.place;
    if (place.width != view.width() || place.height != view.height())
        throw AppError("the view's place is " + sizeText(place.width, place.height)
            + " pixels, not the view's size");
    // Centring puts the view at (panel - w) / 2 for the size w the view control had before,
    // from 0 to the longest side a picture may have.
    constexpr auto kLongestSide = static_cast<std::int64_t>(kMaxPixelBytes / 3);
    const auto inside = [&](std::int64_t at, std::int64_t panel) {
        return at >= (panel - kLongestSide) / 2 && at <= panel / 2;
    };
    if (!inside(place.left, panelWidth) || !inside(place.top, panelHeight))
        throw AppError("the view's place (" + std::to_string(place.left) + ", "
            + std::to_string(place.top) + ") lies where the view panel never puts it");
}

// The parameter values kept, each of an operation and a parameter the table has, and one that
// parameter takes.
std::vector<KeptValue> readParameters(Reader& in)
{
    const std::uint32_t count = in.u32();
    std::vector<KeptValue> values;
    for (std::uint32_t i = 0; i < count; ++i) {
        KeptValue kept;
        kept.operation = in.text(kMaxId);
        kept.parameter = in.text(kMaxId);
        const std::uint32_t kind = in.u32();
        const std::int64_t number = in.i64();
        if (kind != kNumber && kind != kName)
            throw AppError("the file is no session");
        const Operation* operation = findOperation(kept.operation);
        if (!operation || operation->id != kept.operation)
            throw AppError("the operation " + kept.operation + " is none the program has");
        const auto parameter
            = std::find_if(operation->parameters.begin(), operation->parameters.end(),
                [&](const Parameter& p) { return kept.parameter == p.id; });
        if (parameter == operation->parameters.end())
            throw AppError(
                "the operation " + kept.operation + " has no parameter " + kept.parameter);
        if (kind == kName && number >= 0 && number <= std::int64_t { 1 } << 30)
            kept.value = Named { static_cast<int>(number) };
        else
            kept.value = number;
        if ((kind == kName && !std::holds_alternative<Named>(kept.value))
            || !takes(*parameter, kept.value))
            throw AppError(
                "the value of " + kept.operation + " " + kept.parameter + " is none it takes");
        values.push_back(std::move(kept));
    }
    return values;
}

// The fields in the order of the format above.
void writeFields(Writer& out, const Session& session)
{
    out.bytes(kMagic, sizeof kMagic);
    const bool shared = session.view.storeKey() == session.sicherung.storeKey()
        && session.view.pixelFormat() == session.sicherung.pixelFormat();
    out.u32((session.autoReset ? kAutoReset : 0) | (shared ? kViewIsSicherung : 0));
    for (const std::int32_t k : session.settings.kernel)
        out.u32(static_cast<std::uint32_t>(k));
    out.u32(session.settings.factor);
    out.u32(static_cast<std::uint32_t>(session.settings.border));
    for (const int value :
        { session.place.left, session.place.top, session.place.width, session.place.height })
        out.u32(static_cast<std::uint32_t>(value));
    out.u32(static_cast<std::uint32_t>(session.sourceName.size()));
    out.bytes(session.sourceName.data(), session.sourceName.size());
    out.picture(session.sicherung);
    if (!shared)
        out.picture(session.view);
    out.u32(static_cast<std::uint32_t>(session.parameters.size()));
    for (const KeptValue& kept : session.parameters) {
        out.text(kept.operation);
        out.text(kept.parameter);
        if (const auto* name = std::get_if<Named>(&kept.value)) {
            out.u32(kName);
            out.i64(name->index);
        } else {
            out.u32(kNumber);
            out.i64(std::get<std::int64_t>(kept.value));
        }
    }
    out.flush();
}

Session readFields(Reader& in, int panelWidth, int panelHeight)
{
    char magic[sizeof kMagic];
    in.bytes(magic, sizeof magic);
    const bool before = std::memcmp(magic, kMagicBefore, sizeof kMagicBefore) == 0;
    if (!before && std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        throw AppError("the file is no session");
    Session session;
    const std::uint32_t flags = in.u32();
    if ((flags & ~(kAutoReset | kViewIsSicherung)) != 0)
        throw AppError("the file is no session");
    session.autoReset = (flags & kAutoReset) != 0;
    for (std::int32_t& k : session.settings.kernel)
        k = in.i32();
    const std::uint32_t factor = in.u32();
    const std::uint32_t border = in.u32();
    if (factor < 1 || factor > 65535)
        throw AppError("the factor " + std::to_string(factor) + " lies outside 1 to 65535");
    if (border > static_cast<std::uint32_t>(BorderOption::Ignorieren))
        throw AppError("the border option " + std::to_string(border) + " is none of the three");
    session.settings.factor = static_cast<std::uint16_t>(factor);
    session.settings.border = static_cast<BorderOption>(border);
    session.place.left = in.i32();
    session.place.top = in.i32();
    session.place.width = in.i32();
    session.place.height = in.i32();
    const std::uint32_t nameLength = in.u32();
    if (nameLength > kMaxName)
        throw AppError("the file is no session");
    session.sourceName.resize(nameLength);
    in.bytes(session.sourceName.data(), nameLength);
    session.sicherung = in.picture("sicherung");
    if (flags & kViewIsSicherung)
        session.view.assign(session.sicherung);
    else
        session.view = in.picture("the view");
    if (!before)
        session.parameters = readParameters(in);
    if (in.left() != 0)
        throw AppError("the file is longer than its pictures");
    checkPictures(session, panelWidth, panelHeight);
    return session;
}

} // namespace

void writeSession(const std::string& path, const Session& session)
{
    try {
        replaceFile(path, Flush::ToDisk, [&](int fd) {
            Writer out([fd](const std::uint8_t* p, std::size_t size) {
                while (size > 0) {
                    const ssize_t written = ::write(fd, p, size);
                    if (written < 0) {
                        if (errno == EINTR)
                            continue;
                        throw AppError(std::strerror(errno));
                    }
                    p += written;
                    size -= static_cast<std::size_t>(written);
                }
            });
            writeFields(out, session);
        });
    } catch (const AppError& error) {
        throw AppError("Cannot keep session " + path + ": " + error.what());
    }
}

std::vector<std::uint8_t> sessionBytes(const Session& session)
{
    // Room for the pictures at once: a large photograph's session is not copied as it grows.
    const auto pixelBytes = [](const TBitmap& picture) {
        return std::size_t { 12 }
        + static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height())
            * static_cast<std::size_t>(picture.bytesPerPixel());
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(1024 + session.sourceName.size() + pixelBytes(session.sicherung)
        + pixelBytes(session.view));
    Writer out([&bytes](const std::uint8_t* p, std::size_t size) {
        bytes.insert(bytes.end(), p, p + size);
    });
    writeFields(out, session);
    return bytes;
}

Session readSession(const std::string& path, int panelWidth, int panelHeight)
{
    try {
        // Opened without waiting for a writer (a FIFO there would block the open); only a
        // regular file is read, and no further than its size.
        const RegularFile file(path);
        if (!file.isOpen())
            throw AppError(file.reason());
        const int fd = file.descriptor();
        Reader in(
            [fd](std::uint8_t* p, std::size_t size) -> std::size_t {
                for (;;) {
                    const ssize_t got = ::read(fd, p, size);
                    if (got >= 0)
                        return static_cast<std::size_t>(got);
                    if (errno != EINTR)
                        throw AppError(std::strerror(errno));
                }
            },
            file.size());
        return readFields(in, panelWidth, panelHeight);
    } catch (const AppError& error) {
        throw AppError("Cannot read session " + path + ": " + error.what());
    }
}

Session readSession(const std::uint8_t* data, std::size_t size, const std::string& name,
    int panelWidth, int panelHeight)
{
    try {
        std::size_t at = 0;
        Reader in(
            [&](std::uint8_t* p, std::size_t wanted) {
                const std::size_t got = std::min(wanted, size - at);
                std::memcpy(p, data + at, got);
                at += got;
                return got;
            },
            size);
        return readFields(in, panelWidth, panelHeight);
    } catch (const AppError& error) {
        throw AppError("Cannot read session " + name + ": " + error.what());
    }
}
