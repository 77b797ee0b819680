#pragma once

// The pixel store of a TBitmap and where its memory comes from.
//
// A store is one block of pixel rows that bitmaps share until one of them is about to change
// (then it gets a store of its own). Its states, and who may change them when:
//
// - Packed words. A 24-bit picture made from a 32-bit one keeps the 32-bit words until its pixels
//   are next used, as the turn reads them as they are. Where no 32-bit bitmap shares the store,
//   the store says so (`unpacked`): set by setPixelFormat while its bitmap alone holds the store,
//   cleared by whoever packs the words, in place under the store's `packing` mutex (a reader) or
//   into a new store (a writer). Where a 32-bit bitmap shares the store, its words must stay, so
//   the 24-bit bitmap says so itself (TBitmap::m_sharedWords); its first reader packs them into a
//   store for that bitmap alone and replaces its m_store, the one change a reader makes, under
//   one process-wide mutex (TBitmap::packShared). Whoever finds the bitmap's mark cleared (with
//   acquire) sees the new store; whoever finds it set reads the store under that mutex.
// - Readied stores. Blocks from 4 MiB on come from the store cache: it keeps up to five blocks
//   on huge pages, each freed by a picture or readied in advance with its pages in memory
//   by the cache's thread for the sizes of the picture loaded last (readyStoreBlocks), so that
//   the first operation on it finds its stores as a later one does. A readied block taken while
//   takes follow each other is readied again only after a pause. Smaller stores are plain heap
//   blocks. The cache's lists change under its mutex only, on any thread.
// - Process-wide switches. Whether blocks are readied in advance at all (on by default; work that
//   handles each picture once turns it off before its first picture, see
//   TBitmap::setStoresReadiedInAdvance), and, for tests, emptying the cache.
#include "image/bitmap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct TBitmap::Store {
    // A block of `bytes` bytes, 64-byte aligned, with undefined contents; throws AppError("Out of
    // memory") when there is none.
    explicit Store(std::size_t bytes);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    // Gives the block back to the cache, or to the heap.
    ~Store();

    std::size_t size = 0;
    std::uint8_t* data = nullptr;
    // Set while the pixels of a 24-bit picture still lie as the 32-bit words they were before
    // setPixelFormat (rows of 4 * width bytes); cleared once they are packed.
    std::atomic<bool> unpacked { false };
    std::mutex packing;
};

// Throws the error of a store that cannot be had.
[[noreturn]] void outOfMemory();

// Asks the cache to ready, on its own thread, one block for each store of these sizes in bytes
// (two of one size make two blocks); sizes below 4 MiB need nothing. The sizes wanted
// before are forgotten. Returns at once; nothing happens while readying in advance is off.
void readyStoreBlocks(const std::vector<std::size_t>& storeBytes);

// Whether blocks are readied in advance: by readyStoreBlocks, and again after one is taken.
void setStoreBlocksReadiedInAdvance(bool on);

// For tests that expect the cache as a fresh process has it: frees every kept block, forgets the
// sizes asked for and any readying not begun, and waits for one being readied.
void resetStoreCache();
