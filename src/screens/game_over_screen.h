// SPDX-License-Identifier: MIT
#pragma once

struct GameOverScreen {
    static void enter();
    static bool is_finished();
    static void update();
    static void draw();
};
