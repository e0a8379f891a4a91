// SPDX-License-Identifier: MIT
#include "app/window_icon.h"

// Flattens the icon table into one array, writing each size twice because the images are square; a
// 16-pixel image takes 2 + 256 entries.
std::vector<unsigned long> window_icon_cardinals()
{
    std::vector<unsigned long> cardinals;
    for (int i = 0; i < WINDOW_ICON_IMAGE_COUNT; ++i) {
        const WindowIconImage &image = WINDOW_ICON_IMAGES[i];
        cardinals.push_back((unsigned long)image.size);
        cardinals.push_back((unsigned long)image.size);
        cardinals.insert(cardinals.end(), image.argb, image.argb + image.size * image.size);
    }
    return cardinals;
}
