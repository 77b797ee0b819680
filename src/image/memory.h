#pragma once

#include "image/error.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// What this computer can give the program, and what a picture needs of it.

// Bytes of memory the computer has for the program: its physical memory, or the memory limit
// of the control group it runs in where that is lower. The environment variable
// FARBLABOR_MEMORY (e.g. "4G", "512M", "3000000000") sets it instead for a run, so that one can
// try what a smaller computer sees; setMachineMemory does the same in tests. Read once.
std::uint64_t machineMemory();
// Replaces machineMemory() from now on; 0 goes back to what the computer (or FARBLABOR_MEMORY)
// says.
void setMachineMemory(std::uint64_t bytes);

// A size as FARBLABOR_MEMORY gives it: a whole number of bytes, optionally followed by K, M, G
// or T (powers of 1024, letter case and a trailing "B" or "iB" ignored). Nothing when the text
// is no such size or says 0.
std::optional<std::uint64_t> parseMemorySize(const std::string& text);

// Bytes of one control group limit file's text ("max" or a number); nothing for "max" or text
// that is no number.
std::optional<std::uint64_t> parseCgroupLimit(const std::string& text);

// A loaded picture lives in about five stores at once: the source, sicherung, the view, a step
// of the undo history and the stores readied for the next operation; at 32 bits a pixel, the
// widest an operation makes, each.
inline constexpr std::uint64_t kPictureCopies = 5;
inline constexpr std::uint64_t kPictureBytesPerPixel = 4 * kPictureCopies;

// The share of machineMemory() pictures may take; the rest is left to the system, the desktop
// and the program itself.
std::uint64_t pictureMemory();

// Bytes a picture of width x height pixels needs while the program works on it.
std::uint64_t pictureNeed(int width, int height);

// Thrown for a picture whose need exceeds pictureMemory(): the message says the size, the need
// and that the computer cannot spare it; loaders put "Cannot read picture <name>: " before it.
class MemoryRefusal : public AppError {
public:
    MemoryRefusal(int width, int height);
};

// Throws MemoryRefusal unless a picture of width x height fits pictureMemory().
void checkPictureFits(int width, int height);

// A byte count for a message: "1.5 GB", "640 MB" (powers of 1000, as file managers show them).
std::string bytesText(std::uint64_t bytes);

// Bytes shared by work that runs at once (the command line's pictures): each piece takes its
// need before it starts and gives it back when done, and waits while the others' needs leave too
// little. A piece never waits while nothing else holds bytes, so one that alone is more than
// the whole still runs (and its loader refuses it).
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes)
        : m_bytes(bytes)
    {
    }
    void take(std::uint64_t need);
    void give(std::uint64_t need);

private:
    const std::uint64_t m_bytes;
    std::uint64_t m_used = 0; // beyond m_bytes only while one piece runs alone
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
