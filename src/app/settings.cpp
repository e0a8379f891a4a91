// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <allegro.h>

#include "core/file_reading.h"
#include "input/key_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

// A settings file is a few lines; anything larger is not one.
constexpr long MAX_SETTINGS_BYTES = 64 * 1024;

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
// The warnings of one settings file: each names the file, and past the
// first few they are only counted.
struct FileWarnings {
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
namespace {
struct FileLine {
    int number;
    std::string text;
};
}  // namespace

static std::vector<FileLine> readable_lines(FileWarnings &r, const char *text, size_t size)
{
    std::vector<FileLine> kept;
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
            kept.push_back({number, line});
    }
    return kept;
}

static const char KEY_PREFIX[] = "key-";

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

namespace {
// One entry of the global section as the library's parser reads it.
struct FileEntry {
    int line;
    std::string name;
    std::string value;
    std::string text() const { return name + " = " + value; }
};
}  // namespace

// The entries before the first section head, each read by the library's
// parser from its own line, so each keeps its line and a name given twice
// keeps both values (the parser itself keeps only the first).
static std::vector<FileEntry> global_entries(const std::vector<FileLine> &lines)
{
    std::vector<FileEntry> entries;
    for (const FileLine &line : lines) {
        set_config_data(line.text.data(), (int)line.text.size());
        const char **names = nullptr;
        const int n = list_config_entries(nullptr, &names);
        if (n > 0)
            entries.push_back({line.number, names[0], get_config_string(nullptr, names[0], "")});
        if (names)
            free_config_entries(&names);
        const char **sections = nullptr;
        const int m = list_config_sections(&sections);
        if (sections)
            free_config_entries(&sections);
        if (n == 0 && m > 0)
            break;
    }
    return entries;
}

// The warning for a value its row does not take.
static std::string invalid_text(const Choice &row, const FileEntry &entry)
{
    // Both display entries fall back to the one default display.
    const std::string fallback =
        row.kind == ChoiceKind::DISPLAY
            ? (Settings().display == DisplayKind::FULLSCREEN ? "full screen" : "a window")
            : default_text(row);
    return "line " + std::to_string(entry.line) + ", " + quoted(entry.text()) + " is not valid (" +
           allowed_values(row) + "); using the default, " + fallback;
}

static void read_entries(FileWarnings &r, const std::vector<FileLine> &lines, Settings &settings)
{
    const std::vector<FileEntry> entries = global_entries(lines);
    int window_votes = 0;  // bit 0: asks for a window, bit 1: for full screen
    for (size_t i = 0; i < entries.size(); ++i) {
        const FileEntry &e = entries[i];
        const Choice *row = find_setting(e.name);
        if (!row) {
            r.warn("unknown entry " + quoted(e.name) + "; it is ignored");
            continue;
        }
        // The last of the same name counts; each names the one it overrides.
        bool overridden = false;
        for (size_t later = i + 1; later < entries.size() && !overridden; ++later)
            overridden = entries[later].name == e.name;
        for (size_t earlier = i; earlier-- > 0;)
            if (entries[earlier].name == e.name) {
                r.warn("line " + std::to_string(e.line) + ", " + quoted(e.text()) + ", overrides " +
                       quoted(entries[earlier].text()) + " of line " + std::to_string(entries[earlier].line));
                break;
            }
        if (overridden)
            continue;
        ChoiceValue value;
        if (!parse_choice(*row, e.value.c_str(), value)) {
            r.warn(invalid_text(*row, e));
            continue;
        }
        store_choice(*row, value, settings);
        if (row->kind == ChoiceKind::DISPLAY)
            window_votes |= value.display == DisplayKind::WINDOW ? 1 : 2;
    }
    for (const KeyClash &c : settle_key_clashes(settings.input.keys))
        r.warn(clash_text(c));
    if (window_votes == 3) {
        r.warn("'window' and 'fullscreen' disagree; using the default, full screen");
        settings.display = Settings().display;
    }
    // Sections as the parser reads the whole file.
    std::string text;
    for (const FileLine &line : lines)
        text += line.text + "\n";
    set_config_data(text.data(), (int)text.size());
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
    FileWarnings r{printable_text(path), warnings};
    std::vector<std::uint8_t> file_bytes;
    bool missing = false;
    const std::string problem =
        read_regular_file(path.c_str(), MAX_SETTINGS_BYTES, "a settings file", file_bytes, &missing);
    const std::vector<char> bytes(file_bytes.begin(), file_bytes.end());
    if (missing)
        return;
    if (!problem.empty()) {
        r.warn("the file " + problem + "; using the defaults");
        return;
    }
    size_t start = 0;
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), UTF8_BOM, 3) == 0)
        start = 3;
    const std::vector<FileLine> lines = readable_lines(r, bytes.data() + start, bytes.size() - start);
    if (!lines.empty()) {
        // The library's parser on a config state of our own, so the
        // library's own allegro.cfg is back in force afterwards.
        push_config_state();
        read_entries(r, lines, settings);
        pop_config_state();
    }
    r.finish();
}
