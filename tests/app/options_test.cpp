// SPDX-License-Identifier: MIT
// The command line: a table of command lines and what each asks for, the
// help and manual lists printed from the option table, the command line
// winning over the settings file, and game_main's early answers.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/game_main.h"
#include "app/options.h"
#include "app/settings.h"
#include "support/printed.h"
#include "support/scoped_env.h"

namespace {

// An argv of "vorlen" and the words, pointing into storage it may reorder
// (getopt does), null-terminated.
std::vector<char *> argv_of(std::vector<std::string> &storage, const std::vector<std::string> &words)
{
    // Stands for the program name in argv[0], which option scanning steps over. The assignment
    // also drops whatever the caller's vector held before.
    storage = {"vorlen"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char *> argv;
    // Pointers are taken once storage has its final size. Adding a string afterwards could move
    // the others, and short strings keep their characters inside the object, so earlier pointers
    // would dangle.
    for (std::string &s : storage)
        argv.push_back(&s[0]);
    // The null is not part of the count. Callers pass storage.size() as argc, so two words give
    // argc 3 and an argv of 4 entries.
    argv.push_back(nullptr);
    return argv;
}

// The words' storage and the argv end with this function, so what tests read from the result must
// not depend on them still being alive.
CommandLine parse(const std::vector<std::string> &words)
{
    std::vector<std::string> storage;
    std::vector<char *> argv = argv_of(storage, words);
    return parse_command_line((int)storage.size(), argv.data());
}

// One command line and what it must give. When error is set, the test compares the message and
// stops, so the fields after it then carry no meaning.
struct LineCase {
    const char *name;
    std::vector<std::string> words;
    std::string error;                    // empty: the line is usable
    RunMode mode;
    // An empty optional here, or in the two below, expects that the option is reported as not
    // given. That differs from expecting a default value.
    std::optional<DisplayKind> display;   // given on the line, or not
    std::optional<int> scale;
    std::optional<int> max_fps;
    std::string record;
    std::string replay;
    // Expected game number. It is compared on usable lines without a replay too, where it stays 1
    // unless --game was given.
    int game;

    // Lets a row stop at its last interesting field. The arguments are positional, so a skipped
    // optional needs {}: the MaxFps row writes RunMode::PLAY, {}, {}, 60, which leaves display and
    // scale as not given.
    LineCase(const char *name_, std::vector<std::string> words_, std::string error_,
             RunMode mode_ = RunMode::PLAY, std::optional<DisplayKind> display_ = {},
             std::optional<int> scale_ = {}, std::optional<int> max_fps_ = {}, std::string record_ = "",
             std::string replay_ = "", int game_ = 1)
        : name(name_), words(std::move(words_)), error(std::move(error_)), mode(mode_), display(display_),
          scale(scale_), max_fps(max_fps_), record(std::move(record_)), replay(std::move(replay_)), game(game_)
    {
    }
};

// GoogleTest finds this by the argument's type, so it has to sit in the same namespace as
// LineCase. Failures then show the row's name instead of its raw bytes.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

// These endings are joined into expected messages while the tables are initialised. They must stay
// above the tables, since objects in one source file are initialised in the order they are
// defined.
const std::string TRY_SCALE = " (a whole number from 1 to 8, or auto)";
const std::string TRY_FPS = " (a whole number from 0 to 10000)";
const std::string TRY_GAME = " (a game number from 1)";

// Row names become test names, so they must be unique and made of letters and digits. Limits are
// tried on both sides: scale 1 and 8 pass, 0 and 9 fail. ScaleHuge is 2^32 + 2, which would turn
// into an acceptable 2 if it were cut to 32 bits. Help rows list paths and game numbers too,
// because those values are kept even when help decides the mode.
const LineCase line_cases[] = {
    {"Nothing", {}, ""},
    {"Window", {"--window"}, "", RunMode::PLAY, DisplayKind::WINDOW},
    {"Fullscreen", {"--fullscreen"}, "", RunMode::PLAY, DisplayKind::FULLSCREEN},
    {"LastDisplayWins", {"--fullscreen", "--window"}, "", RunMode::PLAY, DisplayKind::WINDOW},
    {"ScaleSeparate", {"--scale", "3"}, "", RunMode::PLAY, {}, 3},
    {"ScaleJoined", {"--scale=8"}, "", RunMode::PLAY, {}, 8},
    {"ScaleOne", {"--scale=1"}, "", RunMode::PLAY, {}, 1},
    {"ScaleAuto", {"--scale", "auto"}, "", RunMode::PLAY, {}, SCALE_AUTO},
    {"MaxFps", {"--max-fps", "60"}, "", RunMode::PLAY, {}, {}, 60},
    {"MaxFpsZero", {"--max-fps=0"}, "", RunMode::PLAY, {}, {}, 0},
    {"MaxFpsHighest", {"--max-fps", "10000"}, "", RunMode::PLAY, {}, {}, 10000},
    {"AllDisplayOptions", {"--window", "--scale", "2", "--max-fps", "30"}, "", RunMode::PLAY,
     DisplayKind::WINDOW, 2, 30},
    {"AbbreviatedWindow", {"--win"}, "", RunMode::PLAY, DisplayKind::WINDOW},
    {"AbbreviatedFullscreen", {"--full"}, "", RunMode::PLAY, DisplayKind::FULLSCREEN},
    {"AbbreviatedScale", {"--sc=2"}, "", RunMode::PLAY, {}, 2},
    {"Record", {"--record", "games.rec"}, "", RunMode::PLAY, {}, {}, {}, "games.rec"},
    {"Replay", {"--replay", "games.rec"}, "", RunMode::REPLAY, {}, {}, {}, "", "games.rec"},
    {"ReplayWithDisplay", {"--window", "--replay=g.rec", "--scale", "2"}, "", RunMode::REPLAY,
     DisplayKind::WINDOW, 2, {}, "", "g.rec"},
    {"ReplayGame", {"--replay", "g.rec", "--game", "3"}, "", RunMode::REPLAY, {}, {}, {}, "", "g.rec", 3},
    {"GameBeforeReplay", {"--game=2", "--replay", "g.rec"}, "", RunMode::REPLAY, {}, {}, {}, "", "g.rec", 2},
    {"CheckReplay", {"--check-replay", "g.rec"}, "", RunMode::CHECK_REPLAY, {}, {}, {}, "", "g.rec"},
    {"Help", {"--help"}, "", RunMode::HELP},
    {"ShortHelp", {"-h"}, "", RunMode::HELP},
    {"Version", {"--version"}, "", RunMode::VERSION},
    {"HelpBeforeVersion", {"--help", "--version"}, "", RunMode::HELP},
    {"HelpAfterVersion", {"--version", "--help"}, "", RunMode::HELP},
    {"HelpOverReplay", {"--replay", "g.rec", "--help"}, "", RunMode::HELP, {}, {}, {}, "", "g.rec"},
    {"HelpOverCheckReplay", {"--help", "--check-replay", "g.rec"}, "", RunMode::HELP, {}, {}, {}, "", "g.rec"},
    {"HelpOverBadCombination", {"--record", "a", "--replay", "b", "--game", "2", "--help"}, "",
     RunMode::HELP, {}, {}, {}, "a", "b", 2},
    {"HelpOverGameWithoutReplay", {"-h", "--game", "2"}, "", RunMode::HELP, {}, {}, {}, "", "", 2},
    {"VersionOverReplay", {"--version", "--replay", "g.rec"}, "", RunMode::VERSION, {}, {}, {}, "", "g.rec"},
    // Asked for first, help still answers a bad word after it; not one before it.
    {"HelpBeforeUnknown", {"--help", "--bogus"}, "", RunMode::HELP},
    {"HelpBeforeStrayWord", {"--help", "extra"}, "", RunMode::HELP},
    {"VersionBeforeUnknown", {"--version", "--bogus"}, "", RunMode::VERSION},
    {"BadValueBeforeHelp", {"--scale", "0", "--help"}, "invalid value '0' for --scale" + TRY_SCALE, RunMode::PLAY},

    {"UnknownLong", {"--bogus"}, "unrecognized option '--bogus'"},
    {"UnknownLongWithValue", {"--bogus=1"}, "unrecognized option '--bogus=1'"},
    {"UnknownShort", {"-x"}, "invalid option -- 'x'"},
    {"UnknownAfterGood", {"--window", "-q"}, "invalid option -- 'q'"},
    // As glibc's getopt_long words it: the word as given, then its candidates.
    {"AmbiguousAbbreviation", {"--re", "x"}, "option '--re' is ambiguous; possibilities: '--record' '--replay'"},
    {"AmbiguousWithValue", {"--r=x"}, "option '--r=x' is ambiguous; possibilities: '--record' '--replay'"},
    {"AmbiguousAfterGood", {"--window", "--re", "x"},
     "option '--re' is ambiguous; possibilities: '--record' '--replay'"},
    {"UniqueAbbreviationOfOneOfThem", {"--rec", "x"}, "", RunMode::PLAY, {}, {}, {}, "x"},
    {"UnknownPrefixIsNotAmbiguous", {"--rex"}, "unrecognized option '--rex'"},
    {"HelpBeforeAmbiguous", {"--help", "--re"}, "", RunMode::HELP},
    // A known option given a value it does not take is not an unknown one.
    {"ValueForAFlag", {"--window=yes"}, "option '--window' doesn't allow an argument"},
    {"MissingScale", {"--scale"}, "option '--scale' requires an argument"},
    {"MissingMaxFps", {"--window", "--max-fps"}, "option '--max-fps' requires an argument"},
    {"MissingRecord", {"--record"}, "option '--record' requires an argument"},
    {"MissingReplay", {"--replay"}, "option '--replay' requires an argument"},
    {"MissingGame", {"--replay", "g.rec", "--game"}, "option '--game' requires an argument"},
    {"ScaleZero", {"--scale", "0"}, "invalid value '0' for --scale" + TRY_SCALE},
    {"ScaleNine", {"--scale", "9"}, "invalid value '9' for --scale" + TRY_SCALE},
    {"ScaleLetter", {"--scale", "x"}, "invalid value 'x' for --scale" + TRY_SCALE},
    {"ScaleEmpty", {"--scale", ""}, "invalid value '' for --scale" + TRY_SCALE},
    {"ScaleEmptyJoined", {"--scale="}, "invalid value '' for --scale" + TRY_SCALE},
    {"ScaleSigned", {"--scale", "+2"}, "invalid value '+2' for --scale" + TRY_SCALE},
    {"ScaleFraction", {"--scale", "1.5"}, "invalid value '1.5' for --scale" + TRY_SCALE},
    {"ScaleAutoCapitals", {"--scale", "AUTO"}, "invalid value 'AUTO' for --scale" + TRY_SCALE},
    {"ScaleHuge", {"--scale", "4294967298"}, "invalid value '4294967298' for --scale" + TRY_SCALE},
    {"MaxFpsNegative", {"--max-fps", "-1"}, "invalid value '-1' for --max-fps" + TRY_FPS},
    {"MaxFpsLetters", {"--max-fps", "abc"}, "invalid value 'abc' for --max-fps" + TRY_FPS},
    {"MaxFpsTooHigh", {"--max-fps", "10001"}, "invalid value '10001' for --max-fps" + TRY_FPS},
    {"MaxFpsTrailing", {"--max-fps", "60fps"}, "invalid value '60fps' for --max-fps" + TRY_FPS},
    {"GameZero", {"--replay", "g.rec", "--game", "0"}, "invalid value '0' for --game" + TRY_GAME},
    {"GameNegative", {"--replay", "g.rec", "--game", "-2"}, "invalid value '-2' for --game" + TRY_GAME},
    {"GameWithoutReplay", {"--game", "2"}, "--game needs --replay"},
    {"GameWithCheckReplay", {"--check-replay", "g.rec", "--game", "2"}, "--game needs --replay"},
    {"GameWithRecord", {"--record", "g.rec", "--game", "1"}, "--game needs --replay"},
    {"StrayArgument", {"extra"}, "unexpected argument 'extra'"},
    {"StrayBeforeOptions", {"extra", "--window"}, "unexpected argument 'extra'"},
    {"StrayAfterDoubleDash", {"--window", "--", "--scale"}, "unexpected argument '--scale'"},
    {"RecordWithReplay", {"--record", "a.rec", "--replay", "b.rec"},
     "--record cannot be combined with --replay or --check-replay"},
    {"RecordWithCheckReplay", {"--check-replay", "b.rec", "--record", "a.rec"},
     "--record cannot be combined with --replay or --check-replay"},
    {"TwoReplays", {"--replay", "a.rec", "--replay", "b.rec"}, "--replay and --check-replay take one file, once"},
    {"ReplayAndCheckReplay", {"--replay", "a.rec", "--check-replay", "b.rec"},
     "--replay and --check-replay take one file, once"},
    {"SameReplayTwice", {"--check-replay", "a.rec", "--check-replay", "a.rec"},
     "--replay and --check-replay take one file, once"},
    // A recording that could keep nothing, or only one of two files, is refused.
    {"RecordEmpty", {"--record", ""}, "invalid value '' for --record (a file name)"},
    {"RecordEmptyJoined", {"--window", "--record="}, "invalid value '' for --record (a file name)"},
    {"RecordTwice", {"--record", "a.rec", "--record", "b.rec"}, "--record takes one file, once"},
    {"SameRecordTwice", {"--record=a.rec", "--record", "a.rec"}, "--record takes one file, once"},
    {"GhostWithReplay", {"--ghost", "a.rec", "--replay", "b.rec"},
     "--ghost cannot be combined with --replay or --check-replay"},
    {"GhostWithCheckReplay", {"--check-replay", "b.rec", "--ghost", "a.rec:2"},
     "--ghost cannot be combined with --replay or --check-replay"},
    {"GhostTwice", {"--ghost", "a.rec", "--ghost", "b.rec"}, "--ghost takes one file, once"},
    {"GhostEmpty", {"--ghost", ""}, "invalid value '' for --ghost (a file name)"},
    {"HelpOverRecordTwice", {"--record", "a.rec", "--help", "--record", "b.rec"}, "", RunMode::HELP, {}, {}, {},
     "b.rec"},
};

// No state is shared between rows; each test parses its own line from scratch.
class CommandLines : public testing::TestWithParam<LineCase> {};

// Checks the message first, then the mode, the display choices and the paths. Choices are checked
// twice over: whether they count as given, and if so with which value.
TEST_P(CommandLines, ParseAsExpected)
{
    const LineCase &c = GetParam();
    const CommandLine cl = parse(c.words);
    EXPECT_EQ(cl.error, c.error);
    // A refused line promises nothing but its message, so the remaining fields are left unchecked.
    if (!c.error.empty())
        return;
    EXPECT_EQ(cl.mode, c.mode);
    // One display choice can come from two option names, so either of them counts as given. For
    // LastDisplayWins both are on the line, and the value check below settles which one won.
    EXPECT_EQ(gave_setting(cl, "window") || gave_setting(cl, "fullscreen"), c.display.has_value());
    // The optional may be dereferenced only when the row has a value. Without one, the check above
    // has already required that the option was not given.
    if (c.display) {
        EXPECT_EQ(cl.given.display, *c.display);
    }
    EXPECT_EQ(gave_setting(cl, "scale"), c.scale.has_value());
    if (c.scale) {
        EXPECT_EQ(cl.given.scale, *c.scale);
    }
    EXPECT_EQ(gave_setting(cl, "max-fps"), c.max_fps.has_value());
    if (c.max_fps) {
        EXPECT_EQ(cl.given.max_fps, *c.max_fps);
    }
    // Compared for each usable row, so a row that names no file also proves that both paths stay
    // empty.
    EXPECT_EQ(cl.record_path, c.record);
    EXPECT_EQ(cl.replay_path, c.replay);
    EXPECT_EQ(cl.replay_game, c.game);
}

// The lambda names each test after its row, giving names such as
// Table/CommandLines.ParseAsExpected/ScaleZero in place of an index.
INSTANTIATE_TEST_SUITE_P(Table, CommandLines, testing::ValuesIn(line_cases),
                         [](const testing::TestParamInfo<LineCase> &info) { return info.param.name; });

// getopt keeps its position in process-wide variables. After '--bogus' the next index is 3, and
// the second line has just 3 entries, so a scan resumed there would find no options and miss
// --scale 4.
TEST(CommandLine, SecondParseStartsAfresh)
{
    // A half-read scan left behind by a failed parse must not leak into the next.
    EXPECT_FALSE(parse({"--window", "--bogus", "--scale", "2"}).error.empty());
    const CommandLine cl = parse({"--scale", "4"});
    EXPECT_EQ(cl.error, "");
    // The first line's --window was read before its error, so this would fail if choices were
    // carried from one result to the next.
    EXPECT_FALSE(gave_setting(cl, "window") || gave_setting(cl, "fullscreen"));
    EXPECT_EQ(cl.given.scale, 4);
}

TEST(CommandLine, UsageErrorNamesTheProblemAndTheHelp)
{
    // The parser stores the bare message; the program name in front and the hint line after it
    // come from print_usage_error.
    const CommandLine cl = parse({"--scale", "9"});
    EXPECT_EQ(printed([&](std::FILE *f) { print_usage_error(cl, f); }),
              "vorlen: invalid value '9' for --scale" + TRY_SCALE + "\nTry 'vorlen --help' for more information.\n");
}

// What glibc's getopt_long itself prints for a word, over the same options.
std::string getopt_says(const std::vector<std::string> &words);

// An ambiguous abbreviation reads as the GNU tools' own message does.
TEST(CommandLine, AmbiguityIsWordedAsGetoptWordsIt)
{
    // The abbreviation is tried with its value as a separate word and joined by '='. In the joined
    // form the message quotes the whole word, '--r=x', not just the part before the sign.
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{"--re", "x"}, std::vector<std::string>{"--r=x"}}) {
        const CommandLine cl = parse(words);
        const std::string ours = printed([&](std::FILE *f) { print_usage_error(cl, f); });
        // print_usage_error adds a hint line that getopt does not print, so the comparison takes
        // our text up to and including its first newline. Had there been no newline, npos + 1
        // would wrap to 0 and leave an empty string, which fails too.
        EXPECT_EQ(ours.substr(0, ours.find('\n') + 1), getopt_says(words)) << words[0];
    }
}

