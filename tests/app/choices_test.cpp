// SPDX-License-Identifier: MIT
// The table of choices against every place that names a choice: --help,
// the manual's lists and its template, getopt, the settings file, the
// README's settings table and its usage block. A row one of them leaves
// out, or names with another default or range, fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/choices.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/text_layout.h"
#include "support/printed.h"
#include "support/scoped_env.h"

namespace {

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string roff(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// Line breaks as spaces: wrapped text compares with the row's.
std::string unwrapped(std::string text)
{
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// Every choice the player can make, as one line to compare.
std::string described(const Settings &s)
{
    std::ostringstream out;
    out << (int)s.display << ' ' << s.scale << ' ' << s.max_fps << ' ' << s.pause_when_unfocused << ' '
        << s.volume << ' ' << s.input.gamepad << " keys";
    for (int k : s.input.keys)
        out << ' ' << k;
    out << " axes";
    for (int a : s.input.pad_axes)
        out << ' ' << a;
    out << " buttons";
    for (int b : s.input.pad_buttons)
        out << ' ' << b;
    out << " name '" << s.player_name << "' daily-ghost " << s.daily_ghost << " scores " << s.keep_scores
        << " board '" << s.board_url << "' ca '" << s.board_ca << "' board-ghost " << s.board_ghost;
    return out.str();
}

// A value each row takes that is not its default, and one it refuses.
std::string good_value(const Choice &row)
{
    if (row.run == RunOption::DAILY)
        return "2026-01-01";
    if (row.valid == is_board_url)
        return "https://board.example.org/vorlen/";
    switch (row.kind) {
    case ChoiceKind::YES_NO:
    case ChoiceKind::DISPLAY:
        return default_text(row) == "yes" ? "no" : "yes";
    case ChoiceKind::KEY:
        return "F5";
    case ChoiceKind::TEXT:
    case ChoiceKind::FILE_NAME:
        return "x.rec";
    default:
        return std::to_string(default_text(row) == std::to_string(row.hi) ? row.lo : row.hi);
    }
}

std::string bad_value(const Choice &row)
{
    switch (row.kind) {
    case ChoiceKind::YES_NO:
    case ChoiceKind::DISPLAY:
        return "maybe";
    case ChoiceKind::KEY:
        return "Banana";
    case ChoiceKind::TEXT:
        return std::string(33, 'n');  // a byte past the longest name
    case ChoiceKind::FILE_NAME:
        return "";
    default:
        return std::to_string(row.hi + 1);
    }
}

CommandLine parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "vorlen");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    return parse_command_line((int)words.size(), argv.data());
}

// The README's settings table: each entry's value and default cells.
struct ReadmeEntry {
    std::string value;
    std::string fallback;  // the default the README gives
    bool found = false;
};

ReadmeEntry readme_entry(const std::string &readme, const std::string &name,
                         std::vector<std::string> &all_names)
{
    ReadmeEntry entry;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `", 0) != 0)
            continue;
        std::vector<std::string> cells;
        for (size_t at = 2, bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 3)
            cells.push_back(line.substr(at, bar - at));
        if (cells.size() != 3)
            continue;
        std::vector<std::string> names, defaults;
        for (size_t at = 0, open; (open = cells[0].find('`', at)) != std::string::npos;) {
            const size_t close = cells[0].find('`', open + 1);
            names.push_back(cells[0].substr(open + 1, close - open - 1));
            at = close + 1;
        }
        std::istringstream list(cells[2]);
        for (std::string d; std::getline(list, d, ',');)
            defaults.push_back(d.substr(d.find_first_not_of(' ')));
        all_names.insert(all_names.end(), names.begin(), names.end());
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                entry.found = true;
                entry.value = cells[1];
                entry.fallback = defaults.size() == names.size() ? defaults[i] : cells[2];
            }
    }
    return entry;
}

class ChoiceTable : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/vorlen-choices-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The settings a file of one line gives, and its warnings.
    Settings read_line(const std::string &line, std::string &warnings) const
    {
        const std::string path = dir + "/vorlen.cfg";
        std::ofstream(path, std::ios::binary) << line << "\n";
        Settings s;
        std::FILE *out = std::tmpfile();
        read_settings_file(path, s, out);
        std::rewind(out);
        warnings.clear();
        for (int c; (c = std::fgetc(out)) != EOF;)
            warnings += (char)c;
        std::fclose(out);
        return s;
    }

    std::string dir;
};

