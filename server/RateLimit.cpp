/*
 * Buckets refill only when looked at, from the time passed since, so no timer runs; one lock
 * covers the map and the shared bucket.
 */
#include "RateLimit.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace hollowmere {

RateLimit::RateLimit(double perMinute, double burst, std::size_t maxAddresses)
    : perSecond_(std::max(0.0, perMinute) / 60), burst_(std::max(1.0, burst)), maxAddresses_(std::max<std::size_t>(1, maxAddresses)),
      shared_{burst_, Clock::now()} {}

double RateLimit::Refill(Bucket& b, Clock::time_point now) const {
  const double elapsed = std::chrono::duration<double>(now - b.at).count();
  // The default `now` is read before the lock is taken, so an earlier time can arrive later: it
  // must not take tokens away.
  if (elapsed > 0) {
    b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
    b.at = now;
  }
  return b.tokens;
}

int RateLimit::Take(const std::string& address, Clock::time_point now) {
  if (perSecond_ <= 0) return 0;
  std::lock_guard guard(lock_);
  auto it = buckets_.find(address);
  if (it == buckets_.end()) {
    if (buckets_.size() >= maxAddresses_)
      for (auto at = buckets_.begin(); at != buckets_.end();)
        at = Refill(at->second, now) >= burst_ ? buckets_.erase(at) : std::next(at);
    if (buckets_.size() < maxAddresses_) it = buckets_.emplace(address, Bucket{burst_, now}).first;
  }
  Bucket& b = it != buckets_.end() ? it->second : shared_;
  // A refusal takes nothing, so asking again early does not lengthen the wait.
  if (Refill(b, now) >= 1) {
    b.tokens -= 1;
    return 0;
  }
  // At 6 a minute with 0.25 tokens left: 0.75 / 0.1 = 7.5, so 8 seconds.
  return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / perSecond_)));
}

}  // namespace hollowmere