// The file's choices, then the command line's.
// The display choices a case expects.
struct DisplayChoices {
    DisplayKind display;
    int scale;
    int max_fps;
};

// Expected values are those after both layers: from_file() supplies the start, then the words are
// applied on top.
struct OverrideCase {
    const char *name;
    std::vector<std::string> words;
    DisplayChoices expected;
};

void PrintTo(const OverrideCase &c, std::ostream *os)
{
    *os << c.name;
}

// Stands in for settings already read from a file. The numbers given by the rows (1 and 5 for
// scale, 0 and 120 for frames) differ from these, so a lost override cannot pass unnoticed.
Settings from_file()
{
    Settings s;
    s.display = DisplayKind::WINDOW;
    s.scale = 3;
    s.max_fps = 30;
    return s;
}

// The zero and auto rows matter most: a given 0 has to replace the file's 30, so 0 cannot double
// as a mark for "not given". Rows that give a single option check that the other two choices stay
// as the file had them.
const OverrideCase override_cases[] = {
    {"NothingGivenKeepsTheFile", {}, {DisplayKind::WINDOW, 3, 30}},
    {"DisplayOnly", {"--fullscreen"}, {DisplayKind::FULLSCREEN, 3, 30}},
    {"ScaleOnly", {"--scale", "1"}, {DisplayKind::WINDOW, 1, 30}},
    {"AutoScaleIsAChoiceToo", {"--scale", "auto"}, {DisplayKind::WINDOW, SCALE_AUTO, 30}},
    {"NoLimitIsAChoiceToo", {"--max-fps", "0"}, {DisplayKind::WINDOW, 3, 0}},
    {"Everything", {"--max-fps", "120", "--fullscreen", "--scale", "5"}, {DisplayKind::FULLSCREEN, 5, 120}},
    {"ReplayLeavesTheDisplay", {"--replay", "g.rec"}, {DisplayKind::WINDOW, 3, 30}},
};

