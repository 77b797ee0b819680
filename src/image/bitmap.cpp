#include "image/bitmap.h"

#include "image/error.h"
#include "image/parallel.h"
#include "image/pixelrows.h"
#include "image/storecache.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// Held while a reader replaces the store of a bitmap whose words a 32-bit bitmap shares
// (packShared), and while such a bitmap's store is read for a copy.
std::mutex g_sharedWordsPacking;

int pixelBytes(PixelFormat format) { return format == PixelFormat::Bit24 ? 3 : 4; }

// Copies one pixel's blue, green and red between formats; a 32-bit target gets 0 as its fourth
// byte unless both sides are 32-bit, where the whole pixel travels.
void copyPixel(
    std::uint8_t* dst, PixelFormat dstFormat, const std::uint8_t* src, PixelFormat srcFormat)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    if (dstFormat == PixelFormat::Bit32)
        dst[3] = srcFormat == PixelFormat::Bit32 ? src[3] : 0;
}

// Copies count pixels of one row between formats.
void convertRow(std::uint8_t* dst, PixelFormat dstFormat, const std::uint8_t* src,
    PixelFormat srcFormat, int count)
{
    if (dstFormat == srcFormat) {
        std::memcpy(dst, src,
            static_cast<std::size_t>(count) * static_cast<std::size_t>(pixelBytes(dstFormat)));
    } else if (dstFormat == PixelFormat::Bit32) {
        spreadToWords(dst, src, count);
    } else {
        packFromWords(dst, src, count);
    }
}

} // namespace

void TBitmap::setStoresReadiedInAdvance(bool on) { setStoreBlocksReadiedInAdvance(on); }

void TBitmap::readyStores(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    std::vector<std::size_t> sizes;
    const PixelFormat formats[] = { PixelFormat::Bit24, PixelFormat::Bit32, PixelFormat::Bit32 };
    for (const PixelFormat format : formats) {
        const std::size_t stride = strideFor(width, format);
        if (static_cast<std::size_t>(height) <= kMaxPixelBytes / stride)
            sizes.push_back(stride * static_cast<std::size_t>(height));
    }
    readyStoreBlocks(sizes);
}

std::size_t TBitmap::strideFor(int width, PixelFormat format)
{
    // In 64 bits, and at most the largest size: where std::size_t has 32 bits (WebAssembly), the
    // stride of a huge width must not wrap to a small one that a check would let through.
    const std::uint64_t bits
        = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(pixelBytes(format)) * 8;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>((bits + 31) / 32 * 4, std::numeric_limits<std::size_t>::max()));
}

std::shared_ptr<TBitmap::Store> TBitmap::newStore(int width, int height, PixelFormat format)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Checked before anything is allocated: the product of two int sizes may exceed any bound.
    const std::size_t stride = strideFor(width, format);
    if (stride > kMaxPixelBytes || static_cast<std::size_t>(height) > kMaxPixelBytes / stride)
        outOfMemory();
    try {
        return std::make_shared<Store>(stride * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
}

TBitmap::TBitmap(const TBitmap& other)
    : TGraphic()
    , m_width(other.m_width)
    , m_height(other.m_height)
    , m_format(other.m_format)
{
    copyStoreOf(other);
}

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    assign(other);
    return *this;
}

TBitmap::~TBitmap() = default;

std::size_t TBitmap::storeBytes() const { return m_store ? m_store->size : 0; }

bool TBitmap::sharesPixelsWith(const TBitmap& other) const
{
    return m_store && m_store == other.m_store;
}

bool TBitmap::unpacked() const
{
    return m_sharedWords.load(std::memory_order_acquire)
        || (m_store && m_store->unpacked.load(std::memory_order_acquire));
}

