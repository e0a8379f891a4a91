// SPDX-License-Identifier: MIT
#include "core/kept_file.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/file_reading.h"

mode_t usual_new_file_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return (mode_t)0666 & ~mask;
}

// ---- names beside FILE ---------------------------------------------------

// The longest name the directory takes (NAME_MAX where it cannot say).
static std::size_t longest_name_in(const std::string &dir)
{
    const long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
    return limit > 0 && limit < NAME_MAX ? (std::size_t)limit : (std::size_t)NAME_MAX;
}

// What the new file's name adds to the stem: ".", ".", the pid (at most 10
// digits) and "." with mkostemp's six letters.
constexpr std::size_t NEW_FILE_NAME_EXTRA = 1 + 1 + 10 + 1 + 6;
constexpr std::size_t HASH_DIGITS = 16;

static std::uint64_t name_hash(const std::string &name)
{
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// FILE's name, or for a name too long to have anything added, its start
// and a hash of all of it: every run finds the same stem for the same FILE.
static std::string stem_of(const std::string &path)
{
    const std::string name = name_of(path);
    const std::size_t room = longest_name_in(directory_of(path)) - NEW_FILE_NAME_EXTRA;
    if (name.size() <= room)
        return name;
    char hash[HASH_DIGITS + 2];
    std::snprintf(hash, sizeof hash, "~%016llx", (unsigned long long)name_hash(name));
    return name.substr(0, room - HASH_DIGITS - 1) + hash;
}

static std::string beside(const std::string &path, const std::string &name)
{
    return path.find('/') == std::string::npos ? name : directory_of(path) + "/" + name;
}

std::string lock_file_path(const std::string &path)
{
    return beside(path, "." + stem_of(path) + ".lock");
}

std::string new_file_prefix(const std::string &path)
{
    return beside(path, "." + stem_of(path) + ".");
}

// ---- what failed, and whether trying again can help ------------------------

static KeepOutcome failed(const std::string &problem, int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case ENOENT:
    case ENOTDIR:
    case EINTR:
    case EAGAIN:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case EBUSY:
    case ESTALE:
    case ETIMEDOUT:
    case ENOLCK:
        return {KeepResult::FAILED_FOR_NOW, problem};
    default:
        return {KeepResult::FAILED, problem};
    }
}

// A system call's failure: WHAT, in the system's words for ERR.
static KeepOutcome failed_call(const std::string &what, int err)
{
    return failed(with_errno(what, err), err);
}

// The same for "WHAT NAME": nothing is put together before ERR is read.
static KeepOutcome failed_at(const char *what, const std::string &name, int err)
{
    return failed_call(std::string(what) + " " + name, err);
}

// ---- the lock ----------------------------------------------------------------

// The lock file opened (made the first time, readable by all so every
// player's run can lock it; a lock needs no write access). A link or
// anything but a regular file there is not the game's: never followed.
static int open_lock_file(const std::string &lock, std::string &problem, int &err)
{
    for (int tries = 0; tries < 8; ++tries) {
        int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                const int ignored = fchmod(fd, 0644);  // whatever the umask
                (void)ignored;
            } else if (errno == EEXIST) {
                continue;  // another run made it first
            }
        }
        if (fd < 0) {
            err = errno;
            problem = with_errno("cannot open the lock file " + lock, err);
            return -1;
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            problem = "the lock file " + lock + " is not a regular file";
            err = EEXIST;
            return -1;
        }
        return fd;
    }
    err = EEXIST;
    problem = with_errno("cannot open the lock file " + lock, err);
    return -1;
}

LockWait lock_wait_for(double seconds, bool (*stop)())
{
    LockWait wait;
    wait.bounded = true;
    wait.until =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    wait.stop = stop;
    return wait;
}

// Between two tries for a lock another program holds: short enough that
// a request to end the run is seen at once.
constexpr long LOCK_RETRY_NANOSECONDS = 5 * 1000 * 1000;

// The lock taken, as WAIT allows; false with errno set (EWOULDBLOCK when
// another program held it all that time).
static bool lock_exclusively(int fd, const LockWait &wait)
{
    if (!wait.bounded && !wait.stop) {
        while (flock(fd, LOCK_EX) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR && errno != EWOULDBLOCK)
            return false;
        if ((wait.stop && wait.stop()) || (wait.bounded && std::chrono::steady_clock::now() >= wait.until)) {
            errno = EWOULDBLOCK;
            return false;
        }
        const struct timespec pause = {0, LOCK_RETRY_NANOSECONDS};
        nanosleep(&pause, nullptr);
    }
}

// ---- leftovers -----------------------------------------------------------------

