// A token bucket per client address: each address may do something `burst` times at
// once, then once every 60/`perMinute` seconds. Its memory is bounded: at most
// `maxAddresses` buckets are kept (full ones are dropped first, for they hold nothing an
// empty bucket would not); past that every address new to it shares one bucket.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace hollowmere {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // perMinute 0: no limit.
  RateLimit(double perMinute, double burst, std::size_t maxAddresses = 100000);

  // 0 when `address` may go ahead now (a token taken), else the whole seconds until it may.
  int Take(const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  double Refill(Bucket& b, Clock::time_point now) const;

  double perSecond_, burst_;
  std::size_t maxAddresses_;
  std::mutex lock_;
  std::unordered_map<std::string, Bucket> buckets_;
  Bucket shared_;
};

}  // namespace hollowmere
