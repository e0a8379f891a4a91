// SPDX-License-Identifier: MIT
// The installed game: `cmake --install` into a scratch prefix, in the layout
// the build was configured with, the tree moved elsewhere, and the launcher
// started from another directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

#include "e2e/expected_frame.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Follows symbolic links, so a link to a program counts as one. A missing path, a directory or a
// file without its owner's execute bit gives false.
bool executable(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// A cache entry of the build under test, e.g. the install places it chose.
std::string cache_value(const std::string &name)
{
    std::istringstream cache(read_file(build_dir() + "/CMakeCache.txt"));
    // An entry reads NAME:TYPE=VALUE. The colon in the match keeps a longer name with the same
    // beginning from being taken, and cutting at the first '=' leaves any later '=' in the value.
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(line.find('=') + 1);
    // An absent entry looks the same as an empty one; the helpers below fall back on either, and
    // SetUp refuses both.
    return std::string();
}

// GNUInstallDirs leaves these two empty in the cache unless they are set,
// and then derives them from the data root.
std::string shared_data_dir()
{
    const std::string set = cache_value("CMAKE_INSTALL_DATADIR");
    return set.empty() ? cache_value("CMAKE_INSTALL_DATAROOTDIR") : set;
}

// Relative to the prefix: with no directory of its own set and a data root of "share", this is
// "share/man".
std::string manual_dir()
{
    const std::string set = cache_value("CMAKE_INSTALL_MANDIR");
    return set.empty() ? cache_value("CMAKE_INSTALL_DATAROOTDIR") + "/man" : set;
}

std::string doc_dir()
{
    const std::string set = cache_value("CMAKE_INSTALL_DOCDIR");
    return set.empty() ? cache_value("CMAKE_INSTALL_DATAROOTDIR") + "/doc/vorlen" : set;
}

// SetUp runs for each test, so each one gets its own installed and moved tree and may change it
// freely.
class Installed : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        bindir = cache_value("VORLEN_INSTALL_BINDIR");
        programdir = cache_value("VORLEN_INSTALL_PROGRAMDIR");
        datadir = cache_value("VORLEN_INSTALL_DATADIR");
        shared = shared_data_dir();
        // An empty place would still make a valid-looking path, such as prefix + "//vorlen", and
        // fail later with a misleading message. A fatal failure here also keeps the test body from
        // running.
        ASSERT_FALSE(bindir.empty() || programdir.empty() || datadir.empty() || shared.empty())
            << "install places missing from " << build_dir() << "/CMakeCache.txt";
        const std::string first = h.scratch() + "/first-prefix";
        const CommandResult r = run_command(
            {cmake_path(), "--install", build_dir(), "--prefix", first}, {}, Ms(60000));
        ASSERT_EQ(r.status, 0) << r.output;
        // Moved after installing: nothing may point back at the first place.
        prefix = h.scratch() + "/moved-prefix";
        // Both names lie in the scratch directory, since a rename cannot cross file systems.
        // Afterwards the first prefix no longer exists, so an absolute path recorded during the
        // install leads nowhere.
        fs::rename(first, prefix);
    }

    std::string prefix;
    std::string bindir, programdir, datadir, shared;  // relative to the prefix
};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST_F(Installed, LaysOutLauncherGameAssetsAndDesktopFiles)
{
    EXPECT_TRUE(executable(prefix + "/" + bindir + "/vorlen")) << bindir;
    EXPECT_TRUE(executable(prefix + "/" + programdir + "/vorlen")) << programdir;
    for (const char *asset : {"bmp/background.bmp", "bmp/icons2.bmp", "bmp/title.bmp", "bmp/font.pcx",
                              "wav/sweep_high.wav"})
        EXPECT_EQ(read_file(prefix + "/" + datadir + "/" + asset), read_file(data_dir() + "/" + asset)) << asset;

    const std::string desktop = read_file(prefix + "/" + shared + "/applications/io.github.vorlen.desktop");
    // The newlines on both sides pin whole lines: "\nExec=vorlen\n" is not satisfied by the
    // action's longer Exec line. The first header has none because nothing need precede it.
    for (const char *line :
         {"[Desktop Entry]", "\nExec=vorlen\n", "\nIcon=io.github.vorlen\n", "\nStartupWMClass=vorlen\n",
          "\n[Desktop Action window]\n", "\nExec=vorlen --window --scale auto --max-fps 60\n"})
        EXPECT_TRUE(contains(desktop, line)) << line;

    const std::string metainfo = read_file(prefix + "/" + shared + "/metainfo/io.github.vorlen.metainfo.xml");
    EXPECT_TRUE(contains(metainfo, "<id>io.github.vorlen</id>"));
    EXPECT_TRUE(contains(metainfo, "<release version=\"" + cache_value("CMAKE_PROJECT_VERSION") + "\""));

    // The manual's lists come from the program's table.
    const std::string manual = read_file(prefix + "/" + manual_dir() + "/man6/vorlen.6");
    // These are searched in roff source, where an option's hyphen is written "\-"; the doubled
    // backslashes are C++ escapes for single ones.
    for (const char *part : {".SH OPTIONS", "\\-\\-check\\-replay", ".SH SETTINGS", "\\fBmax\\-fps\\fR"})
        EXPECT_TRUE(contains(manual, part)) << part;
    EXPECT_FALSE(contains(manual, "@VORLEN")) << "a template field left unfilled";
    // The manual names these two by their installed place.
    for (const char *doc : {"NEWS.md", "docs/replay-format.md"}) {
        const std::string name = fs::path(doc).filename().string();
        EXPECT_EQ(read_file(prefix + "/" + doc_dir() + "/" + name), read_file(source_dir() + "/" + doc)) << doc;
        std::string in_roff;
        // Escapes the path as the manual does: "/share/doc/vorlen/replay-format.md" becomes
        // "/share/doc/vorlen/replay\-format.md". It starts after the prefix, so the match holds
        // whatever prefix the manual names.
        for (char c : "/" + doc_dir() + "/" + name)
            in_roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_TRUE(contains(manual, in_roff)) << doc;
    }

    for (const char *size : {"16", "24", "32", "48", "64", "128", "256", "512"}) {
        const std::string icon = read_file(source_dir() + "/packaging/icons/vorlen-" + size + ".png");
        // Two empty strings would compare equal, so the source icon must have content before the
        // comparison below proves anything.
        EXPECT_FALSE(icon.empty()) << size;
        const std::string hicolor = prefix + "/" + shared + "/icons/hicolor/" + size + "x" + size + "/apps/";
        EXPECT_EQ(read_file(hicolor + "io.github.vorlen.png"), icon) << size;
    }
}

