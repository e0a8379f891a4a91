// SPDX-License-Identifier: MIT
#include "replay/record_target.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "replay/replay_file.h"

// As many links in a row as the kernel itself follows.
constexpr int MAX_LINKS_FOLLOWED = 40;

static std::string with_errno(const std::string &what, int err)
{
    return what + " (" + std::strerror(err) + ")";
}

static std::string directory_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The end of the links at PATH: the first name that is no link (or is
// nothing yet). A relative link is read from its own directory.
static std::string follow_links(const std::string &path, std::string &end)
{
    end = path;
    for (int followed = 0;; ++followed) {
        struct stat st;
        if (lstat(end.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR ? "" : with_errno("it cannot be looked at", errno);
        if (!S_ISLNK(st.st_mode))
            return "";
        if (followed == MAX_LINKS_FOLLOWED)
            return with_errno("its links lead nowhere", ELOOP);
        char to[PATH_MAX];
        const ssize_t n = readlink(end.c_str(), to, sizeof to - 1);
        if (n < 0)
            return with_errno("its link cannot be read", errno);
        to[n] = '\0';
        end = to[0] == '/' ? std::string(to) : directory_of(end) + "/" + to;
    }
}

static const char *kind_problem(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a directory";
    if (S_ISFIFO(mode))
        return "it is a FIFO";
    if (S_ISSOCK(mode))
        return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    if (!S_ISREG(mode))
        return "it is not a regular file";
    return nullptr;
}

// A new file beside PATH, made and removed again: the directory takes the
// file every write makes there.
static std::string directory_problem(const std::string &path)
{
    std::string probe = path + ".XXXXXX";
    const int fd = mkostemp(&probe[0], O_CLOEXEC);
    if (fd < 0)
        return with_errno("its directory cannot take a new file", errno);
    close(fd);
    unlink(probe.c_str());
    return "";
}

// An existing plain file: the player's to write (root writes anything, so
// a file without its owner's write bit counts as read-only for everyone).
static std::string write_problem(const std::string &path, const struct stat &st)
{
    if ((st.st_mode & S_IWUSR) == 0)
        return "it is read-only";
    if (access(path.c_str(), W_OK) != 0)
        return with_errno("it cannot be written", errno);
    return "";
}

std::string find_record_target(const std::string &path, RecordTarget &target, std::vector<std::uint8_t> &bytes)
{
    target = RecordTarget();
    bytes.clear();
    std::string problem = follow_links(path, target.path);
    if (!problem.empty())
        return problem;
    struct stat st;
    const bool exists = lstat(target.path.c_str(), &st) == 0;
    if (exists) {
        if (const char *kind = kind_problem(st.st_mode))
            return kind;
        problem = write_problem(target.path, st);
        if (!problem.empty())
            return problem;
    }
    problem = directory_problem(target.path);
    if (!problem.empty())
        return problem;
    if (!exists) {
        target.look.mode = usual_new_file_mode();
        return "";
    }
    problem = load_replay_bytes(target.path.c_str(), bytes);
    if (!problem.empty())
        return "the file " + problem;
    problem = stamp_at(target.path, target.stamp);
    if (!problem.empty())
        return problem;
    if (!target.stamp.exists || target.stamp.inode != st.st_ino || (std::size_t)target.stamp.size != bytes.size())
        return "the file changed while it was read";
    target.look.mode = st.st_mode & 07777;
    target.look.set_owner = true;
    target.look.owner = st.st_uid;
    target.look.group = st.st_gid;
    return "";
}