// The pid in NAME when it is a new file's name as this game makes them for
// FILE (PREFIX "PID.XXXXXX"); 0 when it is not.
static pid_t writer_of(const std::string &name, const std::string &prefix)
{
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 10 || rest.size() - dot - 1 != 6)
        return 0;
    long long pid = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    for (std::size_t i = dot + 1; i < rest.size(); ++i)
        if (!std::isalnum((unsigned char)rest[i]))
            return 0;
    return pid > 0 && pid <= INT_MAX ? (pid_t)pid : 0;
}

static bool process_is_gone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// New files for FILE left by writers that are gone (killed mid-write).
// Called under the lock, so no live writer of FILE is at work; a name this
// game could not have made, or a live process's file, is never touched.
static void remove_leftovers(const std::string &path)
{
    const std::string dir = directory_of(path);
    const std::string prefix = name_of(new_file_prefix(path));
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (const struct dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        const pid_t pid = writer_of(name, prefix);
        if (pid == 0 || pid == getpid() || !process_is_gone(pid))
            continue;
        struct stat st;
        if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

// ---- the new file ----------------------------------------------------------------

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

// The old file's access list on the new one, when it has more than its mode
// says. "" or the problem.
static std::string copy_access_list(int from, int to, const std::string &path, bool &copied)
{
    copied = false;
    if (acl_extended_fd(from) != 1)
        return "";  // the mode says it all, or the file system keeps no lists
    acl_t acl = acl_get_fd(from);
    if (!acl)
        return with_errno("cannot read the access list of " + path, errno);
    const int set = acl_set_fd(to, acl);
    const int err = errno;
    acl_free(acl);
    if (set != 0)
        return with_errno("cannot give the new file the access list of " + path, err);
    copied = true;
    return "";
}

// Owner, group, mode and access list of the file it replaces (OLD_FD, or
// none: a new file's usual mode). The group never gains what it did not
// have: when the old group cannot be kept, the new one gets only what
// everyone had. "" or the problem.
static KeepOutcome give_look(int fd, int old_fd, const std::string &path)
{
    if (old_fd < 0) {
        if (fchmod(fd, usual_new_file_mode()) != 0)
            return failed_at("cannot set the mode of the new file for", path, errno);
        return {};
    }
    struct stat old;
    if (fstat(old_fd, &old) != 0)
        return failed_at("cannot look at", path, errno);
    mode_t mode = old.st_mode & 07777;
    // The owner first: giving a file away clears its set-id bits, which the
    // mode then puts back.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, (uid_t)-1, old.st_gid) != 0) {
        if (acl_extended_fd(old_fd) == 1)
            return {KeepResult::FAILED, path + " has an access list for its group, which this user cannot give "
                                               "the new file (it is not in that group)"};
        mode = (mode & ~(mode_t)(070 | S_ISGID)) | ((mode & 07) << 3);
    }
    if (fchmod(fd, mode) != 0)
        return failed_at("cannot set the mode of the new file for", path, errno);
    bool copied;
    const std::string problem = copy_access_list(old_fd, fd, path, copied);
    if (!problem.empty())
        return {KeepResult::FAILED, problem};
    return {};
}

// Writes CONTENT into a new file beside PATH, looking like OLD_FD's file,
// synced; `made` is its name. The new file is removed again on failure.
static KeepOutcome make_new_file(const std::string &path, const std::string &content, int old_fd, std::string &made)
{
    made = new_file_prefix(path) + std::to_string((long long)getpid()) + ".XXXXXX";
    // mkostemp makes a name no file has and creates it, mode 0600, for us alone.
    const int fd = mkostemp(&made[0], O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        made.clear();
        return failed_call("cannot create a new file beside " + path, err);
    }
    KeepOutcome out;
    errno = 0;
    if (!write_all(fd, content.data(), content.size()))
        out = failed_at("cannot write", made, errno ? errno : EIO);
    if (out.problem.empty())
        out = give_look(fd, old_fd, path);
    if (out.problem.empty() && fsync(fd) != 0)
        out = failed_at("cannot sync to disk", made, errno);
    if (close(fd) != 0 && out.problem.empty())
        out = failed_at("cannot write", made, errno);
    if (!out.problem.empty()) {
        unlink(made.c_str());
        made.clear();
    }
    return out;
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

// CONTENT written into a new file beside PATH that takes OLD_FD's looks
// (when it is open; it is closed here), then renamed over PATH.
static KeepOutcome put_in_place(const std::string &path, const std::string &content, int old_fd)
{
    std::string made;
    KeepOutcome out = make_new_file(path, content, old_fd, made);
    if (old_fd >= 0)
        close(old_fd);
    if (!out.problem.empty())
        return out;
    if (rename(made.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(made.c_str());
        return failed_call("cannot rename " + made + " to " + path, err);
    }
    sync_directory_of(path);
    return {};
}

// ---- the whole cycle ---------------------------------------------------------------

// Under the lock: FILE read, the new content made, written and renamed over.
static KeepOutcome rewrite_locked(const std::string &path, std::uint64_t max_bytes, const char *too_large_for,
                                  const MakeNewContent &make)
{
    remove_leftovers(path);
    struct stat st;
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return failed_at("cannot look at", path, errno);
    if (exists && !S_ISREG(st.st_mode))
        return {KeepResult::LEFT_ALONE, path + " is no longer a regular file; it is left as it is"};
    // The rename would replace a file made read-only since the run began:
    // the player has said it is not to change.
    if (exists) {
        const std::string unwritable = write_problem(path, st);
        if (!unwritable.empty())
            return {KeepResult::LEFT_ALONE, path + " " + unwritable + "; it is left as it is"};
    }
    int old_fd = -1;
    std::vector<std::uint8_t> now;
    if (exists) {
        std::uint64_t size;
        bool missing;
        std::string problem = open_regular_file(path.c_str(), max_bytes, too_large_for, old_fd, size, &missing);
        if (problem.empty()) {
            problem = read_open_file(old_fd, size, now);
            if (!problem.empty()) {
                close(old_fd);
                return {KeepResult::FAILED_FOR_NOW, path + " " + problem};
            }
        } else if (missing) {
            return {KeepResult::FAILED_FOR_NOW, path + " " + problem};
        } else if (problem.rfind("is too large", 0) == 0 || problem.rfind("is not", 0) == 0) {
            return {KeepResult::LEFT_ALONE, path + " " + problem + "; it is left as it is"};
        } else {
            return {KeepResult::FAILED, path + " " + problem};
        }
    }
    std::string content;
    const std::string refused = make(exists, now, content);
    if (!refused.empty()) {
        if (old_fd >= 0)
            close(old_fd);
        return {KeepResult::LEFT_ALONE, path + " " + refused};
    }
    return put_in_place(path, content, old_fd);
}

KeepOutcome rewrite_kept_file(const std::string &path, std::uint64_t max_bytes, const char *too_large_for,
                              const MakeNewContent &make, const LockWait &wait)
{
    std::string problem;
    int err = 0;
    const int lock = open_lock_file(lock_file_path(path), problem, err);
    if (lock < 0)
        return failed(problem, err);
    if (!lock_exclusively(lock, wait)) {
        const int err = errno;
        close(lock);
        if (err == EWOULDBLOCK)
            return {KeepResult::LOCK_HELD, "another program holds the lock file " + lock_file_path(path)};
        return failed_call("cannot lock " + lock_file_path(path), err);
    }
    const KeepOutcome out = rewrite_locked(path, max_bytes, too_large_for, make);
    close(lock);  // lets the lock go
    return out;
}

KeepOutcome replace_file_whole(const std::string &path, const std::string &content)
{
    struct stat st;
    const int old_fd = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                           ? open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                           : -1;
    return put_in_place(path, content, old_fd);
}

// ---- asked before a run --------------------------------------------------------------

std::string write_problem(const std::string &path, const struct stat &st)
{
    if ((st.st_mode & S_IWUSR) == 0)
        return "is read-only";
    if (access(path.c_str(), W_OK) != 0)
        return with_errno("cannot be written", errno);
    return "";
}

std::string kept_file_place_problem(const std::string &path, bool exists, const struct stat &st)
{
    const std::string dir = directory_of(path);
    struct stat ds;
    if (stat(dir.c_str(), &ds) != 0)
        return errno == ENOENT    ? std::string("its directory does not exist")
               : errno == ENOTDIR ? std::string("its directory is not a directory")
                                  : with_errno("its directory cannot be looked at", errno);
    if (!S_ISDIR(ds.st_mode))
        return "its directory is not a directory";
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return with_errno("its directory cannot take a new file", errno);
    // In a sticky directory (/tmp) only a file's owner, the directory's or
    // root may rename over it: every game's write would fail.
    const uid_t me = geteuid();
    if (exists && (ds.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && ds.st_uid != me)
        return "it is another user's file in a directory where only its owner may replace it";
    // The lock file: another run's is fine, anything else there is not the game's.
    const std::string lock = lock_file_path(path);
    struct stat ls;
    if (lstat(lock.c_str(), &ls) == 0) {
        if (!S_ISREG(ls.st_mode))
            return "the lock file " + lock + " is not a regular file";
        const int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return with_errno("its lock file " + lock + " cannot be opened", errno);
        close(fd);
    }
    return "";
}