class CommandLineOverSettings : public testing::TestWithParam<OverrideCase> {};

TEST_P(CommandLineOverSettings, GivenOptionsWin)
{
    const OverrideCase &c = GetParam();
    const CommandLine cl = parse(c.words);
    // A fatal check, because applying a line that failed to parse would make the comparisons below
    // meaningless.
    ASSERT_EQ(cl.error, "");
    // The order is the point of the test: the file's values go in first and the command line is
    // applied over them.
    Settings s = from_file();
    apply_command_line(cl, s);
    EXPECT_EQ(s.display, c.expected.display);
    EXPECT_EQ(s.scale, c.expected.scale);
    EXPECT_EQ(s.max_fps, c.expected.max_fps);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineOverSettings, testing::ValuesIn(override_cases),
                         [](const testing::TestParamInfo<OverrideCase> &info) { return info.param.name; });

// --volume N: a whole percentage, which wins over the file's.
struct VolumeCase {
    const char *name;
    std::vector<std::string> words;
    std::string error;
    // Compared only when error is empty; the 0 in the failing rows is a filler.
    int volume;   // after the file's 70
};

void PrintTo(const VolumeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Has to be defined before volume_cases, whose initialisers append it to the expected messages.
const std::string TRY_VOLUME = " (a whole number from 0 to 100)";

// A repeated --volume takes the last value, unlike a repeated --record, which is refused. "-1"
// reaches the range check because an option that requires a value takes the next word even if it
// starts with a dash. "--vol" fits one option, while "--v" fits both --version and --volume.
const VolumeCase volume_cases[] = {
    {"NotGivenKeepsTheFile", {"--window"}, "", 70},
    {"Silent", {"--volume", "0"}, "", 0},
    {"Half", {"--volume=50"}, "", 50},
    {"Full", {"--volume", "100"}, "", 100},
    {"LastWins", {"--volume", "10", "--volume", "20"}, "", 20},
    {"Abbreviated", {"--vol", "5"}, "", 5},
    {"TooLoud", {"--volume", "101"}, "invalid value '101' for --volume" + TRY_VOLUME, 0},
    {"Negative", {"--volume", "-1"}, "invalid value '-1' for --volume" + TRY_VOLUME, 0},
    {"Percent", {"--volume", "50%"}, "invalid value '50%' for --volume" + TRY_VOLUME, 0},
    {"Empty", {"--volume="}, "invalid value '' for --volume" + TRY_VOLUME, 0},
    {"Missing", {"--volume"}, "option '--volume' requires an argument", 0},
    {"AmbiguousWithVersion", {"--v"}, "option '--v' is ambiguous; possibilities: '--version' '--volume'", 0},
};

class VolumeOption : public testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeOption, ParsesAndWinsOverTheFile)
{
    const VolumeCase &c = GetParam();
    const CommandLine cl = parse(c.words);
    EXPECT_EQ(cl.error, c.error);
    // Settings are not touched for a refused line, so there is no volume to compare.
    if (!c.error.empty())
        return;
    Settings s;
    // 70 is not a value that a usable row gives, so a kept volume and an overridden one can be
    // told apart.
    s.volume = 70;
    apply_command_line(cl, s);
    EXPECT_EQ(s.volume, c.volume);
}

