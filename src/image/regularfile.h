#pragma once

#include <cstdint>
#include <string>

// A file opened for reading only when it is a regular file. Opening does not block (a FIFO
// would wait for a writer, a terminal for input), and the kind and the size are taken from the
// open descriptor, so that what is read is the file that was checked. A device, a FIFO or a
// socket is refused: its content has no end that a reader could bound.
class RegularFile {
public:
    enum class Status {
        Open,
        CannotOpen, // open(2) or fstat(2) failed, or the name is a folder: error() says why
        NotRegular, // a device, a FIFO or a socket
    };

    explicit RegularFile(const std::string& path);
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    // Closes the descriptor unless it was released.
    ~RegularFile();

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open; }
    // The errno of a failed open (EISDIR for a folder); 0 otherwise.
    int error() const { return m_error; }
    // Why the file cannot be read, as the system says it ("No such file or directory"), or "not
    // a regular file"; empty when it is open.
    std::string reason() const;

    // The open descriptor (blocking reads again), or -1.
    int descriptor() const { return m_descriptor; }
    // The file's bytes as fstat(2) gave them when it was opened: what a reader may read at most.
    std::uint64_t size() const { return m_size; }
    // Hands the descriptor over to the caller, who closes it from now on.
    int release();

private:
    Status m_status = Status::CannotOpen;
    int m_error = 0;
    int m_descriptor = -1;
    std::uint64_t m_size = 0;
};
