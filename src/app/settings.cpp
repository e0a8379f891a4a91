// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const SettingEntry SETTING_TABLE[] = {
    {"window", "yes|no", "play in a window"},
    {"fullscreen", "yes|no", "play full screen (the default)"},
    {"scale", "N|auto", "show each pixel as an NxN block, N from 1 to 8; auto fits the desktop"},
    {"max-fps", "N", "draw at most N frames a second; 0 (the default) means no limit"},
};
const int SETTING_COUNT = (int)(sizeof SETTING_TABLE / sizeof SETTING_TABLE[0]);

// A settings file is a few lines; anything larger is not one.
constexpr long MAX_SETTINGS_BYTES = 64 * 1024;

bool parse_whole_number(const char *text, int lo, int hi, int &value)
{
    // Digits only, and few enough that the number cannot overflow.
    if (!text || !*text || std::strlen(text) > 9)
        return false;
    for (const char *c = text; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    const long v = std::strtol(text, nullptr, 10);
    if (v < lo || v > hi)
        return false;
    value = (int)v;
    return true;
}

bool parse_scale(const char *text, int &scale)
{
    if (text && std::strcmp(text, "auto") == 0) {
        scale = SCALE_AUTO;
        return true;
    }
    return parse_whole_number(text, MIN_SCALE, MAX_SCALE, scale);
}

bool parse_max_fps(const char *text, int &max_fps)
{
    return parse_whole_number(text, 0, MAX_FPS_LIMIT, max_fps);
}

bool parse_yes_no(const char *text, bool &value)
{
    if (!text)
        return false;
    for (const char *yes : {"yes", "true", "on", "1"})
        if (strcasecmp(text, yes) == 0)
            return value = true, true;
    for (const char *no : {"no", "false", "off", "0"})
        if (strcasecmp(text, no) == 0)
            return value = false, true;
    return false;
}

std::string scale_text(int scale)
{
    return scale == SCALE_AUTO ? "auto" : std::to_string(scale);
}

std::string settings_path()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/vorlen/vorlen.cfg";
    const char *home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.config/vorlen/vorlen.cfg";
    return std::string();
}

// The file's bytes, or a problem. Opened without blocking and checked to be
// a regular file first, so a FIFO or a device can never stall start-up.
static std::string read_small_file(const std::string &path, std::vector<char> &bytes, bool &missing)
{
    missing = false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return std::string("cannot be opened (") + std::strerror(errno) + ")";
    }
    struct stat st;
    std::string problem;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = "is not a regular file";
    else if (st.st_size > MAX_SETTINGS_BYTES)
        problem = "is too large to be a settings file";
    else {
        bytes.resize((size_t)st.st_size);
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (size_t)n;
        }
        bytes.resize(got);
    }
    close(fd);
    return problem;
}

namespace {
struct Reader {
    const std::string &path;
    std::FILE *warnings;

    void warn(const std::string &what) const
    {
        std::fprintf(warnings, "vorlen: warning: %s: %s\n", path.c_str(), what.c_str());
    }
};
}  // namespace

static const SettingEntry *find_setting(const char *name)
{
    for (int i = 0; i < SETTING_COUNT; ++i)
        if (std::strcmp(SETTING_TABLE[i].name, name) == 0)
            return &SETTING_TABLE[i];
    return nullptr;
}

static std::string default_text(const SettingEntry &setting)
{
    const Settings d;
    if (std::strcmp(setting.name, "scale") == 0)
        return scale_text(d.scale);
    if (std::strcmp(setting.name, "max-fps") == 0)
        return std::to_string(d.max_fps);
    return d.display == DisplayKind::FULLSCREEN ? "full screen" : "a window";
}

// One entry of the global section; false when its value is malformed.
static bool apply_entry(const SettingEntry &setting, const char *value, Settings &s, int &window_votes)
{
    if (std::strcmp(setting.name, "scale") == 0)
        return parse_scale(value, s.scale);
    if (std::strcmp(setting.name, "max-fps") == 0)
        return parse_max_fps(value, s.max_fps);
    bool yes;
    if (!parse_yes_no(value, yes))
        return false;
    const bool window = std::strcmp(setting.name, "window") == 0 ? yes : !yes;
    window_votes |= window ? 1 : 2;
    s.display = window ? DisplayKind::WINDOW : DisplayKind::FULLSCREEN;
    return true;
}

static void read_entries(const Reader &r, Settings &settings)
{
    const char **names = nullptr;
    int window_votes = 0;  // bit 0: asks for a window, bit 1: for full screen
    const int n = list_config_entries(nullptr, &names);
    for (int i = 0; i < n; ++i) {
        const SettingEntry *setting = find_setting(names[i]);
        const char *value = get_config_string(nullptr, names[i], "");
        if (!setting) {
            r.warn(std::string("unknown entry '") + names[i] + "'; it is ignored");
            continue;
        }
        if (!apply_entry(*setting, value, settings, window_votes))
            r.warn(std::string("'") + setting->name + " = " + value + "' is not valid (" + setting->values +
                   "); using the default, " + default_text(*setting));
    }
    if (names)
        free_config_entries(&names);
    if (window_votes == 3) {
        r.warn("'window' and 'fullscreen' disagree; using the default, full screen");
        settings.display = Settings().display;
    }
    const char **sections = nullptr;
    const int m = list_config_sections(&sections);
    for (int i = 0; i < m; ++i)
        r.warn(std::string("unknown section '") + sections[i] + "'; its entries are ignored");
    if (sections)
        free_config_entries(&sections);
}

void read_settings_file(const std::string &path, Settings &settings, std::FILE *warnings)
{
    if (path.empty())
        return;
    const Reader r{path, warnings};
    std::vector<char> bytes;
    bool missing = false;
    const std::string problem = read_small_file(path, bytes, missing);
    if (missing)
        return;
    if (!problem.empty()) {
        r.warn("the file " + problem + "; using the defaults");
        return;
    }
    if (bytes.empty())
        return;
    // The library's UTF-8 reader may look a few bytes past a last character
    // that is cut short: zeros after the end, not counted, keep it inside.
    const int length = (int)bytes.size();
    bytes.resize(bytes.size() + 8, '\0');
    // The library's parser on a config state of our own, so the library's
    // own allegro.cfg is back in force afterwards.
    push_config_state();
    set_config_data(bytes.data(), length);
    read_entries(r, settings);
    pop_config_state();
}
