// SPDX-License-Identifier: MIT
#include "url_text.h"

// Reads and writes the percent form of addresses. percent_encoded escapes a whole text;
// query_value cuts a query into pairs and reads each side with percent_decoded, which leans on
// hex_digit to tell a broken escape.
static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool percent_decoded(const std::string &text, bool plus_is_space, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside TEXT: "%4" fails here, "%41" goes on and gives 'A'.
            if (i + 2 >= text.size())
                return false;
            const int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            c = (char)(high * 16 + low);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            c = ' ';
        }
        // Catches a raw zero byte as well as one written %00.
        if (c == '\0')
            return false;
        out += c;
    }
    return true;
}

std::string percent_encoded(const std::string &text)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Unsigned, so a byte above 127 indexes HEX correctly: 0xC3 gives "%C3".
        const unsigned char byte = (unsigned char)c;
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        }
    }
    return out;
}

bool query_value(const std::string &query, const std::string &key, std::string &value)
{
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        std::string name;
        // A name that does not read is skipped, but the first match decides even when its value is
        // broken. Without '=' the whole pair is the name and the value is empty.
        if (percent_decoded(pair.substr(0, equals), true, name) && name == key)
            return percent_decoded(equals == std::string::npos ? "" : pair.substr(equals + 1), true, value);
        at = end + 1;
    }
    return false;
}
