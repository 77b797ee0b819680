#include "bitmap.h"

#include "error.h"
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kStoreAlignment = 64;
// Stores from this size on are photographs: they go on huge pages, and a few freed ones are
// kept for the next picture of the same size. A fresh block of 72 MB costs its first writer
// some 18,000 page faults with the kernel zeroing each page, several times a memcpy of it.
constexpr std::size_t kLargeStore = std::size_t { 4 } << 20;
constexpr std::size_t kHugePage = std::size_t { 2 } << 20;
// Room for the three stores readied for the current picture and two freed ones: a press takes
// its stores before the undo history gives back those of the step it drops.
constexpr std::size_t kKeptStores = 5;
constexpr std::size_t kPage = 4096;
// A block taken while pictures accumulate is readied again only once no large block has been
// taken for this long: readying beside a press would take a core and the memory from it, and a
// user's next click comes later than this.
constexpr std::chrono::milliseconds kQuietBeforeReplenishing { 100 };

std::size_t roundUp(std::size_t bytes, std::size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

void* newLargeBlock(std::size_t rounded)
{
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block)
        madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

// Brings the pages in writable in one call, without a fault for each (Linux 5.14 on); false where
// the kernel cannot.
bool populate(std::uint8_t* block, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    return madvise(block, bytes, MADV_POPULATE_WRITE) == 0;
#else
    (void)block;
    (void)bytes;
    return false;
#endif
}

// The freed large blocks kept for reuse, oldest first, and the blocks readied in advance for the
// current picture by a thread of the cache's own.
class StoreCache {
public:
    // A kept block of this size, or nullptr. `freedByPicture` tells whether a picture gave it
    // back (pictures are being replaced, so more will come) rather than the thread readying it.
    void* take(std::size_t bytes, bool& freedByPicture)
    {
        std::unique_lock lock(m_mutex);
        freedByPicture = false;
        m_lastTaken = std::chrono::steady_clock::now();
        for (;;) {
            // A block a picture gave back before a readied one: while pictures are only being
            // replaced, the readied ones stay at hand and nothing needs readying again.
            auto found = std::find_if(m_kept.begin(), m_kept.end(),
                [&](const Kept& kept) { return kept.bytes == bytes && !kept.readied; });
            if (found == m_kept.end()) {
                found = std::find_if(m_kept.begin(), m_kept.end(),
                    [&](const Kept& kept) { return kept.bytes == bytes; });
            }
            if (found != m_kept.end()) {
                void* block = found->block;
                freedByPicture = !found->readied;
                m_kept.erase(found);
                return block;
            }
            // A block that is being readied, or that a new picture asked for, is worth the wait: a
            // second one would fault in its pages a second time, on the same cores. One that waits
            // for a quiet moment is not: this take is what keeps the moment from coming.
            if (m_readying != bytes) {
                const auto queued
                    = std::find_if(m_queue.begin(), m_queue.end(), [&](const Request& request) {
                          return request.bytes == bytes && !request.whenQuiet;
                      });
                if (queued == m_queue.end())
                    return nullptr;
                // Wanted now: readied next, before sizes nobody is waiting for.
                std::rotate(m_queue.begin(), queued, queued + 1);
            }
            m_readied.wait(lock);
        }
    }

    void keep(void* block, std::size_t bytes)
    {
        void* evicted = nullptr;
        {
            std::lock_guard lock(m_mutex);
            evicted = keepLocked(block, bytes, false);
        }
        std::free(evicted);
    }

    // While pictures of a wanted size only accumulate (the undo history filling up keeps every
    // result), each block taken is readied again for the next one, once takes have paused.
    void replenish(std::size_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            // As many as the picture wants of the size: an operation may take two at once.
            const auto wanted = std::count(m_wanted.begin(), m_wanted.end(), bytes);
            const auto coming = (m_readying == bytes ? 1 : 0)
                + std::count_if(m_queue.begin(), m_queue.end(),
                    [&](const Request& request) { return request.bytes == bytes; });
            if (coming >= wanted || !m_worker.joinable())
                return;
            m_queue.push_back({ bytes, true });
        }
        m_wake.notify_one();
    }

    // Asks for blocks of these sizes to be at hand; those not kept already are made and their
    // pages faulted in on the cache's thread. Returns at once.
    void ready(std::vector<std::size_t> sizes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_wanted = sizes;
            m_queue.clear();
            for (const std::size_t bytes : sizes)
                m_queue.push_back({ bytes, false });
            if (!m_worker.joinable())
                m_worker = std::thread([this] { work(); });
        }
        m_wake.notify_one();
    }

