// SPDX-License-Identifier: MIT
#include "rules/game_check.h"

#include <cinttypes>
#include <vector>

#include "rules/game_random.h"
#include "rules/play_state.h"
#include "rules/replay_keys.h"
#include "rules/screen_flags.h"
#include "rules/state_digest.h"

// The game as it starts in the frame loop: enter, then the recorded seed in
// place of the clock's.
static void start_game(std::uint32_t seed)
{
    PlayScreen::enter();
    game_srand(seed);
    game_seed = seed;
}

// A game not over after its last tick was cut short by the end of the run.
static GameEnding ending_now()
{
    // Asked first, so a game whose clock ran out counts as time up even if is_finished() holds as
    // well.
    if (screen_done)
        return GameEnding::TIME_UP;
    return PlayScreen::is_finished() ? GameEnding::LEFT_WITH_ESC : GameEnding::INTERRUPTED;
}

static const char *ending_name(GameEnding e)
{
    switch (e) {
    case GameEnding::TIME_UP: return "time up";
    case GameEnding::LEFT_WITH_ESC: return "left with ESC";
    case GameEnding::INTERRUPTED: return "interrupted";
    }
    return "?";
}

// Hands the caller the game's state before the first tick and after each one. AFTER runs while
// that tick's keys are still fed.
void run_recorded_ticks(const ReplayGame &game, std::size_t ticks, const std::function<void(std::size_t)> &after)
{
    start_game(game.seed);
    after(0);
    // TICKS may exceed the record: asking for 500 of a game with 100 recorded ticks runs 100. Tick
    // t uses keys[t - 1], as ticks count from 1.
    for (std::size_t t = 1; t <= ticks && t <= game.keys.size(); ++t) {
        feed_key_mask(game.keys[t - 1]);
        PlayScreen::update();
        after(t);
    }
    feed_key_mask(0);
}

// Runs every mask given, even past the end of the game, so score, digest and ending describe the
// state after the last tick and not the one at end_tick. check_ticks compares at the same points,
// so the two must stay in step.
ReplayGame record_game(std::uint32_t seed, const std::vector<std::uint16_t> &keys)
{
    ReplayGame g;
    g.seed = seed;
    g.keys = keys;
    g.checkpoints.reserve(checkpoint_count_for(keys.size()));
    start_game(seed);
    for (std::size_t t = 1; t <= keys.size(); ++t) {
        feed_key_mask(keys[t - 1]);
        PlayScreen::update();
        // Ticks start at 1, so 0 can mean that no end has been seen yet, and only the first
        // finished tick is kept.
        if (g.end_tick == 0 && PlayScreen::is_finished())
            g.end_tick = (std::uint32_t)t;
        // Checkpoints fall after ticks 60, 120 and so on: a game of 150 ticks gets two, and its
        // last 30 ticks are covered by the final digest.
        if (t % (std::size_t)CHECKPOINT_TICKS == 0)
            g.checkpoints.push_back(play_state_digest());
    }
    g.ending = ending_now();
    g.score = score;
    g.digest = play_state_digest();
    feed_key_mask(0);
    return g;
}

namespace {
// The first difference found, by tick; later ones are not reported.
struct FirstDifference {
    std::int64_t tick = -1;
    std::string why;
    bool found = false;
};
}

static void note(FirstDifference &d, std::int64_t tick, const std::string &why)
{
    // The first call wins, so the order of the checks in check_ticks decides which reason is
    // reported when several things differ.
    if (d.found)
        return;
    d.found = true;
    d.tick = tick;
    d.why = why;
}

