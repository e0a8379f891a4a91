// SPDX-License-Identifier: MIT
// The answers the program gives on standard output (--help, --version,
// --check-replay) when that output cannot be written: into a full disk
// (/dev/full) or a pipe nobody reads. The program says so and ends with
// status 1, never 0 with its answer lost.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "e2e/window_harness.h"

using namespace e2e;

namespace {

const Ms END_LIMIT(10000);

struct GameRun {
    int status = -1;   // exit status; -1 when it did not exit by itself
    std::string err;
};

// Runs the game from data/ without a display, its standard output on
// `out_fd`, SIGPIPE at its default as a shell leaves it.
GameRun run_game(const std::vector<std::string> &args, int out_fd, const std::string &scratch)
{
    const std::string err_path = scratch + "/stderr";
    std::vector<std::string> words{game_path()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const std::string data = data_dir();
    // No display, and a settings place of its own.
    std::vector<std::string> env_words{"XDG_CONFIG_HOME=" + scratch};
    for (char **e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0 && std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
            env_words.push_back(*e);
    std::vector<char *> env;
    for (std::string &e : env_words)
        env.push_back(&e[0]);
    env.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 || chdir(data.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), env.data());
        _exit(127);
    }
    GameRun run;
    if (pid < 0)
        return run;
    const auto deadline = Clock::now() + END_LIMIT;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(Ms(10));
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.err = read_file(err_path);
    return run;
}

struct OutputCase {
    const char *name;
    std::vector<std::string> args;
};

void PrintTo(const OutputCase &c, std::ostream *out) { *out << c.name; }

class UnwritableOutput : public testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override { scratch = make_temp_dir("stdout"); }
    void TearDown() override { remove_tree(scratch); }

    void expect_refused(const GameRun &run, const char *where)
    {
        SCOPED_TRACE(where);
        EXPECT_EQ(run.status, 1) << run.err;
        // One line that says what failed, and nothing else.
        EXPECT_EQ(run.err.rfind("vorlen: cannot write to standard output", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }

    std::string scratch;
};

TEST_P(UnwritableOutput, IntoAFullDiskEndsWithOne)
{
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const GameRun run = run_game(GetParam().args, full, scratch);
    close(full);
    expect_refused(run, "/dev/full");
}

// The pipe's reading end is closed before the game starts: every write fails.
TEST_P(UnwritableOutput, IntoAClosedPipeEndsWithOne)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const GameRun run = run_game(GetParam().args, fds[1], scratch);
    close(fds[1]);
    expect_refused(run, "closed pipe");
}

// The same answers into a file that takes them end as they always did.
TEST_P(UnwritableOutput, IntoAFileEndsWithZero)
{
    const std::string path = scratch + "/stdout";
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    const GameRun run = run_game(GetParam().args, file, scratch);
    close(file);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(read_file(path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UnwritableOutput,
    testing::Values(OutputCase{"help", {"--help"}}, OutputCase{"version", {"--version"}},
                    OutputCase{"check_replay",
                               {"--check-replay", source_dir() + "/tests/replay/fixtures/every_key.vrp"}}),
    [](const testing::TestParamInfo<OutputCase> &info) { return info.param.name; });

}  // namespace
