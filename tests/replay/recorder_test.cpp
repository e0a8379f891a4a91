// SPDX-License-Identifier: MIT
// --record FILE: the games of a run go after the games FILE holds, which
// stay byte for byte; whatever FILE is that no replay should replace is
// refused before a game, and left exactly as it was; a failed write loses
// nothing and is tried again with the next game; a game the run's end cuts
// short is kept as interrupted; and what could not be kept is counted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/flags.h"
#include "core/kept_file.h"
#include "replay/game_seeds.h"
#include "replay/recorder.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "support/headless.h"
#include "support/scratch_files.h"

namespace {

const std::string FIXTURES = VORLEN_REPLAY_FIXTURES;
constexpr std::uint16_t ESC = 1u << 0, D = 1u << 4, LEFT = 1u << 7;

// Thrust for a while, then ESC from tick `esc_at` (1-based) on; 0: never.
std::vector<std::uint16_t> game_keys(std::size_t ticks, std::size_t esc_at)
{
    std::vector<std::uint16_t> keys;
    for (std::size_t t = 1; t <= ticks; ++t)
        keys.push_back((std::uint16_t)((t / 30 % 2 ? D : LEFT) | (esc_at && t >= esc_at ? ESC : 0)));
    return keys;
}

// The play screen's ticks as the frame loop runs them with the recorder at
// its edge; the keys are the player's, as the library leaves them in key[].
void play_ticks(const std::vector<std::uint16_t> &keys)
{
    PlayScreen::enter();
    RecordingEdge::entered();
    for (std::uint16_t mask : keys) {
        feed_key_mask(mask);
        RecordingEdge::before_update();
        PlayScreen::update();
        RecordingEdge::after_update();
    }
    tick_counter.store(0);
    feed_key_mask(0);
}

// A whole game left with ESC, kept as the loop keeps it.
void play_game(std::size_t ticks)
{
    play_ticks(game_keys(ticks, ticks - 2));
    ASSERT_TRUE(PlayScreen::is_finished());
    finish_recorded_game();
    quit_requested = screen_done = false;
}

std::string check_output(const std::string &path, int &status)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    status = check_replay_to(path.c_str(), out, err);
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
        text.push_back((char)c);
    std::fclose(out);
    std::fclose(err);
    return text;
}

// The bytes of game i of a file, past its metadata block in version 3:
// the same bytes whichever version holds the game.
std::string game_bytes(const std::string &file, std::size_t index)
{
    ReplayContents c;
    if (!validate_replay((const std::uint8_t *)file.data(), file.size(), c).empty() || index >= c.game_count)
        return "";
    GameCursor cursor = first_game(c);
    for (std::size_t i = 0; i < index; ++i)
        next_game(cursor);
    const std::uint8_t *start = cursor.at;
    if (c.version >= FIRST_METADATA_VERSION)
        start += METADATA_LENGTH_BYTES + (start[0] | start[1] << 8);
    next_game(cursor);
    return std::string((const char *)start, (std::size_t)(cursor.at - start));
}

std::uint32_t game_count(const std::string &file)
{
    ReplayContents c;
    return validate_replay((const std::uint8_t *)file.data(), file.size(), c).empty() ? c.game_count : 0;
}

class Recorder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        release_all_input();
    }
    void TearDown() override
    {
        release_all_input();
        quit_requested = screen_done = false;
    }
    std::string fixture(const char *name) const { return file_bytes(FIXTURES + "/" + name); }
    ScratchDir dir;
};

// ---- refusals -------------------------------------------------------------

struct Refusal {
    const char *what;
    std::string name;  // what --record is given, in the scratch directory unless absolute
    std::function<void(const ScratchDir &)> make;
    std::string why;
};

// A device anyone may look at, without root to make one.
const char SOME_DEVICE[] = "/dev/null";

