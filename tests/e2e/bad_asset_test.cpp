// SPDX-License-Identifier: MIT
// Every asset file damaged in every common way, on the real program in a real
// window: each run ends with a message naming the file and status 1, or (the
// sound) with a silent game; none ends by a signal or hangs. Missing files are covered by
// startup_failure_test. Also: a read-only asset tree is never written to.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "e2e/expected_frame.h"
#include "e2e/game_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const Ms RUN_LIMIT(15000);

enum class Outcome {
    NAMED,        // message naming the file and what is wrong, status 1
    SILENT_GAME,  // one warning naming the file, then the intro shows
    GAME,         // no warning, the intro shows
};

struct Damage {
    const char *name;
    std::function<std::string(const std::string &file)> bytes;
    Outcome outcome;
    const char *says;   // part of the message or warning
};

struct AssetFile {
    const char *path;
    std::vector<Damage> damages;
};

// Names the file in test listings instead of dumping the record's bytes.
void PrintTo(const AssetFile &f, std::ostream *out) { *out << f.path; }

std::string original(const std::string &relative)
{
    return read_file(data_dir() + "/" + relative);
}

std::string random_bytes(size_t n)
{
    std::string b(n, '\0');
    std::uint32_t x = 2463534242u;
    for (auto &c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = (char)(x & 255);
    }
    return b;
}

// Writes a picture made in memory to a file of the given kind and returns
// its bytes; the library picks the format from the extension.
std::string saved(BITMAP *bmp, const char *extension, RGB *palette = nullptr)
{
    const std::string path = make_temp_dir("save") + "/picture" + extension;
    save_bitmap(path.c_str(), bmp, palette);
    const std::string bytes = read_file(path);
    remove_tree(fs::path(path).parent_path().string());
    return bytes;
}

// The top-left corner of an asset, as a 24-bit BMP.
std::string smaller_image(const std::string &relative, int w, int h)
{
    asset_font();   // starts the library
    BITMAP *full = load_bitmap((data_dir() + "/" + relative).c_str(), nullptr);
    BITMAP *part = create_bitmap(w, h);
    blit(full, part, 0, 0, 0, 0, w, h);
    const std::string bytes = saved(part, ".bmp");
    destroy_bitmap(part);
    destroy_bitmap(full);
    return bytes;
}

// The font's glyph grid cut after its first rows of 16 glyphs, so it holds
// only the characters from ' ' up to '?' (rows of 17 pixels, one border).
std::string font_of_two_rows()
{
    asset_font();
    const int depth = get_color_conversion();
    set_color_conversion(COLORCONV_NONE);
    PALETTE pal;
    BITMAP *grid = load_bitmap((data_dir() + "/bmp/font.pcx").c_str(), pal);
    set_color_conversion(depth);
    BITMAP *part = create_bitmap_ex(8, grid->w, 2 * 17 + 1);
    blit(grid, part, 0, 0, 0, 0, part->w, part->h);
    const std::string bytes = saved(part, ".pcx", pal);
    destroy_bitmap(part);
    destroy_bitmap(grid);
    return bytes;
}

// The same glyph grid stored as a true-colour picture.
std::string true_colour_font()
{
    asset_font();
    BITMAP *grid = load_bitmap((data_dir() + "/bmp/font.pcx").c_str(), nullptr);
    const std::string bytes = saved(grid, ".pcx");
    destroy_bitmap(grid);
    return bytes;
}

std::string wav_of_frames(std::uint32_t frames)
{
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += (char)(v >> (8 * i) & 255);
        return s;
    };
    const std::string data(frames * 2, '\0');
    return "RIFF" + le(36 + (std::uint32_t)data.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(22050, 4) + le(44100, 4) + le(2, 2) + le(16, 2) + "data" + le((std::uint32_t)data.size(), 4) + data;
}

std::string empty(const std::string &) { return ""; }
std::string half(const std::string &file) { return original(file).substr(0, original(file).size() / 2); }
std::string noise(const std::string &file) { return random_bytes(original(file).size()); }

std::vector<Damage> image_damages(const char *other_format, Damage too_small)
{
    return {
        {"empty", empty, Outcome::NAMED, "is empty"},
        {"cut_in_half", half, Outcome::NAMED, "is cut short"},
        {"random_bytes", noise, Outcome::NAMED, "is not a BMP image"},
        {"another_format", [=](const std::string &) { return original(other_format); }, Outcome::NAMED,
         "is not a BMP image"},
        too_small,
    };
}

