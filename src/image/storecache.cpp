#include "image/storecache.h"

#include "image/error.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <sys/mman.h>
#include <thread>
#include <utility>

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

    // Frees every kept block and forgets what was asked for, once a block being readied is kept.
    void reset()
    {
        std::vector<Kept> dropped;
        {
            std::unique_lock lock(m_mutex);
            m_queue.clear();
            m_wanted.clear();
            m_readied.wait(lock, [&] { return m_readying == 0; });
            dropped.swap(m_kept);
        }
        for (const Kept& kept : dropped)
            std::free(kept.block);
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

} // namespace

TBitmap::Store::Store(std::size_t bytes)
    : size(bytes)
    , data(allocateBlock(bytes))
{
    if (!data)
        outOfMemory();
}

TBitmap::Store::~Store() { releaseBlock(data, size); }

void outOfMemory() { throw AppError("Out of memory"); }

void readyStoreBlocks(const std::vector<std::size_t>& storeBytes)
{
#ifdef __EMSCRIPTEN__
    // The browser's core has no thread to ready them on; the first operation makes its own.
    (void)storeBytes;
    return;
#endif
    if (!g_readyInAdvance.load())
        return;
    std::vector<std::size_t> sizes;
    for (const std::size_t bytes : storeBytes) {
        if (bytes >= kLargeStore)
            sizes.push_back(roundUp(bytes, kHugePage));
    }
    if (!sizes.empty())
        storeCache().ready(std::move(sizes));
}

void setStoreBlocksReadiedInAdvance(bool on) { g_readyInAdvance.store(on); }

void resetStoreCache() { storeCache().reset(); }
