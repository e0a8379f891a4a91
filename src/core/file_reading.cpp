// SPDX-License-Identifier: MIT
#include "core/file_reading.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Bytes as they lie on disk: where the C library turns line ends or stops
// at a 0x1A byte in text mode, it has a flag that says not to.
#if defined(O_BINARY)
static constexpr int BINARY = O_BINARY;
#else
static constexpr int BINARY = 0;
#endif

// Opens a file and vets it, then reads it whole, reporting failure as text and success as an empty
// string. The checks run on the open descriptor instead of the path, so the file examined is the
// file read. A caller that only opens owns the descriptor it gets; the combined form closes it
// whether or not the read succeeds.
std::string with_errno(const std::string &what, int err)
{
    return what + " (" + std::strerror(err) + ")";
}

std::string directory_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // A path ending in a slash has an empty name: "d/" gives "" here and "d" as its directory.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string open_regular_file(const char *path, std::uint64_t max_bytes, const char *too_large_for, int &fd,
                              std::uint64_t &size, bool *missing)
{
    fd = -1;
    size = 0;
    if (missing)
        *missing = false;
    // Non-blocking, so a FIFO opens at once and is refused below.
    const int opened = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | BINARY);
    if (opened < 0) {
        const int err = errno;
        if (missing)
            *missing = err == ENOENT || err == ENOTDIR;
        return with_errno("cannot be opened", err);
    }
    struct stat st;
    if (fstat(opened, &st) != 0) {
        const int err = errno;
        close(opened);
        return with_errno("cannot be read", err);
    }
    if (!S_ISREG(st.st_mode)) {
        close(opened);
        return "is not a regular file";
    }
    if ((std::uint64_t)st.st_size > max_bytes) {
        close(opened);
        return std::string("is too large to be ") + too_large_for;
    }
    fd = opened;
    size = (std::uint64_t)st.st_size;
    return "";
}

std::string read_open_file(int fd, std::uint64_t size, std::vector<std::uint8_t> &bytes)
{
    // One byte more than the size seen, to notice a file still growing.
    bytes.resize((std::size_t)size + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        // The explicit offset leaves the descriptor's own position alone, so the same open file
        // can be read again from its start.
        const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, (off_t)got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            bytes.clear();
            return with_errno("cannot be read", err);
        }
        if (n == 0)
            break;
        got += (std::size_t)n;
    }
    // For a size of 10 the buffer holds 11 bytes: getting 11 means the file grew, 9 that it
    // shrank, and both are refused.
    if (got != size) {
        bytes.clear();
        return "changed while it was read";
    }
    bytes.resize(got);
    return "";
}

std::string read_regular_file(const char *path, std::uint64_t max_bytes, const char *too_large_for,
                              std::vector<std::uint8_t> &bytes, bool *missing)
{
    bytes.clear();
    int fd;
    std::uint64_t size;
    std::string problem = open_regular_file(path, max_bytes, too_large_for, fd, size, missing);
    if (!problem.empty())
        return problem;
    problem = read_open_file(fd, size, bytes);
    close(fd);
    return problem;
}