bool is_device(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// What is at a name without following it: its kind, mode and bytes.
std::string look_at(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    std::string look = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
    if (S_ISREG(st.st_mode))
        look += " " + file_bytes(path);
    return look;
}

TEST_F(Recorder, WhatNoReplayShouldReplaceIsRefusedAndLeftAsItWas)
{
    const std::string every_key = fixture("every_key.vrp");
    std::string flipped = every_key;
    flipped[100] ^= 0x04;
    std::string newer = every_key;
    newer[8] = 4;
    const std::vector<Refusal> cases = {
        {"a text file", "notes.txt", [](const ScratchDir &d) { put_file(d / "notes.txt", "shopping\n"); },
         "the file is not a vorlen replay"},
        {"a damaged replay", "games.vrp", [&](const ScratchDir &d) { put_file(d / "games.vrp", flipped); },
         "the file has a bad checksum"},
        {"a cut replay", "games.vrp",
         [&](const ScratchDir &d) { put_file(d / "games.vrp", every_key.substr(0, 1000)); },
         "the file is cut short"},
        {"a newer replay", "games.vrp", [&](const ScratchDir &d) { put_file(d / "games.vrp", newer); },
         "the file is replay version 4; this game reads versions 1 to 3"},
        {"a directory", "games.vrp", [](const ScratchDir &d) { mkdir((d / "games.vrp").c_str(), 0755); },
         "it is a directory"},
        {"a device", SOME_DEVICE, [](const ScratchDir &) {}, "it is a device"},
        {"a socket", "sock",
         [](const ScratchDir &d) {
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr = {};
             addr.sun_family = AF_UNIX;
             std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (d / "sock").c_str());
             bind(s, (const sockaddr *)&addr, sizeof addr);
             close(s);
         },
         "it is a socket"},
        {"a read-only replay", "games.vrp",
         [&](const ScratchDir &d) {
             put_file(d / "games.vrp", every_key);
             chmod((d / "games.vrp").c_str(), 0444);
         },
         "it is read-only"},
        {"a link to a read-only replay", "link.vrp",
         [&](const ScratchDir &d) {
             put_file(d / "games.vrp", every_key);
             chmod((d / "games.vrp").c_str(), 0444);
             symlink("games.vrp", (d / "link.vrp").c_str());
         },
         "it is read-only"},
        {"links in a loop", "a",
         [](const ScratchDir &d) {
             symlink("b", (d / "a").c_str());
             symlink("a", (d / "b").c_str());
         },
         "its links lead nowhere (Too many levels of symbolic links)"},
        {"a missing directory", "missing/games.vrp", [](const ScratchDir &) {},
         "its directory does not exist"},
        {"a file for a directory", "notes.txt/games.vrp",
         [](const ScratchDir &d) { put_file(d / "notes.txt", "shopping\n"); },
         "its directory is not a directory"},
    };
    bool device_tried = false;
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.name == SOME_DEVICE) {
            device_tried = is_device(SOME_DEVICE);
            if (!device_tried)
                continue;
        }
        ScratchDir d;
        ASSERT_TRUE(d.ok());
        c.make(d);
        const std::string path = c.name[0] == '/' ? c.name : d / c.name;
        const std::string look_before = look_at(path);
        const std::vector<std::string> names = names_in(d.path());
        std::vector<std::string> looks;
        for (const std::string &n : names)
            looks.push_back(look_at(d / n));

        EXPECT_EQ(prepare_recording(path), c.why);
        EXPECT_EQ(look_at(path), look_before) << "it changed";
        EXPECT_EQ(names_in(d.path()), names) << "a name came or went";
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(look_at(d / names[i]), looks[i]) << names[i] << " changed";
    }
    if (!device_tried)
        GTEST_SKIP() << "every case but the device's: " << SOME_DEVICE << " is no device here";
}

