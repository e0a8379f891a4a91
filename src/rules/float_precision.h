// SPDX-License-Identifier: MIT
#pragma once
// The game's arithmetic rounds every double expression once, to double. On
// i386 without SSE2 maths the x87 unit works in 64-bit mantissas by default,
// so an expression of two operations could round twice and, once in a great
// while, land on another float than on every other machine. Setting the
// unit to 53 bits makes it round as SSE2 does. Elsewhere this does nothing.

// Called once at the program's start (and by the replay tools), before any
// game runs; threads started afterwards inherit the setting.
void use_double_precision();
