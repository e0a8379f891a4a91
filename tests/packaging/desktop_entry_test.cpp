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

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of "KEY=value" in the [Desktop Entry] group.
std::string desktop_value(const std::string &entry, const std::string &key)
{
    std::istringstream lines(entry);
    bool in_entry = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '[')
            in_entry = line == "[Desktop Entry]";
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

}  // namespace
