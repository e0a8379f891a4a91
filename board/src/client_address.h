// SPDX-License-Identifier: MIT
#pragma once
// Who a request comes from. Behind a reverse proxy every connection comes
// from the proxy; the proxy names the client in X-Forwarded-For, adding
// the address it was reached from to the right of what the client sent.
// Only a proxy the board trusts is believed, and only as far as the
// right-most address that is not itself a trusted proxy: everything left
// of it the client may have written.
#include <cstdint>
#include <string>
#include <vector>

// An address or a range of them: IPv4 or IPv6, the first `bits` bits.
struct AddressRange {
    int family = 0;  // AF_INET or AF_INET6
    std::uint8_t bytes[16] = {};
    int bits = 0;
};

// "ADDRESS" or "ADDRESS/BITS"; false when it is neither.
bool parse_address_range(const std::string &text, AddressRange &range);

// True when ADDRESS (text, as the board writes peers' addresses) lies in
// one of the ranges.
bool address_in(const std::string &address, const std::vector<AddressRange> &ranges);

// The client of a request from PEER carrying these X-Forwarded-For values
// (each header's value in order; several are one list): PEER itself
// unless it is trusted, else the right-most entry not trusted (the
// left-most when all are). An entry that is no address is taken as it is,
// cut to 64 bytes and with anything but letters, digits and ".:-_" shown
// as '?', so a log line cannot be forged through it.
std::string client_address(const std::string &peer, bool peer_trusted,
                           const std::vector<std::string> &forwarded_for, const std::vector<AddressRange> &trusted);
