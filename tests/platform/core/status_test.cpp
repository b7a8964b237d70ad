/*
 * Checks that a result holds either a value or the reason it has none, and that reading a text
 * file refuses with an exact message. Halved supplies both outcomes for the first test. The file
 * test writes one small file to a temporary folder, reads it whole, then runs a table of refusals
 * against the same folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TempFolder.h"
#include "ThrowingChecks.h"
#include "core/Status.h"
#include "core/TextFile.h"

namespace hm {
namespace {

Result<std::unique_ptr<int>> Halved(int n) {
  // The remainder of a negative odd number is -1, which also counts as true here, so those fail as
  // well.
  if (n % 2) return Status::Fail(std::to_string(n) + " is odd");
  return std::make_unique<int>(n / 2);
}

TEST(Result, HoldsAValueOrWhyNotAndPutsWhereInFrontOfWhy) {
  Result<std::unique_ptr<int>> even = Halved(8);
  ASSERT_TRUE(even);
  EXPECT_EQ(**even, 4);
  EXPECT_EQ(even.Why(), "");
  EXPECT_TRUE(even.GetStatus().Ok());
  std::unique_ptr<int> taken = std::move(even).Value();  // a value that only moves comes out whole
  EXPECT_EQ(*taken, 4);

  Result<std::unique_ptr<int>> odd = Halved(3).Within("entry 2");
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.Why(), "entry 2: 3 is odd");
  EXPECT_EQ(odd.GetStatus().Why(), "entry 2: 3 is odd");
  EXPECT_TRUE(Halved(2).Within("entry 1")) << "a value stays a value";
}

TEST(Result, AFailureWithoutAReasonOrAFailedValueReadIsAFailedCheck) {
  test::ThrowingChecks checks;
  EXPECT_THROW(static_cast<void>(Result<int>(Status())), test::CheckThrown);
  EXPECT_THROW(static_cast<void>(Result<int>::Fail("")), test::CheckThrown);
  const Result<int> failed = Result<int>::Fail("no number");
  EXPECT_THROW(static_cast<void>(*failed), test::CheckThrown);
}

TEST(ReadTextFile, ReadsARegularFileWithinItsLimitAndSaysWhyItRefusesAnyOther) {
  ::test::TempFolder dir("hm-text");
  const std::filesystem::path file = dir.path() / "scene.json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(file) << "0123456789";
  const Result<std::string> whole = ReadTextFile(file);
  ASSERT_TRUE(whole) << whole.Why();
  EXPECT_EQ(*whole, "0123456789");

  // A limit of 9 is one byte short of the ten written above, so the first row is refused for its
  // size alone.
  struct Case {
    std::filesystem::path file;
    std::size_t limit;
    std::string why;
  } cases[] = {
      {file, 9, "is larger than 9 bytes, the most a file read as text may hold"},
      {dir.path() / "missing.json", kMaxTextFileBytes, "does not exist"},
      {dir.path(), kMaxTextFileBytes, "is a folder, not a file"},
      {"/dev/null", kMaxTextFileBytes, "is not a regular file"},
  };
  for (const Case& c : cases) {
    const Result<std::string> refused = ReadTextFile(c.file, c.limit);
    EXPECT_FALSE(refused) << c.file;
    EXPECT_EQ(refused.Why(), c.why) << c.file;
  }
}

}  // namespace
}  // namespace hm
