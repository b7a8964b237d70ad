/*
 * Pins down how a failed HM_CHECK ends. While a ThrowingChecks is alive it throws CheckThrown with
 * the expression text and the message; with no handler, or one that returns, the process dies. The
 * last test uses the same handler to catch a read through an emptied Ref.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ThrowingChecks.h"
#include "core/Check.h"
#include "core/Engine.h"
#include "core/SceneObject.h"

namespace hm {
namespace {

struct Note : Component {
  std::string text;
};

TEST(Check, AFailedCheckReachesTheInstalledHandlerWithItsExpression) {
  test::ThrowingChecks checks;
  int evaluated = 0;
  auto check = [&](int v) { HM_CHECK(++evaluated && v > 1, "v is above one"); };
  EXPECT_NO_THROW(check(2));
  try {
    check(0);
    FAIL() << "a failed check returned";
  } catch (const test::CheckThrown& e) {
    EXPECT_EQ(e.condition, "++evaluated && v > 1");
    EXPECT_STREQ(e.what(), "v is above one");
  }
  EXPECT_EQ(evaluated, 2);  // once per check, never twice
}

TEST(CheckDeathTest, WithoutAHandlerOrWithOneThatReturnsTheProcessEnds) {
  EXPECT_DEATH(HM_CHECK(1 + 1 == 3, "arithmetic holds"), "check failed: arithmetic holds");
  // A death test runs its statement in a child process, so the handler set here does not reach
  // other tests.
  EXPECT_DEATH(
      {
        SetCheckHandler([](const CheckFailure&) {});
        HM_CHECK(false, "a handler may not walk past");
      },
      "a handler may not walk past");
}

TEST(Check, BrokenGuaranteesOfTheEngineAreCaughtInEveryBuild) {
  test::ThrowingChecks checks;
  Engine engine;
  Ref<Note> note = &engine.CreateObject("Note").Add<Note>();
  note->text = "read while alive";
  note->Object().Destroy();
  // Destroy takes effect as the frame ends, which is when the Ref empties.
  engine.Frame();
  ASSERT_FALSE(note);
  EXPECT_THROW((void)note->text, test::CheckThrown);
}

}  // namespace
}  // namespace hm
