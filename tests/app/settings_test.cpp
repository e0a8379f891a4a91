// SPDX-License-Identifier: MIT
// The settings file: where it is looked for, what each kind of file gives,
// the warnings for what is wrong in it, and that reading it leaves the
// library's own configuration as it was.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/settings.h"
#include "support/scoped_env.h"
#include "support/scratch_files.h"

namespace {

namespace fs = std::filesystem;


// Checks the finding and the reading of the settings file, mostly from two tables. The first sets
// the environment for a case and compares the path that settings_path() gives. The second puts a
// file, a directory, a FIFO or nothing at a path in a scratch directory, has read_settings_file()
// read it, and compares the settings and the warning lines with the row. The fixture owns that
// directory, and its read_guarded() collects the warnings as text for most cases. The tests after
// the tables cover what a row cannot say: the limit on warnings, odd paths, and a library
// configuration that has to come through unchanged.
struct PathCase {
    const char *name;
    const char *xdg;    // null: unset
    const char *home;   // null: unset
    // Empty where neither variable holds an absolute path: there is then no settings file to look
    // for.
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PathCase. Without it a failing case is shown as a dump of the struct's bytes.
void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << c.name;
}

// XDG_CONFIG_HOME wins when it is absolute and gets "/vorlen/vorlen.cfg" added; otherwise an
// absolute HOME gets "/.config/vorlen/vorlen.cfg". So "my/cfg" with "/home/ann" falls through to
// HOME, and with no HOME the answer is the empty string.
const PathCase path_cases[] = {
    {"AbsoluteXdg", "/cfg", "/home/ann", "/cfg/vorlen/vorlen.cfg"},
    {"AbsoluteXdgWithoutHome", "/cfg", nullptr, "/cfg/vorlen/vorlen.cfg"},
    {"RelativeXdgIsIgnored", "my/cfg", "/home/ann", "/home/ann/.config/vorlen/vorlen.cfg"},
    {"EmptyXdgIsIgnored", "", "/home/ann", "/home/ann/.config/vorlen/vorlen.cfg"},
    {"NoXdg", nullptr, "/home/ann", "/home/ann/.config/vorlen/vorlen.cfg"},
    {"RelativeXdgWithoutHome", "my/cfg", nullptr, ""},
    {"Neither", nullptr, nullptr, ""},
    {"EmptyHome", nullptr, "", ""},
    // A relative HOME is ignored as a relative XDG_CONFIG_HOME is.
    {"RelativeHome", nullptr, "home/ann", ""},
    {"DotHome", nullptr, ".", ""},
    {"RelativeXdgAndRelativeHome", "my/cfg", "./ann", ""},
    {"AbsoluteXdgOverRelativeHome", "/cfg", "ann", "/cfg/vorlen/vorlen.cfg"},
};

class SettingsPath : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsPath, FollowsTheEnvironment)
{
    const PathCase &c = GetParam();
    // Both variables are given for every case, the null ones too, so that the environment of
    // whoever runs the tests cannot decide the result.
    const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(settings_path(), c.expected);
}

// The lambda makes the row's name part of the test's name. GoogleTest wants these names unique
// within the table and made of letters, digits and underscores only, so a new row needs such a
// name.
INSTANTIATE_TEST_SUITE_P(Table, SettingsPath, testing::ValuesIn(path_cases),
                         [](const testing::TestParamInfo<PathCase> &info) { return info.param.name; });

// What stands at the settings path.
enum class Kind { TEXT, MISSING, DIRECTORY, FIFO };

// The display choices a case expects; the keys and the pad have cases of their own.
struct DisplayChoices {
    DisplayKind display;
    // The rows fill this struct by position, and scale and max_fps are both int: swapping the two
    // members would still compile and would silently change the meaning of each row.
    int scale;
    int max_fps;
    // This member and the next have defaults so that a row which is not about them can stop after
    // three values: {FULL, 1, 0} also expects no pausing and full volume.
    bool pause_when_unfocused = false;
    int volume = FULL_VOLUME_PERCENT;
};

// One row of the second table: what to put at the path, and what reading it has to give.
struct FileCase {
    const char *name;
    Kind kind;
    // Used for Kind::TEXT only. It is a std::string because some rows hold NUL bytes; those are
    // built with an explicit length, which has to be counted again when the text changes.
    std::string text;
    DisplayChoices expected;
    // The number of lines has to match exactly, but each text may be just a part of its line. A
    // value is quoted as "name = value" however it was spaced, so "max-fps=30" shows as 'max-fps =
    // 30'. Quotes stop at 60 bytes: "scale = " and 51 letters make 59, the next two-byte character
    // would end at 61, so the quote ends at 59.
    std::vector<std::string> warnings;   // what each warning line says after the path, in order
};