INSTANTIATE_TEST_SUITE_P(Table, VolumeOption, testing::ValuesIn(volume_cases),
                         [](const testing::TestParamInfo<VolumeCase> &info) { return info.param.name; });

// Every option the program has, with a value that suits it.
struct KnownOption {
    const char *name;
    // Also decides how getopt_says declares the option: a value here makes its argument required.
    const char *value;   // null: takes none
};
// Help, manual and getopt checks all draw on this table, so an option added to the program needs a
// row here, or the help and manual comparisons fail. Order counts as well: getopt names ambiguous
// candidates in table order, which is why record stands before replay.
const KnownOption KNOWN_OPTIONS[] = {
    {"help", nullptr},         {"version", nullptr}, {"window", nullptr},
    {"fullscreen", nullptr},   {"scale", "2"},       {"max-fps", "60"},
    {"record", "a.rec"},       {"replay", "a.rec"},  {"game", "2"},
    {"check-replay", "a.rec"}, {"volume", "50"},     {"ghost", "a.rec:2"},
    {"daily", nullptr},        {"seed", "7"},        {"board", "http://127.0.0.1:8080"},
    {"send-daily", nullptr},
};

std::string getopt_says(const std::vector<std::string> &words)
{
    // Each its own value: getopt takes options that all do the same as one.
    std::vector<option> longs;
    // Values start at 256, above the range of a character, so none can be mistaken for the short
    // option 'h'. The size is read before the new entry is added: the first option gets 256, the
    // second 257.
    for (const KnownOption &o : KNOWN_OPTIONS)
        longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr, 256 + (int)longs.size()});
    // getopt_long walks the array until it meets a null name, so this entry must come last.
    longs.push_back({nullptr, 0, nullptr, 0});
    std::vector<std::string> storage;
    std::vector<char *> argv = argv_of(storage, words);
    // getopt writes straight to standard error, so a temporary file takes that descriptor's place
    // for the length of the scan. The file disappears when it is closed.
    std::FILE *said = std::tmpfile();
    // Anything still buffered for the real standard error must leave before the descriptor
    // changes, or it would end up in the captured text.
    std::fflush(stderr);
    // Keeps a second descriptor on the real standard error, since dup2 closes the original one.
    const int saved_stderr = dup(STDERR_FILENO);
    dup2(fileno(said), STDERR_FILENO);
    // getopt prints its complaints only while opterr is nonzero.
    opterr = 1;
    // With glibc, 0 asks for a full restart, including the hidden position inside a word. Setting
    // 1 would reset just the index.
    optind = 0;
    // The results do not matter, only what is printed on the way. After an error getopt returns
    // '?' and goes on, so the loop runs until -1 marks the end of the words.
    while (getopt_long((int)storage.size(), argv.data(), "h", longs.data(), nullptr) != -1) {
    }
    // Leaves getopt silent for the parses that follow in this process.
    opterr = 0;
    // Standard error goes back before the text is read, so later failures reach the real stream.
    // The spare descriptor is then closed, or each call would leak one.
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    // Both descriptors share one file position, which stands at the end after getopt's writing.
    // Without the rewind nothing would be read back.
    std::rewind(said);
    std::string text;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(said)) != EOF;)
        text += (char)c;
    std::fclose(said);
    return text;
}

