// SPDX-License-Identifier: MIT
// The desktop entry and the metainfo describe the same game to a desktop and
// a software centre: the same keywords, word for word, and the icon named
// after the app id, as it is installed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/settings.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of "KEY=value" in a group, by default [Desktop Entry].
std::string desktop_value(const std::string &entry, const std::string &key,
                          const std::string &group = "[Desktop Entry]")
{
    std::istringstream lines(entry);
    bool in_entry = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '[')
            in_entry = line == group;
        else if (in_entry && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

std::vector<std::string> split(const std::string &list, char separator)
{
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, separator);)
        if (!item.empty())
            items.push_back(item);
    return items;
}

// Every <TAG>text</TAG> of the document, in order.
std::vector<std::string> elements(const std::string &xml, const std::string &tag)
{
    std::vector<std::string> texts;
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t from = at + open.size();
        texts.push_back(xml.substr(from, xml.find(close, from) - from));
    }
    return texts;
}

const std::string APP_ID = VORLEN_APP_ID;

class DesktopFiles : public testing::Test {
protected:
    std::string entry = read_file(VORLEN_SOURCE_DIR "/packaging/" + APP_ID + ".desktop");
    std::string metainfo = read_file(VORLEN_METAINFO);
};

TEST_F(DesktopFiles, KeywordsAreTheSame)
{
    const std::vector<std::string> keywords = split(desktop_value(entry, "Keywords"), ';');
    ASSERT_FALSE(keywords.empty());
    EXPECT_EQ(elements(metainfo, "keyword"), keywords);
}

TEST_F(DesktopFiles, IconAndLaunchableFollowTheAppId)
{
    EXPECT_EQ(desktop_value(entry, "Icon"), APP_ID);
    EXPECT_EQ(elements(metainfo, "id"), std::vector<std::string>{APP_ID});
    EXPECT_NE(metainfo.find("<icon type=\"stock\">" + APP_ID + "</icon>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + APP_ID + ".desktop</launchable>"),
              std::string::npos);
}

// What each way of starting from the menu passes, read by the game's own
// parser: the plain start as the game starts by default; the window action
// as large as the desktop allows, drawn no more often than a 60 Hz screen
// shows it (uncapped, a window spends half a core on frames nobody sees).
TEST_F(DesktopFiles, EachStartGivesTheGameItsChoices)
{
    struct Case {
        const char *group;
        DisplayKind display;
        int scale;
        int max_fps;
    };
    const Case cases[] = {
        {"[Desktop Entry]", DisplayKind::FULLSCREEN, 1, 0},
        {"[Desktop Action window]", DisplayKind::WINDOW, SCALE_AUTO, 60},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words = split(desktop_value(entry, "Exec", c.group), ' ');
        ASSERT_FALSE(words.empty()) << c.group;
        EXPECT_EQ(words[0], "vorlen") << c.group;
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const CommandLine cl = parse_command_line((int)words.size(), argv.data());
        ASSERT_EQ(cl.error, "") << c.group;
        EXPECT_EQ(cl.mode, RunMode::PLAY) << c.group;
        Settings settings;
        apply_command_line(cl, settings);
        EXPECT_EQ(settings.display, c.display) << c.group;
        EXPECT_EQ(settings.scale, c.scale) << c.group;
        EXPECT_EQ(settings.max_fps, c.max_fps) << c.group;
    }
    EXPECT_EQ(desktop_value(entry, "Exec"), "vorlen") << "the menu's plain start passes nothing";
}

}  // namespace