void PrintTo(const FileCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr DisplayKind FULL = DisplayKind::FULLSCREEN;
constexpr DisplayKind WIN = DisplayKind::WINDOW;

// Gives comment lines followed by last_line, `size` bytes in all, to test the size limit from both
// sides. The real entry comes last, so it takes effect only if the file is read to its end. A
// last_line longer than `size` comes back alone.
std::string padded_to(size_t size, const std::string &last_line)
{
    std::string text;
    while (text.size() + last_line.size() < size) {
        // The loop condition keeps this at 1 or more, so the unsigned subtraction cannot wrap and
        // the filler below has room for its newline.
        const size_t room = size - last_line.size() - text.size();
        // A full filler line is 1 + 62 + 1 = 64 bytes, and the last one takes what is left. For
        // 65536 bytes and a last line of 10, 65526 are to be filled: 1023 full lines make 65472,
        // then 53 '#' and a newline make the other 54.
        text += room >= 64 ? "#" + std::string(62, '.') + "\n" : std::string(room - 1, '#') + "\n";
    }
    return text + last_line;
}

// These endings follow the quoted entry in a warning. They spell out the range and the default, so
// a change of either in the settings has to be made here too.
const std::string SCALE_WRONG = " is not valid (a whole number from 1 to 8, or auto); using the default, 1";
const std::string FPS_WRONG = " is not valid (a whole number from 0 to 10000); using the default, 0";
const std::string WINDOW_WRONG = " is not valid (yes|no); using the default, full screen";
const std::string VOLUME_WRONG = " is not valid (a whole number from 0 to 100); using the default, 100";

// The rows are built at run time from the strings above and from padded_to(). Objects in one
// source file are initialised in the order they are defined, so those strings have to stay above
// the table. One literal is split as "\x9b""2" because a hex escape takes every hex digit that
// follows it, and the 2 would become part of the escape.
const FileCase file_cases[] = {
    {"Missing", Kind::MISSING, "", {FULL, 1, 0}, {}},
    {"Empty", Kind::TEXT, "", {FULL, 1, 0}, {}},
    {"OnlyComments", Kind::TEXT, "# scale = 4\n#window = yes\n\n", {FULL, 1, 0}, {}},
    {"Window", Kind::TEXT, "window = yes\n", {WIN, 1, 0}, {}},
    {"NoWindow", Kind::TEXT, "window = no\n", {FULL, 1, 0}, {}},
    {"Fullscreen", Kind::TEXT, "fullscreen = yes\n", {FULL, 1, 0}, {}},
    {"NoFullscreen", Kind::TEXT, "fullscreen = no\n", {WIN, 1, 0}, {}},
    {"WindowAgreeingWithFullscreen", Kind::TEXT, "window = yes\nfullscreen = no\n", {WIN, 1, 0}, {}},
    {"Scale", Kind::TEXT, "scale = 3\n", {FULL, 3, 0}, {}},
    {"ScaleLargest", Kind::TEXT, "scale=8", {FULL, 8, 0}, {}},
    {"ScaleAuto", Kind::TEXT, "scale = auto\n", {FULL, SCALE_AUTO, 0}, {}},
    {"MaxFps", Kind::TEXT, "max-fps = 60\n", {FULL, 1, 60}, {}},
    {"MaxFpsHighest", Kind::TEXT, "max-fps = 10000\n", {FULL, 1, 10000}, {}},
    {"MaxFpsZero", Kind::TEXT, "max-fps = 0\n", {FULL, 1, 0}, {}},
    {"Everything", Kind::TEXT, "# mine\nwindow = yes\r\nscale = 2\r\nmax-fps = 144\r\n", {WIN, 2, 144}, {}},
    {"SpacesAndTabs", Kind::TEXT, "  \tscale   =\t5  \n", {FULL, 5, 0}, {}},
    {"YesTrue", Kind::TEXT, "window = true", {WIN, 1, 0}, {}},
    {"YesOn", Kind::TEXT, "window = on", {WIN, 1, 0}, {}},
    {"YesOne", Kind::TEXT, "window = 1", {WIN, 1, 0}, {}},
    {"YesCapitals", Kind::TEXT, "window = YES", {WIN, 1, 0}, {}},
    {"NoFalse", Kind::TEXT, "fullscreen = False", {WIN, 1, 0}, {}},
    {"NoOff", Kind::TEXT, "fullscreen = off", {WIN, 1, 0}, {}},
    {"NoZero", Kind::TEXT, "fullscreen = 0", {WIN, 1, 0}, {}},
    {"NoCapitals", Kind::TEXT, "fullscreen = NO", {WIN, 1, 0}, {}},
    {"ScaleZero", Kind::TEXT, "scale = 0\n", {FULL, 1, 0}, {"'scale = 0'" + SCALE_WRONG}},
    {"ScaleNine", Kind::TEXT, "scale = 9\n", {FULL, 1, 0}, {"'scale = 9'" + SCALE_WRONG}},
    {"ScaleWord", Kind::TEXT, "scale = big\n", {FULL, 1, 0}, {"'scale = big'" + SCALE_WRONG}},
    {"ScaleEmpty", Kind::TEXT, "scale =\n", {FULL, 1, 0}, {"'scale = '" + SCALE_WRONG}},
    {"ScaleTrailingComment", Kind::TEXT, "scale = 2 # two\n", {FULL, 1, 0}, {"'scale = 2 # two'" + SCALE_WRONG}},
    {"MaxFpsNegative", Kind::TEXT, "max-fps = -1\n", {FULL, 1, 0}, {"'max-fps = -1'" + FPS_WRONG}},
    {"MaxFpsTooHigh", Kind::TEXT, "max-fps = 10001\n", {FULL, 1, 0}, {"'max-fps = 10001'" + FPS_WRONG}},
    {"MaxFpsLong", Kind::TEXT, "max-fps = 0000000060\n", {FULL, 1, 0}, {"'max-fps = 0000000060'" + FPS_WRONG}},
    {"WindowMaybe", Kind::TEXT, "window = maybe\n", {FULL, 1, 0}, {"'window = maybe'" + WINDOW_WRONG}},
    {"FullscreenNumber", Kind::TEXT, "fullscreen = 2\n", {FULL, 1, 0}, {"'fullscreen = 2'" + WINDOW_WRONG}},
    {"BadValueBesideGoodOnes", Kind::TEXT, "window = yes\nscale = 12\nmax-fps = 30\n", {WIN, 1, 30},
     {"'scale = 12'" + SCALE_WRONG}},
    {"TwoBadValues", Kind::TEXT, "scale = x\nmax-fps = y\n", {FULL, 1, 0},
     {"'scale = x'" + SCALE_WRONG, "'max-fps = y'" + FPS_WRONG}},
    {"UnknownEntry", Kind::TEXT, "scale = 2\ncolour = blue\n", {FULL, 2, 0}, {"unknown entry 'colour'; it is ignored"}},
    {"MisspeltEntry", Kind::TEXT, "maxfps = 60\n", {FULL, 1, 0}, {"unknown entry 'maxfps'; it is ignored"}},
    {"UnknownSection", Kind::TEXT, "window = yes\n[video]\nscale = 2\n", {WIN, 1, 0},
     {"unknown section '[video]'; its entries are ignored"}},
    {"WindowAndFullscreenDisagree", Kind::TEXT, "window = yes\nfullscreen = yes\n", {FULL, 1, 0},
     {"'window' and 'fullscreen' disagree; using the default, full screen"}},
    {"NoWindowNoFullscreenDisagree", Kind::TEXT, "fullscreen = no\nwindow = no\nscale = 4\n", {FULL, 4, 0},
     {"'window' and 'fullscreen' disagree; using the default, full screen"}},
    {"Directory", Kind::DIRECTORY, "", {FULL, 1, 0}, {"the file is not a regular file; using the defaults"}},
    {"Fifo", Kind::FIFO, "", {FULL, 1, 0}, {"the file is not a regular file; using the defaults"}},
    {"JustTooLarge", Kind::TEXT, padded_to(64 * 1024 + 1, "scale = 2\n"), {FULL, 1, 0},
     {"the file is too large to be a settings file; using the defaults"}},
    {"LargestThatIsRead", Kind::TEXT, padded_to(64 * 1024, "scale = 2\n"), {FULL, 2, 0}, {}},
    {"NoNewlineAtTheEnd", Kind::TEXT, "max-fps = 75", {FULL, 1, 75}, {}},
    // Bytes that are not UTF-8 at the very end, as a Latin-1 editor leaves them.
    {"Latin1CommentAtTheEnd", Kind::TEXT, "scale = 2\n# caf\xe9", {FULL, 2, 0}, {}},
    {"Latin1ValueAtTheEnd", Kind::TEXT, "window = \xff", {FULL, 1, 0},
     {"line 1, 'window = \\xff', is not UTF-8 text; it is ignored"}},
    // Bytes that are not UTF-8 cost their own line only, never the next one.
    {"Latin1ValueKeepsTheNextLine", Kind::TEXT, "window = \xff\nscale = 2\n", {FULL, 2, 0},
     {"line 1, 'window = \\xff', is not UTF-8 text; it is ignored"}},
    {"CutShortCharacterKeepsTheNextLine", Kind::TEXT, "# \xf0\x9f\nwindow = caf\xc3\nmax-fps = 9\n", {FULL, 1, 9},
     {"line 2, 'window = caf\\xc3', is not UTF-8 text; it is ignored"}},
    {"SurrogateIsNotUtf8", Kind::TEXT, "scale = \xed\xa0\x80\n", {FULL, 1, 0},
     {"line 1, 'scale = \\xed\\xa0\\x80', is not UTF-8 text"}},
    {"OverlongIsNotUtf8", Kind::TEXT, "scale = \xc0\xb2\n", {FULL, 1, 0},
     {"line 1, 'scale = \\xc0\\xb2', is not UTF-8 text"}},

    // A UTF-8 byte-order mark first is no part of the first entry.
    {"ByteOrderMark", Kind::TEXT, "\xef\xbb\xbfwindow = yes\nscale = 2\n", {WIN, 2, 0}, {}},
    {"ByteOrderMarkAlone", Kind::TEXT, "\xef\xbb\xbf", {FULL, 1, 0}, {}},
    {"ByteOrderMarkBeforeAComment", Kind::TEXT, "\xef\xbb\xbf# mine\r\nmax-fps = 30\r\n", {FULL, 1, 30}, {}},

    // Lines the library would misread or drop are named, with their number.
    {"NoEquals", Kind::TEXT, "window yes\nscale = 2\n", {FULL, 2, 0},
     {"line 1, 'window yes', is not 'name = value'; it is ignored"}},
    {"NameAlone", Kind::TEXT, "scale = 3\n  window\n", {FULL, 3, 0},
     {"line 2, '  window', is not 'name = value'; it is ignored"}},
    {"NoName", Kind::TEXT, "= 5\n", {FULL, 1, 0}, {"line 1, '= 5', is not 'name = value'; it is ignored"}},
    {"LineNumbersCountCrLfOnce", Kind::TEXT, "# one\r\n\r\nscale 2\r\n\n\rfps\r", {FULL, 1, 0},
     {"line 3, 'scale 2', is not 'name = value'", "line 5, 'fps', is not 'name = value'"}},
    {"NulInAName", Kind::TEXT, std::string("sca\0le = 2\nmax-fps = 3\n", 23), {FULL, 1, 3},
     {"line 1, 'sca\\x00le = 2', holds a NUL byte; it is ignored"}},
    {"NulFirst", Kind::TEXT, std::string("\0scale = 3\n", 11), {FULL, 1, 0},
     {"line 1, '\\x00scale = 3', holds a NUL byte; it is ignored"}},
    {"NulInAValue", Kind::TEXT, std::string("window = yes\nscale = 2\0 4\n", 26), {WIN, 1, 0},
     {"line 2, 'scale = 2\\x00 4', holds a NUL byte; it is ignored"}},
    {"NulInAComment", Kind::TEXT, std::string("# \0\nscale = 2\n", 14), {FULL, 2, 0},
     {"line 1, '# \\x00', holds a NUL byte; it is ignored"}},

    // The file's bytes reach the terminal only as text that cannot steer it.
    {"EscapeInAName", Kind::TEXT, "\x1b]0;owned\x07 = 1\n", {FULL, 1, 0},
     {"unknown entry '\\x1b]0;owned\\x07'; it is ignored"}},
    {"EscapeInAValue", Kind::TEXT, "scale = \x1b[2J\x1b[H\n", {FULL, 1, 0},
     {"'scale = \\x1b[2J\\x1b[H'" + SCALE_WRONG}},
    {"EscapeInASection", Kind::TEXT, "[\x1b[5m]\nscale = 2\n", {FULL, 1, 0},
     {"unknown section '[\\x1b[5m]'; its entries are ignored"}},
    {"DeleteAndC1Controls", Kind::TEXT, "max-fps = 1\x7f\xc2\x9b""2\n", {FULL, 1, 0},
     {"'max-fps = 1\\x7f\\xc2\\x9b2'" + FPS_WRONG}},
    {"TabAndLettersStay", Kind::TEXT, "max-fps = caf\xc3\xa9\t\xe2\x82\xac\n", {FULL, 1, 0},
     {"'max-fps = caf\xc3\xa9\t\xe2\x82\xac'" + FPS_WRONG}},
    {"LongLineIsCutShort", Kind::TEXT, std::string(5000, 'x') + "\n", {FULL, 1, 0},
     {"line 1, '" + std::string(60, 'x') + "'..., is not 'name = value'; it is ignored"}},
    // A cut inside a character goes back to its start: no half is shown.
    {"CutBetweenCharacters", Kind::TEXT, "scale = " + std::string(51, 'x') + "\xc3\xa9\xc3\xa9\n", {FULL, 1, 0},
     {"'scale = " + std::string(51, 'x') + "'..." + SCALE_WRONG}},
    // Pausing when the window loses the focus, and the volume.
    {"PauseWhenUnfocused", Kind::TEXT, "pause-when-unfocused = yes\n", {FULL, 1, 0, true, 100}, {}},
    {"PauseWhenUnfocusedNo", Kind::TEXT, "pause-when-unfocused = off\n", {FULL, 1, 0, false, 100}, {}},
    {"PauseWhenUnfocusedBad", Kind::TEXT, "pause-when-unfocused = later\n", {FULL, 1, 0, false, 100},
     {"'pause-when-unfocused = later' is not valid (yes|no); using the default, no"}},
    {"Volume", Kind::TEXT, "volume = 40\n", {FULL, 1, 0, false, 40}, {}},
    {"VolumeSilent", Kind::TEXT, "volume = 0\n", {FULL, 1, 0, false, 0}, {}},
    {"VolumeFull", Kind::TEXT, "volume = 100\n", {FULL, 1, 0, false, 100}, {}},
    {"VolumeTooLoud", Kind::TEXT, "volume = 101\n", {FULL, 1, 0, false, 100}, {"'volume = 101'" + VOLUME_WRONG}},
    {"VolumeNegative", Kind::TEXT, "volume = -5\n", {FULL, 1, 0, false, 100}, {"'volume = -5'" + VOLUME_WRONG}},
    {"VolumeFraction", Kind::TEXT, "volume = 50.5\n", {FULL, 1, 0, false, 100}, {"'volume = 50.5'" + VOLUME_WRONG}},
    {"VolumePercentSign", Kind::TEXT, "volume = 50%\n", {FULL, 1, 0, false, 100}, {"'volume = 50%'" + VOLUME_WRONG}},
    // An entry given again: the last counts, and names the one it overrides.
    {"RepeatedEntryLastWins", Kind::TEXT, "scale = 2\nwindow = yes\nscale = 3\n", {WIN, 3, 0},
     {"line 3, 'scale = 3', overrides 'scale = 2' of line 1"}},
    {"EachRepeatNamesTheOneBefore", Kind::TEXT, "max-fps = 10\nmax-fps = 20\n# mine\nmax-fps=30\n", {FULL, 1, 30},
     {"line 2, 'max-fps = 20', overrides 'max-fps = 10' of line 1",
      "line 4, 'max-fps = 30', overrides 'max-fps = 20' of line 2"}},
    {"RepeatedWithABadLastValue", Kind::TEXT, "volume = 40\nvolume = loud\n", {FULL, 1, 0, false, 100},
     {"line 2, 'volume = loud', overrides 'volume = 40' of line 1", "'volume = loud'" + VOLUME_WRONG}},
    {"ABadValueOverriddenIsNoProblem", Kind::TEXT, "volume = loud\nvolume = 40\n", {FULL, 1, 0, false, 40},
     {"line 2, 'volume = 40', overrides 'volume = loud' of line 1"}},
    {"WindowChangedItsMind", Kind::TEXT, "window = yes\nwindow = no\n", {FULL, 1, 0},
     {"line 2, 'window = no', overrides 'window = yes' of line 1"}},
    {"RepeatInASectionIsNotAnEntry", Kind::TEXT, "scale = 2\n[video]\nscale = 3\n", {FULL, 2, 0},
     {"unknown section '[video]'; its entries are ignored"}},
    {"VolumeFarTooLoud", Kind::TEXT, "volume = 1000\n", {FULL, 1, 0, false, 100},
     {"'volume = 1000' is not valid (a whole number from 0 to 100); using the default, 100"}},
    {"RecommendedForTodaysScreens", Kind::TEXT,
     "window = yes\nscale = auto\nmax-fps = 60\npause-when-unfocused = yes\n", {WIN, SCALE_AUTO, 60, true, 100}, {}},
};

// Splits at newlines, without an empty line after a final one: "a\nb\n" gives two lines and an
// empty text gives none. The size of the result is therefore the number of warnings.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        // For a last line without a newline this is one past the size, which ends the loop.
        start = end + 1;
    }
    return lines;
}

