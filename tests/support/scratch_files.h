// SPDX-License-Identifier: MIT
#pragma once
// Files for the tests that write: a scratch directory of the test's own,
// whole-file reads and writes, the names a directory holds, and a small
// disk (a tmpfs of a few pages, mounted for the test) to fill up.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Where the tests make their directories: $TMPDIR when it is an absolute
// path, as mktemp(1) takes it, else /tmp.
inline std::string temp_base()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

// A new directory under the temporary one, made by mkdtemp from
// "PREFIX-XXXXXX"; "" when it cannot be made.
inline std::string make_temp_dir_named(const std::string &prefix)
{
    std::string pattern = temp_base() + "/" + prefix + "-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

// A new directory under the temporary one, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() : path_(make_temp_dir_named("vorlen-test")) {}
    ~ScratchDir()
    {
        if (path_.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool put_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

// The names in a directory, sorted.
inline std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A tmpfs of `kib` KiB mounted on a new directory for as long as it lives.
// Mounting needs root (or the right capability): when it cannot be had,
// `why_not` says so and the test skips.
class SmallDisk {
public:
    explicit SmallDisk(int kib)
    {
        if (!scratch_.ok()) {
            why_not_ = "no scratch directory";
            return;
        }
        const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
        if (mount("tmpfs", scratch_.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
            why_not_ = std::string("cannot mount a small tmpfs to fill up: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_)
            umount2(scratch_.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &why_not() const { return why_not_; }
    std::string operator/(const std::string &name) const { return scratch_ / name; }

    // Writes FILE until the disk takes no more; true when it is full.
    bool fill(const std::string &name) const
    {
        std::FILE *f = std::fopen((scratch_ / name).c_str(), "wb");
        if (!f)
            return false;
        const std::vector<char> block(4096, 'x');
        std::setvbuf(f, nullptr, _IONBF, 0);
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        const bool full = errno == ENOSPC;
        std::fclose(f);
        return full;
    }

private:
    ScratchDir scratch_;
    bool mounted_ = false;
    std::string why_not_;
};
