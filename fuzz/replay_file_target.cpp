// SPDX-License-Identifier: MIT
// Fuzz target for the replay reader: the input is the bytes of a replay file.
// Whatever the bytes, decoding names a problem or gives games; decoded games
// survive a round trip through the writer's bytes, and, when they are short
// enough to replay quickly, go through the checker, as records and in place.
// Each input is read twice: as it is, and resealed (its length field and
// checksum made to fit), since a mutated file almost never carries the
// right checksum and the games' own checks would otherwise go unfuzzed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rules/game_check.h"
#include "rules/replay_format.h"

// Past this the fuzzer would spend its time playing games, not reading files.
static constexpr std::size_t MAX_CHECKED_TICKS = 8000;

static bool same_games(const ReplayFile &a, const ReplayFile &b)
{
    if (a.games.size() != b.games.size())
        return false;
    for (std::size_t i = 0; i < a.games.size(); ++i) {
        const ReplayGame &x = a.games[i];
        const ReplayGame &y = b.games[i];
        if (x.seed != y.seed || x.ending != y.ending || x.end_tick != y.end_tick || x.keys != y.keys ||
            x.checkpoints != y.checkpoints || x.score != y.score || x.digest != y.digest)
            return false;
        const GameMetadata &m = x.metadata;
        const GameMetadata &n = y.metadata;
        if (x.has_metadata != y.has_metadata || m.started != n.started || m.rules != n.rules ||
            m.mode != n.mode || m.day != n.day || m.name != n.name)
            return false;
    }
    return true;
}

// Nothing to set up: the checker needs no library, display or sound.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

static void read_and_check(const std::uint8_t *data, std::size_t size)
{
    ReplayFile file;
    const std::string problem = decode_replay(data, size, file);
    // Validating alone, as the checker and the recorder read a file, says
    // the same.
    ReplayContents contents;
    if (validate_replay(data, size, contents) != problem)
        std::abort();
    if (!problem.empty()) {
        if (!file.games.empty())
            std::abort();  // a refused file must leave nothing behind
        return;
    }
    if (contents.game_count != file.games.size())
        std::abort();
    const std::string again = encode_replay(file);
    ReplayFile back;
    if (!decode_replay((const std::uint8_t *)again.data(), again.size(), back).empty() || !same_games(file, back))
        std::abort();
    std::size_t ticks = 0;
    for (const ReplayGame &g : file.games)
        ticks += g.keys.size();
    if (ticks <= MAX_CHECKED_TICKS) {
        // Each game checked as a record and where it lies in the bytes: the
        // same verdict, tick and reason.
        GameCursor cursor = first_game(contents);
        for (const ReplayGame &g : file.games) {
            const GameCheck c = check_game(g);
            const GameCheck in_place = check_game(next_game(cursor));
            if (c.ok != c.why.empty() || in_place.ok != c.ok || in_place.why != c.why ||
                in_place.first_bad_tick != c.first_bad_tick || in_place.score != c.score)
                std::abort();
        }
    }
}

static void put_u32(std::uint8_t *at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (std::uint8_t)(v >> (8 * i));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    read_and_check(data, size);
    if (size >= REPLAY_HEADER_BYTES + REPLAY_CHECKSUM_BYTES && size <= MAX_REPLAY_FILE_BYTES) {
        std::vector<std::uint8_t> sealed(data, data + size);
        put_u32(sealed.data() + 10, (std::uint32_t)size);
        const std::size_t body = size - REPLAY_CHECKSUM_BYTES;
        put_u32(sealed.data() + body, crc32_ieee(sealed.data(), body));
        read_and_check(sealed.data(), sealed.size());
    }
    return 0;
}
