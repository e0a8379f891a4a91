// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <allegro.h>

#include "input/key_names.h"

#include <cerrno>
#include <cstdio>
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
    {"pause-when-unfocused", "yes|no", "pause a game when its window loses focus (default no)"},
    {"volume", "N", "sound volume in percent: 0 (silent) to 100 (default)"},
    // The player's own keys: one entry an action, "key-" and its word.
    {"key-body1-up", "KEY", "push body 1 up (default W)"},
    {"key-body1-down", "KEY", "push body 1 down (default S)"},
    {"key-body1-left", "KEY", "push body 1 left (default A)"},
    {"key-body1-right", "KEY", "push body 1 right (default D)"},
    {"key-body2-up", "KEY", "push body 2 up; choose on the title (default UP)"},
    {"key-body2-down", "KEY", "push body 2 down; choose on the title (default DOWN)"},
    {"key-body2-left", "KEY", "push body 2 left (default LEFT)"},
    {"key-body2-right", "KEY", "push body 2 right (default RIGHT)"},
    {"key-confirm", "KEY", "confirm on the title; leave scores (default SPACE)"},
    {"key-leave", "KEY", "leave a game, the scores or the title (default ESC)"},
    {"key-pause", "KEY", "pause a game; so does the Pause key (default P)"},
    // The gamepad, and which of its raw axes and buttons do what.
    {"gamepad", "yes|no", "use the first gamepad found too (default yes)"},
    {"gamepad-left-x", "AXIS", "the pad's left stick, left and right (default 0)"},
    {"gamepad-left-y", "AXIS", "the pad's left stick, up and down (default 1)"},
    {"gamepad-right-x", "AXIS", "the pad's right stick, left and right (default 3)"},
    {"gamepad-right-y", "AXIS", "the pad's right stick, up and down (default 4)"},
    {"gamepad-dpad-x", "AXIS", "the pad's D-pad, left and right (default 6)"},
    {"gamepad-dpad-y", "AXIS", "the pad's D-pad, up and down (default 7)"},
    {"gamepad-south", "BUTTON", "the button that confirms: A, cross (default 0)"},
    {"gamepad-east", "BUTTON", "the button that leaves: B, circle (default 1)"},
    {"gamepad-back", "BUTTON", "back or select, which leaves too (default 6)"},
    {"gamepad-start", "BUTTON", "start: confirms on the title, pauses (default 7)"},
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

bool parse_volume(const char *text, int &volume)
{
    return parse_whole_number(text, 0, FULL_VOLUME_PERCENT, volume);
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
    // XDG's rule for its own variables holds for HOME too: a relative path
    // would depend on where the game happens to be started.
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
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

// Warnings a file may give before the rest are only counted: a file that is
// not a settings file at all must not flood the terminal.
constexpr int MAX_WARNINGS = 10;
// Bytes of the file's own text a warning quotes at most.
constexpr size_t MAX_QUOTED_BYTES = 60;

// The length of the well-formed UTF-8 sequence at s (at most `left` bytes),
// or 0 when the bytes there are not one.
static size_t utf8_length(const unsigned char *s, size_t left)
{
    const unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xbf;  // the second byte's range
    if (c >= 0xc2 && c <= 0xdf)
        n = 2;
    else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        lo = c == 0xe0 ? 0xa0 : 0x80;
        hi = c == 0xed ? 0x9f : 0xbf;   // no UTF-16 surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        lo = c == 0xf0 ? 0x90 : 0x80;
        hi = c == 0xf4 ? 0x8f : 0xbf;   // nothing past U+10FFFF
    } else
        return 0;
    if (left < n || s[1] < lo || s[1] > hi)
        return 0;
    for (size_t i = 2; i < n; ++i)
        if (s[i] < 0x80 || s[i] > 0xbf)
            return 0;
    return n;
}

static bool is_utf8(const std::string &text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    size_t at = 0;
    while (at < text.size()) {
        const size_t n = utf8_length(s + at, text.size() - at);
        if (n == 0)
            return false;
        at += n;
    }
    return true;
}

// Text as a terminal may safely be given it: control characters (tab
// aside), DEL, the C1 controls and bytes that are not UTF-8 become \xNN, so
// no byte of the file can move the cursor, retitle the window or the like.
static std::string printable_text(const std::string &text)
{
    std::string out;
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t at = 0; at < text.size();) {
        const size_t n = utf8_length(s + at, text.size() - at);
        const bool control = n == 1 ? (s[at] < 0x20 && s[at] != '\t') || s[at] == 0x7f
                                    : n == 2 && s[at] == 0xc2 && s[at + 1] < 0xa0;
        if (n == 0 || control) {
            const size_t bytes = n == 0 ? 1 : n;
            for (size_t i = 0; i < bytes; ++i) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", s[at + i]);
                out += escaped;
            }
            at += bytes;
        } else {
            out.append(text, at, n);
            at += n;
        }
    }
    return out;
}

