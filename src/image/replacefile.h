#pragma once

#include <functional>
#include <string>

// The path a write to `path` lands on: every symbolic link along it followed as the system
// follows it, except a link in a sticky folder that everyone may write to (such as /tmp) whose
// owner is neither this user nor the folder's owner. Another user may have planted that one, so
// it is refused, as the kernel's protected_symlinks rule refuses it where the kernel follows the
// link itself. Throws AppError with the reason alone.
std::string resolveForWriting(const std::string& path);

// Whether a replacement waits until the new file and its folder are on the disk.
enum class Flush { ToDisk, BySystem };

// Writes a file whole or not at all. `write` fills a new temporary file with a unique name
// beside the target (the path resolved by resolveForWriting), which then replaces the target by
// a rename, so that two writers racing for one target each leave a whole file and the last one
// wins. A replaced regular file's owner, group and mode pass to the new one as far as this user
// may set them. On any failure the target keeps its content and the temporary file is removed.
// `write` throws AppError with its reason; throws AppError with the reason alone (the system's
// words where a call failed).
void replaceFile(
    const std::string& path, Flush flush, const std::function<void(int descriptor)>& write);

// Removes the temporary files that replaceFile is writing at this moment. Async-signal-safe: for
// a handler that ends the process on a signal.
void removeTemporaryFiles() noexcept;