// Bytes that would reach a terminal as controls: all below 0x20 but tab and
// the line ends, and DEL.
int raw_control_bytes(const std::string &text)
{
    int n = 0;
    // The unsigned char matters: where char is signed, bytes from 0x80 up would be negative, so
    // less than 0x20, and the letters of a UTF-8 warning would count as controls. The two-byte C1
    // controls are not counted here; the row DeleteAndC1Controls checks them by their text.
    for (unsigned char c : text)
        n += (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f;
    return n;
}

// A scratch directory per test, removed afterwards.
class SettingsFile : public testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir_named("vorlen-settings");
        // A fatal failure in SetUp makes GoogleTest skip the test's body. Without it an empty dir
        // would make the path "/vorlen.cfg", in the root directory.
        ASSERT_NE(dir, "");
        path = dir + "/vorlen.cfg";
    }
    void TearDown() override
    {
        // With an error code remove_all reports a failure instead of throwing, so a directory that
        // cannot be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Replaces what the file held, which the tests that write several texts in turn rely on. The
    // stream writes the whole string, NUL bytes included, and is closed on return, so a reader
    // started afterwards finds the complete file.
    void write(const std::string &text) const
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    // Puts one kind of thing at the path; for MISSING that is nothing, as the directory is new. It
    // returns void because the ASSERT macros need that.
    void make(Kind kind, const std::string &text) const
    {
        switch (kind) {
        case Kind::TEXT:
            write(text);
            break;
        case Kind::MISSING:
            break;
        case Kind::DIRECTORY:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            break;
        case Kind::FIFO:
            // Opening a FIFO to read waits until something opens it to write, and here nothing
            // does. A reader that simply opened the path would hang, which is why read_guarded()
            // has a time limit.
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        }
    }

    // Reads the file on a thread of its own: a reader stuck in open() on a
    // FIFO is released by opening the other end, and the case fails.
    std::string read_guarded(Settings &settings) const
    {
        std::FILE *warnings = std::tmpfile();
        // The async policy is stated because the default one may put the call off until the result
        // is asked for; wait_for() would then never answer "ready". The lambda holds references to
        // this function's locals, so it has to be finished before the function returns.
        auto reading = std::async(std::launch::async,
                                  [&] { read_settings_file(path, settings, warnings); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "reading " << path << " blocked";
            // O_NONBLOCK keeps this open from waiting in its turn: on a FIFO that has no reader it
            // fails at once.
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            reading.wait();
            if (writer >= 0)
                close(writer);
        }
        // Passes on an exception thrown in the reading thread, which would otherwise go unnoticed.
        reading.get();
        std::fflush(warnings);
        // The stream stands at the end of what was written, so without going back the loop below
        // would read nothing. C also asks for a flush or a repositioning between writing to a
        // stream and reading from it.
        std::rewind(warnings);
        std::string text;
        // An int, not a char, so that a byte 0xff in the warnings is not taken for EOF.
        for (int c; (c = std::fgetc(warnings)) != EOF;)
            text += (char)c;
        std::fclose(warnings);
        return text;
    }

    std::string dir;
    // A test may point this elsewhere, but only inside dir, as TearDown removes nothing else.
    std::string path;
};

// Adds the parameter to the existing fixture through WithParamInterface. TestWithParam would bring
// in testing::Test a second time.
class SettingsFiles : public SettingsFile, public testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFiles, GiveTheirSettingsAndWarnings)
{
    const FileCase &c = GetParam();
    make(c.kind, c.text);
    // Starts from the defaults, so a row whose file sets nothing, such as Missing, checks those
    // too.
    Settings settings;
    const std::string printed = read_guarded(settings);
    const std::vector<std::string> warnings = lines_of(printed);

