// SPDX-License-Identifier: MIT
#pragma once
// Text made safe for the two languages the board answers in.
#include <string>

// A JSON string literal, quotes included: quotes, backslashes and control
// characters escaped, and < > & written as \u003c \u003e \u0026 so that
// the text can never close a script or open a tag wherever it is pasted.
// UTF-8 passes through as it is (names are checked UTF-8 already).
std::string json_string(const std::string &text);

// Text for HTML content and quoted attribute values: & < > " ' escaped.
std::string html_escape(const std::string &text);
