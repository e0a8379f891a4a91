// SPDX-License-Identifier: MIT
// The three places that tell what each release brought, NEWS.md,
// debian/changelog and the metainfo's releases, list the same versions,
// dates and items, newest first, and the newest is the version being built.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The common form the three readers bring their texts to. The readers fill it by position in
// braces, so the order of the fields matters.
struct Release {
    std::string version;
    std::string date;                 // YYYY-MM-DD
    std::vector<std::string> items;   // each on one line, spaces collapsed
    bool operator==(const Release &o) const
    {
        return version == o.version && date == o.date && items == o.items;
    }
};

// gtest prints the elements of differing lists through this, so a failure shows versions, dates
// and items.
std::ostream &operator<<(std::ostream &out, const Release &r)
{
    out << r.version << " (" << r.date << ")";
    for (const std::string &item : r.items)
        out << "\n    - " << item;
    return out;
}

std::string read_file(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, which the readers turn into an empty
    // list of releases.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string collapsed(const std::string &text)
{
    // Extraction splits on any run of whitespace, line breaks included, so texts wrapped at
    // different columns compare equal: "One thing\n  and more." becomes "One thing and more."
    std::istringstream words(text);
    std::string out;
    for (std::string word; words >> word;)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// Searching backwards from position 0 can match only at the start, so the rest of the line is not
// scanned.
bool starts_with(const std::string &text, const std::string &start) { return text.rfind(start, 0) == 0; }

// "## 1.2.0 (2026-12-15)", then "- item" lines, continued by indented ones.
std::vector<Release> news_releases(const std::string &text)
{
    std::vector<Release> releases;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (starts_with(line, "## ")) {
            const size_t open = line.find(" (");
            // For "## 1.2.0 (2026-12-15)" open is 8 and the size 21: the version is 5 characters
            // from 3, the date 10 characters from 10. The closing bracket has to be the last
            // character of the line.
            releases.push_back({line.substr(3, open - 3), line.substr(open + 2, line.size() - open - 3), {}});
        } else if (!releases.empty() && releases.back().date == "unreleased") {
            // The heading test comes before this one, so the next "## " line ends the skipping.
            continue;  // notes for the next release, not in the changelog or metainfo yet
        } else if (!releases.empty() && starts_with(line, "- ")) {
            releases.back().items.push_back(line.substr(2));
        } else if (!releases.empty() && !releases.back().items.empty() && starts_with(line, "  ")) {
            // The indent stays in the joined text for now; collapsed() removes it below.
            releases.back().items.back() += " " + line;
        }
    }
    // Unreleased entries can go only after the loop, which needs them as the last release to know
    // which lines to skip.
    releases.erase(std::remove_if(releases.begin(), releases.end(),
                                  [](const Release &r) { return r.date == "unreleased"; }),
                   releases.end());
    for (Release &r : releases)
        for (std::string &item : r.items) {
            // Backticks are Markdown's code marks; they go so that an item can equal its wording
            // in the other two places.
            std::string plain;
            for (char c : item)
                if (c != '`')
                    plain += c;
            item = collapsed(plain);
        }
    return releases;
}

// " -- NAME <MAIL>  Tue, 15 Dec 2026 18:00:00 +0000" -> "2026-12-15"
std::string changelog_date(const std::string &trailer)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Reading starts after the mail's closing bracket and its two spaces, so a name of several
    // words does not shift the fields. The weekday is read only to get past it.
    std::istringstream words(trailer.substr(trailer.find(">  ") + 3));
    std::string weekday, day, month, year;
    words >> weekday >> day >> month >> year;
    // Month and day are padded to two digits: "5 Jan 2027" matches at m = 0 and gives
    // "2027-01-05".
    for (int m = 0; m < 12; ++m)
        if (month == months[m])
            return year + "-" + (m < 9 ? "0" : "") + std::to_string(m + 1) + "-" + (day.size() == 1 ? "0" : "") + day;
    // An unknown month gives a text that equals no real date, so the comparison fails and shows
    // the trailer.
    return "bad date: " + trailer;
}

// "vorlen (1.2.0) unstable; ...", "  * item" continued by "    more", and the
// trailer line with the date.
std::vector<Release> changelog_releases(const std::string &text)
{
    std::vector<Release> releases;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (starts_with(line, "vorlen (")) {
            // "vorlen (" is 8 characters long, so the version runs from there to the bracket. The
            // date stays empty until the trailer, which closes the entry, fills it in.
            releases.push_back({line.substr(8, line.find(')') - 8), "", {}});
        } else if (!releases.empty() && starts_with(line, "  * ")) {
            releases.back().items.push_back(line.substr(4));
        } else if (!releases.empty() && !releases.back().items.empty() && starts_with(line, "    ")) {
            releases.back().items.back() += " " + line;
        } else if (!releases.empty() && starts_with(line, " -- ")) {
            releases.back().date = changelog_date(line);
        }
    }
    for (Release &r : releases)
        for (std::string &item : r.items)
            item = collapsed(item);
    return releases;
}

std::string attribute(const std::string &tag, const std::string &name)
{
    // The leading space keeps a name from matching the tail of a longer one. The 3 added below
    // covers that space, the equals sign and the opening quote.
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos)
        return std::string();
    const size_t from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