// The words packed into a new 24-bit store, over the threads; the words stay as they are.
std::shared_ptr<TBitmap::Store> TBitmap::packedStore() const
{
    auto store = newStore(m_width, m_height, PixelFormat::Bit24);
    const std::size_t from = strideFor(m_width, PixelFormat::Bit32);
    const std::size_t to = stride();
    parallelFor(m_height, to, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            convertRow(store->data + static_cast<std::size_t>(row) * to, PixelFormat::Bit24,
                m_store->data + static_cast<std::size_t>(row) * from, PixelFormat::Bit32, m_width);
        }
    });
    return store;
}

void TBitmap::copyStoreOf(const TBitmap& other)
{
    // Another thread reading `other` may replace its store meanwhile, and only while it is
    // marked: a store found marked is read under the lock the replacing takes.
    if (other.m_sharedWords.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_sharedWordsPacking);
        m_store = other.m_store;
        m_sharedWords.store(
            other.m_sharedWords.load(std::memory_order_relaxed), std::memory_order_release);
    } else {
        m_store = other.m_store;
        m_sharedWords.store(false, std::memory_order_release);
    }
}

void TBitmap::packShared() const
{
    // One lock for every bitmap: the flag is checked again under it, so that two threads reading
    // one bitmap pack it once, and whoever sees the flag cleared sees the new store.
    std::lock_guard lock(g_sharedWordsPacking);
    if (!m_sharedWords.load(std::memory_order_relaxed))
        return;
    m_store = packedStore();
    m_sharedWords.store(false, std::memory_order_release);
}

void TBitmap::packInPlace() const
{
    if (m_sharedWords.load(std::memory_order_acquire)) {
        packShared();
        return;
    }
    if (!unpacked())
        return;
    std::lock_guard lock(m_store->packing);
    if (!m_store->unpacked.load(std::memory_order_relaxed))
        return;
    // Front to back, each pixel read before anything is written over it: a 24-bit row never
    // starts behind the 32-bit row it comes from.
    const std::size_t from = strideFor(m_width, PixelFormat::Bit32);
    const std::size_t to = stride();
    for (int row = 0; row < m_height; ++row) {
        const std::uint8_t* src = m_store->data + static_cast<std::size_t>(row) * from;
        std::uint8_t* dst = m_store->data + static_cast<std::size_t>(row) * to;
        packFromWords(dst, src, m_width);
    }
    m_store->unpacked.store(false, std::memory_order_release);
}

void TBitmap::pack()
{
    if (m_sharedWords.load(std::memory_order_acquire)) {
        m_store = packedStore();
        m_sharedWords.store(false, std::memory_order_release);
        return;
    }
    if (!unpacked())
        return;
    std::shared_ptr<Store> store;
    {
        std::lock_guard lock(m_store->packing);
        // Packed in place meanwhile by a bitmap that shares the store.
        if (!m_store->unpacked.load(std::memory_order_relaxed))
            return;
        store = packedStore();
    }
    m_store = std::move(store);
}

const std::uint8_t* TBitmap::unpackedWords() const { return unpacked() ? m_store->data : nullptr; }

std::size_t TBitmap::pixelBytesInStore() const
{
    return stride() * static_cast<std::size_t>(m_height);
}

void TBitmap::detach()
{
    pack();
    if (!m_store || m_store.use_count() == 1)
        return;
    auto own = std::make_shared<Store>(pixelBytesInStore());
    std::memcpy(own->data, m_store->data, pixelBytesInStore());
    m_store = std::move(own);
}

TBitmap TBitmap::detachForRewrite()
{
    pack();
    TBitmap previous;
    if (!pixelsShared())
        return previous;
    auto store = std::make_shared<Store>(pixelBytesInStore());
    previous.m_width = m_width;
    previous.m_height = m_height;
    previous.m_format = m_format;
    previous.m_store = std::exchange(m_store, std::move(store));
    return previous;
}

