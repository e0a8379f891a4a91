// SPDX-License-Identifier: MIT
#pragma once
// What the board answers with, drawn from the storage: JSON for the API,
// HTML for people, working in any browser with or without scripts (only
// the player and the file check need them: watch_page.h).
#include <cstdint>
#include <string>

#include "game_intake.h"
#include "storage.h"

// Rows a table shows at most.
constexpr std::size_t TABLE_ROWS = 500;

// The sentence of a read the database could not answer (503).
extern const char CANNOT_READ[];

// {"day": "YYYY-MM-DD", "table": [{"rank", "name", "score", "time", "id"}]};
// not `ok` when the database could not be read.
Read<std::string> day_json(Storage &storage, std::uint32_t day);

// Every link of a page is LINKS followed by the path from the board's
// root: "" keeps them relative to the host ("/days/..."), and a board
// behind a proxy under a sub-path gives its public address without the
// last '/' ("https://board.example.org/vorlen").

// The page of DAY's table; `today` marks it as today's, `base_url` (e.g.
// "http://host:8080") goes into the curl example. Not `ok` when the
// database could not be read.
Read<std::string> day_page(Storage &storage, std::uint32_t day, bool today, const std::string &base_url,
                           const std::string &links = "");

// The page answering an upload through the form.
std::string upload_page(const UploadVerdict &verdict, const std::string &links = "");

// A page's beginning, to its <body>: TITLE, the board's style, and HEAD
// (more lines of the <head>, such as a page's scripts); and its end.
std::string page_start(const std::string &title, const std::string &head = "");
extern const char PAGE_END[];

// A page holding one sentence (errors of the page's routes).
std::string message_page(const std::string &title, const std::string &sentence, const std::string &links = "");

// "YYYY-MM-DDTHH:MM:SSZ" of a UTC moment.
std::string iso_utc(std::int64_t seconds);

// The inline SVG of a day's score distribution ("" when it has no games).
std::string score_histogram_svg(const std::vector<std::int32_t> &sorted_scores);