// The file's own text in a warning: quoted, and cut short when long.
static std::string quoted(const std::string &text)
{
    if (text.size() <= MAX_QUOTED_BYTES)
        return "'" + text + "'";
    size_t cut = MAX_QUOTED_BYTES;
    // Not inside a character: back to the start of the one cut through.
    for (int back = 0; back < 3 && cut > 0 && ((unsigned char)text[cut] & 0xc0) == 0x80; ++back)
        --cut;
    return "'" + text.substr(0, cut) + "'...";
}

namespace {
struct Reader {
    std::string path;   // as a warning shows it
    std::FILE *warnings;
    int problems = 0;

    void warn(const std::string &what)
    {
        if (++problems <= MAX_WARNINGS)
            std::fprintf(warnings, "vorlen: warning: %s: %s\n", path.c_str(), printable_text(what).c_str());
    }

    // The count of what was not shown, once the file has been read.
    void finish() const
    {
        const int more = problems - MAX_WARNINGS;
        if (more > 0)
            std::fprintf(warnings, "vorlen: warning: ... and %d more problem%s in %s\n", more, more == 1 ? "" : "s",
                         path.c_str());
    }
};
}  // namespace

// Only the lines the library's parser reads as they are written: entries
// and section heads, one a line. Blank lines and comments are left out, and
// so are the lines it would misread, each with a warning: a NUL byte ends
// its copy of a line early, bytes that are not UTF-8 run it into the next,
// and a line without '=' would be taken as a name and a value.
static std::string readable_lines(Reader &r, const char *text, size_t size)
{
    std::string kept;
    int number = 0;
    for (size_t at = 0; at < size;) {
        size_t end = at;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            ++end;
        const std::string line(text + at, end - at);
        // "\r\n" and "\n\r" end one line, as the library reads them.
        at = end + 1;
        if (at < size && text[at] != text[end] && (text[at] == '\n' || text[at] == '\r'))
            ++at;
        const std::string where = "line " + std::to_string(++number) + ", " + quoted(line) + ", ";

        if (line.find('\0') != std::string::npos) {
            r.warn(where + "holds a NUL byte; it is ignored");
            continue;
        }
        const size_t first = line.find_first_not_of(" \t\f\v");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (!is_utf8(line))
            r.warn(where + "is not UTF-8 text; it is ignored");
        else if (line[first] != '[' && (line[first] == '=' || line.find('=') == std::string::npos))
            r.warn(where + "is not 'name = value'; it is ignored");
        else
            kept += line + "\n";
    }
    return kept;
}

static const SettingEntry *find_setting(const char *name)
{
    for (int i = 0; i < SETTING_COUNT; ++i)
        if (std::strcmp(SETTING_TABLE[i].name, name) == 0)
            return &SETTING_TABLE[i];
    return nullptr;
}

static const char KEY_PREFIX[] = "key-";
static const char PAD_PREFIX[] = "gamepad-";

// The action a "key-..." entry chooses the key of; -1 for any other entry.
static int action_of(const char *name)
{
    if (std::strncmp(name, KEY_PREFIX, sizeof KEY_PREFIX - 1) != 0)
        return -1;
    for (int a = 0; a < ACTION_COUNT; ++a)
        if (std::strcmp(name + sizeof KEY_PREFIX - 1, action_word((Action)a)) == 0)
            return a;
    return -1;
}

namespace {
// The axis or button of the choices a "gamepad-..." entry moves, and the
// largest number it may be; no number for any other entry.
struct PadControl {
    int *number = nullptr;
    int max = 0;
};
}  // namespace

static PadControl pad_control_of(const char *name, InputChoices &choices)
{
    if (std::strncmp(name, PAD_PREFIX, sizeof PAD_PREFIX - 1) != 0)
        return PadControl();
    const char *word = name + sizeof PAD_PREFIX - 1;
    for (int i = 0; i < PAD_AXIS_COUNT; ++i)
        if (std::strcmp(word, pad_axis_word((PadAxis)i)) == 0)
            return PadControl{&choices.pad_axes[i], MAX_PAD_AXIS};
    for (int i = 0; i < PAD_BUTTON_COUNT; ++i)
        if (std::strcmp(word, pad_button_word((PadButton)i)) == 0)
            return PadControl{&choices.pad_buttons[i], MAX_PAD_BUTTON};
    return PadControl();
}

static std::string default_text(const SettingEntry &setting)
{
    Settings d;
    const int action = action_of(setting.name);
    if (action >= 0)
        return key_name(d.input.keys[action]);
    const PadControl control = pad_control_of(setting.name, d.input);
    if (control.number)
        return std::to_string(*control.number);
    if (std::strcmp(setting.name, "gamepad") == 0)
        return d.input.gamepad ? "yes" : "no";
    if (std::strcmp(setting.name, "scale") == 0)
        return scale_text(d.scale);
    if (std::strcmp(setting.name, "max-fps") == 0)
        return std::to_string(d.max_fps);
    if (std::strcmp(setting.name, "pause-when-unfocused") == 0)
        return d.pause_when_unfocused ? "yes" : "no";
    if (std::strcmp(setting.name, "volume") == 0)
        return std::to_string(d.volume);
    return d.display == DisplayKind::FULLSCREEN ? "full screen" : "a window";
}

