// SPDX-License-Identifier: MIT
#pragma once
// Names in addresses: a path's segment or a query's value read back
// (percent-escapes, and '+' for a space in a form's query), and a name
// written into a link.
#include <string>

// TEXT with its %XX escapes read (and '+' as a space when PLUS_IS_SPACE);
// false on a broken escape or a zero byte.
bool percent_decoded(const std::string &text, bool plus_is_space, std::string &out);

// TEXT for a path segment or a query value: every byte but A-Z a-z 0-9
// - . _ ~ escaped.
std::string percent_encoded(const std::string &text);

// The value of KEY in a query (a=1&b=2), read back; false when the query
// has no such key or its value does not read.
bool query_value(const std::string &query, const std::string &key, std::string &value);
