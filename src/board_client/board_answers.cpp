// SPDX-License-Identifier: MIT
#include "board_client/board_answers.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// A member of the kind asked for, or the fallback: a board may leave out
// what it has nothing to say about, and nothing it sends may throw.
std::string text_of(const json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A fraction or a quoted number counts as missing: 3 gives 3, but 3.0 and "3" both give 0. A
// caller can't tell a 0 that was sent from one that stands for nothing.
std::int64_t number_of(const json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Only a JSON true is a yes; 1 or "true" reads as no.
bool yes_of(const json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The board's sentences for a refusal that is the board's own trouble:
// the same game later may well be taken.
bool says_try_again(const std::string &reason)
{
    // The match is on exact, case-sensitive wording, so a sentence phrased otherwise makes the
    // game REFUSED.
    return reason.find("again later") != std::string::npos || reason.find("just now") != std::string::npos;
}

}  // namespace

UploadAnswer read_upload_answer(const std::string &body)
{
    UploadAnswer answer;
    // The false turns exceptions off: broken text comes back as a discarded value, tested next.
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        answer.problem = "the board's answer is not JSON";
        return answer;
    }
    // Set before the games are looked for, so an answer holding just an error still counts as
    // readable, with an empty list.
    answer.readable = true;
    answer.error = text_of(doc, "error");
    const std::int64_t total = number_of(doc, "total");
    const auto games = doc.find("games");
    if (games == doc.end() || !games->is_array())
        return answer;
    for (const json &g : *games) {
        if (!g.is_object())
            continue;
        GameAnswer one;
        one.id = text_of(g, "id");
        one.day = text_of(g, "day");
        one.rank = number_of(g, "rank");
        // The game's own total wins; with none, or 0, the answer's total stands in: 40 at the top
        // gives 40 here.
        one.total = number_of(g, "total") ? number_of(g, "total") : total;
        one.sentence = text_of(g, "reason");
        // Tested first, so a game not accepted for the reason ALREADY_SENT still ends as TAKEN.
        if (yes_of(g, "accepted") || one.sentence == ALREADY_SENT)
            one.kind = GameAnswerKind::TAKEN;
        else if (says_try_again(one.sentence))
            one.kind = GameAnswerKind::TRY_AGAIN;
        else
            one.kind = GameAnswerKind::REFUSED;
        answer.games.push_back(one);
    }
    return answer;
}

DayTable read_day_table(const std::string &body)
{
    DayTable table;
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return table;
    const auto rows = doc.find("table");
    if (rows == doc.end() || !rows->is_array())
        return table;
    // Stricter than the upload answer: without a table array this line isn't reached.
    table.readable = true;
    table.day = text_of(doc, "day");
    for (const json &r : *rows) {
        if (!r.is_object())
            continue;
        // A row lacking members is kept, with 0 or empty text in their place, and rows stay in the
        // order sent, whatever their ranks.
        BoardRow row;
        row.rank = number_of(r, "rank");
        row.name = text_of(r, "name");
        row.score = number_of(r, "score");
        row.time = text_of(r, "time");
        row.id = text_of(r, "id");
        table.rows.push_back(row);
    }
    return table;
}