const AssetFile FILES[] = {
    {"bmp/background.bmp",
     image_damages("bmp/font.pcx",
                   {"too_small", [](const std::string &) { return smaller_image("bmp/background.bmp", 320, 240); },
                    Outcome::NAMED, "is 320x240, smaller than the 640x480 the game needs"})},
    {"bmp/icons2.bmp",
     image_damages("wav/sweep_high.wav",
                   {"too_small", [](const std::string &) { return smaller_image("bmp/icons2.bmp", 96, 48); },
                    Outcome::NAMED, "is 96x48, smaller than the 192x48 the game needs"})},
    {"bmp/title.bmp",
     image_damages("bmp/font.pcx",
                   {"too_small", [](const std::string &) { return smaller_image("bmp/title.bmp", 639, 480); },
                    Outcome::NAMED, "is 639x480, smaller than the 640x480 the game needs"})},
    {"bmp/font.pcx",
     {
         {"empty", empty, Outcome::NAMED, "is empty"},
         {"cut_in_half", half, Outcome::NAMED, "is cut short"},
         {"random_bytes", noise, Outcome::NAMED, "is not a PCX image"},
         {"another_format", [](const std::string &) { return original("bmp/icons2.bmp"); }, Outcome::NAMED,
          "is not a PCX image"},
         {"too_few_glyphs", [](const std::string &) { return font_of_two_rows(); }, Outcome::NAMED,
          "has no glyph for 'a'"},
         {"true_colour", [](const std::string &) { return true_colour_font(); }, Outcome::NAMED,
          "is a true-colour picture"},
     }},
    {"wav/sweep_high.wav",
     {
         {"empty", empty, Outcome::SILENT_GAME, "is empty"},
         {"cut_in_half", half, Outcome::SILENT_GAME, "is cut short"},
         {"random_bytes", noise, Outcome::SILENT_GAME, "is not a WAV sound"},
         {"another_format", [](const std::string &) { return original("bmp/title.bmp"); }, Outcome::SILENT_GAME,
          "is not a WAV sound"},
         {"no_frames", [](const std::string &) { return wav_of_frames(0); }, Outcome::SILENT_GAME, "holds no sound"},
         {"one_frame", [](const std::string &) { return wav_of_frames(1); }, Outcome::GAME, ""},
     }},
};

class BadAsset : public WindowTest, public testing::WithParamInterface<AssetFile> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        tree = h.scratch() + "/data";
        ASSERT_TRUE(copy_tree(data_dir(), tree));
    }

    // One damaged file in an otherwise whole tree; the game runs from it.
    void run_case(const Damage &d)
    {
        const std::string relative = GetParam().path;
        SCOPED_TRACE(relative + ": " + d.name);
        ASSERT_TRUE(write_file(tree + "/" + relative, d.bytes(relative)));
        GameOptions options;
        options.working_dir = tree;
        h.start_game(options);
        switch (d.outcome) {
        case Outcome::NAMED: {
            const ExitResult r = h.wait_exit(RUN_LIMIT);
            EXPECT_TRUE(r.exited_with(1)) << r << game_output();
            const std::string out = h.game_stdout();
            EXPECT_NE(out.find(relative), std::string::npos) << game_output();
            EXPECT_NE(out.find(d.says), std::string::npos) << game_output();
            break;
        }
        case Outcome::SILENT_GAME:
        case Outcome::GAME: {
            EXPECT_TRUE(h.wait_for(shows_intro, RUN_LIMIT).found) << "game " << h.wait_exit(Ms(0)) << game_output();
            EXPECT_TRUE(h.game_running()) << h.wait_exit(Ms(0)) << game_output();
            const std::string err = h.game_stderr();
            const int warnings = d.outcome == Outcome::GAME ? 0 : 1;
            EXPECT_EQ(own_lines(err), warnings) << game_output();
            if (warnings) {
                EXPECT_NE(err.find(relative), std::string::npos) << game_output();
                EXPECT_NE(err.find(d.says), std::string::npos) << game_output();
            }
            EXPECT_EQ(h.game_stdout(), "") << game_output();
            h.kill_game();
            break;
        }
        }
        ASSERT_TRUE(write_file(tree + "/" + relative, original(relative)));
    }

    std::string tree;
};

TEST_P(BadAsset, EveryDamageEndsWithTheExpectedWord)
{
    for (const Damage &d : GetParam().damages)
        run_case(d);
}

INSTANTIATE_TEST_SUITE_P(Files, BadAsset, testing::ValuesIn(FILES),
                         [](const testing::TestParamInfo<AssetFile> &info) {
                             return fs::path(info.param.path).stem().string();
                         });

// Started from a read-only copy of the tree, through a whole game and out:
// not a byte of the tree or of the game's home changes, and no
// configuration file appears anywhere the library would put one.
class AssetTree : public WindowTest {};

TEST_F(AssetTree, ReadOnlyCopyIsNeverWritten)
{
    const std::string tree = h.scratch() + "/readonly";
    const std::string home = h.scratch() + "/home";
    ASSERT_TRUE(copy_tree(data_dir(), tree));
    for (auto &e : fs::recursive_directory_iterator(tree))
        fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(tree, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string tree_before = tree_fingerprint(tree);
    const std::string home_before = tree_fingerprint(home);
    const std::string beside_game = fs::path(game_path()).parent_path().string() + "/allegro.cfg";
    const bool cfg_before = file_exists(beside_game);

    GameOptions options;
    options.working_dir = tree;
    h.start_game(options);
    ASSERT_TRUE(h.wait_for(shows_intro, RUN_LIMIT).found) << game_output();
    ASSERT_TRUE(intro_to_play(h, RUN_LIMIT)) << game_output();
    ASSERT_TRUE(play_to_exit(h, RUN_LIMIT)) << game_output();
    const ExitResult r = h.wait_exit(RUN_LIMIT);
    EXPECT_TRUE(r.exited_with(0)) << r << game_output();

    EXPECT_EQ(tree_fingerprint(tree), tree_before);
    EXPECT_EQ(tree_fingerprint(home), home_before);
    EXPECT_EQ(file_exists(beside_game), cfg_before);
    fs::permissions(tree, fs::perms::owner_all, fs::perm_options::add);
    for (auto &e : fs::recursive_directory_iterator(tree))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
