// SPDX-License-Identifier: MIT
// Replacing a file: the new content takes the file's place whole or not at
// all; nothing beside it is created, changed or removed; its mode and owner
// are the ones asked for; and a file someone else put there is left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "replay/safe_write.h"
#include "support/scratch_files.h"

namespace {

std::string replace_with(const std::string &path, const std::string &bytes, const FileStamp *expected,
                         FileStamp &written, const NewFileLook &look = NewFileLook())
{
    return replace_file(path, {{bytes.data(), bytes.size()}}, look, expected, written);
}

class SafeWrite : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    ScratchDir dir;
};

// The pieces make the file, in order; names that look like a writer's
// leftovers, the file's neighbours, are the player's and stay as they were.
TEST_F(SafeWrite, PiecesBecomeTheFileAndNeighboursStayAsTheyWere)
{
    const std::string target = dir / "games.vrp";
    const std::vector<std::string> neighbours = {"games.vrp.tmp", "games.vrp.AAAAAA", "games.vrp~", "notes.tmp"};
    for (const std::string &n : neighbours)
        ASSERT_TRUE(put_file(dir / n, "the player's " + n));
    ASSERT_TRUE(put_file(target, "old"));
    const std::vector<std::string> before = names_in(dir.path());

    FileStamp written;
    const std::string a = "first ", b = "second ", c = "third";
    ASSERT_EQ(replace_file(target, {{a.data(), a.size()}, {b.data(), 0}, {b.data(), b.size()}, {c.data(), c.size()}},
                           NewFileLook(), nullptr, written),
              "");
    EXPECT_EQ(file_bytes(target), "first second third");
    for (const std::string &n : neighbours)
        EXPECT_EQ(file_bytes(dir / n), "the player's " + n) << n;
    EXPECT_EQ(names_in(dir.path()), before);
    FileStamp now;
    ASSERT_EQ(stamp_at(target, now), "");
    EXPECT_TRUE(same_file(now, written));
    EXPECT_EQ(written.size, 18);
}

TEST_F(SafeWrite, NewFileGetsTheModeAndOwnerAsked)
{
    const std::string target = dir / "games.vrp";
    ASSERT_TRUE(put_file(target, "old"));
    FileStamp written;
    NewFileLook look;
    look.mode = 0640;
    const bool root = geteuid() == 0;
    if (root) {
        look.set_owner = true;
        look.owner = 65534;
        look.group = 65534;
    }
    ASSERT_EQ(replace_with(target, "new", nullptr, written, look), "");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

// A file that is not the one last seen there was put there by someone
// else: it stays. Nothing there any more harms nobody: the file is made.
TEST_F(SafeWrite, OnlyTheFileLastSeenIsReplaced)
{
    const std::string target = dir / "games.vrp";
    const struct {
        const char *what;
        void (*meanwhile)(const std::string &path);
        bool replaced;
    } cases[] = {
        {"left alone", [](const std::string &) {}, true},
        {"replaced by another file",
         [](const std::string &p) {
             put_file(p + ".other", "another program's");
             std::rename((p + ".other").c_str(), p.c_str());
         },
         false},
        {"grown in place",
         [](const std::string &p) {
             std::FILE *f = std::fopen(p.c_str(), "ab");
             std::fputs(" and more", f);
             std::fclose(f);
         },
         false},
        {"removed", [](const std::string &p) { unlink(p.c_str()); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(put_file(target, "seen"));
        FileStamp seen;
        ASSERT_EQ(stamp_at(target, seen), "");
        c.meanwhile(target);
        const std::string left = file_bytes(target);
        FileStamp written;
        const std::string problem = replace_with(target, "ours", &seen, written);
        if (c.replaced) {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(file_bytes(target), "ours");
        } else {
            EXPECT_NE(problem.find("was changed by another program"), std::string::npos) << problem;
            EXPECT_EQ(file_bytes(target), left);
        }
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"games.vrp"});
    }

    // Nothing was there, and something is now.
    FileStamp nothing;
    ASSERT_EQ(stamp_at(dir / "new.vrp", nothing), "");
    EXPECT_FALSE(nothing.exists);
    ASSERT_TRUE(put_file(dir / "new.vrp", "someone's"));
    FileStamp written;
    EXPECT_NE(replace_with(dir / "new.vrp", "ours", &nothing, written), "");
    EXPECT_EQ(file_bytes(dir / "new.vrp"), "someone's");
}

// A full disk, a directory gone: the file stays as it was and nothing is
// left behind; once there is room again the same write goes through.
TEST_F(SafeWrite, FailedWriteLeavesTheFileAsItWas)
{
    FileStamp written;
    const std::string gone = dir / "gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    const std::string problem = replace_with(gone + "/games.vrp", "ours", nullptr, written);
    EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});

    SmallDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    const std::string target = disk / "games.vrp";
    ASSERT_TRUE(put_file(target, std::string(8000, 'o')));
    ASSERT_TRUE(disk.fill("filler"));
    const std::string bigger(20000, 'n');
    const std::string full = replace_with(target, bigger, nullptr, written);
    EXPECT_NE(full.find("No space left on device"), std::string::npos) << full;
    EXPECT_EQ(file_bytes(target), std::string(8000, 'o'));
    EXPECT_EQ(names_in(disk / "."), (std::vector<std::string>{"filler", "games.vrp"}));

    ASSERT_EQ(unlink((disk / "filler").c_str()), 0);
    EXPECT_EQ(replace_with(target, bigger, nullptr, written), "");
    EXPECT_EQ(file_bytes(target), bigger);
}

} // namespace