// Markup dropped and the five XML entities read.
std::string xml_text(const std::string &xml)
{
    std::string text;
    for (size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] == '<') {
            // Leaves i on the closing bracket; the loop's own step then moves past it. The entity
            // branch does the same with its semicolon.
            i = xml.find('>', i);
            continue;
        }
        if (xml[i] == '&') {
            const size_t end = xml.find(';', i);
            const std::string name = xml.substr(i + 1, end - i - 1);
            // "apos" has no test of its own: it is what the last branch stands for.
            text += name == "amp" ? "&" : name == "lt" ? "<" : name == "gt" ? ">" : name == "quot" ? "\"" : "'";
            i = end;
            continue;
        }
        text += xml[i];
    }
    return collapsed(text);
}

// <release version="V" date="D"> with <li> items, or <release .../> alone.
std::vector<Release> metainfo_releases(const std::string &xml)
{
    std::vector<Release> releases;
    // The space after the name keeps the enclosing <releases> tag from matching.
    for (size_t at = xml.find("<release "); at != std::string::npos; at = xml.find("<release ", at + 1)) {
        const size_t tag_end = xml.find('>', at);
        const std::string tag = xml.substr(at, tag_end - at + 1);
        Release r{attribute(tag, "version"), attribute(tag, "date"), {}};
        // A tag ending in "/>" has no closing tag of its own; looking for one would find the next
        // release's and take over its items.
        if (tag[tag.size() - 2] != '/') {
            const size_t end = xml.find("</release>", tag_end);
            // Stopping at end keeps out the items of later releases. When no <li> is left, find
            // gives npos, which is not below end either.
            for (size_t li = xml.find("<li>", tag_end); li < end; li = xml.find("<li>", li + 1))
                r.items.push_back(xml_text(xml.substr(li + 4, xml.find("</li>", li) - li - 4)));
        }
        releases.push_back(r);
    }
    return releases;
}

// The member initialisers run for each test, so each one reads the three files afresh.
class ReleaseNotes : public testing::Test {
protected:
    std::vector<Release> news = news_releases(read_file(VORLEN_SOURCE_DIR "/NEWS.md"));
    std::vector<Release> changelog = changelog_releases(read_file(VORLEN_SOURCE_DIR "/debian/changelog"));
    std::vector<Release> metainfo = metainfo_releases(read_file(VORLEN_METAINFO));
};

TEST_F(ReleaseNotes, NewsChangelogAndMetainfoAgree)
{
    // Needed first, because three empty lists would agree with each other.
    ASSERT_FALSE(news.empty()) << "no release in NEWS.md";
    EXPECT_EQ(news, changelog) << "NEWS.md and debian/changelog differ";
    EXPECT_EQ(news, metainfo) << "NEWS.md and the metainfo's releases differ";
    // Equality alone would accept a release that has no items in all three places.
    for (const Release &r : news)
        EXPECT_FALSE(r.items.empty()) << r.version << " says nothing";
}

TEST_F(ReleaseNotes, NewestIsTheVersionBuilt)
{
    // front() on an empty vector is undefined, so the test has to stop here.
    ASSERT_FALSE(news.empty());
    EXPECT_EQ(news.front().version, VORLEN_VERSION_BUILT);
}

// The readers themselves: a changed word, a dropped item or another date
// each tell the three apart.
TEST(ReleaseNotesReaders, SeeEveryDifference)
{
    // The first item is wrapped on purpose, so the equal cases also show that line breaks and
    // indents do not count.
    const std::vector<Release> base = news_releases("## 2.0 (2027-01-31)\n\n- One thing\n  and more.\n- Two.\n");
    ASSERT_EQ(base.size(), 1u);
    // Pins base to literal values first; the comparisons below would otherwise only set one reader
    // against another.
    EXPECT_EQ(base[0], (Release{"2.0", "2027-01-31", {"One thing and more.", "Two."}}));
    EXPECT_EQ(base, changelog_releases("vorlen (2.0) unstable; urgency=medium\n\n  * One thing\n    and more.\n"
                                       "  * Two.\n\n -- A <a@b.c>  Sun, 31 Jan 2027 10:00:00 +0000\n"));
    EXPECT_EQ(base, metainfo_releases("<release version=\"2.0\" date=\"2027-01-31\"><description><ul>"
                                      "<li>One thing\n and more.</li><li>Two.</li></ul></description></release>"));
    EXPECT_NE(base, changelog_releases("vorlen (2.0) unstable; urgency=medium\n\n  * One thing and more.\n\n"
                                       " -- A <a@b.c>  Sun, 31 Jan 2027 10:00:00 +0000\n"));
    EXPECT_NE(base, metainfo_releases("<release version=\"2.0\" date=\"2027-01-30\"><description><ul>"
                                      "<li>One thing and more.</li><li>Two.</li></ul></description></release>"));
    EXPECT_NE(base, news_releases("## 2.0 (2027-01-31)\n\n- One thing and less.\n- Two.\n"));
    // Notes for a release not made yet are not in the other two.
    EXPECT_EQ(base, news_releases("## 2.1 (unreleased)\n\n- Soon.\n\n## 2.0 (2027-01-31)\n\n- One thing\n  and more.\n- Two.\n"));
}

}  // namespace
