// SPDX-License-Identifier: MIT
#include "replay/record_target.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_reading.h"
#include "core/kept_file.h"
#include "replay/replay_file.h"

// As many links in a row as the kernel itself follows.
constexpr int MAX_LINKS_FOLLOWED = 40;

// The end of the links at PATH: the first name that is no link (or is
// nothing yet). A relative link is read from its own directory.
static std::string follow_links(const std::string &path, std::string &end, int &followed)
{
    end = path;
    for (followed = 0;; ++followed) {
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

std::string find_record_target(const std::string &path, RecordTarget &target, std::vector<std::uint8_t> &bytes)
{
    target = RecordTarget();
    bytes.clear();
    // What the kernel finds there, links followed its own way: /dev/stdout
    // leads to a pipe through a link no name of which can be read.
    struct stat there;
    if (stat(path.c_str(), &there) == 0)
        if (const char *kind = kind_problem(there.st_mode))
            return kind;
    int followed = 0;
    std::string problem = follow_links(path, target.path, followed);
    if (!problem.empty())
        return problem;
    struct stat st;
    const bool exists = lstat(target.path.c_str(), &st) == 0;
    if (!exists && followed > 0) {
        struct stat dir;
        if (stat(directory_of(target.path).c_str(), &dir) != 0)
            return "its link leads into a directory that does not exist (" + directory_of(target.path) + ")";
    }
    if (exists) {
        if (const char *kind = kind_problem(st.st_mode))
            return kind;
        // Root writes anything: a file without its owner's write bit counts
        // as read-only for everyone.
        problem = write_problem(target.path, st);
        if (!problem.empty())
            return "it " + problem;
    }
    problem = kept_file_place_problem(target.path, exists, st);
    if (!problem.empty() || !exists)
        return problem;
    problem = load_replay_bytes(target.path.c_str(), bytes);
    if (!problem.empty())
        return "the file " + problem;
    return "";
}

namespace {
// What a name leads to: a file, or the place a new file would take.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;   // the file's, or its directory's when it does not exist
    std::string name;  // a file not made yet: its name in that directory
};
}  // namespace

static bool identity_of(const std::string &path, FileIdentity &id)
{
    std::string end;
    int followed = 0;
    if (!follow_links(path, end, followed).empty())
        return false;
    struct stat st;
    if (stat(end.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return true;
    }
    if (stat(directory_of(end).c_str(), &st) != 0)
        return false;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.name = name_of(end);
    return true;
}

bool names_one_file(const std::string &a, const std::string &b)
{
    FileIdentity x, y;
    // Neither can be looked at (a directory missing): only the same words
    // are surely the same file.
    if (!identity_of(a, x) || !identity_of(b, y))
        return a == b;
    return x.exists == y.exists && x.device == y.device && x.inode == y.inode && x.name == y.name;
}
