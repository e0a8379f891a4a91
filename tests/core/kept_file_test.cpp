// SPDX-License-Identifier: MIT
// Rewriting a kept file: the new content takes the file's place whole or
// not at all, under a lock every writer takes; the file keeps its owner,
// mode and access list and its group gains nothing; names beside it fit
// whatever its own name's length; what a killed writer left is removed and
// nothing else; a file that is not the caller's kind is left alone; and a
// failure says whether trying again can help.
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/file_reading.h"
#include "core/kept_file.h"
#include "support/scratch_files.h"

namespace {

constexpr std::uint64_t LIMIT = 1u << 20;

// A rewrite that puts BYTES there whatever was there.
KeepOutcome put_whole(const std::string &path, const std::string &bytes)
{
    return rewrite_kept_file(path, LIMIT, "a test file",
                             [&](bool, const std::vector<std::uint8_t> &, std::string &out) {
                                 out = bytes;
                                 return std::string();
                             });
}

// A rewrite that adds LINE to what is there.
KeepOutcome add_line(const std::string &path, const std::string &line)
{
    return rewrite_kept_file(path, LIMIT, "a test file",
                             [&](bool, const std::vector<std::uint8_t> &now, std::string &out) {
                                 out.assign(now.begin(), now.end());
                                 out += line + "\n";
                                 return std::string();
                             });
}

// FN run in a child process as the user nobody; what it returns comes back,
// "-" when the child could not become nobody.
std::string as_nobody(const std::function<std::string()> &fn)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "-";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const bool nobody =
            setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
        const std::string said = nobody ? "+" + fn() : "-";
        const ssize_t n = write(ends[1], said.data(), said.size());
        _exit(n == (ssize_t)said.size() ? 0 : 3);
    }
    close(ends[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;)
        said.append(buf, (std::size_t)n);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return said;
}

// A pid no process has: a child's, once it is reaped.
pid_t pid_of_a_gone_process()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

std::string access_list_text(const std::string &path)
{
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return "none";
    char *text = acl_to_any_text(acl, nullptr, ',', 0);
    const std::string out = text ? text : "?";
    acl_free(text);
    acl_free(acl);
    return out;
}

class KeptFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    ScratchDir dir;
};

// The new content replaces the file; the lock file stays beside it; the
// new file a killed writer left is removed, and every other name, however
// much it looks like a writer's, is the player's and stays.
TEST_F(KeptFile, ContentReplacesTheFileAndOnlyDeadWritersLeftoversGo)
{
    const std::string target = dir / "games.vrp";
    const std::string dead = ".games.vrp." + std::to_string(pid_of_a_gone_process()) + ".AbC123";
    const std::vector<std::string> neighbours = {
        "games.vrp.tmp", "games.vrp.AAAAAA", "games.vrp~", ".games.vrp.1.AbC123",  // pid 1 is alive
        ".games.vrp.x1.AbC123", ".games.vrp.99999999999.AbC123", ".notes.vrp.77.AbC123", ".games.vrp.7.AbC12",
    };
    for (const std::string &n : neighbours)
        ASSERT_TRUE(put_file(dir / n, "the player's " + n));
    ASSERT_TRUE(put_file(dir / dead, "half a file"));
    ASSERT_TRUE(put_file(target, "old"));
    std::vector<std::string> expected = names_in(dir.path());
    expected.erase(std::find(expected.begin(), expected.end(), dead));
    expected.push_back(".games.vrp.lock");
    std::sort(expected.begin(), expected.end());

    std::string seen = "?";
    const KeepOutcome out =
        rewrite_kept_file(target, LIMIT, "a test file", [&](bool exists, const std::vector<std::uint8_t> &now, std::string &o) {
            seen = exists ? std::string(now.begin(), now.end()) : "nothing";
            o = "new";
            return std::string();
        });
    EXPECT_EQ(out.result, KeepResult::WRITTEN) << out.problem;
    EXPECT_EQ(seen, "old");
    EXPECT_EQ(file_bytes(target), "new");
    for (const std::string &n : neighbours)
        EXPECT_EQ(file_bytes(dir / n), "the player's " + n) << n;
    EXPECT_EQ(names_in(dir.path()), expected);
}

