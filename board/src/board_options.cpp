// SPDX-License-Identifier: MIT
#include "board_options.h"

#include <sched.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "client_address.h"

// Turns the command line into a BoardOptions value and holds the usage text. parse_board_options
// starts from the struct's defaults, splits each argument into a name and a value, looks the name
// up in its lists, and stores the value in a chain of branches once a helper such as whole_number
// or parse_listen has accepted it. It neither prints nor exits: help, version and the first error
// are only recorded for the caller. The defaults quoted in this text are typed by hand, so a
// default changed in BoardOptions must be changed here as well.
static const char HELP[] = "Usage: vorlen-board [OPTION]...\n"
                           "  or:  vorlen-board hide ID --database DB [--reason TEXT]\n"
                           "  or:  vorlen-board unhide ID --database DB\n"
                           "  or:  vorlen-board hidden --database DB\n"
                           "The vorlen daily challenge's score board: takes replay files over HTTP,\n"
                           "plays each game again, and ranks the games of today's and yesterday's\n"
                           "challenge by name.\n"
                           "\n"
                           "  --listen ADDR:PORT   where to listen (default 127.0.0.1:8080; port 0 picks\n"
                           "                       a free port), or unix:PATH for a Unix socket; prints\n"
                           "                       'vorlen-board: listening on ADDR:PORT' on standard\n"
                           "                       error when ready\n"
                           "  --database DB        an SQLite file, or a postgresql:// URL (default\n"
                           "                       $STATE_DIRECTORY/board.sqlite when STATE_DIRECTORY is\n"
                           "                       set, else ./board.sqlite)\n"
                           "  --max-body BYTES     the largest upload taken (default 1048576)\n"
                           "  --max-games N        the most games one upload may hold (default 100)\n"
                           "  --rate-limit N       uploads a minute from one address (default 30)\n"
                           "  --timeout SECONDS    how long a kept-alive connection may wait idle, and\n"
                           "                       writing an answer may take (default 10)\n"
                           "  --request-timeout SECONDS\n"
                           "                       how long a whole request, headers and body, may take\n"
                           "                       to arrive (default 30)\n"
                           "  --checkers N         uploaded games played again at once, each on a thread\n"
                           "                       of its own (default: as many as the cores the board\n"
                           "                       may run on)\n"
                           "  --workers N          the former name of --checkers\n"
                           "  --readers N          threads reading the database for pages, and keeping\n"
                           "                       the games checked (default 8)\n"
                           "  --queue N            requests waiting for the checkers, and for the readers;\n"
                           "                       past them 503 (default 64)\n"
                           "  --max-connections N  connections open at once; past them 503 (default 4096)\n"
                           "  --max-connections-per-address N\n"
                           "                       connections open at once from one client address\n"
                           "                       (default 16)\n"
                           "  --max-header-bytes BYTES\n"
                           "                       the largest request head taken (default 8192)\n"
                           "  --max-headers N      the most header fields a request may have (default 100)\n"
                           "  --backlog N          connections the kernel holds before the board takes\n"
                           "                       them (default 511)\n"
                           "  --trusted-proxy CIDR a proxy whose X-Forwarded-For names the client (may\n"
                           "                       be given again; none by default)\n"
                           "  --keep-days N        drop the games of the days more than N days old, but\n"
                           "                       each name's best of each day: their tables stay as\n"
                           "                       they were (default: keep every game)\n"
                           "  --external-url URL   the board's address as its players reach it, such as\n"
                           "                       https://board.example.org/vorlen/, for its links\n"
                           "  --static-dir DIR     the browser player's files, served under /static/\n"
                           "                       (default ../share/vorlen-board/static from the\n"
                           "                       program's folder: /usr/share/vorlen-board/static for\n"
                           "                       /usr/bin/vorlen-board)\n"
                           "  --now SECONDS        for tests only: the board's clock stands still at\n"
                           "                       this UTC time (seconds since 1970)\n"
                           "  --help               print this help and exit\n"
                           "  --version            print the version and exit\n"
                           "\n"
                           "hide takes the game ID (as in its replay's address) off every table, page\n"
                           "and answer of the board: its replay answers 410, and the same game sent\n"
                           "again is still one sent before. unhide puts it back; hidden lists the games\n"
                           "taken off, one a line (id, day, score, when, name, reason, between tabs).\n"
                           "Each works on the database while boards run on it, and logs what it did.\n"
                           "  --reason TEXT        with hide: why, kept with the game and logged\n";

// Counts the CPUs in the process's affinity mask rather than those of the machine, so a board
// pinned to 4 of 16 cores gets 4 checkers by default.
std::size_t usable_cores()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Pid 0 means the caller. The call can fail, for example when the kernel's mask is larger than
    // cpu_set_t, and the count below is then used instead.
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return (std::size_t)CPU_COUNT(&cpus);
    // hardware_concurrency may return 0 when it cannot tell, and a pool of 0 checkers would play
    // no game again, hence the floor of 1.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