void TBitmap::resize(int width, int height)
{
    if (width < 0 || height < 0)
        throw AppError("Invalid bitmap size");
    if (width == m_width && height == m_height)
        return;
    pack();
    auto store = newStore(width, height, m_format);
    if (store) {
        // Added pixels are white; the pixels inside both sizes then keep their (x, y).
        std::memset(store->data, 0xFF, store->size);
        const int keepRows = std::min(height, m_height);
        const int keepPixels = std::min(width, m_width);
        const std::size_t newStride = strideFor(width, m_format);
        const std::size_t oldStride = stride();
        const std::size_t bytes
            = static_cast<std::size_t>(keepPixels) * static_cast<std::size_t>(bytesPerPixel());
        if (m_store && bytes > 0) {
            for (int y = 0; y < keepRows; ++y) {
                std::memcpy(store->data + static_cast<std::size_t>(height - 1 - y) * newStride,
                    m_store->data + static_cast<std::size_t>(m_height - 1 - y) * oldStride, bytes);
            }
        }
    }
    m_store = std::move(store);
    m_width = width;
    m_height = height;
    changed();
}

void TBitmap::setWidth(int width) { resize(width, m_height); }

void TBitmap::setHeight(int height) { resize(m_width, height); }

void TBitmap::setSize(int width, int height) { resize(width, height); }

void TBitmap::setPixelFormat(PixelFormat format)
{
    if (format == m_format)
        return;
    if (m_store && format == PixelFormat::Bit24) {
        // Packed when the pixels are next used: an operation that reads 32-bit words as well
        // (the turn) saves the pass. The store's mark is for its sharers, which are all 24-bit
        // then; a store that 32-bit bitmaps share is marked in this bitmap alone.
        if (m_store.use_count() == 1)
            m_store->unpacked.store(true, std::memory_order_release);
        else
            m_sharedWords.store(true, std::memory_order_release);
        m_format = format;
        changed();
    } else if (m_store) {
        pack();
        auto store = newStore(m_width, m_height, format);
        const std::size_t newStride = strideFor(m_width, format);
        const std::size_t oldStride = stride();
        parallelFor(m_height, newStride, [&](int begin, int end) {
            for (int row = begin; row < end; ++row) {
                convertRow(store->data + static_cast<std::size_t>(row) * newStride, format,
                    m_store->data + static_cast<std::size_t>(row) * oldStride, m_format, m_width);
            }
        });
        m_store = std::move(store);
        m_format = format;
        changed();
    } else {
        m_format = format;
    }
}

void TBitmap::allocate(int width, int height, PixelFormat format)
{
    if (width < 0 || height < 0)
        throw AppError("Invalid bitmap size");
    auto store = newStore(width, height, format);
    m_store = std::move(store);
    m_sharedWords.store(false, std::memory_order_release);
    m_width = width;
    m_height = height;
    m_format = format;
    changed();
}

std::uint8_t* TBitmap::scanLine(int y)
{
    if (y < 0 || y >= m_height || !m_store)
        throw AppError("Scan line index out of range");
    detach();
    return m_store->data + static_cast<std::size_t>(m_height - 1 - y) * stride();
}

const std::uint8_t* TBitmap::constScanLine(int y) const
{
    if (y < 0 || y >= m_height)
        throw AppError("Scan line index out of range");
    // Packing may replace the store (packShared) on another thread reading this bitmap; the
    // store is looked at only once this thread has packed or seen it packed.
    packInPlace();
    if (!m_store)
        throw AppError("Scan line index out of range");
    return m_store->data + static_cast<std::size_t>(m_height - 1 - y) * stride();
}

void TBitmap::assign(const TBitmap& source)
{
    if (&source != this) {
        m_width = source.m_width;
        m_height = source.m_height;
        m_format = source.m_format;
        copyStoreOf(source);
    }
    changed();
}