TEST_F(ChoiceTable, EveryPlaceNamesEveryRowAlike)
{
    const ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/vorlen-choices-config");
    const std::string help = printed(print_help);
    const std::string man_options = unwrapped(printed(print_man_options));
    const std::string man_settings = unwrapped(printed(print_man_settings));
    const std::string readme = file_text(VORLEN_SOURCE_DIR "/README.md");
    const std::string defaults = described(Settings());
    std::vector<std::string> readme_names;

    for (const Choice &row : choice_table()) {
        SCOPED_TRACE(row.setting.empty() ? "--" + row.option : row.setting);
        ASSERT_FALSE(row.setting.empty() && row.option.empty());
        if (!row.option.empty()) {
            // --help's line, the manual's paragraph, and getopt knows it.
            std::string label = row.short_option ? std::string("-") + row.short_option + ", " : "    ";
            label += "--" + row.option;
            const bool takes_value = row.kind != ChoiceKind::NONE && !row.option_means;
            if (takes_value)
                label += row.value_optional ? "[=" + value_name(row) + "]" : " " + value_name(row);
            EXPECT_NE(help.find(help_entry(label, row.option_help ? row.option_help : row.help)),
                      std::string::npos)
                << label;
            EXPECT_NE(man_options.find("\\fB" + roff("--" + row.option) + "\\fR"), std::string::npos);
            EXPECT_NE(row.manual, nullptr);
            std::vector<std::string> words{"--" + row.option};
            if (takes_value)
                words.back() += "=" + (row.setting.empty() ? good_value(row) : default_text(row));
            if (row.run == RunOption::GAME)
                words.insert(words.end(), {"--replay", "a.rec"});
            EXPECT_EQ(parse(words).error, "");
            const bool takes_any_text =
                (row.kind == ChoiceKind::TEXT || row.kind == ChoiceKind::FILE_NAME) && !row.valid;
            if (takes_value && !takes_any_text) {
                // A bad value names the allowed values, as the file's warning does.
                const std::string bad = bad_value(row);
                EXPECT_EQ(parse({"--" + row.option + "=" + bad}).error, "invalid value '" + bad + "' for --" +
                                                                            row.option + " (" +
                                                                            allowed_values(row) + ")");
            }
        }
        if (row.setting.empty())
            continue;

        // --help's and the manual's line, with the default where the row says it.
        const std::string line = setting_help(row);
        EXPECT_NE(help.find(help_entry(row.setting + " = " + value_name(row), line)), std::string::npos);
        EXPECT_NE(
            man_settings.find(".TP \\fB" + roff(row.setting) + "\\fR = \\fI" + value_name(row) + "\\fR"),
            std::string::npos);
        EXPECT_NE(man_settings.find(roff(line)), std::string::npos) << line;
        if (row.kind != ChoiceKind::DISPLAY) {
            EXPECT_TRUE(line.find(default_text(row)) != std::string::npos ||
                        (row.manual && std::string(row.manual).find(default_text(row)) != std::string::npos))
                << "the default, " << default_text(row) << ", is not said";
        }

        // The settings file: a good value takes, a bad one is named with
        // what it may be, and the default stays.
        std::string warnings;
        const Settings good = read_line(row.setting + " = " + good_value(row), warnings);
        EXPECT_EQ(warnings, "");
        EXPECT_NE(described(good), defaults) << good_value(row) << " did nothing";
        const std::string bad = bad_value(row);
        const Settings refused = read_line(row.setting + " = " + bad, warnings);
        EXPECT_EQ(described(refused), defaults);
        EXPECT_NE(warnings.find("'" + row.setting + " = " + bad + "' is not valid (" + allowed_values(row) +
                                "); using the default, "),
                  std::string::npos)
            << warnings;
        if (row.kind == ChoiceKind::WHOLE_NUMBER || row.kind == ChoiceKind::SCALE) {
            EXPECT_NE(allowed_values(row).find(std::to_string(row.lo) + " to " + std::to_string(row.hi)),
                      std::string::npos);
        }

        // The command line's value goes where the file's does.
        if (!row.option.empty()) {
            const std::string value = row.option_means ? row.option_means : good_value(row);
            const Settings from_file = read_line(row.setting + " = " + value, warnings);
            Settings from_line;
            const CommandLine cl =
                parse({row.option_means ? "--" + row.option : "--" + row.option + "=" + value});
            apply_command_line(cl, from_line);
            EXPECT_TRUE(gave_setting(cl, row.setting.c_str()));
            EXPECT_EQ(described(from_line), described(from_file));
        }

        // The README's table: its value names the range, its default is the row's.
        const ReadmeEntry entry = readme_entry(readme, row.setting, readme_names);
        EXPECT_TRUE(entry.found) << "not in the README's settings table";
        EXPECT_EQ(entry.fallback, default_text(row));
        if (row.hi > 0) {
            EXPECT_NE(entry.value.find(std::to_string(row.lo) + " to " + std::to_string(row.hi)),
                      std::string::npos)
                << entry.value;
        }
        if (row.kind == ChoiceKind::YES_NO || row.kind == ChoiceKind::DISPLAY) {
            EXPECT_EQ(entry.value, "yes or no");
        }
        if (row.kind == ChoiceKind::KEY) {
            EXPECT_EQ(entry.value, "a key's name");
        }
    }
    // And the README names no entry the table does not have.
    for (const std::string &name : readme_names)
        EXPECT_NE(find_setting(name), nullptr) << name << " is in the README's table only";
}

