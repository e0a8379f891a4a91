// SPDX-License-Identifier: MIT
#include "layout/include_rules.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace layout {

const FolderOrder SRC_FOLDER_ORDER = {
    {"app"},                        // the program's edge
    // menu screens, recorded games, the player's devices, ghosts, best scores, the score board's client
    {"screens", "replay", "input", "ghost", "scores", "board_client"},
    {"play"},                       // the play screen's rules, pair and view
    {"core"},                       // the shared ground
    {"rules"},                      // the game's rules, a library that needs the standard library alone
};

// The play screen runs the same whoever drives it, a player, a replay or a
// test, so it never learns of any of them.
static const std::map<std::string, std::vector<std::string>> KEPT_APART = {
    {"play", {"app", "replay", "input", "ghost"}},
};

// The header named by one `#include "..."` line, or empty for any other line.
static std::string quoted_include(const std::string &line)
{
    size_t i = 0;
    auto skip_blanks = [&] {
        while (i < line.size() && std::isblank(static_cast<unsigned char>(line[i])))
            ++i;
    };
    skip_blanks();
    if (i >= line.size() || line[i] != '#')
        return "";
    ++i;
    skip_blanks();
    if (line.compare(i, 7, "include") != 0)
        return "";
    i += 7;
    skip_blanks();
    if (i >= line.size() || line[i] != '"')
        return "";
    const size_t end = line.find('"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

IncludeMap read_includes(const std::string &src_dir)
{
    IncludeMap files;
    for (const auto &entry : fs::recursive_directory_iterator(src_dir)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        std::vector<std::string> &headers =
            files[entry.path().lexically_relative(src_dir).generic_string()];
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const std::string header = quoted_include(line);
            if (!header.empty())
                headers.push_back(header);
        }
    }
    return files;
}

namespace {

// Who includes whom, each arrow with the first include line that makes it.
using Graph = std::map<std::string, std::map<std::string, std::string>>;

// The file a quoted include names, looked up as the compiler does: beside
// the including file first, then from src/. Empty when it is neither.
std::string resolve(const IncludeMap &files, const std::string &from, const std::string &header)
{
    const std::string beside = (fs::path(from).parent_path() / header).lexically_normal().generic_string();
    if (files.count(beside))
        return beside;
    const std::string rooted = fs::path(header).lexically_normal().generic_string();
    return files.count(rooted) ? rooted : "";
}

std::string folder_of(const std::string &file)
{
    const size_t slash = file.find('/');
    return slash == std::string::npos ? "" : file.substr(0, slash);
}

// A header and its source file are one piece: "core/sound".
std::string piece_of(const std::string &file)
{
    return fs::path(file).replace_extension().generic_string();
}

std::string order_text(const FolderOrder &order)
{
    std::string text;
    for (const auto &level : order) {
        if (!text.empty())
            text += " -> ";
        for (size_t i = 0; i < level.size(); ++i)
            text += (i ? ", " : "") + level[i];
    }
    return text;
}

std::string folder_list(const std::vector<std::string> &folders)
{
    std::string text;
    for (size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i] + "/";
    return text;
}

// One shortest cycle through each node that is the first of it in sort
// order, so each cycle is told once: the nodes along it, back to the first.
std::vector<std::vector<std::string>> cycles(const Graph &graph)
{
    std::vector<std::vector<std::string>> found;
    for (const auto &start : graph) {
        const std::string &first = start.first;
        std::map<std::string, std::string> came_from;
        std::deque<std::string> queue{first};
        std::string last;
        while (!queue.empty() && last.empty()) {
            const std::string node = queue.front();
            queue.pop_front();
            const auto arrows = graph.find(node);
            if (arrows == graph.end())
                continue;
            for (const auto &arrow : arrows->second) {
                const std::string &next = arrow.first;
                if (next == first) {
                    last = node;
                    break;
                }
                if (next > first && !came_from.count(next)) {
                    came_from[next] = node;
                    queue.push_back(next);
                }
            }
        }
        if (last.empty())
            continue;
        std::vector<std::string> path{first, first};
        for (std::string n = last; n != first; n = came_from[n])
            path.insert(path.begin() + 1, n);
        found.push_back(path);
    }
    return found;
}

// "a -> b -> a (a.cpp includes "b.h"; b.cpp includes "a.h")"
std::string cycle_text(const Graph &graph, const std::vector<std::string> &path, const std::string &suffix)
{
    std::string nodes, why;
    for (size_t i = 0; i < path.size(); ++i) {
        nodes += (i ? " -> " : "") + path[i] + suffix;
        if (i + 1 < path.size())
            why += (i ? "; " : "") + graph.at(path[i]).at(path[i + 1]);
    }
    return nodes + " (" + why + ")";
}

}  // namespace

std::vector<std::string> include_problems(const IncludeMap &files, const FolderOrder &order)
{
    std::map<std::string, int> level_of;
    for (size_t level = 0; level < order.size(); ++level)
        for (const std::string &folder : order[level])
            level_of[folder] = static_cast<int>(level);

    std::vector<std::string> problems;
    std::set<std::string> unplaced;
    for (const auto &file : files) {
        const std::string folder = folder_of(file.first);
        if (folder.empty())
            problems.push_back(file.first + " lies in src/ itself; put it in a folder of the include order (" +
                               order_text(order) + ")");
        else if (!level_of.count(folder) && unplaced.insert(folder).second)
            problems.push_back("src/" + folder + "/ (" + file.first + ") is not in the include order (" +
                               order_text(order) + "): add it to SRC_FOLDER_ORDER in "
                               "tests/layout/include_rules.cpp at the level it belongs to");
    }

    Graph folders, pieces;
    for (const auto &file : files) {
        const std::string &from = file.first;
        const std::string from_folder = folder_of(from);
        for (const std::string &header : file.second) {
            const std::string line = from + " includes \"" + header + "\"";
            const std::string to = resolve(files, from, header);
            if (to.empty()) {
                problems.push_back(line + ", which is no file under src/");
                continue;
            }
            const std::string to_folder = folder_of(to);
            const auto apart = KEPT_APART.find(from_folder);
            if (apart != KEPT_APART.end() &&
                std::count(apart->second.begin(), apart->second.end(), to_folder)) {
                problems.push_back(line + ": " + from_folder + "/ includes nothing of " +
                                   folder_list(apart->second));
            } else if (level_of.count(from_folder) && level_of.count(to_folder) &&
                       level_of[to_folder] < level_of[from_folder]) {
                problems.push_back(line + ": " + to_folder + "/ is above " + from_folder +
                                   "/ in the include order (" + order_text(order) + ")");
            }
            if (to_folder != from_folder)
                folders[from_folder].emplace(to_folder, line);
            if (piece_of(to) != piece_of(from))
                pieces[piece_of(from)].emplace(piece_of(to), line);
        }
    }
    for (const auto &cycle : cycles(folders))
        problems.push_back("folders include each other: " + cycle_text(folders, cycle, "/"));
    for (const auto &cycle : cycles(pieces))
        problems.push_back("files include each other: " + cycle_text(pieces, cycle, ""));
    return problems;
}

}  // namespace layout
