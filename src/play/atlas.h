// SPDX-License-Identifier: MIT
#pragma once
// The sprite atlas bmp/icons2.bmp: four square cells side by side in its top
// row, each drawn centred on a point with the mask colour left out.

constexpr int CELL_SIZE = 48;
constexpr float CELL_HALF = 24.0f;

// Top-left corner of a cell in the atlas.
struct AtlasCell {
    int x;
    int y;
};

constexpr AtlasCell CELL_BODY1{0, 0};
constexpr AtlasCell CELL_BODY2{48, 0};
constexpr AtlasCell CELL_ANCHOR{96, 0};
constexpr AtlasCell CELL_PICKUP{144, 0};
