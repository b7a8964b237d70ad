#include "RateLimit.h"

#include <gtest/gtest.h>

#include <chrono>

namespace hollowmere {
namespace {

using std::chrono::seconds;

TEST(RateLimit, AnAddressSpendsItsBurstThenWaitsForEachToken) {
  RateLimit limit(6, 2);  // one every 10 s after two
  const auto t = RateLimit::Clock::now();
  EXPECT_EQ(limit.Take("a", t), 0);
  EXPECT_EQ(limit.Take("a", t), 0);
  EXPECT_EQ(limit.Take("a", t), 10);
  EXPECT_EQ(limit.Take("a", t + seconds(4)), 6);
  EXPECT_EQ(limit.Take("b", t), 0) << "another address has its own bucket";
  EXPECT_EQ(limit.Take("a", t + seconds(10)), 0);
  EXPECT_EQ(limit.Take("a", t + seconds(10)), 10);
  // A bucket left alone fills up to its burst, no further.
  EXPECT_EQ(limit.Take("a", t + seconds(1000)), 0);
  EXPECT_EQ(limit.Take("a", t + seconds(1000)), 0);
  EXPECT_GT(limit.Take("a", t + seconds(1000)), 0);
}

TEST(RateLimit, PastItsAddressesNewOnesShareOneBucketUntilOldOnesFill) {
  RateLimit limit(60, 1, 2);
  const auto t = RateLimit::Clock::now();
  EXPECT_EQ(limit.Take("a", t), 0);
  EXPECT_EQ(limit.Take("b", t), 0);
  EXPECT_EQ(limit.Take("c", t), 0);
  EXPECT_GT(limit.Take("d", t), 0) << "c and d share the overflow bucket";
  // Once a and b are full again they are dropped, and e gets a bucket of its own.
  EXPECT_EQ(limit.Take("e", t + seconds(2)), 0);
}

TEST(RateLimit, NoRateIsNoLimit) {
  RateLimit limit(0, 1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(limit.Take("a"), 0);
}

}  // namespace
}  // namespace hollowmere
