#pragma once

#include <cstddef>
#include <functional>

// Runs body(begin, end) over disjoint slices of [0, count) on the program's one pool of worker
// threads and the calling thread, and returns when all slices are done. Work below about
// minBytesPerThread bytes in total (given as bytesPerItem * count) stays on the calling thread,
// where starting a slice would cost more than it saves. An exception thrown by a slice is
// rethrown here after every slice has ended.
void parallelFor(int count, std::size_t bytesPerItem, const std::function<void(int, int)>& body);

// Threads the pool starts with, read at its first use: FARBLABOR_THREADS when it is a whole
// number from 1 to 256, else the processors the process may run on (its affinity mask,
// fewer where a cgroup's CPU quota allows fewer, rounded up), at most 16. Reads them anew on
// each call.
int defaultThreadCount();
// Threads that parallelFor uses, the calling one included (at least 1).
int parallelThreadCount();
// For tests and benchmarks: 1 keeps every call on the calling thread; 0 restores the default.
void setParallelThreadLimit(int threads);