// A FIFO is looked at without waiting for a writer and without reading
// what a writer left in it.
TEST_F(Recorder, FifoIsRefusedWithoutBlockingOrTakingItsBytes)
{
    const std::string fifo = dir / "games.vrp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "waiting", 7), 7);
    EXPECT_EQ(prepare_recording(fifo), "it is a FIFO");
    char back[16] = {};
    EXPECT_EQ(read(fd, back, sizeof back), 7);
    EXPECT_EQ(std::string(back), "waiting");
    close(fd);

    // Standard output on a pipe, reached through /dev/stdout's links.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::fflush(stdout);
    const int saved = dup(1);
    ASSERT_EQ(dup2(ends[1], 1), 1);
    const std::string why = prepare_recording("/dev/stdout");
    dup2(saved, 1);
    close(saved);
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(why, "it is a FIFO");
}

// Another user, whose the file and the directory are not: refused at start.
// Root writes anything, so the test gives the check to the user nobody.
TEST_F(Recorder, FileOrDirectoryTheUserCannotWriteIsRefused)
{
    ASSERT_TRUE(put_file(dir / "games.vrp", fixture("every_key.vrp")));
    ASSERT_EQ(chmod((dir / "games.vrp").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // Root's file, anyone's to write, in a directory like /tmp: nobody could
    // write it but never replace it.
    ASSERT_EQ(mkdir((dir / "sticky").c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "sticky").c_str(), 01777), 0);
    ASSERT_TRUE(put_file(dir / "sticky/games.vrp", fixture("every_key.vrp")));
    ASSERT_EQ(chmod((dir / "sticky/games.vrp").c_str(), 0666), 0);
    const struct {
        std::string name;
        std::string why;
    } cases[] = {
        {"games.vrp", "it cannot be written (Permission denied)"},
        {"new.vrp", "its directory cannot take a new file (Permission denied)"},
        {"sticky/games.vrp", "it is another user's file in a directory where only its owner may replace it"},
    };
    if (geteuid() != 0 && getuid() != 0) {
        GTEST_SKIP() << "the files are this user's own; run as root to try them as another user";
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_ends[0]);
            // "+" and the answer once the child is nobody; "-" when it cannot be.
            const bool nobody =
                setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
            const std::string said = nobody ? "+" + prepare_recording(dir / c.name) : "-";
            const ssize_t n = write(pipe_ends[1], said.data(), said.size());
            _exit(n == (ssize_t)said.size() ? 0 : 3);
        }
        close(pipe_ends[1]);
        std::string why;
        char buf[256];
        for (ssize_t n; (n = read(pipe_ends[0], buf, sizeof buf)) > 0;)
            why.append(buf, (std::size_t)n);
        close(pipe_ends[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(why.substr(0, 1), "+") << "the child could not become nobody";
        EXPECT_EQ(why.substr(1), c.why);
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"games.vrp", "sticky"}));
    EXPECT_EQ(names_in(dir / "sticky"), std::vector<std::string>{"games.vrp"});
    EXPECT_EQ(file_bytes(dir / "games.vrp"), fixture("every_key.vrp"));
}

// ---- appending --------------------------------------------------------------

// Onto a version-1 replay: its games stay the bytes they were (behind an
// empty metadata block), ahead of this run's; the file becomes version 3,
// keeps its mode and owner, and every game checks out.
TEST_F(Recorder, GamesGoAfterTheGamesTheFileHolds)
{
    const std::string old = fixture("every_key.vrp");
    const std::string path = dir / "games.vrp";
    ASSERT_TRUE(put_file(path, old));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }

    ASSERT_EQ(prepare_recording(path), "");
    EXPECT_EQ(file_bytes(path), old) << "looking at the file changed it";
    start_recording();
    play_game(200);
    const std::string after_one = file_bytes(path);
    EXPECT_EQ(game_count(after_one), 3u);
    play_game(90);
    EXPECT_EQ(end_recording(), 0);

    const std::string now = file_bytes(path);
    ASSERT_EQ(game_count(now), 4u);
    EXPECT_EQ(now[8], 3) << "version";
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(game_bytes(now, i), game_bytes(old, i)) << "old game " << i + 1;
    EXPECT_EQ(game_bytes(now, 2), game_bytes(after_one, 2));
    int status = -1;
    const std::string out = check_output(path, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("game 1: score 105 ok\ngame 2: score 135 ok\ngame 3: ", 0), 0u) << out;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".games.vrp.lock", "games.vrp"}));
}