    // Looks at the whole output, so the path in each line is covered as well as the quoted bytes.
    EXPECT_EQ(raw_control_bytes(printed), 0) << printed;
    EXPECT_EQ(settings.display, c.expected.display);
    EXPECT_EQ(settings.scale, c.expected.scale);
    EXPECT_EQ(settings.max_fps, c.expected.max_fps);
    EXPECT_EQ(settings.pause_when_unfocused, c.expected.pause_when_unfocused);
    EXPECT_EQ(settings.volume, c.expected.volume);
    // An ASSERT, since the loop below indexes both lists with the same i and would run past the
    // shorter one.
    ASSERT_EQ(warnings.size(), c.warnings.size()) << testing::PrintToString(warnings);
    for (size_t i = 0; i < warnings.size(); ++i) {
        const std::string head = "vorlen: warning: " + path + ": ";
        // rfind() with position 0 can only match at the very start, so this asks whether the line
        // begins with head.
        EXPECT_EQ(warnings[i].rfind(head, 0), 0u) << warnings[i];
        // The search starts after the head, so that nothing in the path can pass for the expected
        // text.
        EXPECT_NE(warnings[i].find(c.warnings[i], head.size()), std::string::npos)
            << warnings[i] << "\nshould say: " << c.warnings[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFiles, testing::ValuesIn(file_cases),
                         [](const testing::TestParamInfo<FileCase> &info) { return info.param.name; });

// A file full of problems gives the first ten and one line counting the rest.
TEST_F(SettingsFile, ManyProblemsGiveTenWarningsAndACount)
{
    struct LimitCase {
        const char *name;
        std::string text;
        std::string last;   // the last line; empty: the tenth warning is last
    };
    // The first 10 lines, the first 11, and all 6003: just at the limit, one over it, and far over
    // it.
    std::string junk_lines[3];
    // 6003 lines come to 58920 bytes, below the 64 KiB at which a file is refused as too large.
    // With many more lines there would be a single warning about the size instead of ten and a
    // count.
    for (int i = 0; i < 6003; ++i) {
        const std::string line = "junk " + std::to_string(i) + "\n";
        if (i < 10)
            junk_lines[0] += line;
        if (i < 11)
            junk_lines[1] += line;
        junk_lines[2] += line;
    }
    // A fixed seed gives the same bytes in each run, so a failure can be repeated. The 60000 bytes
    // are below the size limit too.
    std::mt19937 random(7);
    std::string noise;
    for (int i = 0; i < 60000; ++i)
        noise += (char)random();
    // The count is what the ten leave over: 11 - 10 = 1, with "problem" in the singular, and 6003
    // - 10 = 5993. For the random bytes the number is not known beforehand, so that case gives the
    // beginning only.
    const std::string more = "vorlen: warning: ... and ";
    const LimitCase cases[] = {
        {"ten", junk_lines[0], ""},
        {"eleven", junk_lines[1], more + "1 more problem in " + path},
        {"6003 lines", junk_lines[2], more + "5993 more problems in " + path},
        {"random bytes", noise, more},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text);
        Settings settings;
        const std::string printed = read_guarded(settings);
        const std::vector<std::string> lines = lines_of(printed);
        EXPECT_EQ(raw_control_bytes(printed), 0);
        ASSERT_EQ(lines.size(), c.last.empty() ? 10u : 11u) << printed;
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(lines[i].rfind("vorlen: warning: " + path + ": ", 0), 0u) << lines[i];
        if (!c.last.empty()) {
            EXPECT_EQ(lines[10].rfind(c.last, 0), 0u) << lines[10];
            // The path is first found exactly its own length before the end, so the line ends with
            // it. This also checks the end of the random case, whose count is left open.
            EXPECT_EQ(lines[10].find(path), lines[10].size() - path.size()) << lines[10];
        }
    }
}

// The path comes from the environment: it is shown as safely as the file.
TEST_F(SettingsFile, PathIsShownEscaped)
{
    // The name holds an escape sequence that sets a terminal's title, ended by a BEL.
    path = dir + "/odd\x1b]0;name\x07.cfg";
    write("colour = red\n");
    Settings settings;
    const std::string printed = read_guarded(settings);
    // Compares the whole output, so a second warning or any other change to the line would fail
    // too.
    EXPECT_EQ(printed,
              "vorlen: warning: " + dir + "/odd\\x1b]0;name\\x07.cfg: unknown entry 'colour'; it is ignored\n");
}

// settings_path() gives an empty path when the environment names no usable directory, and reading
// that has to be silent. The scale is set to 4 first, to tell settings left alone from settings
// put back to the default of 1.
TEST_F(SettingsFile, EmptyPathReadsNothing)
{
    Settings settings;
    settings.scale = 4;
    std::FILE *warnings = std::tmpfile();
    read_settings_file("", settings, warnings);
    EXPECT_EQ(std::ftell(warnings), 0L);
    std::fclose(warnings);
    EXPECT_EQ(settings.scale, 4);
}

// Here a regular file stands where a directory should be, so opening fails with ENOTDIR, not the
// usual ENOENT. That has to count as a missing file as well: defaults and no warning.
TEST_F(SettingsFile, PathThroughAFileIsMissing)
{
    write("scale = 2\n");
    Settings settings;
    std::FILE *warnings = std::tmpfile();
    read_settings_file(path + "/vorlen.cfg", settings, warnings);
    EXPECT_EQ(std::ftell(warnings), 0L);
    std::fclose(warnings);
    EXPECT_EQ(settings.scale, 1);
}

TEST_F(SettingsFile, LeavesTheLibrarysConfigAlone)
{
    // The library's own configuration, with an entry the reader must not see.
    push_config_state();
    static const char library[] = "scale = 7\n[vorlen_probe]\nkey = library\n";
    // The length leaves out the NUL that ends the literal.
    set_config_data(library, (int)sizeof library - 1);
    set_config_string("vorlen_probe", "set", "by hand");

    // The same names as in the library's configuration with other values, so a mix-up in either
    // direction shows: a scale of 7 in the settings, or "file" in the library.
    write("scale = 2\n[vorlen_probe]\nkey = file\n");
    Settings settings;
    const std::string warnings = read_guarded(settings);
    EXPECT_EQ(settings.scale, 2);
    EXPECT_NE(warnings.find("unknown section '[vorlen_probe]'"), std::string::npos) << warnings;

    // A null section means the entries that stand before any section header.
    EXPECT_STREQ(get_config_string(nullptr, "scale", ""), "7");
    EXPECT_STREQ(get_config_string("vorlen_probe", "key", ""), "library");
    EXPECT_STREQ(get_config_string("vorlen_probe", "set", ""), "by hand");
    // Brings back the configuration saved at the start, so that later tests in this process do not
    // see these entries.
    pop_config_state();
}

TEST_F(SettingsFile, LeavesAnOverrideAlone)
{
    static const char over[] = "[vorlen_override]\nkey = over\n";
    // Allegro keeps override entries apart from the current configuration and looks them up first,
    // so they need a check of their own.
    override_config_data(over, (int)sizeof over - 1);
    write("max-fps = 50\n");
    Settings settings;
    read_guarded(settings);
    EXPECT_EQ(settings.max_fps, 50);
    EXPECT_STREQ(get_config_string("vorlen_override", "key", ""), "over");
    // The fallback "none" comes back only if the library knows no such entry, so the file's
    // max-fps did not reach its configuration.
    EXPECT_STREQ(get_config_string(nullptr, "max-fps", "none"), "none");
    // A null name turns the override off again for the tests that follow.
    override_config_file(nullptr);
}

// game_main reads the file before the library is started.
TEST_F(SettingsFile, ReadBeforeTheLibraryStarts)
{
    // In this style the child process starts the test program anew and runs this test from its
    // beginning, SetUp and the write below included, so it reads a file in a directory of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write("window = yes\nscale = 3\nmax-fps = 20\n");
    // The pattern is anchored at both ends and the reader's warnings go to stderr as well, so a
    // single warning would fail the match. Exit code 2 means that the library did not start, 1
    // that one of the two checks failed.
    EXPECT_EXIT(
        {
            allegro_exit();
            Settings settings;
            read_settings_file(path, settings, stderr);
            if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
                std::_Exit(2);
            // The file did not become the library's configuration.
            const bool file_gone = std::string(get_config_string(nullptr, "scale", "none")) == "none";
            const bool read = settings.display == DisplayKind::WINDOW && settings.scale == 3 &&
                              settings.max_fps == 20;
            std::fprintf(stderr, "read %d, gone %d\n", read, file_gone);
            // The child ran this fixture's SetUp for itself and never runs
            // its TearDown: its own directory goes now.
            std::error_code ignored;
            fs::remove_all(dir, ignored);
            std::_Exit(read && file_gone ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^read 1, gone 1\n$");
}

}  // namespace