private:
    struct Kept {
        void* block;
        std::size_t bytes;
        bool readied; // made by the cache's thread, not given back by a picture
    };
    struct Request {
        std::size_t bytes;
        bool whenQuiet; // a replenishment, rather than a new picture's first stores
    };

    // Adds a block and returns the one that no longer fits, if any: the oldest of a size that
    // the current picture has not asked for, else the oldest of a size kept more often than
    // asked for, else the oldest.
    void* keepLocked(void* block, std::size_t bytes, bool readied)
    {
        m_kept.push_back({ block, bytes, readied });
        if (m_kept.size() <= kKeptStores)
            return nullptr;
        const auto asked = [&](const Kept& kept) {
            return std::count(m_wanted.begin(), m_wanted.end(), kept.bytes);
        };
        const auto held = [&](const Kept& kept) {
            return std::count_if(m_kept.begin(), m_kept.end(),
                [&](const Kept& other) { return other.bytes == kept.bytes; });
        };
        auto victim = std::find_if(
            m_kept.begin(), m_kept.end(), [&](const Kept& kept) { return asked(kept) == 0; });
        if (victim == m_kept.end()) {
            victim = std::find_if(m_kept.begin(), m_kept.end(),
                [&](const Kept& kept) { return held(kept) > asked(kept); });
        }
        if (victim == m_kept.end())
            victim = m_kept.begin();
        void* evicted = victim->block;
        m_kept.erase(victim);
        return evicted;
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_queue.empty(); });
            auto next = std::find_if(m_queue.begin(), m_queue.end(),
                [](const Request& request) { return !request.whenQuiet; });
            if (next == m_queue.end()) {
                // Every take moves the quiet moment on; whoever takes meanwhile is not kept
                // waiting.
                const auto quiet = m_lastTaken + kQuietBeforeReplenishing;
                if (std::chrono::steady_clock::now() < quiet) {
                    m_wake.wait_until(lock, quiet);
                    continue;
                }
                next = m_queue.begin();
            }
            const std::size_t bytes = next->bytes;
            m_queue.erase(next);
            const auto wanted = std::count(m_wanted.begin(), m_wanted.end(), bytes);
            const auto have = std::count_if(m_kept.begin(), m_kept.end(),
                [&](const Kept& kept) { return kept.bytes == bytes; });
            if (have >= wanted) {
                m_readied.notify_all();
                continue;
            }
            m_readying = bytes;
            lock.unlock();
            auto* block = static_cast<std::uint8_t*>(newLargeBlock(bytes));
            // Where the kernel cannot populate, one write a page brings each page in; the kernel
            // zeroes it on the way.
            if (block && !populate(block, bytes)) {
                for (std::size_t offset = 0; offset < bytes; offset += kPage)
                    block[offset] = 0;
            }
            lock.lock();
            m_readying = 0;
            void* evicted = block ? keepLocked(block, bytes, true) : nullptr;
            m_readied.notify_all();
            lock.unlock();
            std::free(evicted);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_readied;
    std::vector<Kept> m_kept;
    std::vector<std::size_t> m_wanted;
    std::vector<Request> m_queue;
    std::size_t m_readying = 0;
    std::chrono::steady_clock::time_point m_lastTaken;
    std::thread m_worker;
};

std::atomic<bool> g_readyInAdvance { true };

// Never destroyed, so bitmaps freed during the program's teardown can still return blocks.
StoreCache& storeCache()
{
    static auto* cache = new StoreCache;
    return *cache;
}

std::uint8_t* allocateBlock(std::size_t bytes)
{
    if (bytes < kLargeStore) {
        // aligned_alloc wants a multiple of the alignment; the rounding is never addressed.
        return static_cast<std::uint8_t*>(
            std::aligned_alloc(kStoreAlignment, roundUp(bytes, kStoreAlignment)));
    }
    const std::size_t rounded = roundUp(bytes, kHugePage);
    bool freedByPicture = false;
    void* block = storeCache().take(rounded, freedByPicture);
    if (!block)
        block = newLargeBlock(rounded);
    if (block && !freedByPicture && g_readyInAdvance.load())
        storeCache().replenish(rounded);
    return static_cast<std::uint8_t*>(block);
}

