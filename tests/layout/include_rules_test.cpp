// SPDX-License-Identifier: MIT
// Includes run one way through src/: the game's own tree keeps the rules,
// and small trees that break one are told so in words that name the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "layout/include_rules.h"

using namespace layout;

namespace {

// Each line goes on a row of its own, indented by two, so a list streamed after a failed check
// starts below gtest's own text. An empty list gives an empty string.
std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += "\n  " + line;
    return text;
}

TEST(IncludeRules, TheGamesSourcesKeepThem)
{
    // VORLEN_SRC_DIR has to be a string literal, since the messages here join it to their text at
    // compile time. The keys that come back are relative to it.
    const IncludeMap files = read_includes(VORLEN_SRC_DIR);
    // A reader that found nothing would pass any tree.
    ASSERT_TRUE(files.count("app/main.cpp")) << "no app/main.cpp under " VORLEN_SRC_DIR;
    // A floor, not a count to keep up to date: it catches a reader that stops early or misses
    // folders, which would leave too little to break a rule.
    ASSERT_GT(files.size(), 40u);
    // Finding the files is not enough: with empty include lists hardly a rule could be broken. One
    // include known to be there shows that the lines are read as well, and kept as written.
    const std::vector<std::string> &play_rules = files.at("rules/play_rules.cpp");
    EXPECT_NE(std::find(play_rules.begin(), play_rules.end(), "rules/play_state.h"), play_rules.end());

    // The second call runs only when the check fails, because gtest evaluates the streamed message
    // on failure alone.
    EXPECT_TRUE(include_problems(files, SRC_FOLDER_ORDER).empty())
        << joined(include_problems(files, SRC_FOLDER_ORDER));
}

// The rules build wherever a C++ compiler does (another C library,
// WebAssembly): what they include from outside is the standard library's.
TEST(IncludeRules, TheRulesNeedTheStandardLibraryAlone)
{
    // Names as they stand between the angle brackets. A header missing here fails the test even if
    // it is a standard one, so a rules file that needs another has to have it added first.
    static const std::set<std::string> STANDARD = {
        "algorithm", "array",   "atomic",  "cinttypes", "climits",    "cmath",       "cstddef",
        "cstdint",   "cstdio",  "cstdlib", "cstring",   "ctime",      "functional",  "initializer_list",
        "iterator",  "limits",  "memory",  "string",    "type_traits", "utility",    "vector"};
    // The x87 unit's precision, set only where the C library has the header.
    static const std::set<std::string> WHERE_THE_PLATFORM_HAS_IT = {"fpu_control.h"};
    // Counts the files looked at, so that a folder with hardly any sources cannot pass by giving
    // the loop nothing to check.
    std::size_t read = 0;
    for (const auto &entry : std::filesystem::directory_iterator(VORLEN_SRC_DIR "/rules")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp")
            continue;
        ++read;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const std::size_t open = line.find("#include <");
            // The directive must be the first thing on its line after blanks, which passes over
            // one that is commented out or quoted in other text.
            if (open == std::string::npos || line.find_first_not_of(" \t") != open)
                continue;
            // 10 is the length of "#include <". For "#include <vector>" open is 0 and '>' is at
            // 16, so 6 characters from position 10 give "vector".
            const std::string header = line.substr(open + 10, line.find('>', open) - open - 10);
            EXPECT_TRUE(STANDARD.count(header) || WHERE_THE_PLATFORM_HAS_IT.count(header))
                << entry.path().filename().string() << " includes <" << header << ">";
        }
    }
    EXPECT_GT(read, 10u) << "no rules under " VORLEN_SRC_DIR "/rules";
}

// The name becomes the end of the test's name, so it must be unique and made of characters gtest
// accepts there. The problems are compared whole: their wording, number and order all count.
struct TreeCase {
    const char *name;
    IncludeMap files;
    std::vector<std::string> problems;
};

// gtest finds this by the argument's type, so it must stay in TreeCase's namespace. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const TreeCase &c, std::ostream *out) { *out << c.name; }

class IncludeTrees : public testing::TestWithParam<TreeCase> {};

// An order of the test's own, so a change to SRC_FOLDER_ORDER leaves these cases alone. Three
// folders share the second level to try includes between equals.
const FolderOrder ORDER = {{"app"}, {"screens", "replay", "input"}, {"play"}, {"core"}};
// ORDER as the sentences spell it: commas within a level, arrows between levels. The two must
// change together.
const char ORDER_TEXT[] = "app -> screens, replay, input -> play -> core";

TEST_P(IncludeTrees, AreToldWhatTheyBreak)
{
    const TreeCase &c = GetParam();
    EXPECT_EQ(include_problems(c.files, ORDER), c.problems) << joined(include_problems(c.files, ORDER));
}