// What a malformed value should have been, for its warning.
static std::string expected_text(const SettingEntry &setting)
{
    if (action_of(setting.name) >= 0)
        return "a key's name, such as I, UP, PAD 8 or SPACE";
    Settings d;
    const PadControl control = pad_control_of(setting.name, d.input);
    if (control.number)
        return std::string("a number from 0 to ") + std::to_string(control.max);
    return setting.values;
}

// One entry of the global section; false when its value is malformed.
static bool apply_entry(const SettingEntry &setting, const char *value, Settings &s, int &window_votes)
{
    const int action = action_of(setting.name);
    if (action >= 0) {
        const int scancode = scancode_of(value);
        if (scancode != 0)
            s.input.keys[action] = scancode;
        return scancode != 0;
    }
    const PadControl control = pad_control_of(setting.name, s.input);
    if (control.number)
        return parse_whole_number(value, 0, control.max, *control.number);
    if (std::strcmp(setting.name, "gamepad") == 0)
        return parse_yes_no(value, s.input.gamepad);
    if (std::strcmp(setting.name, "scale") == 0)
        return parse_scale(value, s.scale);
    if (std::strcmp(setting.name, "max-fps") == 0)
        return parse_max_fps(value, s.max_fps);
    if (std::strcmp(setting.name, "pause-when-unfocused") == 0)
        return parse_yes_no(value, s.pause_when_unfocused);
    if (std::strcmp(setting.name, "volume") == 0)
        return parse_volume(value, s.volume);
    bool yes;
    if (!parse_yes_no(value, yes))
        return false;
    const bool window = std::strcmp(setting.name, "window") == 0 ? yes : !yes;
    window_votes |= window ? 1 : 2;
    s.display = window ? DisplayKind::WINDOW : DisplayKind::FULLSCREEN;
    return true;
}

// One key given to two actions, for its warning.
static std::string clash_text(const KeyClash &c)
{
    const std::string chosen = key_name(c.chosen);
    const std::string entry = std::string(KEY_PREFIX) + action_word(c.action) + " = " + chosen;
    const std::string owner = c.other == Action::PAUSE && c.chosen == SECOND_PAUSE_KEY
                                  ? "the Pause key always pauses"
                                  : chosen + " is also " + KEY_PREFIX + action_word(c.other);
    return quoted(entry) + ": " + owner + "; using the default, " + key_name(DEFAULT_KEYS[(int)c.action]);
}

static void read_entries(Reader &r, Settings &settings)
{
    const char **names = nullptr;
    int window_votes = 0;  // bit 0: asks for a window, bit 1: for full screen
    const int n = list_config_entries(nullptr, &names);
    for (int i = 0; i < n; ++i) {
        const SettingEntry *setting = find_setting(names[i]);
        const char *value = get_config_string(nullptr, names[i], "");
        if (!setting) {
            r.warn("unknown entry " + quoted(names[i]) + "; it is ignored");
            continue;
        }
        if (!apply_entry(*setting, value, settings, window_votes))
            r.warn(quoted(std::string(setting->name) + " = " + value) + " is not valid (" + expected_text(*setting) +
                   "); using the default, " + default_text(*setting));
    }
    if (names)
        free_config_entries(&names);
    for (const KeyClash &c : settle_key_clashes(settings.input.keys))
        r.warn(clash_text(c));
    if (window_votes == 3) {
        r.warn("'window' and 'fullscreen' disagree; using the default, full screen");
        settings.display = Settings().display;
    }
    const char **sections = nullptr;
    const int m = list_config_sections(&sections);
    for (int i = 0; i < m; ++i)
        r.warn("unknown section " + quoted(sections[i]) + "; its entries are ignored");
    if (sections)
        free_config_entries(&sections);
}

// A byte-order mark some editors put first; the file's text starts after it.
static const char UTF8_BOM[] = "\xef\xbb\xbf";

void read_settings_file(const std::string &path, Settings &settings, std::FILE *warnings)
{
    if (path.empty())
        return;
    Reader r{printable_text(path), warnings};
    std::vector<char> bytes;
    bool missing = false;
    const std::string problem = read_small_file(path, bytes, missing);
    if (missing)
        return;
    if (!problem.empty()) {
        r.warn("the file " + problem + "; using the defaults");
        return;
    }
    size_t start = 0;
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), UTF8_BOM, 3) == 0)
        start = 3;
    const std::string lines = readable_lines(r, bytes.data() + start, bytes.size() - start);
    if (!lines.empty()) {
        // The library's parser on a config state of our own, so the
        // library's own allegro.cfg is back in force afterwards.
        push_config_state();
        set_config_data(lines.data(), (int)lines.size());
        read_entries(r, settings);
        pop_config_state();
    }
    r.finish();
}
