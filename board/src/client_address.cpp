// SPDX-License-Identifier: MIT
#include "client_address.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>

// Turns address text into bytes, tests them against ranges, and picks which address a request is
// counted under. Text goes through inet_pton, IPv4 first and then IPv6, so a family always comes
// with its bytes in network order: 4 filled for IPv4, 16 for IPv6. client_address joins the
// forwarded values into one list and walks it from the right, asking address_in about each entry
// until one lies outside the trusted ranges.
static bool parse_address(const std::string &text, int &family, std::uint8_t bytes[16])
{
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        family = AF_INET;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
        family = AF_INET6;
        return true;
    }
    return false;
}

bool parse_address_range(const std::string &text, AddressRange &range)
{
    const std::size_t slash = text.find('/');
    if (!parse_address(text.substr(0, slash), range.family, range.bytes))
        return false;
    const int most = range.family == AF_INET ? 32 : 128;
    range.bits = most;
    if (slash == std::string::npos)
        return true;
    const std::string bits = text.substr(slash + 1);
    if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    range.bits = std::atoi(bits.c_str());
    return range.bits <= most;
}

static bool in_range(int family, const std::uint8_t bytes[16], const AddressRange &range)
{
    if (family != range.family)
        return false;
    for (int bit = 0; bit < range.bits; bit += 8) {
        const int left = range.bits - bit;
        const std::uint8_t mask = left >= 8 ? 0xff : (std::uint8_t)(0xff << (8 - left));
        if ((bytes[bit / 8] & mask) != (range.bytes[bit / 8] & mask))
            return false;
    }
    return true;
}

bool address_in(const std::string &address, const std::vector<AddressRange> &ranges)
{
    int family = 0;
    std::uint8_t bytes[16] = {};
    if (!parse_address(address, family, bytes))
        return false;
    for (const AddressRange &range : ranges)
        if (in_range(family, bytes, range))
            return true;
    return false;
}

static std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

static std::string shown(std::string entry)
{
    entry = entry.substr(0, 64);
    for (char &c : entry)
        if (!std::isalnum((unsigned char)c) && c != '.' && c != ':' && c != '-' && c != '_')
            c = '?';
    return entry;
}

std::string client_address(const std::string &peer, bool peer_trusted,
                           const std::vector<std::string> &forwarded_for, const std::vector<AddressRange> &trusted)
{
    if (!peer_trusted)
        return peer;
    std::vector<std::string> entries;
    for (const std::string &value : forwarded_for) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = value.find(',', from);
            // Without another comma the count is huge, and substr stops at the end of the value.
            const std::string entry = trimmed(value.substr(from, comma - from));
            if (!entry.empty())
                entries.push_back(entry);
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    }
    if (entries.empty())
        return peer;
    // Text that is no address is in no range, so the walk stops there too.
    for (std::size_t i = entries.size(); i-- > 0;)
        if (!address_in(entries[i], trusted))
            return shown(entries[i]);
    return shown(entries.front());
}
