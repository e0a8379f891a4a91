// SPDX-License-Identifier: MIT
#pragma once
// The pages that run the browser player's scripts (web/README.md has their
// contract): a game's watch page, /games/ID, and the "check a replay file"
// form of the day's page. The scripts, the module and the game's files
// they fetch are the board's own, under /static/; nothing is inline but the
// pages' style, so the policy lets scripts come from the board alone.
#include <string>

#include "storage.h"

// The content security policy of those pages; every other answer keeps
// the edge's, which allows no script at all.
extern const char PLAYER_PAGE_POLICY[];

// The lines of a page's <head> that the check form needs, and the form.
// LINKS as for every page (board_pages.h).
std::string check_form_head(const std::string &links);
std::string check_form_html(const std::string &links);

enum class WatchOutcome {
    SHOWN,
    NO_GAME,  // no game of that id (404)
    HIDDEN,   // taken off the board (410)
};

struct WatchPage {
    WatchOutcome outcome = WatchOutcome::NO_GAME;
    std::string html;  // when SHOWN
};

// The watch page of the game ID (16 hex digits): its name, day, score and
// rank above the player. Not `ok` when the database could not be read.
Read<WatchPage> watch_page(Storage &storage, const std::string &id, const std::string &links = "");
