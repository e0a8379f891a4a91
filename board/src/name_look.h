// SPDX-License-Identifier: MIT
#pragma once
// Whether two names look alike to a reader: ICU's confusable skeleton
// (Unicode's UTS #39), so that "admin" with a Cyrillic "а" is seen as
// "admin". ICU, as Debian ships it, rather than our own table: the data is
// large and changes with each Unicode version.
#include <string>
#include <vector>

// The skeleton of a UTF-8 name: two names that look alike have the same.
std::string name_skeleton(const std::string &name);

// The first of `others` that looks like `name` but is not the same text;
// "" when none does.
std::string name_looking_like(const std::string &name, const std::vector<std::string> &others);
