#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class TBitmap;

// Any picture that knows its size and can draw itself onto a bitmap.
class TGraphic {
public:
    TGraphic() = default;
    TGraphic(const TGraphic&) { }
    TGraphic& operator=(const TGraphic&) { return *this; }
    virtual ~TGraphic() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;

    // Draws the graphic at its own size with its top-left pixel at (x, y) of the target, clipped
    // to the target. The target has a pixel store of its own already; no change notice is sent.
    virtual void drawOnto(TBitmap& target, int x, int y) const = 0;

    // What holds the graphic's pixels and how many bytes it takes, so that a history of pictures
    // can count each store once however many pictures share it.
    virtual const void* storeKey() const { return this; }
    virtual std::size_t storeBytes() const { return 0; }

    // The owner (a TPicture) is told of every change through this callback; an unowned graphic
    // tells nobody. Copies of a graphic never inherit it.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

protected:
    void changed() const
    {
        if (m_onChange)
            m_onChange();
    }

private:
    std::function<void()> m_onChange;
};

enum class PixelFormat {
    Bit24, // three bytes a pixel: blue, green, red
    Bit32, // four bytes a pixel: blue, green, red and a fourth byte that carries no colour
};

// A rectangle by its edges; the extents right - left and bottom - top may be negative.
struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A pixel's place in a picture, in columns from the left and rows from the top.
struct TPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(TPoint, TPoint) = default;
};

// The largest pixel store one bitmap may have, on any computer; a larger request fails with "Out
// of memory" before anything is allocated. What a computer of less memory can spare bounds a
// picture further (pictureMemory in memory.h).
inline constexpr std::size_t kMaxPixelBytes = std::size_t { 2 } << 30;

