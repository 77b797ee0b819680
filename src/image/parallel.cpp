/*
 * Splits a range of items into contiguous slices and runs them on the calling thread together with
 * a pool of workers started at first use. parallelFor picks the slice count, and execute publishes
 * a Job that lives on its own stack. The caller and the workers then draw slice indices from the
 * job's atomic counter until it runs out. The pool holds one job at a time, so calls from
 * different threads queue on m_callMutex.
 */
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Below this many bytes a slice costs more to hand over than it saves.
constexpr std::size_t kMinBytesPerSlice = std::size_t { 256 } << 10;

// Set for a worker's whole life and for the caller while it runs slices. Without it a nested call
// would block on m_callMutex, which its own outer call holds.
thread_local bool t_insidePool = false;

// One job: slices taken by index from a shared counter by the caller and the workers alike.
struct Job {
    const std::function<void(int)>* task = nullptr;
    int slices = 0;
    std::atomic<int> next { 0 };
    int finished = 0; // guarded by the pool's mutex, like active and error
    int active = 0; // workers still holding this job
    std::exception_ptr error;
};

class Pool {
public:
    explicit Pool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { workerLoop(); });
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    ~Pool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& thread : m_threads)
            thread.join();
    }

    int threads() const { return static_cast<int>(m_threads.size()) + 1; }

    void execute(int slices, const std::function<void(int)>& task)
    {
        std::lock_guard serial(m_callMutex);
        Job job;
        job.task = &task;
        job.slices = slices;
        {
            std::lock_guard lock(m_mutex);
            m_current = &job;
        }
        m_wake.notify_all();
        // A slice that calls parallelFor again runs that call on its own thread.
        t_insidePool = true;
        runSlices(job);
        t_insidePool = false;
        {
            std::unique_lock lock(m_mutex);
            // A finished count alone is not enough: a worker may still be reading the counter of
            // this stack-held job, so active must drop to 0 too.
            m_done.wait(lock, [&] { return job.finished == job.slices && job.active == 0; });
            m_current = nullptr;
        }
        if (job.error)
            std::rethrow_exception(job.error);
    }

private:
    void runSlices(Job& job)
    {
        for (;;) {
            const int index = job.next.fetch_add(1);
            if (index >= job.slices)
                return;
            std::exception_ptr error;
            try {
                (*job.task)(index);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(m_mutex);
            // The first exception wins. A failed slice still counts as finished, or execute would
            // wait forever.
            if (error && !job.error)
                job.error = error;
            ++job.finished;
        }
    }

    void workerLoop()
    {
        t_insidePool = true;
        std::unique_lock lock(m_mutex);
        for (;;) {
            // A worker that wakes after the slices have run out goes back to sleep, though the job
            // is still current.
            m_wake.wait(lock, [&] {
                return m_stop || (m_current && m_current->next.load() < m_current->slices);
            });
            if (m_stop)
                return;
            Job* job = m_current;
            // Raised before the mutex is released, so execute cannot return while this worker
            // holds the pointer.
            ++job->active;
            lock.unlock();
            runSlices(*job);
            lock.lock();
            --job->active;
            m_done.notify_all();
        }
    }

    std::mutex m_callMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    Job* m_current = nullptr;
    bool m_stop = false;
};

std::atomic<int> g_threadLimit { 0 };

Pool& pool()
{
    // hardware_concurrency may report 0, which becomes 1 and gives no workers; 8 gives 7 plus the
    // caller.
    static Pool instance(
        static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 16U)) - 1);
    return instance;
}

} // namespace

int parallelThreadCount()
{
    const int limit = g_threadLimit.load();
    const int available = pool().threads();
    return limit > 0 ? std::min(limit, available) : available;
}

void setParallelThreadLimit(int threads) { g_threadLimit.store(std::max(threads, 0)); }

void parallelFor(int count, std::size_t bytesPerItem, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    const std::size_t total = bytesPerItem * static_cast<std::size_t>(count);
    int slices = std::min(parallelThreadCount(), count);
    // 600 KiB allows two slices; under 256 KiB the division gives 0 and the body runs inline.
    slices = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(slices), total / kMinBytesPerSlice));
    if (slices <= 1 || t_insidePool) {
        body(0, count);
        return;
    }
    pool().execute(slices, [&](int slice) {
        // Neighbouring slices share a bound, so nothing is skipped or repeated: 10 items in 3
        // slices give 0-3, 3-6 and 6-10.
        const int begin = static_cast<int>(static_cast<long long>(count) * slice / slices);
        const int end = static_cast<int>(static_cast<long long>(count) * (slice + 1) / slices);
        body(begin, end);
    });
}