struct LaunchCase {
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char *name;
    bool through_link;  // started through a symbolic link placed elsewhere
};

// Found by googletest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const LaunchCase &c, std::ostream *out) { *out << c.name; }

class Launcher : public Installed, public testing::WithParamInterface<LaunchCase> {};

TEST_P(Launcher, StartedFromElsewhereShowsTheIntro)
{
    std::string program = prefix + "/" + bindir + "/vorlen";
    // The launcher may use readlink; xmessage stays out of reach as for every run.
    const std::string tools = h.scratch() + "/launcher-tools";
    fs::create_directories(tools);
    for (const char *dir : {"/usr/bin", "/bin"})
        if (file_exists(std::string(dir) + "/readlink")) {
            // The first hit must end the loop: where both directories have readlink, a second link
            // of the same name would throw.
            fs::create_symlink(std::string(dir) + "/readlink", tools + "/readlink");
            break;
        }
    // The link sits in a directory with nothing else in it, so a launcher that looked for the game
    // relative to the link's own place would not find it.
    if (GetParam().through_link) {
        fs::create_directories(h.scratch() + "/elsewhere");
        program = h.scratch() + "/elsewhere/vorlen";
        fs::create_symlink(prefix + "/" + bindir + "/vorlen", program);
    }
    GameOptions options;
    options.program = program;
    // Neither the source tree nor the install is the current directory, so a path relative to it
    // cannot find the assets by luck.
    options.working_dir = "/";
    options.extra_env = {"PATH=" + tools};
    h.start_game(options);
    // Seeing the intro is the proof that the launcher found the program. The exit status is asked
    // for only in the failure message, without waiting.
    const Wait shown = h.wait_for(shows_intro, Ms(15000));
    EXPECT_TRUE(shown.found) << "game " << h.wait_exit(Ms(0)) << game_output();
}

INSTANTIATE_TEST_SUITE_P(Ways, Launcher,
                         testing::Values(LaunchCase{"Directly", false}, LaunchCase{"ThroughALink", true}),
                         [](const testing::TestParamInfo<LaunchCase> &info) { return std::string(info.param.name); });

}  // namespace
