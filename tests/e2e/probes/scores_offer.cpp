// SPDX-License-Identifier: MIT
// One run's offer to a scores file, as the game makes it when a game ends:
//   scores_offer SCORES FIXTURE N MODE STARTED NAME
// offers game N of the replay FIXTURE as a game of MODE (random, seed, or
// a day YYYYMMDD for a daily game), begun at STARTED, played by NAME. Prints the place it took; status 0 when
// the file took the offer, 1 when not.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rules/daily_challenge.h"
#include "scores/scores_file.h"

int main(int argc, char *argv[])
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: scores_offer SCORES FIXTURE N MODE STARTED NAME\n");
        return 2;
    }
    ReplayGame game;
    std::size_t held = 0;
    const std::string problem = read_replay_game(argv[2], std::strtoul(argv[3], nullptr, 10), game, held);
    if (!problem.empty()) {
        std::fprintf(stderr, "scores_offer: %s %s\n", argv[2], problem.c_str());
        return 2;
    }
    // Who played it and when change nothing of how it plays.
    game.has_metadata = true;
    const std::string mode = argv[4];
    game.metadata.mode = mode == "random" ? GameMode::RANDOM
                         : mode == "seed" ? GameMode::CHOSEN_SEED
                                          : GameMode::DAILY;
    game.metadata.day =
        game.metadata.mode == GameMode::DAILY ? (std::uint32_t)std::strtoul(argv[4], nullptr, 10) : 0;
    game.metadata.started = std::strtoll(argv[5], nullptr, 10);
    game.metadata.name = argv[6];
    const OfferResult result = offer_games_to(argv[1], {offered_game(game)}, utc_today());
    if (!result.written) {
        std::fprintf(stderr, "scores_offer: %s\n", result.problem.c_str());
        return 1;
    }
    std::printf("%d\n", result.ranks.at(0));
    return 0;
}
