// SPDX-License-Identifier: MIT
// The pieces the answers are made of: escaping, play keys, the clock's
// text, the histogram, the command line.
#include <gtest/gtest.h>

#include "board_options.h"
#include "board_pages.h"
#include "daily_games.h"
#include "json_text.h"
#include "play_key.h"
#include "url_text.h"

// Each row sends one text through both escapers and compares the whole results. json_string puts
// the surrounding quotes on itself, while html_escape returns bare text for the caller to place.
TEST(BoardText, EscapesForJsonAndHtml)
{
    struct Case {
        std::string text, json, html;
    };
    const std::vector<Case> cases = {
        {"plain", "\"plain\"", "plain"},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "a&quot;b\\c"},
        {"</script><b>&", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\"", "&lt;/script&gt;&lt;b&gt;&amp;"},
        {std::string("\n\t\x01\x1f\x7f", 5), "\"\\n\\t\\u0001\\u001f\\u007f\"",
         std::string("\n\t\x01\x1f\x7f", 5)},
        {"' OR 1=1; --", "\"' OR 1=1; --\"", "&#39; OR 1=1; --"},
        {"\xe5\x90\x8d\xe5\x89\x8d", "\"\xe5\x90\x8d\xe5\x89\x8d\"", "\xe5\x90\x8d\xe5\x89\x8d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_string(c.text), c.json);
        EXPECT_EQ(html_escape(c.text), c.html);
    }
}