// The pixel image: rows of whole 4-byte words stored bottom-up in one block, shared between
// bitmaps after an assignment until one side is about to change (copy on first change).
class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    // A copy shares the pixel store (and reads it as the original does); it has no owner.
    TBitmap(const TBitmap& other);
    // Same as assign(other).
    TBitmap& operator=(const TBitmap& other);
    ~TBitmap() override;

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    PixelFormat pixelFormat() const { return m_format; }
    int bytesPerPixel() const { return m_format == PixelFormat::Bit24 ? 3 : 4; }
    // Bytes from one row to the next: bits per pixel times width, rounded up to 4-byte words.
    std::size_t stride() const { return strideFor(m_width, m_format); }
    static std::size_t strideFor(int width, PixelFormat format);
    // Readies, on a thread of its own, a pixel store for a 24-bit and two for a 32-bit picture of
    // this size (an operation that converts to 32 bits and then rewrites the pixels takes two;
    // they also serve the picture turned), with their pages in memory, so that the first
    // operation on a newly loaded picture finds its stores as a later one does. Returns at once;
    // small pictures need nothing readied.
    static void readyStores(int width, int height);
    // Whether stores are readied in advance at all: by readyStores, and again after one readied
    // is taken (default on). Work that handles each picture once, as the command line does, turns
    // it off: the pages readied for what never comes would only take time from the cores.
    static void setStoresReadiedInAdvance(bool on);
    bool empty() const { return m_width == 0 || m_height == 0; }

    // Setting the current value does nothing. Otherwise pixels inside both sizes keep their
    // place, added pixels are white, and the change notice follows.
    void setWidth(int width);
    void setHeight(int height);
    void setSize(int width, int height);
    // Keeps blue, green and red; to 32 bits every fourth byte becomes 0. Setting the current
    // format does nothing at all; on a bitmap without pixels the format is only recorded. From
    // 32 to 24 bits the pixels are packed when they are next used (see unpackedWords), which
    // nobody outside sees: in place on a store nobody shares, else into a store of its own, so
    // that the bitmaps sharing the 32-bit store keep it as it is.
    void setPixelFormat(PixelFormat format);

    // Makes the bitmap width x height in the given format with pixels of undefined value, for
    // callers that write every pixel themselves; a cheap way to set up a result bitmap. Sends
    // the change notice.
    void allocate(int width, int height, PixelFormat format);

    // Address of row y (0 at the top) for reading and writing. Detaches a shared store first.
    // Sends no change notice. Any y outside 0..height()-1 throws "Scan line index out of range".
    std::uint8_t* scanLine(int y);
    // Read-only address of row y; never detaches, so reading a shared bitmap copies nothing.
    const std::uint8_t* constScanLine(int y) const;

    // Takes the source's size, format and pixels (shared until one side changes), then sends
    // the change notice. Assigning a bitmap to itself only sends the notice.
    void assign(const TBitmap& source);

    // Draws a graphic with its top-left pixel at (x, y), then sends the change notice.
    // A graphic without pixels draws nothing and sends no notice.
    void draw(int x, int y, const TGraphic& graphic);

    // Plain copy of the source rectangle into the destination rectangle by the rectangle rule:
    // an extent of -n covers the origin and the n - 1 places before it, and where the two
    // extents of a direction differ in sign that direction is mirrored. Places outside either
    // bitmap are skipped. Sends the change notice.
    void copyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect);

    // Sends the change notice to the owner, if any (what assigning a bitmap to itself does).
    void notifyChanged() const { changed(); }

    // True when both bitmaps share one pixel store; for tests and callers that avoid copies.
    bool sharesPixelsWith(const TBitmap& other) const;
    // For an operation that rewrites every row: when the pixels are shared, the bitmap gets a
    // store of its own whose bytes are undefined, and the pixels as they were come back in the
    // returned bitmap, to be read while the rows are written (one pass instead of a copy and a
    // pass). Otherwise the returned bitmap is empty and the rows are rewritten in place. Size and
    // format stay; no change notice.
    TBitmap detachForRewrite();

    // For an operation that reads 32-bit words as readily as 24-bit pixels (the turn): a 24-bit
    // bitmap made from a 32-bit one keeps its pixels as 32-bit words until they are next used,
    // and this returns those words, rows bottom-up at 4 * width bytes, whose fourth bytes count
    // as 0. nullptr when the pixels lie as pixelFormat() says. The words stay valid until the
    // bitmap, or one sharing its store, is next used otherwise.
    const std::uint8_t* unpackedWords() const;

    // True when another bitmap shares this one's pixel store, so the next write would copy it.
    bool pixelsShared() const { return m_store && m_store.use_count() > 1; }

    void drawOnto(TBitmap& target, int x, int y) const override;
    // The pixel store; nullptr for a bitmap without pixels.
    const void* storeKey() const override { return m_store.get(); }
    std::size_t storeBytes() const override;

private:
    struct Store;

    void resize(int width, int height);
    // Shares the other bitmap's store, and its mark of shared words, as one consistent pair.
    void copyStoreOf(const TBitmap& other);
    void detach();
    // Bring unpacked words (see unpackedWords) into the 24-bit layout: pack() into a new store
    // on every thread, packInPlace() in the shared store, for readers that cannot replace it.
    // Words shared with a 32-bit bitmap are never packed in place; packInPlace() gives this
    // bitmap a packed store of its own instead (packShared).
    bool unpacked() const;
    void pack();
    void packInPlace() const;
    void packShared() const;
    std::shared_ptr<Store> packedStore() const;
    // The bytes of the rows as the format lays them out; the store itself may be larger.
    std::size_t pixelBytesInStore() const;
    static std::shared_ptr<Store> newStore(int width, int height, PixelFormat format);

    int m_width = 0;
    int m_height = 0;
    PixelFormat m_format = PixelFormat::Bit24;
    // Mutable for packShared(), the one const member that replaces the store: a reader of a
    // 24-bit bitmap whose words a 32-bit bitmap shares gets packed rows without a copy of its own.
    mutable std::shared_ptr<Store> m_store;
    // Set while this 24-bit bitmap reads its pixels as the 32-bit words of a store that a 32-bit
    // bitmap may share (so the store's own mark cannot say it); cleared once packed.
    mutable std::atomic<bool> m_sharedWords { false };
};

// True when (x, y) is one of the picture's pixels.
inline bool inside(const TBitmap& picture, int x, int y)
{
    return x >= 0 && y >= 0 && x < picture.width() && y < picture.height();
}
