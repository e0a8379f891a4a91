// SPDX-License-Identifier: MIT
// The upload handler in-process against the replay fuzzer's kind of input:
// the recorded fixtures and corpus and a day's games, mutated ten thousand
// times (bytes flipped, cut, grown; the checksum mended for half of them so
// the damage reaches the games' fields). Nothing crashes, every answer is
// one the API gives, and the database holds exactly the games taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "board_process.h"
#include "daily_games.h"
#include "game_intake.h"
#include "rules/replay_format.h"
#include "storage_sqlite.h"
#include "support/scratch_files.h"

namespace {

constexpr std::uint32_t TODAY = 20261216;

std::vector<std::string> seed_files()
{
    std::vector<std::string> files;
    for (const char *dir : {VORLEN_REPLAY_FIXTURES, VORLEN_REPLAY_CORPUS})
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".vrp")
                files.push_back(file_bytes(entry.path().string()));
    files.push_back(replay_bytes({daily_game(TODAY, "fuzz", 1, board_time(TODAY, 1))}));
    files.push_back(replay_bytes({daily_game(TODAY, "fuzz", 2, board_time(TODAY, 1)),
                                  daily_game(TODAY - 1, "fuzz", 3, board_time(TODAY - 1, 1))}));
    return files;
}

void mend_checksum(std::string &bytes)
{
    if (bytes.size() < REPLAY_HEADER_BYTES + REPLAY_CHECKSUM_BYTES)
        return;
    const std::size_t body = bytes.size() - REPLAY_CHECKSUM_BYTES;
    const std::uint32_t crc = crc32_ieee(reinterpret_cast<const std::uint8_t *>(bytes.data()), body);
    for (int i = 0; i < 4; ++i)
        bytes[body + (std::size_t)i] = (char)((crc >> (8 * i)) & 0xFF);
}

}  // namespace

TEST(IntakeFuzz, TenThousandMutatedUploadsNeverBreakTheBoard)
{
    ScratchDir scratch;
    std::string problem;
    std::unique_ptr<Storage> storage = open_storage(scratch / "fuzz.sqlite", problem);
    ASSERT_TRUE(storage) << problem;
    const std::vector<std::string> seeds = seed_files();
    ASSERT_GT(seeds.size(), 10u);
    std::uint64_t taken = 0;
    std::uint32_t noise = 2463534242u;
    const auto next = [&noise] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return noise;
    };
    std::map<int, int> statuses;
    for (int i = 0; i < 10000; ++i) {
        std::string bytes = seeds[next() % seeds.size()];
        switch (next() % 4) {
        case 0:  // bytes flipped
            for (std::uint32_t n = 1 + next() % 8; n > 0 && !bytes.empty(); --n)
                bytes[next() % bytes.size()] ^= (char)(1u << (next() % 8));
            break;
        case 1:  // cut
            bytes.resize(next() % (bytes.size() + 1));
            break;
        case 2:  // grown by garbage
            for (std::uint32_t n = next() % 64; n > 0; --n)
                bytes.insert(bytes.begin() + (std::ptrdiff_t)(next() % (bytes.size() + 1)), (char)next());
            break;
        default:  // a 32-bit field overwritten with an extreme value
            if (bytes.size() > 4) {
                const std::size_t at = next() % (bytes.size() - 3);
                const std::uint32_t value = next() % 2 ? 0xFFFFFFFFu : next() % 5000;
                for (int b = 0; b < 4; ++b)
                    bytes[at + (std::size_t)b] = (char)((value >> (8 * b)) & 0xFF);
            }
        }
        if (i % 2 == 0)
            mend_checksum(bytes);
        const UploadVerdict verdict = take_upload(bytes, board_time(TODAY, 12), IntakeLimits{}, *storage);
        ++statuses[verdict.status];
        ASSERT_TRUE(verdict.status == 201 || verdict.status == 400 || verdict.status == 422)
            << verdict.status;
        for (const GameVerdict &game : verdict.games) {
            taken += game.accepted;
            ASSERT_TRUE(game.accepted ? game.reason.empty() : !game.reason.empty());
        }
        const std::string json = upload_json(verdict);
        ASSERT_EQ(json.back(), '\n');
    }
    EXPECT_EQ(storage->game_count(), taken);
    // The mutations reached past the file checks, to the games' own.
    EXPECT_GT(statuses[422], 100);
    EXPECT_GT(statuses[400], 1000);
}