// New files, empty files and links: each ends as a replay of this run's
// games; the link stays a link and what it leads to gets them; the file's
// neighbours are never touched.
TEST_F(Recorder, NewEmptyAndLinkedFilesTakeTheGames)
{
    ASSERT_EQ(mkdir((dir / "a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
    ASSERT_TRUE(put_file(dir / "b/games.vrp", fixture("left_with_esc.vrp")));
    ASSERT_EQ(symlink("../b/games.vrp", (dir / "a/link.vrp").c_str()), 0);
    ASSERT_EQ(symlink("../b/later.vrp", (dir / "a/dangling.vrp").c_str()), 0);
    ASSERT_TRUE(put_file(dir / "a/empty.vrp", ""));
    ASSERT_TRUE(put_file(dir / "a/notes.tmp", "the player's notes"));
    const struct {
        std::string given;
        std::string written;
        std::uint32_t games;
    } cases[] = {
        {"a/notes", "a/notes", 1},
        {"a/empty.vrp", "a/empty.vrp", 1},
        {"a/link.vrp", "b/games.vrp", 2},
        {"a/dangling.vrp", "b/later.vrp", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_EQ(prepare_recording(dir / c.given), "");
        start_recording();
        play_game(70);
        EXPECT_EQ(end_recording(), 0);
        EXPECT_EQ(game_count(file_bytes(dir / c.written)), c.games);
    }
    char target[64] = {};
    ASSERT_GT(readlink((dir / "a/link.vrp").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), "../b/games.vrp");
    EXPECT_EQ(file_bytes(dir / "a/notes.tmp"), "the player's notes");
    EXPECT_EQ(names_in(dir / "a"), (std::vector<std::string>{".empty.vrp.lock", ".notes.lock", "dangling.vrp",
                                                             "empty.vrp", "link.vrp", "notes", "notes.tmp"}));
    EXPECT_EQ(names_in(dir / "b"),
              (std::vector<std::string>{".games.vrp.lock", ".later.vrp.lock", "games.vrp", "later.vrp"}));
}

// A name as long as the system takes: the names the writer puts beside it
// still fit, and the file checks out.
TEST_F(Recorder, LongestNameRecordsAndChecks)
{
    const std::string path = dir / std::string(255, 'g');
    ASSERT_EQ(prepare_recording(path), "");
    start_recording();
    play_game(80);
    EXPECT_EQ(end_recording(), 0);
    int status = -1;
    const std::string out = check_output(path, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("game 1: score ", 0), 0u) << out;
    EXPECT_EQ(names_in(dir.path()).size(), 2u) << "the file and its lock file";
}

// Each game is kept with the player's name, the time it began, today's
// rules and the random mode, whatever version the file was: the games it
// held read as before (with their own metadata, or none), and all check.
TEST_F(Recorder, EachGameKeepsWhoPlayedItAndWhen)
{
    struct Case {
        const char *fixture;  // "" for a new file
        std::size_t old_games;
        std::string old_lines;
    };
    const std::vector<Case> cases = {
        {"", 0, ""},
        {"left_with_esc.vrp", 1, "game 1: score 37 ok\n"},
        {"interrupted.vrp", 2, "game 1: score 9 ok\ngame 2: score 38 ok (interrupted)\n"},
        {"named_random.vrp", 1, "game 1: score 37 ok\n"},
    };
    const std::string name = "Zo\xc3\xab \xe5\x90\x8d";
    for (const Case &c : cases) {
        SCOPED_TRACE(*c.fixture ? c.fixture : "a new file");
        const std::string path = dir / "games.vrp";
        std::remove(path.c_str());
        ReplayFile old;
        if (*c.fixture) {
            ASSERT_TRUE(put_file(path, fixture(c.fixture)));
            ASSERT_EQ(read_replay_file(path.c_str(), old), "");
        }
        ASSERT_EQ(prepare_recording(path), "");
        start_recording(name);
        const std::int64_t before = (std::int64_t)std::time(nullptr);
        play_game(150);
        const std::int64_t after = (std::int64_t)std::time(nullptr);
        EXPECT_EQ(end_recording(), 0);

        const std::string now = file_bytes(path);
        EXPECT_EQ(now[8], 3) << "version";
        ReplayFile f;
        ASSERT_EQ(read_replay_file(path.c_str(), f), "");
        ASSERT_EQ(f.games.size(), c.old_games + 1);
        for (std::size_t i = 0; i < c.old_games; ++i) {
            EXPECT_EQ(f.games[i].has_metadata, old.games[i].has_metadata);
            EXPECT_EQ(f.games[i].metadata.name, old.games[i].metadata.name);
            EXPECT_EQ(f.games[i].metadata.started, old.games[i].metadata.started);
            EXPECT_EQ(f.games[i].keys, old.games[i].keys);
        }
        const ReplayGame &g = f.games.back();
        ASSERT_TRUE(g.has_metadata);
        EXPECT_EQ(g.metadata.name, name);
        EXPECT_GE(g.metadata.started, before);
        EXPECT_LE(g.metadata.started, after);
        EXPECT_EQ(g.metadata.rules, RULES_VERSION);
        EXPECT_EQ(g.metadata.mode, GameMode::RANDOM);
        EXPECT_EQ(g.metadata.day, 0u);
        EXPECT_EQ(g.seed, (std::uint32_t)g.metadata.started) << "seeded from the same clock";
        int status = -1;
        const std::string out = check_output(path, status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.rfind(c.old_lines + "game " + std::to_string(c.old_games + 1) + ": score ", 0), 0u) << out;
    }
}

// ---- failures and the run's end ---------------------------------------------

// A full disk: the file stays as it was, a warning comes at once, and the
// next game's write carries both games.
TEST_F(Recorder, FullDiskWarnsAndTheNextGameTriesAgain)
{
    SmallDisk disk(128);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();
    const std::string path = disk / "games.vrp";
    const std::string old = fixture("left_with_esc.vrp");
    ASSERT_TRUE(put_file(path, old));
    ASSERT_EQ(prepare_recording(path), "");
    start_recording();
    ASSERT_TRUE(disk.fill("filler"));

    testing::internal::CaptureStderr();
    play_game(900);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warning.rfind("vorlen: warning: game 1 of this run is not kept in " + path + " yet: ", 0), 0u)
        << warning;
    EXPECT_NE(warning.find("No space left on device"), std::string::npos) << warning;
    EXPECT_EQ(file_bytes(path), old);

    ASSERT_EQ(unlink((disk / "filler").c_str()), 0);
    testing::internal::CaptureStderr();
    play_game(80);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(game_count(file_bytes(path)), 3u);
    EXPECT_EQ(game_bytes(file_bytes(path), 0), game_bytes(old, 0));

    // Full again for the last game: the run ends saying so, with status 1.
    ASSERT_TRUE(disk.fill("filler"));
    testing::internal::CaptureStderr();
    play_game(900);
    const int status = end_recording();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("\nvorlen: 1 game of this run could not be kept in " + path + "\n"), std::string::npos)
        << said;
    EXPECT_EQ(game_count(file_bytes(path)), 3u);
    EXPECT_EQ(names_in(disk / "."), (std::vector<std::string>{".games.vrp.lock", "filler", "games.vrp"}));
}

// The run ends in the middle of a game: the game is kept as interrupted,
// with every tick run, and checks out. A game that ran no tick is nothing.
TEST_F(Recorder, GameInProgressIsKeptAsInterrupted)
{
    const std::string path = dir / "games.vrp";
    ASSERT_EQ(prepare_recording(path), "");
    start_recording();
    play_ticks({});
    EXPECT_EQ(end_recording(), 0);
    EXPECT_FALSE(std::ifstream(path).good()) << "a game of no ticks was written";

    ASSERT_EQ(prepare_recording(path), "");
    start_recording();
    play_game(100);
    play_ticks(game_keys(321, 0));
    ASSERT_FALSE(PlayScreen::is_finished());
    EXPECT_EQ(end_recording(), 0);
    ReplayFile f;
    ASSERT_EQ(read_replay_file(path.c_str(), f), "");
    ASSERT_EQ(f.games.size(), 2u);
    EXPECT_EQ(f.games[1].ending, GameEnding::INTERRUPTED);
    EXPECT_EQ(f.games[1].end_tick, 0u);
    EXPECT_EQ(f.games[1].keys, game_keys(321, 0));
    int status = -1;
    const std::string out = check_output(path, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\ngame 2: score " + std::to_string(f.games[1].score) + " ok (interrupted)\n"),
              std::string::npos)
        << out;
}

// Another program put its own file there between two games: a replay
// takes the next game after its own games; anything else is left as that
// program made it, said, and the game that could not go in is counted.
TEST_F(Recorder, FileReplacedByAnotherProgramBetweenGames)
{
    const struct {
        const char *what;
        std::string theirs;
        int status;
        std::uint32_t games;     // in the file at the end
        std::string said;        // a line of the warnings
    } cases[] = {
        {"another replay", fixture("every_key.vrp"), 0, 3, ""},
        {"a text file", "shopping\n", 1, 0,
         " is no longer a replay (it is not a vorlen replay); it is left as it is\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        const std::string path = d / "games.vrp";
        ASSERT_EQ(prepare_recording(path), "");
        start_recording();
        play_game(60);
        ASSERT_TRUE(put_file(d / "theirs", c.theirs));
        ASSERT_EQ(std::rename((d / "theirs").c_str(), path.c_str()), 0);

        testing::internal::CaptureStderr();
        play_game(60);
        const int status = end_recording();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(game_count(file_bytes(path)), c.games);
        if (c.status == 0) {
            EXPECT_EQ(said, "");
            for (std::size_t i = 0; i < 2; ++i)
                EXPECT_EQ(game_bytes(file_bytes(path), i), game_bytes(c.theirs, i));
        } else {
            EXPECT_EQ(said, "vorlen: warning: game 2 of this run is not kept in " + path + ": " + path + c.said +
                                "vorlen: 1 game of this run could not be kept in " + path + "\n");
            EXPECT_EQ(file_bytes(path), c.theirs);
        }
    }
}

// A file made read-only while the run goes on is not replaced: the game
// that comes then is told as not kept (not "yet": it will not be until the
// player acts), and counted at the end.
TEST_F(Recorder, AFileMadeReadOnlyDuringTheRunIsLeftAlone)
{
    const std::string path = dir / "games.vrp";
    ASSERT_EQ(prepare_recording(path), "");
    start_recording();
    play_game(60);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const std::string before = file_bytes(path);
    struct stat was;
    ASSERT_EQ(stat(path.c_str(), &was), 0);

    testing::internal::CaptureStderr();
    play_game(60);
    const int status = end_recording();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "vorlen: warning: game 2 of this run is not kept in " + path + ": " + path +
                        " is read-only; it is left as it is\n"
                        "vorlen: 1 game of this run could not be kept in " +
                        path + "\n");
    EXPECT_EQ(file_bytes(path), before);
    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode, was.st_mode);
}

// A game the reader would refuse (a daily game of a day past the
// calendar's end, as a clock past 9999 would give) is never written: the
// file stays a file every reader takes, and the game is counted as lost.
TEST_F(Recorder, AGameTheReaderWouldRefuseIsNeverWritten)
{
    const std::string path = dir / "games.vrp";
    const std::string old = fixture("left_with_esc.vrp");
    ASSERT_TRUE(put_file(path, old));
    ASSERT_EQ(prepare_recording(path), "");
    start_recording();
    SeedChoice past_the_calendar;
    past_the_calendar.mode = GameMode::DAILY;
    past_the_calendar.day = 100000101;
    past_the_calendar.seed = 5;
    choose_seeds(past_the_calendar);
    testing::internal::CaptureStderr();
    play_game(60);
    choose_seeds(SeedChoice());
    const int status = end_recording();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "vorlen: warning: game 1 of this run cannot be kept in " + path +
                        ": the game has a challenge day that is not a date (100000101)\n"
                        "vorlen: 1 game of this run could not be kept in " +
                        path + "\n");
    EXPECT_EQ(file_bytes(path), old);
}

