// SPDX-License-Identifier: MIT
#include "replay/safe_write.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static FileStamp stamp_of(const struct stat &st)
{
    FileStamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    return s;
}

bool same_file(const FileStamp &a, const FileStamp &b)
{
    if (!a.exists || !b.exists)
        return a.exists == b.exists;
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

static std::string with_errno(const std::string &what, int err)
{
    return what + " (" + std::strerror(err) + ")";
}

std::string stamp_at(const std::string &path, FileStamp &out)
{
    out = FileStamp();
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        out = stamp_of(st);
        return "";
    }
    if (errno == ENOENT)
        return "";
    return with_errno("cannot look at " + path, errno);
}

mode_t usual_new_file_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return (mode_t)0666 & ~mask;
}

static std::string directory_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The directory's own entry, so the rename survives a crash too.
static void sync_directory_of(const std::string &path)
{
    const int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

static bool write_all(int fd, const char *bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (std::size_t)n;
    }
    return true;
}

// "" while PATH is still what the caller last saw there, or nothing.
static std::string still_expected(const std::string &path, const FileStamp *expected)
{
    if (!expected)
        return "";
    FileStamp now;
    const std::string problem = stamp_at(path, now);
    if (!problem.empty())
        return problem;
    if (now.exists && !same_file(now, *expected))
        return path + " was changed by another program; it is left as that program made it";
    return "";
}

// Content, owner, mode, sync: everything the new file gets before it takes
// PATH's place. "" or the problem.
static std::string fill_new_file(int fd, const std::string &tmp, const std::vector<Piece> &pieces,
                                 const NewFileLook &look, FileStamp &written)
{
    for (const Piece &p : pieces) {
        errno = 0;
        if (!write_all(fd, (const char *)p.data, p.size))
            return with_errno("cannot write " + tmp, errno ? errno : EIO);
    }
    // The owner first: giving a file away clears its set-id bits, which the
    // mode then puts back.
    if (look.set_owner && fchown(fd, look.owner, look.group) != 0) {
        // Not ours to give away: the group, where we belong to it; else the
        // new file stays ours.
        const int ignored = fchown(fd, (uid_t)-1, look.group);
        (void)ignored;
    }
    if (fchmod(fd, look.mode) != 0)
        return with_errno("cannot set the mode of " + tmp, errno);
    if (fsync(fd) != 0)
        return with_errno("cannot write " + tmp + " to disk", errno);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return with_errno("cannot look at " + tmp, errno);
    written = stamp_of(st);
    return "";
}

std::string replace_file(const std::string &path, const std::vector<Piece> &pieces, const NewFileLook &look,
                         const FileStamp *expected, FileStamp &written)
{
    std::string problem = still_expected(path, expected);
    if (!problem.empty())
        return problem;
    // mkostemp makes a name no file has and creates it, mode 0600, for us alone.
    std::string tmp = path + ".XXXXXX";
    const int fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0)
        return with_errno("cannot create a new file beside " + path, errno);
    problem = fill_new_file(fd, tmp, pieces, look, written);
    if (close(fd) != 0 && problem.empty())
        problem = with_errno("cannot write " + tmp, errno);
    if (problem.empty())
        problem = still_expected(path, expected);
    if (problem.empty() && rename(tmp.c_str(), path.c_str()) != 0)
        problem = with_errno("cannot rename " + tmp + " to " + path, errno);
    if (!problem.empty()) {
        unlink(tmp.c_str());
        return problem;
    }
    sync_directory_of(path);
    return "";
}
