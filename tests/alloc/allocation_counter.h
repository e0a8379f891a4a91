// SPDX-License-Identifier: MIT
#pragma once
// Counts heap allocations made anywhere in the process -- the game, the C++
// runtime and C libraries such as Allegro -- by replacing malloc and its
// relatives (forwarding to glibc's own) and operator new. Only linked into a
// binary built without sanitizers, which replace malloc themselves.

struct AllocationCounts {
    long c_calls;    // malloc, calloc, realloc and the aligned forms
    long new_calls;  // operator new and new[], every form
};

// Starts counting from zero.
void start_counting_allocations();
// Stops counting and returns what was seen since the start.
AllocationCounts stop_counting_allocations();