// The stream is the caller's choice, so the same text can answer --help or go with a usage error.
void print_board_help(std::FILE *out)
{
    std::fputs(HELP, out);
}

void print_board_version(std::FILE *out)
{
    // VORLEN_VERSION has to be a C string, as it is printed through %s.
    std::fprintf(out, "vorlen-board %s\n", VORLEN_VERSION);
}

// http:// or https://, a host, and no query or fragment: links are made
// by appending paths to it.
static bool external_url_ok(const std::string &url)
{
    const std::size_t scheme = url.rfind("https://", 0) == 0 ? 8 : url.rfind("http://", 0) == 0 ? 7 : 0;
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/' || url.size() > 1000)
        return false;
    // Spaces, control characters, quotes and angle brackets are refused along with '?' and '#'.
    // The cast keeps bytes from 0x80 up from counting as negative, so they pass.
    for (char c : url)
        if ((unsigned char)c <= 0x20 || c == '?' || c == '#' || c == '"' || c == '<' || c == '>' || c == 0x7f)
            return false;
    return true;
}

// True only when the whole text is one decimal number from LOW to HIGH. VALUE may be written even
// when the answer is false, so callers must not use it then.
static bool whole_number(const std::string &text, long long low, long long high, long long &value)
{
    // Twenty characters hold a sign and the 19 digits of the largest long long.
    if (text.empty() || text.size() > 20)
        return false;
    char *end = nullptr;
    // strtoll reports overflow only through errno and leaves it alone on success, so an old error
    // has to be cleared first.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    // The end test refuses trailing text such as "12k". strtoll skips leading spaces by itself, so
    // the first character is checked separately: " 5" is refused, while "+5" is taken.
    return errno == 0 && *end == '\0' && value >= low && value <= high &&
           !std::isspace((unsigned char)text[0]);
}

// ADDR:PORT, ADDR an IPv4 address or name, or [IPv6].
static bool parse_listen(const std::string &text, std::string &host, int &port)
{
    // The last colon is the one before the port, because an IPv6 address has colons of its own:
    // "[::1]:8080" splits into "[::1]" and "8080". A text that starts with its only colon has no
    // host and is refused.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = text.substr(0, colon);
    // The brackets only mark off the address, so "[::1]" is kept as "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    long long value = 0;
    // Port 0 is allowed, as it asks for any free port. HOST has already been changed when this
    // fails; the caller then records an error.
    if (!whole_number(text.substr(colon + 1), 0, 65535, value))
        return false;
    port = (int)value;
    return true;
}

