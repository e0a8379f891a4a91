// SPDX-License-Identifier: MIT
#include "screens/scores_screen.h"

#include <allegro.h>

#include <cstdio>
#include <vector>

#include "core/flags.h"
#include "core/resources.h"
#include "input/key_names.h"
#include "rules/daily_challenge.h"
#include "scores/scores_file.h"
#include "screens/board_day_page.h"

namespace {
struct Shown {
    ScoresOnScreen scores;
    std::size_t table = 0;
    std::size_t row = 0;
    bool closed = false;
    bool playback = false;
    ReplayGame game;
    bool up_latch = false, down_latch = false, left_latch = false, right_latch = false, space_latch = false;
};
Shown shown;
bool keeping = false;
std::array<int, ACTION_COUNT> keys_named = DEFAULT_KEYS;
}  // namespace

// What fits one row of the 16-pixel font: the name gets the room left.
constexpr std::size_t NAME_COLUMNS = 18;

void show_scores_hint(bool keeping_scores)
{
    keeping = keeping_scores;
}

void show_scores_keys(const std::array<int, ACTION_COUNT> &keys)
{
    keys_named = keys;
}

// The name as the font can draw it: each character not in plain ASCII
// shown as '?', cut to its column.
static std::string drawable_name(const std::string &name)
{
    std::string out;
    // The limit counts drawn characters, not bytes. A UTF-8 letter gives one '?' from its first
    // byte and its following bytes are dropped: "Zo\xc3\xab" becomes "Zo?". Control bytes and DEL
    // become '?' too.
    for (std::size_t i = 0; i < name.size() && out.size() < NAME_COLUMNS; ++i) {
        const unsigned char c = (unsigned char)name[i];
        if (c >= 0x20 && c < 0x7f)
            out.push_back((char)c);
        else if ((c & 0xc0) != 0x80)  // a character's first byte
            out.push_back('?');
    }
    return out;
}

std::string score_row_text(std::size_t rank, std::int32_t score, const std::string &name,
                           std::int64_t started)
{
    // The widths put the day 28 columns in: 2 + 1 + 5 + 1 + 18 + 1. They are minimums, so a score
    // of six digits pushes the rest right instead of being cut.
    char row[80];
    std::snprintf(row, sizeof row, "%2zu %5d %-18s %s", rank, (int)score, drawable_name(name).c_str(),
                  challenge_day_text(utc_day_of(started)).c_str());
    return row;
}

static void set_latches()
{
    // Keys still held from the screen before count only once let go.
    shown.up_latch = shown.down_latch = shown.left_latch = shown.right_latch = shown.space_latch = true;
    // Kept apart from the others because the title screen uses this same latch.
    esc_latch = true;
}

void ScoresScreen::enter()
{
    read_scores_for_screen(shown.scores, utc_today());
    shown.table = 0;
    shown.row = 0;
    shown.closed = false;
    shown.playback = false;
    scores_requested = false;
    ask_board_day_page();
    set_latches();
}

// Reads no file and leaves scores, table and row alone, so the indices still match the tables they
// were chosen from. Both flags must be cleared: a closed still set would end the screen on its
// first frame.
void ResumedScoresScreen::enter()
{
    shown.closed = false;
    shown.playback = false;
    set_latches();
}

bool ScoresScreen::is_finished()
{
    return shown.closed;
}

// True only in the tick a key goes down: held for three ticks from a clear latch, it gives true,
// false, false. The latch is renewed by the call itself, so a key has to be asked about even when
// its press can have no effect.
static bool fresh_press(int scancode, bool &latch)
{
    const bool down = key[scancode] != 0;
    const bool fresh = down && !latch;
    latch = down;
    return fresh;
}

// The board's page, when there is one, comes after the kept tables.
static bool on_board_page()
{
    return shown.table >= shown.scores.tables.size();
}

static std::size_t rows_shown()
{
    return on_board_page() ? 0 : shown.scores.tables[shown.table].entries.size();
}

void ScoresScreen::update()
{
    if (shown.closed)
        return;
    if (fresh_press(KEY_ESC, esc_latch)) {
        shown.closed = true;
        return;
    }
    const std::size_t tables = shown.scores.tables.size() + (board_day_page_offered() ? 1 : 0);
    if (fresh_press(KEY_UP, shown.up_latch) && shown.row > 0)
        --shown.row;
    if (fresh_press(KEY_DOWN, shown.down_latch) && shown.row + 1 < rows_shown())
        ++shown.row;
    if (fresh_press(KEY_LEFT, shown.left_latch)) {
        shown.table = (shown.table + tables - 1) % tables;
        shown.row = 0;
    }
    if (fresh_press(KEY_RIGHT, shown.right_latch)) {
        shown.table = (shown.table + 1) % tables;
        shown.row = 0;
    }
    if (fresh_press(KEY_SPACE, shown.space_latch) && shown.row < rows_shown()) {
        const ScoreEntry &entry = shown.scores.tables[shown.table].entries[shown.row];
        if (scores_game(shown.scores, entry.game_number, shown.game)) {
            shown.playback = true;
            shown.closed = true;
        }
    }
}

