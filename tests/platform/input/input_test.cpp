/*
 * Checks the input state that sits between whoever steers and the game: stick, look and button
 * presses. Each test makes its own engine and reaches the input through it, so nothing carries
 * over between tests. The stick keeps its last position, turns add up until they are taken, and a
 * press lasts only through the frame after it. A refusal set on the input turns all three away
 * with its reason.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/Engine.h"
#include "input/Input.h"

namespace hm {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Input, StickAxesAreCutToTheirRangeAndNotANumberIsRefused) {
  Engine engine;
  Input& input = Input::Of(engine);
  struct Case {
    float x, y;
    bool taken;
    StickPosition held;
  } cases[] = {
      {0.5f, -0.25f, true, {0.5f, -0.25f}},
      {3, -7, true, {1, -1}},
      {-kInf, kInf, true, {-1, 1}},
      {kNaN, 0, false, {-1, 1}},  // refused: the stick stays where it was
      {0, kNaN, false, {-1, 1}},
  };
  // The rows share one input and run in order. Both refused rows expect {-1, 1} because the
  // infinite row before them left the stick there.
  for (const Case& c : cases) {
    EXPECT_EQ(input.SetStick(c.x, c.y).Ok(), c.taken) << c.x << " " << c.y;
    EXPECT_EQ(input.Stick(), c.held) << c.x << " " << c.y;
  }
  input.ReleaseStick();
  EXPECT_EQ(input.Stick(), StickPosition{});
}

TEST(Input, LookGathersUntilTakenWithinItsBoundsAndRefusesWhatIsNotFinite) {
  Engine engine;
  Input& input = Input::Of(engine);
  ASSERT_TRUE(input.Turn(10, 5).Ok());
  ASSERT_TRUE(input.Turn(20, -2).Ok());
  EXPECT_FALSE(input.Turn(kNaN, 0).Ok());
  EXPECT_FALSE(input.Turn(0, kInf).Ok());
  // The sums are 10 + 20 = 30 and 5 - 2 = 3. A refused turn adds neither of its parts, not even
  // the finite one.
  LookDelta d = input.TakeLook();
  EXPECT_FLOAT_EQ(d.yaw, 30);
  EXPECT_FLOAT_EQ(d.pitch, 3);
  d = input.TakeLook();
  EXPECT_EQ(d.yaw, 0);

  // A huge turn, or many, never adds up beyond the bound.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(input.Turn(1e30f, -1e30f).Ok());
  d = input.TakeLook();
  EXPECT_FLOAT_EQ(d.yaw, Input::kMaxLookYaw);
  EXPECT_FLOAT_EQ(d.pitch, -Input::kMaxLookPitch);
}

TEST(Input, APressIsSeenOnceAndOnlyDuringTheNextFrame) {
  Engine engine;
  Input& input = Input::Of(engine);
  ASSERT_TRUE(input.Press(Button::Jump).Ok());
  EXPECT_TRUE(input.Pending(Button::Jump));
  EXPECT_FALSE(input.Pending(Button::Attack));
  engine.Frame();
  EXPECT_TRUE(input.TakePress(Button::Jump));
  EXPECT_FALSE(input.TakePress(Button::Jump));  // an edge: taken once

  ASSERT_TRUE(input.Press(Button::Attack).Ok());
  // The first frame is the one in which the press could be taken; the second one ends its life.
  engine.Frame();
  engine.Frame();  // nobody took it during the frame after the press
  EXPECT_FALSE(input.TakePress(Button::Attack));

  ASSERT_TRUE(input.Press(Button::Throw).Ok());
  input.Clear();
  EXPECT_FALSE(input.TakePress(Button::Throw));
}

TEST(Input, WhileRefusedNothingIsTakenAndTheReasonIsGiven) {
  Engine engine;
  Input& input = Input::Of(engine);
  ASSERT_TRUE(input.SetStick(0, 1).Ok());
  input.refusal = [] { return Status::Fail("the game is paused"); };
  EXPECT_EQ(input.SetStick(1, 0).Why(), "the game is paused");
  EXPECT_EQ(input.Turn(5, 0).Why(), "the game is paused");
  EXPECT_EQ(input.Press(Button::Jump).Why(), "the game is paused");
  // The position set before the refusal stays: refusing new input does not release the stick.
  EXPECT_EQ(input.Stick(), (StickPosition{0, 1}));
  EXPECT_EQ(input.TakeLook().yaw, 0);
  EXPECT_FALSE(input.Pending(Button::Jump));
}

TEST(Input, ButtonsAreNamedBothWays) {
  for (Button b : {Button::Jump, Button::Attack, Button::Throw}) {
    Button back{};
    ASSERT_TRUE(ParseButton(ButtonName(b), back));
    EXPECT_EQ(back, b);
  }
  Button b{};
  // The enumerator's own spelling is not a button's name, so text has to match what ButtonName
  // gives.
  EXPECT_FALSE(ParseButton("Jump", b));
  EXPECT_FALSE(ParseButton("", b));
}

}  // namespace
}  // namespace hm
