// SPDX-License-Identifier: MIT
#pragma once
// What the board answers with, drawn from the storage: JSON for the API,
// HTML for people, working in any browser with or without scripts (only
// the player and the file check need them: watch_page.h).
#include <cstdint>
#include <string>
#include <vector>

#include "game_intake.h"
#include "storage.h"

// Rows a page of a table shows; the rows shown on each side of a name
// found.
constexpr std::size_t TABLE_ROWS = 100;
constexpr std::size_t ROWS_AROUND = 10;

// The sentence of a read the database could not answer (503).
extern const char CANNOT_READ[];

// A page's place in a day's table as its address gives it (?after= and
// ?before= with a cursor, "score.received.arrival"): false when the text
// is no cursor.
std::string table_cursor(const TableKey &key);
bool parse_table_cursor(const std::string &text, TableKey &key);

// {"day": "YYYY-MM-DD", "table": [{"rank", "name", "score", "time", "id"}],
// "next": CURSOR or null, "previous": CURSOR or null}: TABLE_ROWS rows
// from START; not `ok` when the database could not be read.
Read<std::string> day_json(Storage &storage, std::uint32_t day, PageStart start = PageStart::TOP,
                           const TableKey &key = TableKey{});

// {"day", "name", "rank", "score", "id", "around": [rows]}: the name's best
// and ROWS_AROUND rows on each side; "" when the name has no game that day.
Read<std::string> name_json(Storage &storage, std::uint32_t day, const std::string &name);

// Every link of a page is LINKS followed by the path from the board's
// root: "" keeps them relative to the host ("/days/..."), and a board
// behind a proxy under a sub-path gives its public address without the
// last '/' ("https://board.example.org/vorlen").

// What a day's page shows: a page of its table, or a name's place in it.
struct DayView {
    PageStart start = PageStart::TOP;
    TableKey key;
    bool find = false;  // the name's place rather than a page
    std::string name;
};

// The page of DAY's table; `today` marks it as today's, `base_url` (e.g.
// "http://host:8080") goes into the curl example. Not `ok` when the
// database could not be read; STATUS 404 when the name looked for has no
// game that day.
Read<std::string> day_page(Storage &storage, std::uint32_t day, bool today, const std::string &base_url,
                           const std::string &links, const DayView &view, int &status);


// The table's rows, as a page draws them; the row of the name MARKED (""
// none) stands out.
std::string table_html(const std::vector<TableRow> &rows, const std::string &links, const std::string &marked = "");

// The page answering an upload through the form.
std::string upload_page(const UploadVerdict &verdict, const std::string &links = "");

// A page's beginning, to its <body>: TITLE, the board's style, the feed's
// link under LINKS, and HEAD (more lines of the <head>, such as a page's
// scripts); and its end.
std::string page_start(const std::string &title, const std::string &links = "", const std::string &head = "");
extern const char PAGE_END[];

// A page holding one sentence (errors of the page's routes).
std::string message_page(const std::string &title, const std::string &sentence, const std::string &links = "");

// "YYYY-MM-DDTHH:MM:SSZ" of a UTC moment.
std::string iso_utc(std::int64_t seconds);

// The inline SVG of a day's score distribution, from each score's games,
// lowest score first ("" when it has no games).
std::string score_histogram_svg(const std::vector<ScoreCount> &counts);
