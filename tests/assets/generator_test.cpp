// SPDX-License-Identifier: MIT
// The committed asset files, and the window icon's pixels the game builds
// in, are exactly what the generator makes, and it makes the same bytes on
// every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

#ifdef VORLEN_MAKE_ASSETS
const std::string generator_path = VORLEN_MAKE_ASSETS;
#else
// Left empty to tell SetUp that there is no generator to run.
const std::string generator_path;
#endif

// Relative paths that hold both under a generated directory and under VORLEN_DATA_DIR, so one
// entry names both sides of a comparison.
const char *const asset_files[] = {"bmp/background.bmp", "bmp/title.bmp", "bmp/icons2.bmp",
                                   "bmp/font.pcx", "wav/sweep_high.wav"};

// A file that cannot be opened reads as an empty string. Two missing files would thus compare
// equal, which is why the tests check for emptiness first.
std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Generator : public testing::Test {
protected:
    void SetUp() override
    {
        if (generator_path.empty())
            GTEST_SKIP() << "built without the asset generator";
        // A writable array, because mkdtemp replaces the X's in place. root is set only once the
        // directory exists.
        char pattern[] = "/tmp/vorlen-assets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when root is still empty and there
        // is nothing to remove.
        if (!root.empty())
            fs::remove_all(root);
    }
    // Runs the generator into root/NAME and returns that directory.
    fs::path generate(const std::string &name)
    {
        fs::path out = root / name;
        std::string command = "'" + generator_path + "' '" + out.string() + "' '" +
                              (out / "icon.bmp").string() + "' '--window-icon=" +
                              (out / "window_icon_pixels.cpp").string() + "'";
        // ASSERT_EQ cannot be used in a function that returns a value, so a failed run is recorded
        // here and the caller goes on to find its files empty.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }
    fs::path root;
};

TEST_F(Generator, SameBytesEveryRunAndAsCommitted)
{
    fs::path first = generate("first");
    fs::path second = generate("second");
    for (const char *file : asset_files) {
        std::string made = read_file(first / file);
        ASSERT_FALSE(made.empty()) << file;
        // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message, where
        // EXPECT_EQ would print them.
        EXPECT_TRUE(made == read_file(second / file)) << file << " differs between two runs";
        EXPECT_TRUE(made == read_file(fs::path(VORLEN_DATA_DIR) / file))
            << "data/" << file << " is not what the generator makes; rebuild the `assets` target";
    }
    // The icon is compared between the two runs only, not with a committed copy.
    std::string icon = read_file(first / "icon.bmp");
    EXPECT_FALSE(icon.empty());
    EXPECT_TRUE(icon == read_file(second / "icon.bmp"));
    const std::string window_icon = read_file(first / "window_icon_pixels.cpp");
    ASSERT_FALSE(window_icon.empty());
    EXPECT_TRUE(window_icon == read_file(second / "window_icon_pixels.cpp"));
    EXPECT_TRUE(window_icon == read_file(VORLEN_WINDOW_ICON_SOURCE))
        << VORLEN_WINDOW_ICON_SOURCE
        << " is not what the generator makes; rebuild the `window_icon_pixels` (or `assets`) target";
}

TEST_F(Generator, RefusesToRunWithoutAnOutputDirectory)
{
    // Bypasses generate(), which passes a directory and expects status 0; the expected complaint
    // on stderr is kept out of the test log.
    std::string command = "'" + generator_path + "' 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

} // namespace