// Later options override earlier ones, except --trusted-proxy, which adds to a list. Callers must
// look at error before using the other fields, since some are assigned even when their value was
// refused.
BoardOptions parse_board_options(int argc, char **argv, const char *state_directory)
{
    BoardOptions o;
    // Replaces the struct's default of 1 before the arguments are read, so --checkers still has
    // the last word.
    o.checkers = usable_cores();
    // An empty STATE_DIRECTORY counts as unset; otherwise "/board.sqlite" would point at the root
    // folder.
    o.database = state_directory && *state_directory ? std::string(state_directory) + "/board.sqlite"
                                                     : std::string("./board.sqlite");
    // Stops at the first error, so a later argument cannot overwrite its message.
    for (int i = 1; i < argc && o.error.empty(); ++i) {
        std::string name = argv[i], value;
        const std::size_t equals = name.find('=');
        // Only words that begin with "--" are split, at their first '=': "--database=a=b" gives
        // the name "--database" and the value "a=b".
        const bool inline_value = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inline_value) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--help" || name == "--version") {
            if (inline_value)
                o.error = name + " takes no value";
            (name == "--help" ? o.help : o.version) = true;
            // Parsing goes on after --help, so a bad option later on the line still sets error,
            // and both can be set together.
            continue;
        }
        // These lists only say which names exist and take a value. A new option needs an entry in
        // one of them and a branch below: without the entry it is unknown, and without the branch
        // its value is accepted and dropped.
        static const char *const WITH_VALUE[] = {"--listen",   "--database",  "--max-body", "--max-games",
                                                 "--rate-limit", "--timeout", "--checkers", "--workers",
                                                 "--queue",    "--keep-days", "--now"};
        // The HTTP edge's.
        static const char *const EDGE_WITH_VALUE[] = {
            "--readers",          "--request-timeout", "--max-connections", "--max-connections-per-address",
            "--max-header-bytes", "--max-headers",     "--backlog",         "--trusted-proxy",
            "--external-url"};
        // The browser player's.
        static const char *const PLAYER_WITH_VALUE[] = {"--static-dir"};
        bool known = false;
        for (const char *option : WITH_VALUE)
            known = known || name == option;
        for (const char *option : EDGE_WITH_VALUE)
            known = known || name == option;
        for (const char *option : PLAYER_WITH_VALUE)
            known = known || name == option;
        if (!known) {
            o.error = "unknown option " + name;
            break;
        }
        // "--queue=" counts as having a value, the empty one, and is left to the option's own
        // check.
        if (!inline_value) {
            if (i + 1 >= argc) {
                o.error = name + " needs a value";
                break;
            }
            // Takes the next argument whatever it looks like, even one that begins with "--", and
            // moves i past it so that it is not read as an option.
            value = argv[++i];
        }
        long long number = 0;
        // The loop runs only while error is empty, so the result is true exactly when this value
        // is good, and number may then be stored. NUMBER lives outside the lambda so that the
        // branches can read it.
        const auto number_in = [&](long long low, long long high) {
            if (!whole_number(value, low, high, number))
                o.error = name + " takes a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not '" + value + "'";
            return o.error.empty();
        };
        // Must come before the plain --listen branch, which would otherwise try to read
        // "unix:PATH" as a host and a port.
        if (name == "--listen" && value.rfind("unix:", 0) == 0) {
            o.unix_socket = value.substr(5);
            // A Unix socket's address has a small fixed space for its path, 108 bytes on Linux, so
            // a longer path is refused here with a clear message.
            if (o.unix_socket.empty() || o.unix_socket.size() > 100)
                o.error = "--listen unix: takes a socket's path of 1 to 100 bytes, not '" + value + "'";
        } else if (name == "--listen") {
            // Lets the last --listen win: a socket path left from an earlier one would still take
            // the place of host and port.
            o.unix_socket.clear();
            if (!parse_listen(value, o.host, o.port))
                o.error = "--listen takes ADDR:PORT or unix:PATH, not '" + value + "'";
        } else if (name == "--database") {
            if (value.empty())
                o.error = "--database needs a file or a URL";
            o.database = value;
        } else if (name == "--max-body") {
            // The upper limit is 64 << 20, or 67108864 bytes; the ll keeps the shift in the type
            // number_in takes.
            if (number_in(1, 64ll << 20))
                o.max_body = (std::size_t)number;
        } else if (name == "--max-games") {
            if (number_in(1, 100000))
                o.max_games = (std::size_t)number;
        } else if (name == "--rate-limit") {
            if (number_in(1, 1000000000))
                o.uploads_per_minute = (double)number;
        } else if (name == "--timeout") {
            if (number_in(1, 3600))
                o.timeout_seconds = (int)number;
        } else if (name == "--checkers" || name == "--workers") {
            // The older name --workers sets the same field, so the later of the two on the line
            // decides.
            if (number_in(1, 256))
                o.checkers = (std::size_t)number;
        } else if (name == "--keep-days") {
            // The lowest value is 1, because 0 in this field means that every game is kept; that
            // state is had by leaving the option out.
            if (number_in(1, 100000))
                o.keep_days = (int)number;
        } else if (name == "--queue") {
            if (number_in(1, 65536))
                o.queue = (std::size_t)number;
        } else if (name == "--readers") {
            if (number_in(1, 256))
                o.readers = (std::size_t)number;
        } else if (name == "--request-timeout") {
            if (number_in(1, 3600))
                o.request_timeout_seconds = (int)number;
        } else if (name == "--max-connections") {
            if (number_in(1, 1000000))
                o.max_connections = (std::size_t)number;
        } else if (name == "--max-connections-per-address") {
            if (number_in(1, 1000000))
                o.max_connections_per_address = (std::size_t)number;
        } else if (name == "--max-header-bytes") {
            if (number_in(256, 1 << 20))
                o.max_header_bytes = (std::size_t)number;
        } else if (name == "--max-headers") {
            if (number_in(1, 10000))
                o.max_headers = (std::size_t)number;
        } else if (name == "--backlog") {
            if (number_in(1, 65535))
                o.backlog = (int)number;
        } else if (name == "--trusted-proxy") {
            // The range is parsed only to check the text and is then discarded; what BoardOptions
            // keeps is the text as given.
            AddressRange range;
            if (!parse_address_range(value, range))
                o.error = "--trusted-proxy takes an address or ADDRESS/BITS, not '" + value + "'";
            o.trusted_proxies.push_back(value);
        } else if (name == "--external-url") {
            if (!external_url_ok(value))
                o.error = "--external-url takes an http:// or https:// URL, not '" + value + "'";
            else
                o.external_url = value.back() == '/' ? value : value + "/";
        } else if (name == "--static-dir") {
            // An empty folder is refused because "" in static_dir already means the default
            // folder.
            if (value.empty())
                o.error = "--static-dir needs a folder";
            o.static_dir = value;
        } else if (name == "--now") {
            // A flag of its own marks the clock as fixed, since 0 is a valid time here and could
            // not also mean that none was given.
            if (number_in(0, 253402300799ll)) {
                o.fixed_clock = true;
                o.now = number;
            }
        }
    }
    return o;
}
