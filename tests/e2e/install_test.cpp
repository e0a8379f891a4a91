// The installed game: `cmake --install` into a scratch prefix, the tree
// moved elsewhere, and the launcher started from another directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "e2e/expected_frame.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

bool executable(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

class Installed : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        const std::string first = h.scratch() + "/first-prefix";
        const CommandResult r = run_command(
            {cmake_path(), "--install", build_dir(), "--prefix", first}, {}, Ms(60000));
        ASSERT_EQ(r.status, 0) << r.output;
        // Moved after installing: nothing may point back at the first place.
        prefix = h.scratch() + "/moved-prefix";
        fs::rename(first, prefix);
    }

    std::string prefix;
};

TEST_F(Installed, LaysOutLauncherGameAssetsDesktopEntryAndIcon)
{
    EXPECT_TRUE(executable(prefix + "/bin/vorlen"));
    EXPECT_TRUE(executable(prefix + "/libexec/vorlen/vorlen"));
    for (const char *asset : {"bmp/background.bmp", "bmp/icons2.bmp", "bmp/title.bmp", "bmp/font.pcx",
                              "wav/sweep_high.wav"})
        EXPECT_EQ(read_file(prefix + "/share/vorlen/" + asset), read_file(data_dir() + "/" + asset)) << asset;

    const std::string desktop = read_file(prefix + "/share/applications/vorlen.desktop");
    EXPECT_NE(desktop.find("[Desktop Entry]"), std::string::npos);
    EXPECT_NE(desktop.find("\nExec=vorlen\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nIcon=vorlen\n"), std::string::npos);

    const std::string icon = source_dir() + "/packaging/vorlen.png";
    if (file_exists(icon)) {
        bool found = false;
        for (const auto &size : fs::directory_iterator(prefix + "/share/icons/hicolor"))
            if (read_file(size.path().string() + "/apps/vorlen.png") == read_file(icon))
                found = size.path().filename().string().find('x') != std::string::npos;
        EXPECT_TRUE(found) << "share/icons/hicolor/NxN/apps/vorlen.png";
    }
}

struct LaunchCase {
    const char *name;
    bool through_link;  // started through a symbolic link placed elsewhere
};

void PrintTo(const LaunchCase &c, std::ostream *out) { *out << c.name; }

class Launcher : public Installed, public testing::WithParamInterface<LaunchCase> {};

TEST_P(Launcher, StartedFromElsewhereShowsTheIntro)
{
    std::string program = prefix + "/bin/vorlen";
    // The launcher may use readlink; xmessage stays out of reach as for every run.
    const std::string tools = h.scratch() + "/launcher-tools";
    fs::create_directories(tools);
    for (const char *dir : {"/usr/bin", "/bin"})
        if (file_exists(std::string(dir) + "/readlink")) {
            fs::create_symlink(std::string(dir) + "/readlink", tools + "/readlink");
            break;
        }
    if (GetParam().through_link) {
        fs::create_directories(h.scratch() + "/elsewhere");
        program = h.scratch() + "/elsewhere/vorlen";
        fs::create_symlink(prefix + "/bin/vorlen", program);
    }
    GameOptions options;
    options.program = program;
    options.working_dir = "/";
    options.extra_env = {"PATH=" + tools};
    h.start_game(options);
    const Wait shown = h.wait_for(shows_intro, Ms(15000));
    EXPECT_TRUE(shown.found) << "game " << h.wait_exit(Ms(0)) << game_output();
}

INSTANTIATE_TEST_SUITE_P(Ways, Launcher,
                         testing::Values(LaunchCase{"Directly", false}, LaunchCase{"ThroughALink", true}),
                         [](const testing::TestParamInfo<LaunchCase> &info) { return std::string(info.param.name); });

}  // namespace