// The "--name" of every option line of the help text: "  -h, --help ..." or
// "      --window ...".
std::set<std::string> options_in_help(const std::string &help)
{
    std::set<std::string> names;
    size_t start = 0;
    while (start < help.size()) {
        // Cuts out one line at a time. A last line without a newline runs to the end of the text,
        // and start then passes the size, which ends the loop.
        size_t end = help.find('\n', start);
        if (end == std::string::npos)
            end = help.size();
        const std::string line = help.substr(start, end - start);
        start = end + 1;
        // Both layouts put the name at column 8. "      --" is six spaces and two dashes; in "
        // -h, --help" the short option fills columns 2 and 3 and ", --" fills 4 to 7.
        size_t at = std::string::npos;
        if (line.rfind("      --", 0) == 0)
            at = 8;
        else if (line.size() > 8 && line.rfind("  -", 0) == 0 && line.compare(4, 4, ", --") == 0)
            at = 8;
        // Usage, settings and folded continuation lines match neither layout and give no name.
        if (at == std::string::npos)
            continue;
        // The name ends at the first character that is neither a lower-case letter nor a dash, so
        // "--max-fps N" yields "max-fps". The cast is needed because islower is undefined for
        // negative char values.
        size_t stop = at;
        while (stop < line.size() && (std::islower((unsigned char)line[stop]) || line[stop] == '-'))
            ++stop;
        names.insert(line.substr(at, stop - at));
    }
    return names;
}