// A small house that keeps every rule; each failing case adds to it.
IncludeMap house(IncludeMap more)
{
    // The includes are spelled in each way that must resolve: from src/ ("play/view.h"), from the
    // file's own folder ("state.h") and upwards from it ("../core/flags.h").
    IncludeMap files = {
        {"app/main.cpp", {"app/game.h", "screens/title.h", "replay/recorder.h", "core/flags.h"}},
        {"app/game.h", {}},
        {"screens/title.h", {}},
        {"screens/title.cpp", {"screens/title.h", "play/view.h", "core/flags.h"}},
        {"replay/recorder.h", {"play/state.h"}},
        {"replay/recorder.cpp", {"recorder.h", "../core/flags.h"}},
        {"play/state.h", {}},
        {"play/view.h", {"state.h"}},
        {"play/view.cpp", {"play/view.h", "core/flags.h"}},
        {"core/flags.h", {}},
        {"core/flags.cpp", {"core/flags.h"}},
    };
    // A path already in the house has its whole list replaced, not added to: a case that gives
    // play/view.cpp only "../app/game.h" drops its two usual includes. A new path joins the tree.
    for (auto &file : more)
        files[file.first] = file.second;
    return files;
}

INSTANTIATE_TEST_SUITE_P(
    Trees, IncludeTrees,
    testing::Values(
        TreeCase{"AllRulesKept", house({}), {}},
        TreeCase{"PlayIncludesAReplay",
                 house({{"play/view.cpp", {"play/view.h", "replay/recorder.h"}}}),
                 {"play/view.cpp includes \"replay/recorder.h\": play/ includes nothing of app/, replay/, input/ or ghost/",
                  "folders include each other: play/ -> replay/ -> play/ (play/view.cpp includes "
                  "\"replay/recorder.h\"; replay/recorder.h includes \"play/state.h\")"}},
        TreeCase{"PlayIncludesTheProgramsEdgeByAPathOfItsOwn",
                 house({{"play/view.cpp", {"../app/game.h"}}}),
                 {"play/view.cpp includes \"../app/game.h\": play/ includes nothing of app/, replay/, input/ or ghost/",
                  "folders include each other: app/ -> replay/ -> play/ -> app/ (app/main.cpp includes "
                  "\"replay/recorder.h\"; replay/recorder.h includes \"play/state.h\"; play/view.cpp includes "
                  "\"../app/game.h\")"}},
        TreeCase{"ScreensIncludeFromAbove",
                 house({{"screens/title.cpp", {"app/game.h"}}}),
                 {std::string("screens/title.cpp includes \"app/game.h\": app/ is above screens/ in the include order (") +
                  ORDER_TEXT + ")",
                  "folders include each other: app/ -> screens/ -> app/ (app/main.cpp includes \"screens/title.h\"; "
                  "screens/title.cpp includes \"app/game.h\")"}},
        TreeCase{"FoldersOfOneLevelIncludeEachOther",
                 house({{"screens/title.cpp", {"replay/recorder.h"}}, {"replay/recorder.cpp", {"screens/title.h"}}}),
                 {"folders include each other: replay/ -> screens/ -> replay/ (replay/recorder.cpp includes "
                  "\"screens/title.h\"; screens/title.cpp includes \"replay/recorder.h\")",
                  "files include each other: replay/recorder -> screens/title -> replay/recorder "
                  "(replay/recorder.cpp includes \"screens/title.h\"; screens/title.cpp includes "
                  "\"replay/recorder.h\")"}},
        TreeCase{"TwoFilesIncludeEachOther",
                 house({{"core/sound.h", {}},
                        {"core/sound.cpp", {"core/flags.h"}},
                        {"core/flags.cpp", {"core/flags.h", "core/sound.h"}}}),
                 {"files include each other: core/flags -> core/sound -> core/flags (core/flags.cpp includes "
                  "\"core/sound.h\"; core/sound.cpp includes \"core/flags.h\")"}},
        TreeCase{"ThreeHeadersInACircle",
                 house({{"core/a.h", {"core/b.h"}}, {"core/b.h", {"c.h"}}, {"core/c.h", {"core/a.h"}}}),
                 {"files include each other: core/a -> core/b -> core/c -> core/a (core/a.h includes \"core/b.h\"; "
                  "core/b.h includes \"c.h\"; core/c.h includes \"core/a.h\")"}},
        TreeCase{"ANewFolderOutsideTheOrder",
                 house({{"pad/joystick.cpp", {"core/flags.h"}}, {"pad/joystick.h", {}}}),
                 {std::string("src/pad/ (pad/joystick.cpp) is not in the include order (") + ORDER_TEXT +
                  "): add it to SRC_FOLDER_ORDER in tests/layout/include_rules.cpp at the level it belongs to"}},
        TreeCase{"AFileInSrcItself",
                 house({{"main.cpp", {"app/game.h"}}}),
                 {std::string("main.cpp lies in src/ itself; put it in a folder of the include order (") +
                  ORDER_TEXT + ")"}},
        TreeCase{"AHeaderThatIsNoFileOfTheTree",
                 house({{"core/flags.cpp", {"core/flags.h", "flags_private.h"}}}),
                 {"core/flags.cpp includes \"flags_private.h\", which is no file under src/"}}),
    [](const testing::TestParamInfo<TreeCase> &info) { return std::string(info.param.name); });

}  // namespace
