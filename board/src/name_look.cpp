// SPDX-License-Identifier: MIT
#include "name_look.h"

#include <unicode/uspoof.h>

// One checker for every thread: made once (a function's static), then only
// read, which ICU allows from several threads at once.
static const USpoofChecker *checker()
{
    // Never closed, as it serves until the process ends. A failed open is kept as null and not
    // tried again.
    static const USpoofChecker *const made = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker *c = uspoof_open(&status);
        return U_SUCCESS(status) ? c : nullptr;
    }();
    return made;
}

// Without a checker, or on an ICU error, the name stands as its own skeleton.
std::string name_skeleton(const std::string &name)
{
    const USpoofChecker *c = checker();
    if (!c)
        return name;
    // A first guess: a name of 5 bytes gets 36. If that is too small, ICU reports the length
    // needed and the second try has that much, plus one for the terminator.
    std::string skeleton(name.size() * 4 + 16, '\0');
    for (int tries = 0; tries < 2; ++tries) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uspoof_getSkeletonUTF8(c, 0, name.data(), (int32_t)name.size(), &skeleton[0],
                                                      (int32_t)skeleton.size(), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            skeleton.assign((std::size_t)length + 1, '\0');
            continue;
        }
        if (U_FAILURE(status))
            return name;
        // Cuts off the unused zero bytes, which would otherwise make equal skeletons of names of
        // different lengths compare unequal.
        skeleton.resize((std::size_t)length);
        return skeleton;
    }
    return name;
}

std::string name_looking_like(const std::string &name, const std::vector<std::string> &others)
{
    const std::string skeleton = name_skeleton(name);
    for (const std::string &other : others)
        if (other != name && name_skeleton(other) == skeleton)
            return other;
    return "";
}
