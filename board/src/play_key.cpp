// SPDX-License-Identifier: MIT
// SHA-256 from OpenSSL's libcrypto, which cpp-httplib already pulls in.
#include "play_key.h"

#include <openssl/sha.h>

// Reduces a game's play to a fixed little-endian byte string and hashes it, so equal play gives
// equal hex text whatever the machine's byte order; the board id is then cut from the front of
// that text.
std::string sha256_hex(const void *data, std::size_t size)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(static_cast<const unsigned char *>(data), size, digest);
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * SHA256_DIGEST_LENGTH);
    for (unsigned char byte : digest) {
        out += HEX[byte >> 4];
        out += HEX[byte & 15];
    }
    return out;
}

static void put_le(std::string &out, std::uint64_t value, int bytes)
{
    // Low byte first: 0x0102 written with two bytes becomes 02, then 01.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string play_key_of(const ReplayGame &game)
{
    std::string bytes;
    // 13 is the fixed part, 4 + 1 + 4 + 4 bytes; three ticks make 19.
    bytes.reserve(13 + 2 * game.keys.size());
    put_le(bytes, game.seed, 4);
    put_le(bytes, static_cast<std::uint8_t>(game.ending), 1);
    put_le(bytes, game.end_tick, 4);
    put_le(bytes, game.keys.size(), 4);
    for (std::uint16_t mask : game.keys)
        put_le(bytes, mask, 2);
    return sha256_hex(bytes.data(), bytes.size());
}

std::string game_id_of(const std::string &play_key)
{
    return play_key.substr(0, 16);
}
