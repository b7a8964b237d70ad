/*
 * Checks that the component gives its source the saved volume whenever its object is shown, and
 * 0.5 when none is saved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MySFXmanager.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

TEST(SfxManager, EachEnableAppliesTheSavedVolume) {
  hm::Engine engine;
  hm::SceneObject& o = engine.CreateObject("ambience");
  // Hidden during set-up, so that sfx is assigned before the first enable reads it.
  o.Hide();
  auto& source = o.Add<hm::AudioSource>();
  o.Add<MySFXmanager>().sfx = &source;
  o.Show();
  EXPECT_FLOAT_EQ(source.Volume(), 0.5f);
  engine.Save().WriteFloat(keys::AudioSFX, 0.2f);
  o.Hide();
  o.Show();
  EXPECT_FLOAT_EQ(source.Volume(), 0.2f);
  o.Get<MySFXmanager>()->DebugLoff();
  o.Get<MySFXmanager>()->FinishDebugLoff();
  EXPECT_TRUE(engine.GetLog().Contains("drawing"));
  EXPECT_TRUE(engine.GetLog().Contains("Finsih"));
}

}  // namespace
}  // namespace hollowmere
