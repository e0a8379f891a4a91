// SPDX-License-Identifier: MIT
#include "replay/replay_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "replay/replay_keys.h"

std::size_t checkpoint_count_for(std::size_t ticks)
{
    return ticks / (std::size_t)CHECKPOINT_TICKS;
}

namespace {
struct CrcTable {
    std::uint32_t entry[256];
};
}

static constexpr CrcTable make_crc_table()
{
    CrcTable t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.entry[n] = c;
    }
    return t;
}

static constexpr CrcTable CRC_TABLE = make_crc_table();

std::uint32_t crc32_ieee(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = CRC_TABLE.entry[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ---- writing -------------------------------------------------------------

static void put_u8(std::string &out, std::uint8_t v)
{
    out.push_back((char)v);
}

static void put_u16(std::string &out, std::uint16_t v)
{
    put_u8(out, (std::uint8_t)v);
    put_u8(out, (std::uint8_t)(v >> 8));
}

static void put_u32(std::string &out, std::uint32_t v)
{
    put_u16(out, (std::uint16_t)v);
    put_u16(out, (std::uint16_t)(v >> 16));
}

static void put_u64(std::string &out, std::uint64_t v)
{
    put_u32(out, (std::uint32_t)v);
    put_u32(out, (std::uint32_t)(v >> 32));
}

static void set_u32(std::string &out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + (std::size_t)i] = (char)(std::uint8_t)(v >> (8 * i));
}

// Runs of equal masks; a run longer than RUN_MAX_TICKS is split.
static std::vector<std::uint16_t> run_entries(const std::vector<std::uint16_t> &keys)
{
    std::vector<std::uint16_t> runs;
    std::size_t i = 0;
    while (i < keys.size()) {
        const std::uint16_t mask = (std::uint16_t)(keys[i] & REPLAY_KEY_BITS);
        std::uint32_t length = 1;
        while (i + length < keys.size() && length < RUN_MAX_TICKS &&
               (std::uint16_t)(keys[i + length] & REPLAY_KEY_BITS) == mask)
            ++length;
        runs.push_back((std::uint16_t)(((length - 1) << 9) | mask));
        i += length;
    }
    return runs;
}

std::string encode_replay(const ReplayFile &file)
{
    std::string out;
    out.append(REPLAY_MAGIC, sizeof REPLAY_MAGIC);
    put_u16(out, REPLAY_VERSION);
    put_u32(out, 0);  // the file's length, filled in below
    put_u32(out, (std::uint32_t)file.games.size());
    for (const ReplayGame &g : file.games) {
        put_u32(out, g.seed);
        put_u8(out, (std::uint8_t)g.ending);
        put_u32(out, g.end_tick);
        put_u32(out, (std::uint32_t)g.keys.size());
        put_u32(out, (std::uint32_t)g.score);
        put_u64(out, g.digest);
        put_u32(out, (std::uint32_t)g.checkpoints.size());
        for (std::uint64_t c : g.checkpoints)
            put_u64(out, c);
        const std::vector<std::uint16_t> runs = run_entries(g.keys);
        put_u32(out, (std::uint32_t)runs.size());
        for (std::uint16_t r : runs)
            put_u16(out, r);
    }
    set_u32(out, 10, (std::uint32_t)(out.size() + REPLAY_CHECKSUM_BYTES));
    put_u32(out, crc32_ieee((const std::uint8_t *)out.data(), out.size()));
    return out;
}

// ---- reading -------------------------------------------------------------

namespace {
// A read position that never passes its end; every take is checked first.
struct Reader {
    const std::uint8_t *at;
    std::size_t left;
};
}

static bool has(const Reader &r, std::size_t bytes)
{
    return r.left >= bytes;
}

static std::uint64_t take_le(Reader &r, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (std::uint64_t)r.at[i] << (8 * i);
    r.at += bytes;
    r.left -= (std::size_t)bytes;
    return v;
}

// What decode_game returns when not even a game's fixed part is left: the
// file holds fewer games than it claims, which the caller words.
static const char GAME_MISSING[] = "game missing";

static std::string in_game(const std::string &problem, std::size_t index)
{
    return problem + " (game " + std::to_string(index + 1) + ")";
}

// One game from `r`, whose bytes all lie before the checksum. `ticks_so_far`
// counts the ticks of the games before it against the file's limit.
static std::string decode_game(Reader &r, std::size_t index, std::uint64_t &ticks_so_far,
                               ReplayGame &g)
{
    if (!has(r, REPLAY_GAME_FIXED_BYTES))
        return GAME_MISSING;
    g.seed = (std::uint32_t)take_le(r, 4);
    const std::uint8_t ending = (std::uint8_t)take_le(r, 1);
    g.end_tick = (std::uint32_t)take_le(r, 4);
    const std::uint32_t ticks = (std::uint32_t)take_le(r, 4);
    g.score = (std::int32_t)(std::uint32_t)take_le(r, 4);
    g.digest = take_le(r, 8);
    const std::uint32_t checkpoints = (std::uint32_t)take_le(r, 4);

    if (ending != (std::uint8_t)GameEnding::TIME_UP && ending != (std::uint8_t)GameEnding::LEFT_WITH_ESC)
        return in_game("has an unknown ending (" + std::to_string(ending) + ")", index);
    g.ending = (GameEnding)ending;
    if (ticks > MAX_GAME_TICKS)
        return in_game("claims " + std::to_string(ticks) + " ticks, more than a replay may hold (" +
                           std::to_string(MAX_GAME_TICKS) + ")",
                       index);
    if (g.end_tick < 1 || g.end_tick > ticks)
        return in_game("has its end at tick " + std::to_string(g.end_tick) + ", outside its " +
                           std::to_string(ticks) + " ticks",
                       index);
    if (checkpoints != checkpoint_count_for(ticks))
        return in_game("has " + std::to_string(checkpoints) + " checkpoints for " + std::to_string(ticks) +
                           " ticks, not " + std::to_string(checkpoint_count_for(ticks)),
                       index);
    if (ticks_so_far + ticks > MAX_FILE_TICKS)
        return "holds more ticks than a replay may (" + std::to_string(MAX_FILE_TICKS) + ")";
    ticks_so_far += ticks;

    if (!has(r, (std::size_t)checkpoints * 8))
        return in_game("claims more checkpoints than it holds", index);
    g.checkpoints.resize(checkpoints);
    for (std::uint64_t &c : g.checkpoints)
        c = take_le(r, 8);

    if (!has(r, 4))
        return in_game("claims more ticks than it holds", index);
    const std::uint32_t entries = (std::uint32_t)take_le(r, 4);
    if (!has(r, (std::size_t)entries * 2))
        return in_game("claims more ticks than it holds", index);
    // Sum the runs before the masks are made, so a lie costs no memory.
    std::uint64_t covered = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint16_t e = (std::uint16_t)(r.at[2 * i] | (r.at[2 * i + 1] << 8));
        covered += (std::uint64_t)(e >> 9) + 1;
    }
    if (covered != ticks)
        return in_game("has runs covering " + std::to_string(covered) + " ticks, not " +
                           std::to_string(ticks),
                       index);
    g.keys.reserve(ticks);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint16_t e = (std::uint16_t)take_le(r, 2);
        g.keys.insert(g.keys.end(), (std::size_t)(e >> 9) + 1, (std::uint16_t)(e & REPLAY_KEY_BITS));
    }
    return "";
}