TEST(Help, ListsEveryOptionAndNothingElse)
{
    const std::string help = printed(print_help);
    std::set<std::string> expected;
    for (const KnownOption &o : KNOWN_OPTIONS)
        expected.insert(o.name);
    // Comparing whole sets catches an option missing from the help as well as one that the table
    // lacks. A set merges repeats, so an option listed twice would not show here.
    EXPECT_EQ(options_in_help(help), expected) << help;
    EXPECT_NE(help.find("  -h, --help "), std::string::npos) << help;
    // The set above holds bare names, so the value placeholders are looked for separately.
    for (const char *with_value :
         {"--scale N|auto", "--max-fps N", "--record FILE", "--replay FILE", "--game N",
          "--check-replay FILE", "--volume N", "--ghost FILE[:N]", "--board URL"})
        EXPECT_NE(help.find(with_value), std::string::npos) << with_value;
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the usage line.
    EXPECT_EQ(help.rfind("Usage: vorlen [OPTION]...\n", 0), 0u);
}

// Runs from the help to the parser: names are taken from the printed text, not the table, so an
// option that is advertised but not accepted fails.
TEST(Help, EveryListedOptionIsUnderstood)
{
    for (const std::string &name : options_in_help(printed(print_help))) {
        std::vector<std::string> words{"--" + name};
        // Adds the sample value for options that need one; otherwise they would fail for a missing
        // argument.
        for (const KnownOption &o : KNOWN_OPTIONS)
            if (name == o.name && o.value)
                words.push_back(o.value);
        // --game is refused without --replay, so it gets one to go with it.
        if (name == "game")
            words.insert(words.end(), {"--replay", "a.rec"});
        EXPECT_EQ(parse(words).error, "") << "--" << name;
    }
}

TEST(Help, NamesTheSettingsFileAndItsEntries)
{
    // Must be set before the help is printed, because the path shown there is built from it.
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/vorlen-help-config");
    const std::string help = printed(print_help);
    EXPECT_NE(help.find("Settings are read from /tmp/vorlen-help-config/vorlen/vorlen.cfg\n"), std::string::npos)
        << help;
    // The entries come from the program's own setting rows, so a new setting is covered without a
    // change to this test.
    for (const Choice *row : setting_rows()) {
        const std::string entry = "  " + row->setting + " = " + value_name(*row);
        EXPECT_NE(help.find(entry), std::string::npos) << entry;
    }
}

