/*
 * Keeps storage for the play state but runs no game: entering asks to quit, and the screen always
 * counts as finished.
 */
#include "play/play_state.h"
#include "play/tethered_pair.h"
#include "shell/flags.h"
std::int32_t time_left, score, pickup_count, pickup_capacity, capacity_ticks;
char score_text[TEXT_SIZE], time_text[TEXT_SIZE];
Pickup pickups[PICKUP_SLOTS];
TetheredPair pair;
void PlayScreen::enter() { quit_requested = true; }
bool PlayScreen::is_finished() { return true; }
void PlayScreen::update() {}
void PlayScreen::draw() {}