// Another run's lock: the game's end is never held up by it. The game is
// tried again between frames, goes in once the lock is let go, and past
// its wait is told as not kept yet and carried by the next game; at the
// run's end the lock is waited for no longer than told.
TEST_F(Recorder, ALockAnotherRunHoldsNeverHoldsUpTheGame)
{
    const std::string path = dir / "games.vrp";
    ASSERT_EQ(prepare_recording(path), "");
    start_recording();
    play_game(60);
    ASSERT_EQ(game_count(file_bytes(path)), 1u);
    const auto hold = [&] {
        const int fd = open(lock_file_path(path).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
        return fd;
    };

    // Let go soon: the next try between frames keeps the game.
    int held = hold();
    testing::internal::CaptureStderr();
    play_game(60);
    keep_waiting_games();
    EXPECT_EQ(game_count(file_bytes(path)), 1u);
    close(held);
    keep_waiting_games();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(game_count(file_bytes(path)), 2u);

    // Held past the wait: told once, then carried by the next game.
    held = hold();
    testing::internal::CaptureStderr();
    play_game(60);
    const auto told_by =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(RECORD_LOCK_WAIT + 0.5));
    while (std::chrono::steady_clock::now() < told_by) {
        keep_waiting_games();
        usleep(20 * 1000);
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vorlen: warning: game 3 of this run is not kept in " + path +
                        " yet: another program holds the lock file " + lock_file_path(path) + "\n");
    close(held);
    play_game(60);
    EXPECT_EQ(game_count(file_bytes(path)), 4u);

    // At the end: waited for as told, then counted.
    held = hold();
    testing::internal::CaptureStderr();
    play_game(60);
    const int status = end_recording(lock_wait_for(0.2));
    said = testing::internal::GetCapturedStderr();
    close(held);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "vorlen: warning: game 5 of this run is not kept in " + path +
                        ": another program holds the lock file " + lock_file_path(path) +
                        "\n"
                        "vorlen: 1 game of this run could not be kept in " +
                        path + "\n");
    EXPECT_EQ(game_count(file_bytes(path)), 4u);
    int check = -1;
    check_output(path, check);
    EXPECT_EQ(check, 0);
}

// A file at the limit of what a replay may hold takes no more games: it is
// never made into a file no reader would take.
TEST_F(Recorder, FileAtItsLimitTakesNoMoreGames)
{
    ReplayFile full;
    const std::size_t games = MAX_FILE_TICKS / MAX_GAME_TICKS;
    for (std::size_t i = 0; i < games; ++i) {
        ReplayGame g;
        g.ending = GameEnding::INTERRUPTED;
        g.keys.assign(MAX_GAME_TICKS, 0);
        g.checkpoints.assign(checkpoint_count_for(MAX_GAME_TICKS), 0);
        full.games.push_back(std::move(g));
    }
    const std::string path = dir / "full.vrp";
    ASSERT_EQ(write_replay_file(path.c_str(), full), "");
    full.games.clear();
    const std::string before = file_bytes(path);

    ASSERT_EQ(prepare_recording(path), "");
    start_recording();
    testing::internal::CaptureStderr();
    play_game(60);
    const int status = end_recording();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find(path + " would grow past what a replay may hold"), std::string::npos) << said;
    EXPECT_EQ(file_bytes(path), before);
}

} // namespace
