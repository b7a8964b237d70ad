/*
 * Pins the text of the ownership save key: a fixed prefix with the decimal index appended.
 */
#include <gtest/gtest.h>

#include "SaveKeys.h"

namespace hollowmere {
namespace {

TEST(SaveKeys, OwnershipKeyIsThePrefixAndTheIndex) {
  EXPECT_EQ(keys::CharacterOwned(0), "CharacterOwned0");
  EXPECT_EQ(keys::CharacterOwned(12), "CharacterOwned12");
}

}  // namespace
}  // namespace hollowmere
