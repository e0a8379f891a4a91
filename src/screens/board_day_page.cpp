// SPDX-License-Identifier: MIT
#include "screens/board_day_page.h"

#include <allegro.h>

#include <cstdio>

#include "core/resources.h"

// Draws a page from lines pulled through two callbacks held here for the whole program: one starts
// the asking, the other is called on every draw for what there is by then. Until a look callback
// is set, the page counts as not offered and drawing does nothing.
static void (*ask_for_day)() = nullptr;
static BoardDayLines (*look_at_day)() = nullptr;

void offer_board_day_page(void (*ask)(), BoardDayLines (*look)())
{
    ask_for_day = ask;
    look_at_day = look;
}

bool board_day_page_offered()
{
    return look_at_day != nullptr;
}

void ask_board_day_page()
{
    if (ask_for_day)
        ask_for_day();
}

std::string board_row_text(long long rank, long long score, const std::string &name)
{
    // The name as the font can draw it, as the kept tables show theirs.
    std::string drawable;
    for (std::size_t i = 0; i < name.size() && drawable.size() < 24; ++i) {
        const unsigned char c = (unsigned char)name[i];
        // Bytes 0x80 to 0xbf continue a UTF-8 character and add nothing, so the bytes 5a 6f c3 ab
        // give "Zo?".
        if (c >= 0x20 && c < 0x7f)
            drawable.push_back((char)c);
        else if ((c & 0xc0) != 0x80)
            drawable.push_back('?');
    }
    // Room for the longest row: two 20-character numbers, two spaces, 24 of name and the ending
    // null make 67.
    char row[80];
    std::snprintf(row, sizeof row, "%3lld %5lld %s", rank, score, drawable.c_str());
    return row;
}

void draw_board_day_page(int heading_y, int first_row_y, int row_step, int row_x)
{
    if (!look_at_day)
        return;
    const BoardDayLines lines = look_at_day();
    textout_centre_ex(back_buffer, game_font, lines.heading.c_str(), SCREEN_W_PX / 2, heading_y, black,
                      white);
    if (!lines.note.empty())
        textout_centre_ex(back_buffer, game_font, lines.note.c_str(), SCREEN_W_PX / 2, first_row_y, white,
                          -1);
    for (std::size_t i = 0; i < lines.rows.size(); ++i) {
        const int y = first_row_y + (int)i * row_step;
        // An own_row of -1 equals no index, so nothing is highlighted.
        if ((int)i == lines.own_row)
            textout_ex(back_buffer, game_font, lines.rows[i].c_str(), row_x, y, black, white);
        else
            textout_ex(back_buffer, game_font, lines.rows[i].c_str(), row_x, y, white, -1);
    }
}
