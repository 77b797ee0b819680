#include "image/parallel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <string>
#include <string_view>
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

// The processors found are used up to this many; FARBLABOR_THREADS may ask for up to kMaxThreads.
[[maybe_unused]] constexpr int kMaxDefaultThreads = 16;
constexpr int kMaxThreads = 256;

// The whole of `text` as a thread count from 1 to kMaxThreads, or 0.
[[maybe_unused]] int threadCountIn(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool whole = error == std::errc() && end == text.data() + text.size();
    return whole && value >= 1 && value <= kMaxThreads ? value : 0;
}

// The processors a cgroup's CPU quota allows, rounded up, or 0 where it sets none: the
// quota and period of cgroup v2's cpu.max ("max 100000" or "150000 100000"), or v1's two files.
int quotaProcessors(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, INT_MAX));
}

[[maybe_unused]] int cgroupProcessors()
{
    // The process's own cgroup and each above it may set a quota; the smallest one holds.
    std::ifstream membership("/proc/self/cgroup");
    int smallest = 0;
    const auto consider = [&](int processors) {
        if (processors > 0 && (smallest == 0 || processors < smallest))
            smallest = processors;
    };
    for (std::string line; std::getline(membership, line);) {
        // "0::/path" for v2, "4:cpu,cpuacct:/path" for v1's CPU controller.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        std::string root;
        if (v2) {
            root = "/sys/fs/cgroup";
        } else {
            const std::string list = "," + controllers + ",";
            if (list.find(",cpu,") == std::string::npos)
                continue;
            root = std::ifstream("/sys/fs/cgroup/cpu/cpu.cfs_quota_us")
                ? "/sys/fs/cgroup/cpu"
                : "/sys/fs/cgroup/" + controllers;
        }
        for (;;) {
            const std::string folder = root + (path == "/" ? "" : path);
            if (v2) {
                std::ifstream max(folder + "/cpu.max");
                std::string quota;
                long long period = 0;
                if (max >> quota >> period && quota != "max")
                    consider(quotaProcessors(std::atoll(quota.c_str()), period));
            } else {
                long long quota = 0;
                long long period = 0;
                std::ifstream(folder + "/cpu.cfs_quota_us") >> quota;
                std::ifstream(folder + "/cpu.cfs_period_us") >> period;
                consider(quotaProcessors(quota, period));
            }
            if (path.empty() || path == "/")
                break;
            const std::size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
    return smallest;
}

std::atomic<int> g_threadLimit { 0 };

Pool& pool()
{
    static Pool instance(defaultThreadCount() - 1);
    return instance;
}

} // namespace

int defaultThreadCount()
{
#ifdef __EMSCRIPTEN__
    // The browser's core runs on the page's one thread; emscripten's workers are not started.
    return 1;
#else
    if (const char* value = std::getenv("FARBLABOR_THREADS")) {
        if (const int threads = threadCountIn(value); threads > 0)
            return threads;
    }
    int processors = 0;
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        processors = CPU_COUNT(&mask);
    if (processors <= 0)
        processors = static_cast<int>(std::thread::hardware_concurrency());
    if (const int quota = cgroupProcessors(); quota > 0)
        processors = std::min(processors, quota);
    return std::clamp(processors, 1, kMaxDefaultThreads);
#endif
}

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