std::string decode_replay(const std::uint8_t *data, std::size_t size, ReplayFile &out)
{
    out.games.clear();
    if (size == 0)
        return "is empty";
    const std::size_t magic_seen = size < sizeof REPLAY_MAGIC ? size : sizeof REPLAY_MAGIC;
    if (std::memcmp(data, REPLAY_MAGIC, magic_seen) != 0)
        return "is not a vorlen replay";
    if (size > MAX_REPLAY_FILE_BYTES)
        return "is too large to be a replay";
    if (size < REPLAY_HEADER_BYTES)
        return "is cut short";
    Reader r{data + sizeof REPLAY_MAGIC, size - sizeof REPLAY_MAGIC};
    const std::uint16_t version = (std::uint16_t)take_le(r, 2);
    if (version != REPLAY_VERSION)
        return "is replay version " + std::to_string(version) + "; this game reads version " +
               std::to_string(REPLAY_VERSION);
    const std::uint32_t length = (std::uint32_t)take_le(r, 4);
    const std::uint32_t games = (std::uint32_t)take_le(r, 4);
    if (length < REPLAY_HEADER_BYTES + REPLAY_CHECKSUM_BYTES)
        return "has a bad length field (" + std::to_string(length) + ")";
    if (size < length)
        return "is cut short";
    if (size > length)
        return "has " + std::to_string(size - length) + " bytes past its end";
    const std::size_t body = length - REPLAY_CHECKSUM_BYTES;
    const std::uint32_t stored = (std::uint32_t)(data[body] | (data[body + 1] << 8) |
                                                 (data[body + 2] << 16) | ((std::uint32_t)data[body + 3] << 24));
    if (crc32_ieee(data, body) != stored)
        return "has a bad checksum";

    r.left = body - REPLAY_HEADER_BYTES;
    // Every game takes more than REPLAY_GAME_FIXED_BYTES, so this bounds the
    // reservation by the bytes really there.
    out.games.reserve(games < r.left / REPLAY_GAME_FIXED_BYTES ? games : r.left / REPLAY_GAME_FIXED_BYTES);
    std::uint64_t ticks = 0;
    for (std::uint32_t i = 0; i < games; ++i) {
        ReplayGame g;
        std::string problem = decode_game(r, i, ticks, g);
        if (problem == GAME_MISSING)
            problem = "claims " + std::to_string(games) + " games but holds " + std::to_string(i);
        if (!problem.empty()) {
            out.games.clear();
            return problem;
        }
        out.games.push_back(std::move(g));
    }
    if (r.left != 0) {
        out.games.clear();
        return "has " + std::to_string(r.left) + " bytes after its last game";
    }
    return "";
}

