// SPDX-License-Identifier: MIT
// The command line and the settings file, on the real program: what runs
// without a display, what a bad word on the command line gets, and what the
// settings file does to the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "e2e/desktop_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(10000);
const Ms END_LIMIT(5000);

int line_count(const std::string &text)
{
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

class CommandLine : public WindowTest {
protected:
    ExitResult run(const std::vector<std::string> &args, bool with_display)
    {
        GameOptions options;
        options.args = args;
        options.with_display = with_display;
        h.start_game(options);
        return h.wait_exit(END_LIMIT);
    }
};

struct InfoCase {
    const char *option;
    const char *first_words;   // how standard output begins
};

TEST_F(CommandLine, HelpAndVersionPrintToStdoutWithoutADisplay)
{
    for (const InfoCase &c : {InfoCase{"--help", "Usage: vorlen"}, InfoCase{"-h", "Usage: vorlen"},
                              InfoCase{"--version", "vorlen "}}) {
        SCOPED_TRACE(c.option);
        const ExitResult r = run({c.option}, false);
        EXPECT_TRUE(r.exited_with(0)) << "game " << r << game_output();
        EXPECT_EQ(h.game_stdout().rfind(c.first_words, 0), 0u) << game_output();
        EXPECT_EQ(h.game_stderr(), "");
    }
}

struct UsageCase {
    std::vector<std::string> args;
    std::vector<const char *> named;   // what the error line must name
};

std::string joined(const std::vector<std::string> &args)
{
    std::string out;
    for (const std::string &a : args)
        out += (out.empty() ? "" : " ") + a;
    return out;
}

// Each bad command line ends with status 2, names what is wrong and points
// to --help; with a display there, no window ever opens.
TEST_F(CommandLine, BadWordsEndWithStatusTwoNamingThemAndOpenNoWindow)
{
    const UsageCase cases[] = {
        {{"--bogus"}, {"--bogus"}},
        {{"--scale", "9"}, {"--scale", "'9'"}},
        {{"--scale", "0"}, {"--scale", "'0'"}},
        {{"--scale", "x"}, {"--scale", "'x'"}},
        {{"--scale=auto", "--max-fps", "-1"}, {"--max-fps", "'-1'"}},
        {{"--max-fps"}, {"--max-fps"}},
        {{"--window", "stray"}, {"'stray'"}},
        {{"--re", "x"}, {"'--re'", "ambiguous", "'--record'", "'--replay'"}},
        {{"--record", ""}, {"--record", "''"}},
        {{"--record", "a.vrp", "--record", "b.vrp"}, {"--record"}},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(joined(c.args));
        for (const bool with_display : {false, true}) {
            h.start_game(GameOptions{"", c.args, "", with_display, {}});
            bool window = false;
            const auto second_later = Clock::now() + Ms(1000);
            while (with_display && Clock::now() < second_later && !window) {
                window = !h.mapped_windows().empty();
                std::this_thread::sleep_for(Ms(20));
            }
            const ExitResult r = h.wait_exit(END_LIMIT);
            EXPECT_TRUE(r.exited_with(2)) << "game " << r << game_output();
            EXPECT_FALSE(window) << "a window was mapped";
            const std::string err = h.game_stderr();
            std::istringstream lines(err);
            std::string first, second, more;
            std::getline(lines, first);
            std::getline(lines, second);
            for (const char *word : c.named)
                EXPECT_NE(first.find(word), std::string::npos) << "not named: " << word << game_output();
            EXPECT_NE(second.find("Try 'vorlen --help'"), std::string::npos) << game_output();
            EXPECT_FALSE(std::getline(lines, more)) << game_output();
            EXPECT_EQ(h.game_stdout(), "");
        }
    }
}

// A settings file under XDG_CONFIG_HOME, one per run.
class SettingsFile : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        draw_step_pictures();
    }

    // Writes the file (no file for an empty text) and starts the game with it.
    std::string start_with(const std::string &text, std::vector<std::string> args = {})
    {
        const std::string config = h.scratch() + "/config-" + std::to_string(++runs_);
        std::filesystem::create_directories(config + "/vorlen");
        if (!text.empty())
            write_file(config + "/vorlen/vorlen.cfg", text);
        GameOptions options;
        options.args = std::move(args);
        options.extra_env = {"XDG_CONFIG_HOME=" + config};
        h.start_game(options);
        return config + "/vorlen/vorlen.cfg";
    }

    int runs_ = 0;
};