// The player's name from the settings file: UTF-8 of at most 32 bytes
// without a control character (C0, DEL, C1), a direction control or an
// invisible character takes; anything else is named
// with its line and the name set before stays.
TEST_F(ChoiceTable, PlayerNameTakesShortPrintableTextOnly)
{
    struct NameCase {
        const char *what;
        std::string value;
        bool taken;
    };
    const std::string thirty_one(31, 'n');
    const std::vector<NameCase> cases = {
        {"letters and a space", "Zo\xc3\xab Ng", true},
        {"32 bytes", std::string(32, 'n'), true},
        {"32 bytes ending in a two-byte letter", std::string(30, 'n') + "\xc3\xa9", true},
        {"empty: no name", "", true},
        {"33 bytes", std::string(33, 'n'), false},
        {"a two-byte letter past 32", thirty_one + "\xc3\xa9", false},
        {"a C0 control", "a\x01z", false},
        {"an escape", "a\x1b[2Jb", false},
        {"a tab", "a\tb", false},
        {"DEL", "a\x7fz", false},
        {"a C1 control", "a\xc2\x85z", false},
        {"a right-to-left override", "\xe2\x80\xaenimda", false},
        {"a zero-width space", "ad\xe2\x80\x8bmin", false},
        {"a variation selector", "\xe2\x9d\xa4\xef\xb8\x8f", false},
        {"a letter of another script", "\xd0\xb0" "dmin", true},
    };
    const std::string path = dir + "/vorlen.cfg";
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << "# mine\nplayer-name = " << c.value << "\n";
        Settings s;
        s.player_name = "login";
        std::FILE *out = std::tmpfile();
        read_settings_file(path, s, out);
        std::rewind(out);
        std::string warnings;
        for (int ch; (ch = std::fgetc(out)) != EOF;)
            warnings += (char)ch;
        std::fclose(out);
        if (c.taken) {
            EXPECT_EQ(warnings, "");
            EXPECT_EQ(s.player_name, c.value);
        } else {
            EXPECT_EQ(s.player_name, "login");
            EXPECT_NE(warnings.find(": line 2, 'player-name = "), std::string::npos) << warnings;
            EXPECT_NE(warnings.find("' is not valid (UTF-8 text of at most 32 bytes, without control, invisible or "
                                    "direction characters); "
                                    "using the default, your login name\n"),
                      std::string::npos)
                << warnings;
            for (char ch : warnings)
                EXPECT_TRUE(ch == '\n' || ch == '\t' || (unsigned char)ch >= 0x20) << "a control byte reached the warning";
        }
    }
}

// The manual page is the template with the two lists the table prints.
TEST(ChoiceTableManual, TemplateTakesBothLists)
{
    const std::string page = file_text(VORLEN_SOURCE_DIR "/packaging/vorlen.6.in");
    EXPECT_NE(page.find(".SH OPTIONS\n@VORLEN_MANUAL_OPTIONS@\n"), std::string::npos);
    EXPECT_NE(page.find("@VORLEN_MANUAL_SETTINGS@\n"), std::string::npos);
    const std::string fill = file_text(VORLEN_SOURCE_DIR "/packaging/fill_manual.cmake");
    EXPECT_NE(fill.find("foreach(list options settings)"), std::string::npos);
}