static std::string hex(std::uint64_t v)
{
    char text[24];
    // Padded to 16 digits, so that two digests line up in a message; with the terminator that
    // takes 17 of the 24 bytes.
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

namespace {
// What the checker compares besides the ticks' keys and checkpoints.
struct RecordedEnd {
    std::uint32_t seed;
    GameEnding ending;
    std::int64_t end_tick;   // 0 for an interrupted game
    // Can be larger than end_tick, as the ticks that were run after the end are recorded too.
    std::size_t ticks;
    std::int32_t score;
    std::uint64_t digest;
};
}

// Notes where the game's end and the record's part ways at this tick.
static void check_end(FirstDifference &d, const RecordedEnd &rec, std::int64_t tick)
{
    // With a recorded end at tick 500, a game finished at 480 is noted as too early and one still
    // running at 500 as too late. After tick 500 neither case applies, so the ticks behind the end
    // pass without a note.
    const bool finished = PlayScreen::is_finished();
    if (rec.ending == GameEnding::INTERRUPTED) {
        if (finished)
            note(d, tick, "the game ended at tick " + std::to_string(tick) + ", the record has it go on to tick " +
                              std::to_string(rec.ticks) + " and be interrupted");
    } else if (finished && tick < rec.end_tick) {
        note(d, tick, "the game ended at tick " + std::to_string(tick) + ", the record at tick " +
                          std::to_string(rec.end_tick));
    } else if (!finished && tick == rec.end_tick) {
        note(d, tick, "the game had not ended at tick " + std::to_string(tick) + ", where the record ends it");
    }
}

// Runs the game from its seed with the mask next_mask() gives for each tick
// in turn, and compares it with the record: its end, checkpoint(i) after
// every 60th tick, and the last state, score and ending.
template <typename NextMask, typename Checkpoint>
static GameCheck check_ticks(const RecordedEnd &rec, NextMask next_mask, std::size_t checkpoints, Checkpoint checkpoint)
{
    // Even after a difference the game runs through all its ticks, because the result reports the
    // score it reached.
    FirstDifference d;
    start_game(rec.seed);
    for (std::size_t t = 1; t <= rec.ticks; ++t) {
        feed_key_mask(next_mask());
        PlayScreen::update();
        const std::int64_t tick = (std::int64_t)t;
        if (!d.found)
            check_end(d, rec, tick);
        if (t % (std::size_t)CHECKPOINT_TICKS == 0) {
            // Tick 60 belongs to checkpoint 0 and tick 120 to checkpoint 1.
            const std::size_t i = t / (std::size_t)CHECKPOINT_TICKS - 1;
            const std::uint64_t digest = play_state_digest();
            // The bound comes first, so checkpoint() is never asked for an index the record does
            // not hold.
            if (i < checkpoints && digest != checkpoint(i))
                note(d, tick, "the state after tick " + std::to_string(tick) + " is " + hex(digest) +
                                  ", the record's " + hex(checkpoint(i)));
        }
    }
    const std::uint64_t digest = play_state_digest();
    const GameEnding ending = ending_now();
    // The loop stops at the last recorded tick, so check_end never meets an end_tick that lies
    // beyond it; that contradiction is caught here.
    if (!d.found && rec.end_tick > (std::int64_t)rec.ticks)
        note(d, -1, "the record ends the game at tick " + std::to_string(rec.end_tick) + " of its " +
                        std::to_string(rec.ticks));
    if (digest != rec.digest)
        note(d, (std::int64_t)rec.ticks, "the state after the last tick (" + std::to_string(rec.ticks) + ") is " +
                                             hex(digest) + ", the record's " + hex(rec.digest));
    // Score and ending are compared last and with tick -1, as they tell that the games differ but
    // not where. They supply the reason only when nothing before them did.
    if (score != rec.score)
        note(d, -1, "the score is " + std::to_string(score) + ", the record's " + std::to_string(rec.score));
    if (ending != rec.ending)
        note(d, -1, std::string("the game's ending is ") + ending_name(ending) + ", the record's " +
                        ending_name(rec.ending));
    GameCheck result{!d.found, score, d.tick, d.why};
    feed_key_mask(0);
    return result;
}

GameCheck check_game(const ReplayGame &game)
{
    const RecordedEnd rec{game.seed,           game.ending, (std::int64_t)game.end_tick,
                          game.keys.size(),    game.score,  game.digest};
    // check_ticks asks for one mask per tick and rec.ticks is keys.size(), so the index stays in
    // range. Calling next_mask() more than once a tick would shift the keys and run past the end.
    std::size_t next = 0;
    return check_ticks(
        rec, [&] { return game.keys[next++]; }, game.checkpoints.size(),
        [&](std::size_t i) { return game.checkpoints[i]; });
}

GameCheck check_game(const GameInFile &game)
{
    const RecordedEnd rec{game.seed, game.ending, (std::int64_t)game.end_tick, game.ticks, game.score, game.digest};
    // Masks straight from the run entries: nothing is allocated per tick.
    std::size_t run = 0;
    std::uint32_t left_in_run = 0;
    std::uint16_t mask = 0;
    const auto next_mask = [&] {
        if (left_in_run == 0) {
            // The bits from 9 up hold the run's length less one: an entry of 1541 is 3 * 512 + 5,
            // so it lasts 4 ticks. A run therefore covers 1 to 128 ticks, and REPLAY_KEY_BITS
            // picks the mask out of the same entry.
            const std::uint16_t e = run_in_file(game, run++);
            mask = (std::uint16_t)(e & REPLAY_KEY_BITS);
            left_in_run = (std::uint32_t)(e >> 9) + 1;
        }
        // The tick being served counts too, so a run of one tick is used up at once and the next
        // call reads a new entry.
        --left_in_run;
        return mask;
    };
    return check_ticks(rec, next_mask, game.checkpoint_count,
                       [&](std::size_t i) { return checkpoint_in_file(game, i); });
}

static void print_check(std::FILE *out, std::FILE *err, const char *path, std::size_t number, GameEnding ending,
                        const GameCheck &c)
{
    std::fprintf(out, "game %zu: score %d ", number, (int)c.score);
    // A negative tick means that the difference has no place in the game, so the line then names
    // none.
    if (c.ok)
        std::fprintf(out, "ok");
    else if (c.first_bad_tick >= 0)
        std::fprintf(out, "MISMATCH at tick %" PRId64, c.first_bad_tick);
    else
        std::fprintf(out, "MISMATCH");
    std::fprintf(out, ending == GameEnding::INTERRUPTED ? " (interrupted)\n" : "\n");
    // The reason goes to the other stream, which keeps OUT at one line per game.
    if (!c.ok)
        std::fprintf(err, "vorlen: game %zu of %s: %s\n", number, path, c.why.c_str());
}

namespace {

// Each game checked here, one after the other.
class ChecksInTurn : public FileChecks {
public:
    GameCheck check(std::size_t, const GameInFile &game) override { return check_game(game); }
};

}  // namespace

int check_replay_bytes(const char *path, const std::uint8_t *data, std::size_t size, std::FILE *out,
                       std::FILE *err)
{
    ChecksInTurn in_turn;
    return check_replay_bytes(path, data, size, out, err, in_turn);
}

int check_replay_bytes(const char *path, const std::uint8_t *data, std::size_t size, std::FILE *out,
                       std::FILE *err, FileChecks &checks)
{
    ReplayContents contents;
    // Must come before anything reads the games: the cursor and the in-place readers work on
    // contents that have passed this.
    const std::string problem = validate_replay(data, size, contents);
    if (!problem.empty()) {
        std::fprintf(err, "vorlen: cannot read replay %s: the file %s\n", path, problem.c_str());
        return 1;
    }
    // Leaves before start(), which is promised a file of at least one game.
    if (contents.game_count == 0) {
        std::fprintf(out, "%s holds no games\n", path);
        return 0;
    }
    // One game at a time, read in place: the file's bytes are all the
    // memory a file of any number of games costs.
    bool all_ok = true;
    checks.start(contents);
    // The cursor moves on with each next_game(), so the games come in file order and each is
    // fetched once.
    GameCursor cursor = first_game(contents);
    for (std::size_t i = 0; i < contents.game_count; ++i) {
        const GameInFile game = next_game(cursor);
        // Checks count games from 0, while the printed lines count from 1.
        const GameCheck c = checks.check(i, game);
        print_check(out, err, path, i + 1, game.ending, c);
        // A mismatch does not stop the loop; the later games are still checked and printed.
        all_ok = all_ok && c.ok;
    }
    std::fflush(out);
    // 3 tells a mismatch apart from the 1 returned for bytes that are no replay.
    return all_ok ? 0 : 3;
}
