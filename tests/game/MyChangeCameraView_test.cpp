/*
 * Runs the camera view component in a fixture level and checks which view is current, whether it
 * is first person and what is saved. ChangeCameraState steps to the next view and stores it, while
 * building a Level restores the stored one, so a test has to write the save before it creates the
 * Level. Observe reads the outcome of both paths and also checks that `tpc` holds the current
 * view's list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameLevel.h"
#include "MyChangeCameraView.h"
#include "SaveKeys.h"

namespace hollowmere {
namespace {

using fixtures::Level;

struct ViewState {
  std::int32_t state;
  bool firstPerson;
};

ViewState Observe(Level& level) {
  const bool fp = level.cam->drawnLayers.bits == 0b0111;
  EXPECT_EQ(level.tpc->cameraStateList.get(), level.lists[static_cast<std::size_t>(level.view->currentCameraState)]);
  return {level.view->currentCameraState, fp};
}

TEST(CameraView, TheCycleEndsInFirstPersonAndSavesEveryStep) {
  for (int n : {5, 2, 1}) {
    SCOPED_TRACE(n);
    hm::Engine engine;
    Level level(engine, n);
    std::vector<std::int32_t> states;
    for (int press = 0; press < n + 1; ++press) {
      level.view->ChangeCameraState();
      const ViewState v = Observe(level);
      states.push_back(v.state);
      EXPECT_EQ(engine.Save().ReadInt(keys::CurrentCameraState, -1), v.state);
      // With one list n - 1 is 0, so the n >= 2 test keeps that lone view from counting as first
      // person.
      const bool fp = n >= 2 && v.state == n - 1;
      EXPECT_EQ(v.firstPerson, fp);
      EXPECT_EQ(level.players[0]->Get<hm::PlayerController>()->rotateByCamera, fp);
    }
    std::vector<std::int32_t> expected;
    // Two lists and three presses give 1, 0, 1; a single list stays on 0.
    for (int press = 0; press < n + 1; ++press) expected.push_back(n == 1 ? 0 : (press + 1) % n);
    EXPECT_EQ(states, expected);
  }
}

// The restore opens view 4 in first person, whatever the number of lists; the cycle's
// last view is first person only when the cycle steps into it.
TEST(CameraView, TheRestoreTreatsView4AsFirstPersonAndMendsABadSave) {
  struct Case {
    int lists;
    std::int32_t saved;
    std::int32_t state;
    bool firstPerson;
    std::size_t errors;
  };
  // Views 7 and -2 lie outside five lists, so view 0 opens and one error is logged; view 5 of six
  // is the last yet not first person.
  for (const Case& c : {Case{5, 0, 0, false, 0}, Case{5, 4, 4, true, 0}, Case{6, 4, 4, true, 0}, Case{6, 5, 5, false, 0},
                        Case{2, 1, 1, false, 0},
                        Case{5, 7, 0, false, 1}, Case{5, -2, 0, false, 1}}) {
    SCOPED_TRACE(std::to_string(c.lists) + " lists, saved " + std::to_string(c.saved));
    hm::Engine engine;
    engine.Save().WriteInt(keys::CurrentCameraState, c.saved);
    Level level(engine, c.lists);
    const ViewState v = Observe(level);
    EXPECT_EQ(v.state, c.state);
    EXPECT_EQ(v.firstPerson, c.firstPerson);
    EXPECT_EQ(level.cam->drawnLayers.bits, c.firstPerson ? 0b0111u : 0xFFFFFFFFu) << "other views keep the scene's mask";
    EXPECT_EQ(level.players[0]->Get<hm::PlayerController>()->GetLocomotion(),
              c.firstPerson ? hm::Locomotion::OnlyStrafe : hm::Locomotion::FreeWithStrafe);
    EXPECT_EQ(engine.GetLog().ErrorCount(), c.errors);
  }
}

TEST(CameraView, NoListsLogsOneErrorAndChangesNothing) {
  hm::Engine engine;
  Level level(engine, 0);
  EXPECT_EQ(engine.GetLog().ErrorCount(), 1u);
  level.view->ChangeCameraState();
  // One error came from creating the level, the second from the press.
  EXPECT_EQ(engine.GetLog().ErrorCount(), 2u);
  EXPECT_EQ(level.tpc->SwitchCount(), 0u);
  EXPECT_FALSE(engine.Save().Has(std::string(keys::CurrentCameraState)));
}

}  // namespace
}  // namespace hollowmere
