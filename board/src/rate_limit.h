// SPDX-License-Identifier: MIT
#pragma once
// Uploads per address: a token bucket each, holding at most `per_minute`
// tokens and refilled at that many a minute. Safe to call from several
// threads.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class RateLimit {
public:
    explicit RateLimit(double per_minute);
    // True when ADDRESS may upload now (a token is taken); `now_ms` is a
    // steady clock in milliseconds.
    bool take(const std::string &address, std::int64_t now_ms);

private:
    struct Bucket {
        double tokens;
        std::int64_t at_ms;
    };
    double per_minute_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};