// ---- files ---------------------------------------------------------------

static std::string with_errno(const char *what, int err)
{
    return std::string(what) + " (" + std::strerror(err) + ")";
}

std::string read_replay_file(const char *path, ReplayFile &out)
{
    out.games.clear();
    // Non-blocking, so a FIFO opens at once and is refused below.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return with_errno("cannot be opened", errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        return with_errno("cannot be read", err);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return "is not a regular file";
    }
    if ((std::uint64_t)st.st_size > MAX_REPLAY_FILE_BYTES) {
        close(fd);
        return "is too large to be a replay";
    }
    // One byte more than the size seen, to notice a file still growing.
    std::vector<std::uint8_t> bytes((std::size_t)st.st_size + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            return with_errno("cannot be read", err);
        }
        if (n == 0)
            break;
        got += (std::size_t)n;
    }
    close(fd);
    if (got > (std::size_t)st.st_size)
        return "changed while it was read";
    return decode_replay(bytes.data(), got, out);
}

static bool write_all(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (std::size_t)n;
    }
    return true;
}

// The directory's own entry, so the rename survives a crash too.
static void sync_directory_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string write_replay_file(const char *path, const ReplayFile &file)
{
    const std::string bytes = encode_replay(file);
    const std::string tmp = std::string(path) + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return with_errno(("cannot create " + tmp).c_str(), errno);
    std::string problem;
    errno = 0;
    if (!write_all(fd, bytes))
        problem = with_errno(("cannot write " + tmp).c_str(), errno ? errno : EIO);
    else if (fsync(fd) != 0)
        problem = with_errno(("cannot sync " + tmp).c_str(), errno);
    if (close(fd) != 0 && problem.empty())
        problem = with_errno(("cannot close " + tmp).c_str(), errno);
    if (problem.empty() && rename(tmp.c_str(), path) != 0)
        problem = with_errno(("cannot rename " + tmp + " into place").c_str(), errno);
    if (!problem.empty()) {
        unlink(tmp.c_str());
        return problem;
    }
    sync_directory_of(path);
    return "";
}