// What the caller will not replace, and what is no regular file, are left
// alone; failures say whether the same write can go through later.
TEST_F(KeptFile, WhatIsLeftAloneAndWhatMayGoThroughLater)
{
    const struct {
        const char *what;
        std::function<std::string(const ScratchDir &)> make;  // returns the path written
        bool refuse;                                           // the caller refuses the content
        KeepResult result;
        std::string problem_has;
    } cases[] = {
        {"the caller's refusal",
         [](const ScratchDir &d) {
             put_file(d / "f", "theirs");
             return d / "f";
         },
         true, KeepResult::LEFT_ALONE, "/f is not ours; it is left as it is"},
        {"a FIFO",
         [](const ScratchDir &d) {
             mkfifo((d / "f").c_str(), 0644);
             return d / "f";
         },
         false, KeepResult::LEFT_ALONE, "/f is no longer a regular file"},
        {"a file over the limit",
         [](const ScratchDir &d) {
             put_file(d / "f", std::string(LIMIT + 1, 'x'));
             return d / "f";
         },
         false, KeepResult::LEFT_ALONE, "/f is too large to be a test file; it is left as it is"},
        {"a missing directory", [](const ScratchDir &d) { return d / "gone/f"; }, false,
         KeepResult::FAILED_FOR_NOW, "(No such file or directory)"},
        {"a file made read-only",
         [](const ScratchDir &d) {
             put_file(d / "f", "theirs");
             chmod((d / "f").c_str(), 0444);
             return d / "f";
         },
         false, KeepResult::LEFT_ALONE, "/f is read-only; it is left as it is"},
        {"a link planted as the lock file",
         [](const ScratchDir &d) {
             symlink("elsewhere", (d / ".f.lock").c_str());
             return d / "f";
         },
         false, KeepResult::FAILED, "cannot open the lock file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string path = c.make(d);
        // Read only what is a regular file: a FIFO would wait for a writer.
        struct stat st;
        const bool regular = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const std::string before = regular ? file_bytes(path) : "";
        const KeepOutcome out = rewrite_kept_file(path, LIMIT, "a test file",
                                                  [&](bool, const std::vector<std::uint8_t> &, std::string &o) {
                                                      o = "ours";
                                                      return c.refuse ? std::string("is not ours; it is left as it is")
                                                                      : std::string();
                                                  });
        EXPECT_EQ(out.result, c.result);
        EXPECT_NE(out.problem.find(c.problem_has), std::string::npos) << out.problem;
        EXPECT_EQ(regular ? file_bytes(path) : "", before);
    }
}

// A lock another program holds: the rewrite waits no longer than it was
// told to, nor than its stop allows, changes nothing meanwhile, and goes
// through once the lock is let go within its wait.
TEST_F(KeptFile, ALockHeldElsewhereIsWaitedForAsLongAsAllowed)
{
    const std::string path = dir / "games.vrp";
    ASSERT_TRUE(put_file(path, "old"));
    ASSERT_EQ(put_whole(path, "old").result, KeepResult::WRITTEN);  // the lock file made
    // Another open of the lock file is another holder, even in this process.
    const int held = open(lock_file_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const auto put = [&](const LockWait &wait) {
        return rewrite_kept_file(
            path, LIMIT, "a test file",
            [](bool, const std::vector<std::uint8_t> &, std::string &o) {
                o = "new";
                return std::string();
            },
            wait);
    };
    static bool stop_now = false;
    const struct {
        const char *what;
        LockWait wait;
    } cases[] = {
        {"one try", lock_wait_for(0)},
        {"a short wait", lock_wait_for(0.2)},
        {"a long wait, stopped", lock_wait_for(600, [] { return stop_now; })},
    };
    stop_now = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const KeepOutcome out = put(c.wait);
        EXPECT_EQ(out.result, KeepResult::LOCK_HELD);
        EXPECT_EQ(out.problem, "another program holds the lock file " + lock_file_path(path));
        EXPECT_EQ(file_bytes(path), "old");
    }
    // Let go within a wait: the write goes through.
    std::thread letting_go([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(held);
    });
    const KeepOutcome out = put(lock_wait_for(600));
    letting_go.join();
    EXPECT_EQ(out.result, KeepResult::WRITTEN) << out.problem;
    EXPECT_EQ(file_bytes(path), "new");
}

// A full disk: the file as it was, nothing left behind, and once there is
// room the same write goes through.
TEST_F(KeptFile, FullDiskFailsForNowAndLeavesTheFileAsItWas)
{
    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    const std::string target = disk / "games.vrp";
    ASSERT_TRUE(put_file(target, std::string(8000, 'o')));
    ASSERT_EQ(put_whole(target, "o").result, KeepResult::WRITTEN);  // the lock file made
    ASSERT_TRUE(put_file(target, std::string(8000, 'o')));
    ASSERT_TRUE(disk.fill("filler"));
    const std::string bigger(20000, 'n');
    const KeepOutcome full = put_whole(target, bigger);
    EXPECT_EQ(full.result, KeepResult::FAILED_FOR_NOW);
    EXPECT_NE(full.problem.find("No space left on device"), std::string::npos) << full.problem;
    EXPECT_EQ(file_bytes(target), std::string(8000, 'o'));
    EXPECT_EQ(names_in(disk / "."), (std::vector<std::string>{".games.vrp.lock", "filler", "games.vrp"}));
    ASSERT_EQ(unlink((disk / "filler").c_str()), 0);
    EXPECT_EQ(put_whole(target, bigger).result, KeepResult::WRITTEN);
    EXPECT_EQ(file_bytes(target), bigger);
}

// The new file looks like the old one: owner, group, mode, set-id bits and
// access list. Another user's write keeps the mode, and the group that
// becomes the file's gets only what everyone had.
TEST_F(KeptFile, NewFileLooksLikeTheOldOneAndItsGroupGainsNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving files away needs root";
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const struct {
        const char *what;
        mode_t mode;
        uid_t owner;
        gid_t group;
        const char *acl;  // set on the old file, or nullptr
        bool by_nobody;   // written by the user nobody (in no group of the file's)
        mode_t new_mode;
        uid_t new_owner;
        gid_t new_group;
    } cases[] = {
        {"mode and owner", 0640, 65534, 65534, nullptr, false, 0640, 65534, 65534},
        {"set-group-id", 02664, 1, 1, nullptr, false, 02664, 1, 1},
        {"an access list", 0660, 0, 0, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---", false, 0660, 0, 0},
        {"another user's file", 0646, 0, 0, nullptr, true, 0666, 65534, 65534},
        {"another user's file, group closed", 0606, 0, 0, nullptr, true, 0666, 65534, 65534},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "games.vrp";
        ASSERT_TRUE(put_file(path, "old"));
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.acl) {
            acl_t acl = acl_from_text(c.acl);
            ASSERT_NE(acl, nullptr);
            const int set = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);
            acl_free(acl);
            if (set != 0)
                GTEST_SKIP() << "this file system keeps no access lists";
        }
        const std::string list_before = access_list_text(path);
        if (c.by_nobody) {
            ASSERT_EQ(as_nobody([&] { return put_whole(path, "new").problem; }), "+");
        } else {
            ASSERT_EQ(put_whole(path, "new").problem, "");
        }
        EXPECT_EQ(file_bytes(path), "new");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.new_mode);
        EXPECT_EQ(st.st_uid, c.new_owner);
        EXPECT_EQ(st.st_gid, c.new_group);
        if (c.acl) {
            EXPECT_EQ(access_list_text(path), list_before);
        }
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

// Names up to the directory's limit: the lock file and the new file fit
// beside them, two long names that differ only at the end get their own
// lock files, and a short name keeps its own name in them.
TEST_F(KeptFile, NamesUpToTheLimitWork)
{
    const std::string longest(255, 'a');
    const std::string other = std::string(254, 'a') + "b";
    for (const std::string &name : {longest, other, std::string(236, 'c'), std::string(237, 'd')}) {
        SCOPED_TRACE(name.size());
        const KeepOutcome out = add_line(dir / name, "one");
        EXPECT_EQ(out.result, KeepResult::WRITTEN) << out.problem;
        EXPECT_EQ(file_bytes(dir / name), "one\n");
        EXPECT_LE(name_of(lock_file_path(dir / name)).size(), 255u);
    }
    EXPECT_NE(lock_file_path(dir / longest), lock_file_path(dir / other));
    EXPECT_EQ(lock_file_path(dir / "games.vrp"), dir / ".games.vrp.lock");
    EXPECT_EQ(lock_file_path("games.vrp"), ".games.vrp.lock");
    EXPECT_EQ(names_in(dir.path()).size(), 8u);
}

// Writers in many processes at once, each adding lines through the lock:
// every line of every writer is there, once, in each writer's order.
TEST_F(KeptFile, WritersAtOnceLoseNothing)
{
    constexpr int WRITERS = 6, LINES = 25, ROUNDS = 4;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        const std::string path = dir / ("shared" + std::to_string(round));
        std::vector<pid_t> children;
        for (int w = 0; w < WRITERS; ++w) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                for (int i = 0; i < LINES; ++i)
                    if (add_line(path, std::to_string(w) + " " + std::to_string(i)).result != KeepResult::WRITTEN)
                        _exit(1);
                _exit(0);
            }
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = -1;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::vector<int> next(WRITERS, 0);
        std::FILE *f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        int w, i, lines = 0;
        while (std::fscanf(f, "%d %d", &w, &i) == 2) {
            ASSERT_TRUE(w >= 0 && w < WRITERS);
            EXPECT_EQ(i, next[w]++) << "writer " << w;
            ++lines;
        }
        std::fclose(f);
        EXPECT_EQ(lines, WRITERS * LINES);
    }
}

} // namespace