void TBitmap::draw(int x, int y, const TGraphic& graphic)
{
    if (graphic.width() <= 0 || graphic.height() <= 0)
        return;
    // A bitmap drawn onto itself, or onto one that shares its pixels, reads the pixels as they
    // were: the snapshot holds them, so detach() gives the target a store of its own.
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
        const TBitmap snapshot(*bitmap);
        detach();
        snapshot.drawOnto(*this, x, y);
    } else {
        detach();
        graphic.drawOnto(*this, x, y);
    }
    changed();
}

void TBitmap::drawOnto(TBitmap& target, int x, int y) const
{
    // Without pixels on either side nothing lands; this bitmap's store is looked at only once
    // packed, as in constScanLine.
    if (empty() || !target.m_store)
        return;
    target.pack();
    // Clip the source to the part that lands inside the target.
    const int left = std::max(0, -x);
    const int top = std::max(0, -y);
    const int right = std::min(m_width, target.m_width - x);
    const int bottom = std::min(m_height, target.m_height - y);
    if (left >= right || top >= bottom)
        return;
    // Packed once here rather than by the first of the threads below to read a row.
    packInPlace();
    const std::size_t srcBpp = static_cast<std::size_t>(bytesPerPixel());
    const std::size_t dstBpp = static_cast<std::size_t>(target.bytesPerPixel());
    parallelFor(bottom - top, target.stride(), [&](int begin, int end) {
        for (int row = top + begin; row < top + end; ++row) {
            const std::uint8_t* src = constScanLine(row) + static_cast<std::size_t>(left) * srcBpp;
            std::uint8_t* dst = target.m_store->data
                + static_cast<std::size_t>(target.m_height - 1 - (row + y)) * target.stride()
                + static_cast<std::size_t>(left + x) * dstBpp;
            convertRow(dst, target.m_format, src, m_format, right - left);
        }
    });
}

void TBitmap::copyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect)
{
    // The snapshot holds the source's pixels, so when source and target share them, detach()
    // gives the target its own and overlapping copies read the pixels as they were.
    const TBitmap src(source);
    detach();

    const int dstW = dest.right - dest.left;
    const int dstH = dest.bottom - dest.top;
    const int srcW = sourceRect.right - sourceRect.left;
    const int srcH = sourceRect.bottom - sourceRect.top;
    const int countX = std::abs(dstW);
    const int countY = std::abs(dstH);
    const int dstStepX = dstW < 0 ? -1 : 1;
    const int dstStepY = dstH < 0 ? -1 : 1;
    const int srcStepX = srcW < 0 ? -1 : 1;
    const int srcStepY = srcH < 0 ? -1 : 1;
    const int srcCountX = std::abs(srcW);
    const int srcCountY = std::abs(srcH);

    if (m_store && src.m_store && srcCountX > 0 && srcCountY > 0) {
        const int dstBpp = bytesPerPixel();
        const int srcBpp = src.bytesPerPixel();
        for (int k = 0; k < countY; ++k) {
            const int dy = dest.top + k * dstStepY;
            // Extents of unequal size stretch by the nearest place.
            const int sk = srcCountY == countY
                ? k
                : static_cast<int>(static_cast<long long>(k) * srcCountY / countY);
            const int sy = sourceRect.top + sk * srcStepY;
            if (dy < 0 || dy >= m_height || sy < 0 || sy >= src.m_height)
                continue;
            std::uint8_t* dstRow
                = m_store->data + static_cast<std::size_t>(m_height - 1 - dy) * stride();
            const std::uint8_t* srcRow = src.constScanLine(sy);
            for (int j = 0; j < countX; ++j) {
                const int dx = dest.left + j * dstStepX;
                const int sj = srcCountX == countX
                    ? j
                    : static_cast<int>(static_cast<long long>(j) * srcCountX / countX);
                const int sx = sourceRect.left + sj * srcStepX;
                if (dx < 0 || dx >= m_width || sx < 0 || sx >= src.m_width)
                    continue;
                copyPixel(dstRow + dx * dstBpp, m_format, srcRow + sx * srcBpp, src.m_format);
            }
        }
    }
    changed();
}
