/*
 * Works out how much memory pictures may take, and refuses or holds back work that would exceed
 * it. A test override wins over a figure measured once, which comes from FARBLABOR_MEMORY or else
 * from the lower of physical memory and the control group limit. checkPictureFits compares a
 * picture's need with three quarters of that figure. MemoryBudget stands apart: it counts bytes in
 * use under a mutex and blocks callers until their need fits.
 */
#include "image/memory.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
#endif

namespace {

std::atomic<std::uint64_t> g_memoryForTests { 0 };

std::uint64_t physicalMemory()
{
#ifdef __EMSCRIPTEN__
    // In the browser, what the page's memory may grow to.
    return emscripten_get_heap_max();
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell; the maximum then stands for no bound, so a
    // control group limit can still lower it.
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
}

// The limit of the control group (version 2) the process runs in, when it has one.
[[maybe_unused]] std::optional<std::uint64_t> cgroupLimit()
{
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    std::string group;
    while (std::getline(self, line)) {
        if (line.rfind("0::", 0) == 0)
            group = line.substr(3);
    }
    // The group's own limit, or that of the nearest parent that sets one; a container sees its
    // own group as the root.
    std::optional<std::uint64_t> lowest;
    // Goes from "/a/b" to "/a" to the empty path and keeps the lowest limit found, since a
    // parent's limit binds its children too.
    for (std::string path = group;; path = path.substr(0, path.rfind('/'))) {
        std::ifstream file("/sys/fs/cgroup" + path + "/memory.max");
        std::string text;
        if (file && std::getline(file, text)) {
            if (const auto limit = parseCgroupLimit(text); limit && (!lowest || *limit < *lowest))
                lowest = limit;
        }
        if (path.empty() || path == "/")
            break;
    }
    return lowest;
}

std::uint64_t measuredMemory()
{
    if (const char* text = std::getenv("FARBLABOR_MEMORY")) {
        if (const auto bytes = parseMemorySize(text))
            return *bytes;
    }
    std::uint64_t bytes = physicalMemory();
#ifndef __EMSCRIPTEN__
    if (const auto limit = cgroupLimit(); limit && *limit < bytes)
        bytes = *limit;
#endif
    return bytes;
}

} // namespace

std::optional<std::uint64_t> parseMemorySize(const std::string& text)
{
    std::size_t i = 0;
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (kMax - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (i == 0)
        return std::nullopt;
    std::string unit;
    for (; i < text.size(); ++i)
        unit += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    // A lone "B" is kept for the test below; "GIB" and "GB" both become "G".
    if (unit.size() > 1 && (unit.ends_with("IB") || unit.ends_with("B")))
        unit.resize(unit.size() - (unit.ends_with("IB") ? 2 : 1));
    int shift = 0;
    if (unit == "K")
        shift = 10;
    else if (unit == "M")
        shift = 20;
    else if (unit == "G")
        shift = 30;
    else if (unit == "T")
        shift = 40;
    else if (!unit.empty() && unit != "B")
        return std::nullopt;
    // Shifting the maximum down gives the largest value that survives the shift up; "4G" becomes 4
    // << 30 = 4294967296.
    if (value == 0 || value > kMax >> shift)
        return std::nullopt;
    return value << shift;
}

std::optional<std::uint64_t> parseCgroupLimit(const std::string& text)
{
    // The kernel writes plain bytes and a line end; anything else is no limit it wrote.
    const std::string digits = text.substr(0, text.find_last_not_of(" \n") + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return parseMemorySize(digits);
}

std::uint64_t machineMemory()
{
    if (const std::uint64_t forTests = g_memoryForTests.load())
        return forTests;
    // Initialised on the first call that finds no override, so later changes to the environment
    // have no effect.
    static const std::uint64_t measured = measuredMemory();
    return measured;
}

void setMachineMemory(std::uint64_t bytes) { g_memoryForTests.store(bytes); }

// Dividing first keeps the product from overflowing when physical memory is unknown and stands at
// the maximum.
std::uint64_t pictureMemory() { return machineMemory() / 4 * 3; }

std::uint64_t pictureNeed(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height)
        * kPictureBytesPerPixel;
}

std::string bytesText(std::uint64_t bytes)
{
    char text[32];
    if (bytes >= 1'000'000'000)
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    else
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

MemoryRefusal::MemoryRefusal(int width, int height)
    : AppError(std::to_string(width) + " × " + std::to_string(height) + " pixels need "
        + bytesText(pictureNeed(width, height)) + ", more than this computer can spare")
{
}

void checkPictureFits(int width, int height)
{
    if (pictureNeed(width, height) > pictureMemory())
        throw MemoryRefusal(width, height);
}

void MemoryBudget::take(std::uint64_t need)
{
    std::unique_lock lock(m_mutex);
    // With 100 bytes in all and 70 used, a need of 40 waits, as only 30 are left. The min stops
    // the subtraction from wrapping while a lone oversized piece holds more than the whole.
    m_changed.wait(
        lock, [&] { return m_used == 0 || need <= m_bytes - std::min(m_used, m_bytes); });
    m_used += need;
}

void MemoryBudget::give(std::uint64_t need)
{
    {
        const std::lock_guard lock(m_mutex);
        m_used -= need;
    }
    // Waiters differ in need, so all must look again; waking just one could pick a piece that
    // still does not fit.
    m_changed.notify_all();
}