struct DisplayCase {
    const char *file;
    std::vector<std::string> args;
    bool managed;   // a window a window manager would frame; else the full-screen one
};

TEST_F(SettingsFile, WindowEntryGivesAManagedWindowAndTheCommandLineOverridesIt)
{
    const DisplayCase cases[] = {
        {"window = yes\n", {}, true},
        {"window = yes\n", {"--fullscreen"}, false},
        {"fullscreen = no\n", {}, true},
        {"\xef\xbb\xbfwindow = yes\n", {}, true},
        {"", {}, false},
    };
    for (const DisplayCase &c : cases) {
        SCOPED_TRACE(std::string("file \"") + c.file + "\", command line \"" + joined(c.args) + "\"");
        start_with(c.file, c.args);
        ASSERT_TRUE(h.wait_for(shows_intro, STEP_LIMIT).found) << "game " << h.wait_exit(Ms(0)) << game_output();
        const WindowInfo info = h.window_info(h.game_window());
        ASSERT_TRUE(info.found);
        EXPECT_EQ(info.width, 640);
        EXPECT_EQ(info.height, 480);
        EXPECT_EQ(info.override_redirect, !c.managed);
        EXPECT_EQ(h.game_stderr(), "");
        h.kill_game();
    }
}

struct WarningCase {
    const char *file;
    std::vector<const char *> named;   // besides the file's path
};

// A bad or unknown entry is named in one warning and the game plays on; a
// settings file that is a FIFO is passed over without waiting on it.
TEST_F(SettingsFile, BadEntriesWarnOnceEachAndTheGamePlays)
{
    const WarningCase cases[] = {
        {"scale = banana\n", {"scale", "banana"}},
        {"colour = red\n", {"colour"}},
        {"max-fps = -3\n", {"max-fps", "-3"}},
    };
    for (const WarningCase &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = start_with(c.file);
        ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << "game " << h.wait_exit(Ms(0)) << game_output();
        const std::string err = h.game_stderr();
        EXPECT_EQ(line_count(err), 1) << game_output();
        EXPECT_NE(err.find(path), std::string::npos) << game_output();
        for (const char *word : c.named)
            EXPECT_NE(err.find(word), std::string::npos) << "not named: " << word << game_output();
        h.kill_game();
    }
}

// A file written to harm: an escape sequence that would retitle the
// terminal, and more problems than anyone reads. Ten warnings come, the
// bytes escaped, then a count of the rest, and the game plays.
TEST_F(SettingsFile, AHostileFileGivesTenEscapedWarningsAndACount)
{
    std::string text = "\x1b]0;owned\x07 = 1\n";
    for (int i = 0; i < 24; ++i)
        text += "junk\x1b[2J\n";
    const std::string path = start_with(text);
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << "game " << h.wait_exit(Ms(0)) << game_output();
    const std::string err = h.game_stderr();
    EXPECT_EQ(line_count(err), 11) << game_output();
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << game_output();
    EXPECT_EQ(err.find('\x07'), std::string::npos) << game_output();
    EXPECT_NE(err.find("'junk\\x1b[2J'"), std::string::npos) << game_output();
    EXPECT_NE(err.find("vorlen: warning: ... and 15 more problems in " + path + "\n"), std::string::npos)
        << game_output();
}

TEST_F(SettingsFile, AFifoInItsPlaceWarnsAndTheGamePlays)
{
    const std::string config = h.scratch() + "/config-fifo";
    std::filesystem::create_directories(config + "/vorlen");
    const std::string path = config + "/vorlen/vorlen.cfg";
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    GameOptions options;
    options.extra_env = {"XDG_CONFIG_HOME=" + config};
    h.start_game(options);
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << "game " << h.wait_exit(Ms(0)) << game_output();
    EXPECT_EQ(line_count(h.game_stderr()), 1) << game_output();
    EXPECT_NE(h.game_stderr().find(path), std::string::npos) << game_output();
}

TEST_F(SettingsFile, NoFileGivesNoWarning)
{
    start_with("");
    ASSERT_TRUE(reach_title_menu(h, STEP_LIMIT)) << "game " << h.wait_exit(Ms(0)) << game_output();
    EXPECT_EQ(h.game_stderr(), "");
}

}  // namespace