static void centred(const char *text, int y)
{
    textout_centre_ex(back_buffer, game_font, text, SCREEN_W_PX / 2, y, white, -1);
}

// The words of TEXT in lines no wider than WIDTH pixels (a word wider than
// that on a line of its own).
static std::vector<std::string> fitting_lines(const std::string &text, int width)
{
    std::vector<std::string> lines;
    std::string line, word;
    const auto add_word = [&] {
        if (word.empty())
            return;
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && text_length(game_font, longer.c_str()) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        word.clear();
    };
    for (const char c : text) {
        if (c == ' ')
            add_word();
        else
            word.push_back(c);
    }
    add_word();
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// A file that cannot be read is no empty table: the player is told why
// ("the file is ..." said as "it is ..."), in the rows above the hint.
static void draw_unreadable(const std::string &problem)
{
    centred("the scores file cannot be read:", SCORES_FIRST_ROW_Y);
    static const std::string the_file = "the file ";
    const std::string why =
        problem.rfind(the_file, 0) == 0 ? "it " + problem.substr(the_file.size()) : problem;
    int y = SCORES_FIRST_ROW_Y + SCORES_ROW_STEP;
    for (const std::string &line : fitting_lines(why, SCREEN_W_PX - 2 * SCORES_ROW_X)) {
        if (y + SCORES_ROW_STEP > SCORES_HINT_Y)
            break;
        centred(line.c_str(), y);
        y += SCORES_ROW_STEP;
    }
}

// The table's name, and which of how many it is when there are others.
static std::string heading_text(const ScoreTable &table)
{
    std::string heading = " " + table_name(table.key);
    const std::size_t tables = shown.scores.tables.size();
    if (tables > 1)
        heading += ", table " + std::to_string(shown.table + 1) + " of " + std::to_string(tables);
    return heading + " ";
}

void ScoresScreen::draw()
{
    blit(background_bmp, back_buffer, 0, 0, 0, 0, SCREEN_W_PX, SCREEN_H_PX);
    if (on_board_page()) {
        draw_board_day_page(SCORES_HEADING_Y, SCORES_FIRST_ROW_Y, SCORES_ROW_STEP, SCORES_ROW_X);
        centred("LEFT, RIGHT: other tables", SCORES_FOOTER_Y - SCORES_ROW_STEP);
        centred("ESC: back", SCORES_FOOTER_Y);
        return;
    }
    const ScoreTable &table = shown.scores.tables[shown.table];
    // The heading as the controls card has its own.
    textout_centre_ex(back_buffer, game_font, heading_text(table).c_str(), SCREEN_W_PX / 2, SCORES_HEADING_Y,
                      black, white);
    if (!shown.scores.problem.empty())
        draw_unreadable(shown.scores.problem);
    else if (table.entries.empty())
        centred("no games kept yet", SCORES_FIRST_ROW_Y);
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const ScoreEntry &e = table.entries[i];
        const std::string row = score_row_text(i + 1, e.score, e.name, e.started);
        const int y = SCORES_FIRST_ROW_Y + (int)i * SCORES_ROW_STEP;
        if (i == shown.row)
            textout_ex(back_buffer, game_font, row.c_str(), SCORES_ROW_X, y, black, white);
        else
            textout_ex(back_buffer, game_font, row.c_str(), SCORES_ROW_X, y, white, -1);
    }
    if (!keeping)
        centred("set keep-scores = yes to keep scores", SCORES_HINT_Y);
    // The keys the player uses, as the controls card names them.
    const auto named = [](Action a) { return key_name(keys_named[(int)a]); };
    if (shown.scores.tables.size() > 1 || board_day_page_offered()) {
        const std::string across =
            named(Action::BODY2_LEFT) + ", " + named(Action::BODY2_RIGHT) + ": other tables";
        centred(across.c_str(), SCORES_FOOTER_Y - SCORES_ROW_STEP);
    }
    const std::string back = named(Action::LEAVE) + ": back";
    const std::string footer = table.entries.empty() ? back : named(Action::CONFIRM) + ": watch  " + back;
    centred(footer.c_str(), SCORES_FOOTER_Y);
}

bool scores_playback_requested()
{
    return shown.playback;
}

// Meant to be read once scores_playback_requested is true. The reference is to the screen's own
// object, which a later SPACE hands to scores_game again.
const ReplayGame &scores_playback_game()
{
    return shown.game;
}

std::size_t scores_table_shown()
{
    return shown.table;
}

std::size_t scores_row_highlighted()
{
    return shown.row;
}

std::size_t scores_table_count()
{
    return shown.scores.tables.size();
}
