// Seedable source of uniform random integers; the engine owns one so that a run
// with the same seed repeats itself.
#pragma once

#include <cstdint>
#include <random>

namespace hm {

class Random {
 public:
  explicit Random(std::uint64_t seed = 0) : gen_(seed) {}
  void Seed(std::uint64_t seed) { gen_.seed(seed); }
  // Uniform in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Drawn in 64 bits so that the span of any two ints fits.
    const std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(gen_() % span));
  }

 private:
  std::mt19937_64 gen_;
};

}  // namespace hm
