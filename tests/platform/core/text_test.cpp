#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Text.h"

namespace hm {
namespace {

TEST(ClosestName, SuggestsTheNearestNameWithinTwoEdits) {
  const std::vector<std::string> names = {"RigidBody", "Collider", "TextLabel", "Tex", "MyGameMAnager"};
  struct Case {
    const char* wrong;
    const char* expected;
  } cases[] = {
      {"rigidbody", "RigidBody"},          // another case
      {"RigidBdy", "RigidBody"},           // a letter dropped
      {"Colliderr", "Collider"},           // one added
      {"TextLabal", "TextLabel"},          // one changed
      {"MyGameManagr", "MyGameMAnager"},   // case and a drop
      {"Tx", "Tex"},
      {"Text", "Tex"},                     // nearer to Tex than to TextLabel
      {"Clidr", ""},                       // three edits
      {"Sprite", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ClosestName(c.wrong, names), c.expected) << c.wrong;
  EXPECT_EQ(ClosestName("collider", {"Colider", "COLLIDER"}), "COLLIDER") << "the same in another case wins";
  EXPECT_EQ(ClosestName("abc", {"abd", "abe"}), "abd") << "the first of equally near names";
}

// A name of a megabyte, as a hostile scene or script may hold, is answered in about the time
// it takes to read it: only names of nearly its length are compared, and only near the diagonal.
TEST(ClosestName, LongNamesAreComparedOnlyAsFarAsTwoEditsReach) {
  const std::string huge(1 << 20, 'x');
  EXPECT_EQ(ClosestName(huge, {"RigidBody", "Collider"}), "");

  std::string near = huge;
  near[1000] = 'y';
  near.erase(near.size() / 2, 1);
  std::string far = near;
  far[5000] = 'z';
  EXPECT_EQ(ClosestName(huge, {far, near}), near);
  EXPECT_EQ(ClosestName(huge, {far}), "");
  EXPECT_EQ(ClosestName(near, {huge + "ab", huge}), huge);
}

}  // namespace
}  // namespace hm