// The README's usage block is --help's first line and its options, word
// for word: an option the README leaves out, or says otherwise, shows.
TEST(ChoiceTableReadme, TheUsageBlockIsHelpsOwn)
{
    const std::string help = printed(print_help);
    std::istringstream help_lines(help);
    std::string usage, line;
    std::getline(help_lines, usage);
    std::vector<std::string> expected{usage};
    while (std::getline(help_lines, line) && line != "Options:") {
    }
    while (std::getline(help_lines, line) && !line.empty())
        expected.push_back(line);
    ASSERT_GT(expected.size(), 1u) << help;

    const std::string readme = file_text(VORLEN_SOURCE_DIR "/README.md");
    const std::string indent = "    ";
    const std::size_t start = readme.find("\n" + indent + usage + "\n");
    ASSERT_NE(start, std::string::npos) << "no usage block in the README";
    std::istringstream readme_lines(readme.substr(start + 1));
    std::vector<std::string> block;
    while (std::getline(readme_lines, line) && line.rfind(indent, 0) == 0)
        block.push_back(line.substr(indent.size()));
    EXPECT_EQ(block, expected);
}

// Names are each used once, as the file and getopt look them up.
TEST(ChoiceTableNames, AreUnique)
{
    const std::vector<Choice> &table = choice_table();
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = i + 1; j < table.size(); ++j) {
            if (!table[i].setting.empty()) {
                EXPECT_NE(table[i].setting, table[j].setting);
            }
            if (!table[i].option.empty()) {
                EXPECT_NE(table[i].option, table[j].option);
            }
        }
}

}  // namespace

namespace {

// A board's address: http:// or https:// and a host, or nothing or none;
// anything a request could not carry as it is, refused.
TEST(BoardChoices, AddressesTakeTwoSchemesAndAHost)
{
    const struct {
        const char *url;
        bool taken;
    } cases[] = {
        {"", true},
        {"none", true},
        {"http://127.0.0.1:8080", true},
        {"https://board.example.org/vorlen/", true},
        {"HTTPS://board.example.org", true},
        {"http://[::1]:8080", true},
        {"ftp://board.example.org", false},
        {"board.example.org", false},
        {"http://", false},
        {"http:///path", false},
        {"http://a b", false},
        {"http://a\r\nHost: b", false},
        {"file:///etc/passwd", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_board_url(c.url), c.taken) << c.url;
}

// --send-daily takes day files after the options and no game options; a
// word after the options is a stray one without it.
TEST(BoardChoices, SendDailyTakesFilesAndNoGameOptions)
{
    const CommandLine files = parse({"--send-daily", "--board", "http://127.0.0.1:1", "a.vrp", "days"});
    EXPECT_EQ(files.error, "");
    EXPECT_EQ(files.mode, RunMode::SEND_DAILY);
    EXPECT_EQ(files.send_files, (std::vector<std::string>{"a.vrp", "days"}));
    EXPECT_TRUE(gave_setting(files, "board"));
    EXPECT_EQ(files.given.board_url, "http://127.0.0.1:1");
    const CommandLine waiting = parse({"--send-daily"});
    EXPECT_EQ(waiting.error, "");
    EXPECT_TRUE(waiting.send_files.empty());
    const std::string refused =
        "--send-daily cannot be combined with --record, --ghost, --daily, --seed, --replay or --check-replay";
    for (const std::vector<std::string> &words : {std::vector<std::string>{"--send-daily", "--daily"},
                                                  {"--send-daily", "--record", "a.vrp"},
                                                  {"--send-daily", "--seed", "4"},
                                                  {"--ghost", "g.vrp", "--send-daily"}})
        EXPECT_EQ(parse(words).error, refused) << words[0] << " " << words[1];
    EXPECT_EQ(parse({"--board", "http://x", "a.vrp"}).error, "unexpected argument 'a.vrp'");
    EXPECT_EQ(parse({"--board", "gopher://x"}).error,
              "invalid value 'gopher://x' for --board (an http:// or https:// address, or none)");
}

}  // namespace