// Every line of the help fits a terminal of 80 columns (the settings file's
// path aside, which is the player's), and a folded meaning loses no word.
TEST(Help, FitsEightyColumns)
{
    // A short path keeps the line that holds it well under the limit, so the check can run over
    // all lines without an exception.
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/c");
    const std::string help = printed(print_help);
    size_t start = 0;
    while (start < help.size()) {
        size_t end = help.find('\n', start);
        if (end == std::string::npos)
            end = help.size();
        // The length leaves out the newline, and exactly 80 is allowed.
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
        start = end + 1;
    }
    // Folding puts a newline and indentation where a space was. With newlines and spaces removed
    // on both sides, "one two" and "one", newline, "      two" both become "onetwo", so a folded
    // meaning is found as one unbroken run, and a dropped word breaks the match.
    std::string joined;
    for (char c : help)
        if (c != '\n' && c != ' ')
            joined += c;
    for (const Choice *row : setting_rows()) {
        std::string meaning;
        for (const char c : setting_help(*row))
            if (c != ' ')
                meaning += c;
        EXPECT_NE(joined.find(meaning), std::string::npos) << setting_help(*row);
    }
}

TEST(Help, SaysWhenNoSettingsPathCanBeFormed)
{
    // HOME is tried unset, empty and relative. The cast gives the list one element type; a bare
    // nullptr next to string literals would not compile.
    for (const char *home : {(const char *)nullptr, "", "home/ann"}) {
        // The trace needs printable text, so the null case gets words of its own.
        SCOPED_TRACE(home ? home : "no HOME");
        // A relative path does not count, so this variable is ruled out in all three rounds and
        // the outcome rests on HOME.
        const ScopedEnv xdg("XDG_CONFIG_HOME", "config");
        const ScopedEnv home_env("HOME", home);
        const std::string help = printed(print_help);
        EXPECT_NE(help.find("\nSettings would be read from $XDG_CONFIG_HOME/vorlen/vorlen.cfg or\n"
                            "$HOME/.config/vorlen/vorlen.cfg, but neither variable is an absolute path\n"),
                  std::string::npos)
            << help;
        // The two notices exclude each other: a path that cannot be formed must not also be
        // announced as read.
        EXPECT_EQ(help.find("Settings are read from"), std::string::npos) << help;
    }
}

TEST(Version, NamesTheProgramAndItsVersion)
{
    const std::string text = printed(print_version);
    EXPECT_EQ(text.rfind(std::string("vorlen ") + game_version() + "\n", 0), 0u) << text;
    // An empty version would satisfy the check above, since both sides would read "vorlen " and a
    // newline.
    EXPECT_STRNE(game_version(), "");
}

// Counts matches that do not overlap, by resuming after the end of each one. what must not be
// empty, as the search would then never move on.
size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// roff reads an unescaped '-' as a hyphen; options must keep their minus signs.
void expect_every_dash_escaped(const std::string &roff)
{
    for (size_t i = 0; i < roff.size(); ++i)
        if (roff[i] == '-') {
            // The test on i keeps the look-back inside the string when a dash comes first. The
            // message shows up to 20 characters before the dash and 40 in all, starting at 0 if
            // the dash is nearer the front than that.
            EXPECT_TRUE(i > 0 && roff[i - 1] == '\\')
                << "bare '-' at " << i << ": ..." << roff.substr(i < 20 ? 0 : i - 20, 40);
        }
}

TEST(Manual, OneParagraphPerOption)
{
    const std::string roff = printed(print_man_options);
    // Each ".TP" opens one paragraph, so the count must equal the number of table rows. Together
    // with the name search below, this rules out extra or doubled paragraphs.
    EXPECT_EQ(count_of(roff, ".TP\n"), sizeof KNOWN_OPTIONS / sizeof KNOWN_OPTIONS[0]) << roff;
    EXPECT_EQ(roff.rfind(".TP\n", 0), 0u);
    for (const KnownOption &o : KNOWN_OPTIONS) {
        // Builds the name as roff must spell it: "check-replay" is searched for as
        // "check\-replay", after two escaped dashes for the prefix.
        std::string escaped;
        for (const char *c = o.name; *c; ++c)
            escaped += *c == '-' ? std::string("\\-") : std::string(1, *c);
        EXPECT_NE(roff.find("\\fB\\-\\-" + escaped + "\\fR"), std::string::npos) << o.name;
    }
    // The short form is checked by hand, because the table holds only long names.
    EXPECT_NE(roff.find("\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"), std::string::npos);
    EXPECT_NE(roff.find("\\fB\\-\\-scale\\fR \\fIN|auto\\fR\n"), std::string::npos);
    expect_every_dash_escaped(roff);
}

TEST(Manual, OneParagraphPerSetting)
{
    const std::string roff = printed(print_man_settings);
    // Compared with the program's own rows, so the count follows when a setting is added.
    EXPECT_EQ(count_of(roff, ".TP\n"), setting_rows().size()) << roff;
    EXPECT_NE(roff.find(".TP\n\\fBmax\\-fps\\fR = \\fIN\\fR\n"), std::string::npos) << roff;
    EXPECT_NE(roff.find(".TP\n\\fBwindow\\fR = \\fIyes|no\\fR\n"), std::string::npos) << roff;
    expect_every_dash_escaped(roff);
}

