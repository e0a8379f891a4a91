// SPDX-License-Identifier: MIT
#include "rate_limit.h"

#include <algorithm>

// Buckets forgotten once full again; looked for when the map grows past
// this, so a flood of addresses cannot grow it without bound.
static constexpr std::size_t SWEEP_ABOVE = 10000;

RateLimit::RateLimit(double per_minute) : per_minute_(per_minute) {}

bool RateLimit::take(const std::string &address, std::int64_t now_ms)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const double per_ms = per_minute_ / 60000.0;
    if (buckets_.size() > SWEEP_ABOVE) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double refilled = it->second.tokens + (double)(now_ms - it->second.at_ms) * per_ms;
            it = refilled >= per_minute_ ? buckets_.erase(it) : std::next(it);
        }
    }
    auto found = buckets_.find(address);
    if (found == buckets_.end())
        found = buckets_.emplace(address, Bucket{per_minute_, now_ms}).first;
    Bucket &bucket = found->second;
    bucket.tokens = std::min(per_minute_, bucket.tokens + (double)(now_ms - bucket.at_ms) * per_ms);
    bucket.at_ms = now_ms;
    if (bucket.tokens < 1.0)
        return false;
    bucket.tokens -= 1.0;
    return true;
}