// Names in addresses: read back from a path or a form's query, written
// into links; the cursors of a table's pages.
TEST(BoardText, ReadsAndWritesNamesInAddresses)
{
    struct Case {
        std::string query, key;
        bool found;
        std::string value;
    };
    // A plus reads as a space, and hex digits may be of either case. An empty value still counts
    // as found, a key must match whole (names is not name), and a broken escape, one cut short or
    // an encoded NUL byte makes the lookup fail.
    const std::vector<Case> cases = {
        {"name=ada", "name", true, "ada"},
        {"after=1&name=player+50", "name", true, "player 50"},
        {"name=%3Cb%3E%20%26%2b", "name", true, "<b> &+"},
        {"name=Zo%C3%AB", "name", true, "Zo\xc3\xab"},
        {"name=", "name", true, ""},
        {"names=ada", "name", false, ""},
        {"name=%zz", "name", false, ""},
        {"name=%4", "name", false, ""},
        {"name=a%00b", "name", false, ""},
        {"", "name", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        // Made anew for each row, so a value left by the row before cannot satisfy this one.
        std::string value;
        EXPECT_EQ(query_value(c.query, c.key, value), c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
    std::string back;
    for (const std::string name : {"player 50", "<b>&'\"/?#%+", "Zo\xc3\xab", "a-b.c_d~e"}) {
        const std::string written = percent_encoded(name);
        // Only unreserved characters and the percent sign may appear, so a written name fits in a
        // path or a query alike. A space therefore has to come out as an escape, not as a plus.
        EXPECT_EQ(written.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
                  std::string::npos);
        EXPECT_TRUE(percent_decoded(written, false, back));
        EXPECT_EQ(back, name);
    }
    // With false as its second argument the decoder keeps a plus as it is, unlike query_value
    // above, which turned player+50 into "player 50".
    EXPECT_TRUE(percent_decoded("a+b", false, back));
    EXPECT_EQ(back, "a+b");

    // The first part may be negative, the second may not: 1.-2.3 is refused below. The last part
    // here is 2^63-2, the highest that passes, since 2^63-1 is among the refused cursors.
    TableKey key{-3, 1797422400, 9223372036854775806};
    TableKey read;
    EXPECT_TRUE(parse_table_cursor(table_cursor(key), read));
    // Writing the parsed key out again checks all three parts at once, and the text form with
    // them.
    EXPECT_EQ(table_cursor(read), "-3.1797422400.9223372036854775806");
    for (const char *bad : {"", "1.2", "1.2.3.4", "1..3", "x.2.3", "1.-2.3", "99999999999.2.3", "1.2.3 ", "+1.2.3",
                            "1.2.9223372036854775807"})
        EXPECT_FALSE(parse_table_cursor(bad, read)) << bad;
}

// The key has to stay the same when the name or the start time changes, and to change with the
// keys pressed or the seed. Three copies of one game each differ from it on one side of that line.
TEST(BoardText, PlayKeyIsTheShaOfThePlayNotOfWhoSentIt)
{
    // The standard SHA-256 vectors.
    EXPECT_EQ(sha256_hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const ReplayGame game = daily_game(20261216, "one", 1, 100);
    ReplayGame renamed = game, replayed = game, other = game;
    renamed.metadata.name = "two";
    renamed.metadata.started = 200;
    // Exclusive or flips the bit whatever the last entry held, so the copy is sure to differ;
    // setting the bit could have left it as it was.
    replayed.keys.back() ^= 1u << 8;
    other.seed += 1;
    const std::string key = play_key_of(game);
    // SHA-256 gives 32 bytes, written as two hex digits each.
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(play_key_of(renamed), key);
    EXPECT_NE(play_key_of(replayed), key);
    EXPECT_NE(play_key_of(other), key);
    // A game's id is the first 16 digits of its key, so the same play has the same id whoever
    // sends it.
    EXPECT_EQ(game_id_of(key), key.substr(0, 16));
}

TEST(BoardText, DrawsTheClockAndTheScoreHistogram)
{
    EXPECT_EQ(iso_utc(0), "1970-01-01T00:00:00Z");
    // The last second of a day: an answer off by one second upwards would already show the 17th.
    EXPECT_EQ(iso_utc(1797465599), "2026-12-16T23:59:59Z");
    EXPECT_EQ(score_histogram_svg({}), "");
    struct Case {
        std::vector<ScoreCount> scores;
        std::size_t bars;
        std::string a_title;
    };
    // A narrow span gets one bar for each score, empty ones included: 3 to 9 makes 7 bars. A wide
    // one is grouped: 0 to 100 is 101 scores, and 17 bars of 6 cover 102, so the first is titled
    // 0-5. In the last row the scores 0 and 4 share that bar, and 1 + 3 makes its 4 games.
    const std::vector<Case> cases = {
        {{{7, 1}}, 1, "<title>score 7: 1 game</title>"},
        {{{3, 2}, {4, 1}, {9, 1}}, 7, "<title>score 3: 2 games</title>"},
        {{{0, 1}, {10, 1}, {100, 1}}, 17, "<title>score 0-5: 1 game</title>"},
        {{{0, 1}, {4, 3}, {10, 1}, {100, 1}}, 17, "<title>score 0-5: 4 games</title>"},
    };
    for (const Case &c : cases) {
        const std::string svg = score_histogram_svg(c.scores);
        std::size_t bars = 0;
        for (std::size_t at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1))
            ++bars;
        EXPECT_EQ(bars, c.bars) << svg;
        EXPECT_NE(svg.find(c.a_title), std::string::npos) << svg;
    }
}

TEST(BoardText, ReadsItsCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        const char *state_directory;
        std::string error;
        std::string host;
        int port;
        std::string database;
    };
    // An option's value may follow as the next argument or after an equals sign. Without
    // --database the file lies in the state directory if one is given, else in the current folder.
    // The brackets of an IPv6 address are not part of the host. Rows with an error leave host,
    // port and database blank, as these are compared only when parsing succeeds.
    const std::vector<Case> cases = {
        {{}, nullptr, "", "127.0.0.1", 8080, "./board.sqlite"},
        {{}, "/var/lib/vorlen-board", "", "127.0.0.1", 8080, "/var/lib/vorlen-board/board.sqlite"},
        {{"--listen", "0.0.0.0:0", "--database=postgresql:///b"},
         nullptr,
         "",
         "0.0.0.0",
         0,
         "postgresql:///b"},
        {{"--listen=[::1]:9000"}, nullptr, "", "::1", 9000, "./board.sqlite"},
        {{"--listen", "8080"}, nullptr, "--listen takes ADDR:PORT or unix:PATH, not '8080'", "", 0, ""},
        {{"--listen", "x:70000"}, nullptr, "--listen takes ADDR:PORT or unix:PATH, not 'x:70000'", "", 0, ""},
        {{"--now"}, nullptr, "--now needs a value", "", 0, ""},
        {{"--now", "-1"}, nullptr, "--now takes a whole number from 0 to 253402300799, not '-1'", "", 0, ""},
        {{"--max-body", "1k"},
         nullptr,
         "--max-body takes a whole number from 1 to 67108864, not '1k'",
         "",
         0,
         ""},
        {{"--port", "1"}, nullptr, "unknown option --port", "", 0, ""},
        {{"--help=yes"}, nullptr, "--help takes no value", "", 0, ""},
        {{"--listen", "unix:"}, nullptr, "--listen unix: takes a socket's path of 1 to 100 bytes, not 'unix:'", "", 0,
         ""},
        {{"--trusted-proxy", "10.0.0.0/33"},
         nullptr,
         "--trusted-proxy takes an address or ADDRESS/BITS, not '10.0.0.0/33'",
         "",
         0,
         ""},
        {{"--external-url", "board.example.org/vorlen/"},
         nullptr,
         "--external-url takes an http:// or https:// URL, not 'board.example.org/vorlen/'",
         "",
         0,
         ""},
        {{"--static-dir", ""}, nullptr, "--static-dir needs a folder", "", 0, ""},
        {{"--max-header-bytes", "100"},
         nullptr,
         "--max-header-bytes takes a whole number from 256 to 1048576, not '100'",
         "",
         0,
         ""},
    };
    for (const Case &c : cases) {
        std::vector<std::string> all = {"vorlen-board"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        // The loop must go by reference: argv points into the strings of all, which may not be
        // changed in size or outlive their use below.
        for (std::string &a : all)
            argv.push_back(&a[0]);
        const BoardOptions o = parse_board_options((int)argv.size(), argv.data(), c.state_directory);
        SCOPED_TRACE(all.size() > 1 ? all[1] : "(none)");
        EXPECT_EQ(o.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(o.host, c.host);
            EXPECT_EQ(o.port, c.port);
            EXPECT_EQ(o.database, c.database);
        }
    }
}

// The checks' threads: the cores by default, --checkers or its former
// name; --keep-days keeps every day unless given.
TEST(BoardText, ReadsHowManyCheckersAndDays)
{
    struct Case {
        std::vector<std::string> args;
        std::size_t checkers;
        int keep_days;
        std::string error;
    };
    // The default is asked of usable_cores, so the rows hold on any machine. When both names are
    // given, the row expects the value of --checkers. A keep_days of 0 stands for every day, which
    // is why 0 is refused when it is typed as a value.
    const std::vector<Case> cases = {
        {{}, usable_cores(), 0, ""},
        {{"--checkers", "3"}, 3, 0, ""},
        {{"--workers=5"}, 5, 0, ""},
        {{"--workers", "5", "--checkers", "2"}, 2, 0, ""},
        {{"--checkers", "0"}, 0, 0, "--checkers takes a whole number from 1 to 256, not '0'"},
        {{"--keep-days", "7"}, usable_cores(), 7, ""},
        {{"--keep-days", "0"}, 0, 0, "--keep-days takes a whole number from 1 to 100000, not '0'"},
    };
    // At least one, so that the default lies within the range the option itself accepts.
    EXPECT_GE(usable_cores(), 1u);
    for (const Case &c : cases) {
        std::vector<std::string> all = {"vorlen-board"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(&a[0]);
        const BoardOptions o = parse_board_options((int)argv.size(), argv.data(), nullptr);
        SCOPED_TRACE(all.size() > 1 ? all[1] : "(none)");
        EXPECT_EQ(o.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(o.checkers, c.checkers);
            EXPECT_EQ(o.keep_days, c.keep_days);
        }
    }
}
