// SPDX-License-Identifier: MIT
#include "static_files.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#ifndef VORLEN_BOARD_STATIC_FROM_PROGRAM
#define VORLEN_BOARD_STATIC_FROM_PROGRAM "../share/vorlen-board/static"
#endif
// Where the install puts them, for a program that cannot read its own path.
#ifndef VORLEN_BOARD_STATIC_INSTALLED
#define VORLEN_BOARD_STATIC_INSTALLED "/usr/share/vorlen-board/static"
#endif

namespace {

struct StaticFile {
    const char *name;
    const char *type;
};

// The types a browser insists on: a module compiled from a fetch needs
// application/wasm, and with nosniff a script or style of another type is
// refused. The PCX font has no registered type; image/x-pcx is what
// file(1) and the shared MIME database say.
const StaticFile FILES[] = {
    {"vorlen-player.wasm", "application/wasm"},
    {"vorlen-module.js", "text/javascript; charset=utf-8"},
    {"vorlen-player.js", "text/javascript; charset=utf-8"},
    {"vorlen-check.js", "text/javascript; charset=utf-8"},
    {"vorlen-player.css", "text/css; charset=utf-8"},
    {"bmp/background.bmp", "image/bmp"},
    {"bmp/icons2.bmp", "image/bmp"},
    {"bmp/font.pcx", "image/x-pcx"},
    {"wav/sweep_high.wav", "audio/wav"},
    // The game's own icon, which every browser asks for as /favicon.ico.
    {"vorlen-32.png", "image/png"},
};

// The largest of the files is the module, some 45 KB: anything far larger
// is not one of them.
constexpr long MAX_STATIC_BYTES = 16l << 20;

}  // namespace

const char *static_file_type(const std::string &name)
{
    for (const StaticFile &file : FILES)
        if (name == file.name)
            return file.type;
    return nullptr;
}

std::string missing_static_files(const std::string &dir)
{
    std::string missing;
    for (const StaticFile &file : FILES)
        if (access((dir + "/" + file.name).c_str(), R_OK) != 0)
            missing += (missing.empty() ? "" : ", ") + std::string(file.name);
    return missing;
}

std::string default_static_dir()
{
    char program[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", program, sizeof program - 1);
    if (size <= 0)
        return VORLEN_BOARD_STATIC_INSTALLED;
    const std::string path(program, (std::size_t)size);
    return path.substr(0, path.rfind('/') + 1) + VORLEN_BOARD_STATIC_FROM_PROGRAM;
}

bool read_static_file(const std::string &dir, const std::string &name, std::string &bytes,
                      std::string &problem)
{
    if (!static_file_type(name)) {
        problem = "not one of the player's files";
        return false;
    }
    const std::string path = dir + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 &&
           bytes.size() < (std::size_t)MAX_STATIC_BYTES)
        bytes.append(buffer, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || bytes.size() >= (std::size_t)MAX_STATIC_BYTES) {
        problem = path + (failed ? ": cannot be read" : ": too large to be one of the player's files");
        return false;
    }
    return true;
}
