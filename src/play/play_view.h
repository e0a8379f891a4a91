// SPDX-License-Identifier: MIT
#pragma once
// The play screen's picture (PlayScreen::draw, declared with the screen in
// rules/play_state.h) and its one hook.

// Drawn over the backdrop and the anchor, under the live ties and bodies,
// into the back buffer; null, the default, draws nothing.
extern void (*draw_under_pair)();