void releaseBlock(std::uint8_t* block, std::size_t bytes)
{
    if (block && bytes >= kLargeStore)
        storeCache().keep(block, roundUp(bytes, kHugePage));
    else
        std::free(block);
}

[[noreturn]] void outOfMemory() { throw AppError("Out of memory"); }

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
        // Whole 4-byte loads and stores; the last pixel alone, since its fourth byte may lie
        // past the end of the block.
        int x = 0;
        for (; x + 1 < count; ++x) {
            std::uint32_t word;
            std::memcpy(&word, src + 3 * x, 4);
            word &= 0x00FFFFFFU;
            std::memcpy(dst + 4 * x, &word, 4);
        }
        if (x < count) {
            dst[4 * x + 0] = src[3 * x + 0];
            dst[4 * x + 1] = src[3 * x + 1];
            dst[4 * x + 2] = src[3 * x + 2];
            dst[4 * x + 3] = 0;
        }
    } else {
        // Each 4-byte store's fourth byte is overwritten by the next pixel.
        int x = 0;
        for (; x + 1 < count; ++x)
            std::memcpy(dst + 3 * x, src + 4 * x, 4);
        if (x < count)
            std::memcpy(dst + 3 * x, src + 4 * x, 3);
    }
}

} // namespace

struct TBitmap::Store {
    explicit Store(std::size_t bytes)
        : size(bytes)
        , data(allocateBlock(bytes))
    {
        if (!data)
            outOfMemory();
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() { releaseBlock(data, size); }

    std::size_t size = 0;
    std::uint8_t* data = nullptr;
    // Set while the pixels of a 24-bit picture still lie as the 32-bit words they were before
    // setPixelFormat (rows of 4 * width bytes); cleared once they are packed. Only a store that
    // no 32-bit bitmap shares is ever marked.
    std::atomic<bool> unpacked { false };
    std::mutex packing;
};

void TBitmap::setStoresReadiedInAdvance(bool on) { g_readyInAdvance.store(on); }

void TBitmap::readyStores(int width, int height)
{
    if (width <= 0 || height <= 0 || !g_readyInAdvance.load())
        return;
    std::vector<std::size_t> sizes;
    const PixelFormat formats[] = { PixelFormat::Bit24, PixelFormat::Bit32, PixelFormat::Bit32 };
    for (const PixelFormat format : formats) {
        const std::size_t stride = strideFor(width, format);
        if (static_cast<std::size_t>(height) > kMaxPixelBytes / stride)
            continue;
        const std::size_t bytes = stride * static_cast<std::size_t>(height);
        if (bytes >= kLargeStore)
            sizes.push_back(roundUp(bytes, kHugePage));
    }
    if (!sizes.empty())
        storeCache().ready(std::move(sizes));
}

std::size_t TBitmap::strideFor(int width, PixelFormat format)
{
    const std::size_t bits
        = static_cast<std::size_t>(width) * static_cast<std::size_t>(pixelBytes(format)) * 8;
    return (bits + 31) / 32 * 4;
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
    , m_store(other.m_store)
    , m_sharedWords(other.m_sharedWords.load(std::memory_order_acquire))
{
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

void TBitmap::packShared() const
{
    // One lock for every bitmap: the flag is checked again under it, so that two threads reading
    // one bitmap pack it once, and whoever sees the flag cleared sees the new store.
    static std::mutex packing;
    std::lock_guard lock(packing);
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
        for (int x = 0; x < m_width; ++x) {
            std::uint32_t word;
            std::memcpy(&word, src + 4 * x, 4);
            std::memcpy(dst + 3 * x, &word, 3);
        }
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
    if (y < 0 || y >= m_height || !m_store)
        throw AppError("Scan line index out of range");
    packInPlace();
    return m_store->data + static_cast<std::size_t>(m_height - 1 - y) * stride();
}

void TBitmap::assign(const TBitmap& source)
{
    if (&source != this) {
        m_width = source.m_width;
        m_height = source.m_height;
        m_format = source.m_format;
        m_store = source.m_store;
        m_sharedWords.store(
            source.m_sharedWords.load(std::memory_order_acquire), std::memory_order_release);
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
    if (!m_store || !target.m_store)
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
