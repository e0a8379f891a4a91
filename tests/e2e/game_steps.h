// SPDX-License-Identifier: MIT
#pragma once
// Steps of a whole game in a real window, for the reliability tests: knowing
// which screen shows, walking from the intro through a game and back, and a
// fingerprint of a directory tree to prove the game wrote nothing.
#include <allegro.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/expected_frame.h"
#include "e2e/window_harness.h"

namespace e2e {

// The asset as the library loads it, drawn at the top-left of a black frame.
inline Screenshot asset_frame(const std::string &relative)
{
    return render_expected([&](BITMAP *bmp) {
        asset_font();   // starts the library
        BITMAP *image = load_bitmap((data_dir() + "/" + relative).c_str(), nullptr);
        if (image) {
            blit(image, bmp, 0, 0, 0, 0, 640, 480);
            destroy_bitmap(image);
        }
    });
}

// Share of the pixels of a rectangle that equal the expected picture's.
inline double share_matching(const Screenshot &shot, const Screenshot &expected, int x0, int y0, int x1, int y1)
{
    if (!shot.valid() || shot.width != expected.width || shot.height != expected.height)
        return 0.0;
    long same = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all)
            same += shot.pixel(x, y) == expected.pixel(x, y);
    return all ? (double)same / (double)all : 0.0;
}

// The title picture fills the screen above the menu lines (y 420 and 440).
inline bool shows_title(const Screenshot &shot)
{
    static const Screenshot title = asset_frame("bmp/title.bmp");
    return share_matching(shot, title, 0, 80, 640, 400) == 1.0;
}

// The sign as the game draws it: "paused" in its font, white, on a black
// box reaching 12 pixels left and right of the word and 6 above and below,
// in the middle of the picture.
struct SignBox {
    int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

inline SignBox sign_box()
{
    const int w = text_length(asset_font(), "paused");
    const int h = text_height(asset_font());
    const int x = (640 - w) / 2;
    const int y = (480 - h) / 2;
    return {x - 12, y - 6, x + w + 12, y + h + 6};
}

inline bool shows_pause_sign(const Screenshot &shot)
{
    static const Screenshot sign = render_expected([](BITMAP *bmp) {
        const SignBox b = sign_box();
        rectfill(bmp, b.x0, b.y0, b.x1 - 1, b.y1 - 1, makecol(0, 0, 0));
        textout_ex(bmp, asset_font(), "paused", b.x0 + 12, b.y0 + 6, makecol(255, 255, 255), -1);
    });
    const SignBox b = sign_box();
    return shot.valid() && shot.width == 640 && shot.height == 480 &&
           differences_in(shot, sign, b.x0, b.y0, b.x1, b.y1) == 0;
}

// The play backdrop, left of where pickups fall (x >= 136) and below the
// time and score lines; a body swung that far may cover a little of it.
inline bool shows_play(const Screenshot &shot)
{
    static const Screenshot backdrop = asset_frame("bmp/background.bmp");
    return share_matching(shot, backdrop, 0, 60, 130, 480) > 0.95;
}

// Presses a key until the screen shows what it should lead to. The game
// reads its keys once per tick, between frames: a game slowed down (valgrind,
// a loaded machine) can miss a press, while a longer hold would run into X's
// auto-repeat and press again on the next screen.
inline bool press_until(WindowHarness &h, const std::string &key,
                        const std::function<bool(const Screenshot &)> &shown, Ms per_step, Ms hold)
{
    const auto deadline = Clock::now() + per_step;
    do {
        h.hold_key(key, hold);
        if (h.wait_for(shown, Ms(4000)).found)
            return true;
    } while (Clock::now() < deadline && h.game_running());
    return false;
}

// From a shown intro to the title menu, then START: true once the play
// screen shows. Each step waits for its screen rather than for a time.
inline bool intro_to_play(WindowHarness &h, Ms per_step, Ms hold = Ms(100))
{
    return press_until(h, "space", shows_title, per_step, hold) &&
           press_until(h, "space", shows_play, per_step, hold);
}

// ESC on the play screen, then ESC on the title menu until the game ends.
inline bool play_to_exit(WindowHarness &h, Ms per_step, Ms hold = Ms(100))
{
    if (!press_until(h, "Escape", shows_title, per_step, hold))
        return false;
    const auto deadline = Clock::now() + per_step;
    do {
        h.hold_key("Escape", hold);
        const auto next_try = Clock::now() + Ms(4000);
        while (h.game_running() && Clock::now() < next_try)
            std::this_thread::sleep_for(Ms(20));
    } while (h.game_running() && Clock::now() < deadline);
    return true;
}

// Every file and directory under a root with its size, mode and a hash of
// its bytes, one per line: equal fingerprints mean nothing was written.
inline std::string tree_fingerprint(const std::string &root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path p = it->path();
        std::ostringstream line;
        line << std::oct << (unsigned)fs::status(p, ec).permissions() << std::dec;
        if (it->is_regular_file(ec)) {
            std::uint64_t hash = 1469598103934665603ull;
            std::ifstream in(p, std::ios::binary);
            for (char c; in.get(c);)
                hash = (hash ^ (unsigned char)c) * 1099511628211ull;
            line << " " << fs::file_size(p, ec) << " " << std::hex << hash;
        } else {
            line << " dir";
        }
        entries[fs::relative(p, root, ec).string()] = line.str();
    }
    std::string out;
    for (const auto &e : entries)
        out += e.first + " " + e.second + "\n";
    return out;
}

// Lines of the game's own on a stream: ALSA's library writes lines of its
// own (a missing sound card's mixer) whatever the game does.
inline int own_lines(const std::string &text)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.rfind("ALSA lib ", 0) != 0)
            ++n;
    return n;
}

}  // namespace e2e
