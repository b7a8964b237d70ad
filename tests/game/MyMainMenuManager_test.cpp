/*
 * Loads the menu scene into an engine and checks what the menu shows, plays and saves, for a new
 * store, a filled one and a scene with no sound sources. MenuScene does the loading and keeps
 * pointers to the components that the tests inspect. The engine belongs to the test, not to
 * MenuScene, so a test can fill the save store before the menu reads it and can load the scene
 * again on the same store.
 */
#include <gtest/gtest.h>

#include "GameScenes.h"
#include "MyMainMenuManager.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

// The menu manager of scenes/main_menu.json: two sound sources, one music source,
// the three sliders, a counter label per balance and a welcome panel shown by entry
// 2 of its list; scenes/main_menu_without_sounds.json gives it no sound sources.
struct MenuScene {
  hm::Engine& engine;
  MyMainMenuManager* menu = nullptr;
  hm::AudioSource *sfxA = nullptr, *sfxB = nullptr, *music = nullptr;
  hm::Slider *audio = nullptr, *musicSlider = nullptr, *camera = nullptr;
  hm::TextLabel *lives = nullptr, *coins = nullptr;
  hm::SceneObject* welcome = nullptr;

  // The menu has read the save store by the time this returns, so a test must write its saved
  // values before it builds a MenuScene.
  explicit MenuScene(hm::Engine& e, bool sounds = true) : engine(e) {
    test::LoadGameScene(e, sounds ? "main_menu.json" : "main_menu_without_sounds.json");
    menu = &test::On<MyMainMenuManager>(e, "menu");
    sfxA = &test::On<hm::AudioSource>(e, "a");
    sfxB = &test::On<hm::AudioSource>(e, "b");
    music = &test::On<hm::AudioSource>(e, "m");
    audio = &test::On<hm::Slider>(e, "audio");
    musicSlider = &test::On<hm::Slider>(e, "musicSlider");
    camera = &test::On<hm::Slider>(e, "camera");
    lives = &test::On<hm::TextLabel>(e, "lives");
    coins = &test::On<hm::TextLabel>(e, "coins");
    welcome = &test::ObjectWithId(e, "welcome");
  }
};

TEST(MainMenu, FreshInstallShowsDefaultsAndRunsTheFirstLaunchOnce) {
  hm::Engine engine;
  MenuScene s(engine);
  EXPECT_EQ(s.lives->text, "3");
  EXPECT_EQ(s.coins->text, "0");
  EXPECT_EQ(engine.TargetFrameRate(), 30);
  // The flag is stored during the load, one frame before the welcome panel appears.
  EXPECT_EQ(engine.Save().ReadInt(keys::FirstGame, 0), 1);
  EXPECT_FALSE(s.welcome->IsShown()) << "entry 2 waits for the next frame";
  engine.Frame();
  EXPECT_TRUE(s.welcome->IsShown());
  EXPECT_FLOAT_EQ(s.sfxA->Volume(), 0.5f);
  EXPECT_FLOAT_EQ(s.audio->value, 0.5f);
  EXPECT_FLOAT_EQ(s.musicSlider->value, 0.5f);
  EXPECT_FLOAT_EQ(s.camera->value, 0.3f);
  EXPECT_EQ(s.music->History(), (std::vector<std::string>{"stop", "play Calm"}));

  // The next launch: same store, the first-launch entry stays unfired.
  engine.LoadScene(0);
  engine.RunFrames(3);
  // FirstGame is already 1 in this engine's store, so the panel has to stay hidden however many
  // frames run.
  MenuScene again(engine);
  engine.RunFrames(3);
  EXPECT_FALSE(again.welcome->IsShown());
}

TEST(MainMenu, SavedSettingsComeBackAndSlidersSaveOncePerSource) {
  hm::Engine engine;
  engine.Save().WriteFloat(keys::AudioSFX, 0.25f);
  engine.Save().WriteInt(keys::CurrMusic, 1);
  engine.Save().WriteInt(keys::FPScount, 60);
  MenuScene s(engine);
  EXPECT_FLOAT_EQ(s.sfxB->Volume(), 0.25f);
  EXPECT_FLOAT_EQ(s.audio->value, 0.25f);
  // Index 1 picks Drums, where a store without the key gave Calm.
  EXPECT_EQ(s.music->History().back(), "play Drums");
  EXPECT_EQ(engine.TargetFrameRate(), 60);

  EXPECT_TRUE(s.audio->Move(0.8f));
  s.menu->Change_Audio();
  EXPECT_FLOAT_EQ(s.sfxA->Volume(), 0.8f);
  EXPECT_FLOAT_EQ(engine.Save().ReadFloat(keys::AudioSFX, 0), 0.8f);
  EXPECT_TRUE(s.camera->Move(0.9f));
  s.menu->Change_Sensitivity();
  EXPECT_FLOAT_EQ(engine.Save().ReadFloat(keys::CameraSens, 0), 0.9f);
  s.menu->PauseGame(0);
  EXPECT_EQ(engine.TimeScale(), 0);
  // A scale above 1 is accepted, so only negative values are refused.
  s.menu->PauseGame(2);
  EXPECT_EQ(engine.TimeScale(), 2);
  // Counting from here keeps messages logged by the load out of the check on the refused call.
  const std::size_t errors = engine.GetLog().ErrorCount();
  s.menu->PauseGame(-1);
  EXPECT_EQ(engine.TimeScale(), 2) << "time never runs backwards";
  ASSERT_EQ(engine.GetLog().ErrorCount(), errors + 1);
  EXPECT_NE(engine.GetLog().Lines().back().text.find("PauseGame(-1) is refused"), std::string::npos);
}

TEST(MainMenu, WithoutSoundSourcesTheSliderSavesNothing) {
  hm::Engine engine;
  MenuScene s(engine, false);
  // The slider itself still moves. With no source to set, though, the handler leaves the key
  // unwritten, so a later launch would find no saved volume.
  EXPECT_TRUE(s.audio->Move(0.7f));
  s.menu->Change_Audio();
  EXPECT_FALSE(engine.Save().Has(keys::AudioSFX));
}

}  // namespace
}  // namespace hollowmere
