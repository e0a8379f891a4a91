/*
 * Title and game-over screens that show nothing: both count as finished at once, and entering the
 * title requests quitting.
 */
#include "screens/game_over_screen.h"
#include "screens/title_screen.h"
#include "shell/flags.h"
void TitleScreen::enter() { quit_requested = true; }
bool TitleScreen::is_finished() { return true; }
void TitleScreen::update() {}
void TitleScreen::draw() {}
void GameOverScreen::enter() {}
bool GameOverScreen::is_finished() { return true; }
void GameOverScreen::update() {}
void GameOverScreen::draw() {}