// A terminal of 80 columns shows every line whole: --help and the manual
// page source alike (its lists come from the same tables).
void expect_lines_fit(const std::string &text, const char *what)
{
    size_t start = 0;
    // Measures text that ends in a newline; start moves past each newline before the next search.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        EXPECT_LE(end - start, 80u) << what << ": " << text.substr(start, end - start);
        start = end + 1;
    }
}

TEST(TextWidth, HelpAndManualListsFitEightyColumns)
{
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/vorlen-help-config");
    expect_lines_fit(printed(print_help), "--help");
    expect_lines_fit(printed(print_man_options), "manual options");
    expect_lines_fit(printed(print_man_settings), "manual settings");
}

// A settings path too long to follow the words on their line gets its own.
TEST(TextWidth, LongSettingsPathHasALineOfItsOwn)
{
    // With "/vorlen/vorlen.cfg" added, this path has 70 characters. Behind "Settings are read from
    // " it would need 93 columns; on a line of its own, indented by two, it takes 72.
    const std::string config = "/tmp/autopkgtest.aBcDeF/autopkgtest_tmp/home/.config";
    const ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    const std::string help = printed(print_help);
    expect_lines_fit(help, "--help");
    EXPECT_NE(help.find("\nSettings are read from\n  " + config + "/vorlen/vorlen.cfg\n"), std::string::npos)
        << help;
}

// game_main's early answers, in a process of their own: the library must
// not have been started by the time they return.
class GameMainWithoutLibrary : public testing::Test {
protected:
    // In this style the death test starts the test program afresh for each child instead of
    // forking a process that may already have threads running.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs game_main as the process would find it, with its standard output sent
// to standard error where the death test reads it; ends with its status, or
// 99 if it left the library running.
[[noreturn]] void run_game_main_alone(std::vector<std::string> words)
{
    // The test program may itself have started Allegro. Shutting it down first means that a driver
    // found afterwards was installed by game_main.
    allegro_exit();
    // Nothing has to be restored, since this process ends inside the function.
    setenv("XDG_CONFIG_HOME", "/tmp/vorlen-game-main-config", 1);
    // Death tests match their pattern against standard error alone, while help and version are
    // printed to standard output.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::vector<std::string> storage;
    std::vector<char *> argv = argv_of(storage, words);
    const int status = game_main((int)storage.size(), argv.data());
    // _Exit does not flush stdio buffers, so help text still waiting in stdout would be lost
    // without this.
    std::fflush(stdout);
    // Allegro's system_driver is non-null while the library is initialised. The separate status 99
    // makes the exit code check fail, and the printed line says why.
    if (system_driver != nullptr) {
        std::fprintf(stderr, "the library was started\n");
        std::_Exit(99);
    }
    // Ends at once, without exit handlers or static destructors, so the status the death test sees
    // is exactly what game_main returned.
    std::_Exit(status);
}

TEST_F(GameMainWithoutLibrary, HelpEndsWithZero)
{
    // The group (.|\n)* spans all the lines between usage and settings path, so one pattern proves
    // both the start of the help and that it used the directory set for this process.
    EXPECT_EXIT(run_game_main_alone({"--help"}), testing::ExitedWithCode(0),
                "Usage: vorlen \\[OPTION\\]\\.\\.\\.(.|\n)*/tmp/vorlen-game-main-config/vorlen/vorlen\\.cfg");
    // Help wins even with a replay file named after it; the run ends with 0 without opening a
    // game.
    EXPECT_EXIT(run_game_main_alone({"--window", "-h", "--replay", "x.rec"}), testing::ExitedWithCode(0),
                "Usage: vorlen");
}

TEST_F(GameMainWithoutLibrary, VersionEndsWithZero)
{
    // The leading ^ requires the version line to come first, with no other output before it.
    EXPECT_EXIT(run_game_main_alone({"--version"}), testing::ExitedWithCode(0),
                std::string("^vorlen ") + game_version() + "\n");
}

TEST_F(GameMainWithoutLibrary, BadCommandLineEndsWithTwo)
{
    // Joined to patterns that begin with ^, this closing $ requires the message and the hint to be
    // the entire output.
    const char *try_help = "\nTry 'vorlen --help' for more information\\.\n$";
    EXPECT_EXIT(run_game_main_alone({"--bogus"}), testing::ExitedWithCode(EXIT_USAGE),
                std::string("^vorlen: unrecognized option '--bogus'") + try_help);
    // The hint about allowed values is spelled out here rather than taken from TRY_SCALE, because
    // its parentheses need escaping in a pattern; unescaped they would form a group and not match
    // the printed ones.
    EXPECT_EXIT(run_game_main_alone({"--scale", "9"}), testing::ExitedWithCode(EXIT_USAGE),
                std::string("^vorlen: invalid value '9' for --scale \\(a whole number from 1 to 8, or auto\\)") +
                    try_help);
    EXPECT_EXIT(run_game_main_alone({"--max-fps"}), testing::ExitedWithCode(EXIT_USAGE),
                std::string("^vorlen: option '--max-fps' requires an argument") + try_help);
    EXPECT_EXIT(run_game_main_alone({"--window", "stray"}), testing::ExitedWithCode(EXIT_USAGE),
                std::string("^vorlen: unexpected argument 'stray'") + try_help);
}

}  // namespace
