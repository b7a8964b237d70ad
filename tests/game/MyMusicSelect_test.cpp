/*
 * Checks the component that picks the music track and the target frame rate. A choice is written
 * to the save store and switches pairs of marker objects, and a track choice also restarts the
 * music source. Menu owns its engine and loads the scene in its constructor, so each case starts
 * with nothing saved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScenes.h"
#include "MyMusicSelect.h"
#include "SaveKeys.h"
#include "core/Engine.h"

namespace hollowmere {
namespace {

// The track and frame-rate choice of scenes/music_select.json: three tracks, each
// with its chosen and not-chosen markers (all shown as authored), a music source
// and the four frame-rate markers.
struct Menu {
  hm::Engine engine;
  MyMusicSelect* music = nullptr;
  hm::AudioSource* player = nullptr;
  std::vector<hm::SceneObject*> on, off, fps;  // fps: sel30, sel60, not30, not60

  Menu() {
    test::LoadGameScene(engine, "music_select.json");
    music = &test::On<MyMusicSelect>(engine, "musicSelect");
    player = &test::On<hm::AudioSource>(engine, "music");
    for (int i = 0; i < 3; ++i) {
      on.push_back(&test::ObjectWithId(engine, "on" + std::to_string(i)));
      off.push_back(&test::ObjectWithId(engine, "off" + std::to_string(i)));
    }
    for (const char* id : {"sel30", "sel60", "not30", "not60"}) fps.push_back(&test::ObjectWithId(engine, id));
  }

  std::vector<bool> Shown(const std::vector<hm::SceneObject*>& list) const {
    std::vector<bool> out;
    for (auto* o : list) out.push_back(o->IsShown());
    return out;
  }
};

TEST(MusicSelect, FrameRateMarkersFollowOnly30And60) {
  struct Case {
    int fps;
    std::vector<bool> markers;  // sel30, sel60, not30, not60
  };
  // A rate of 45 is applied and saved as it is, yet the markers read the same as for 30.
  for (Case c : {Case{30, {true, false, false, true}}, Case{60, {false, true, true, false}},
                 Case{45, {true, false, false, true}}}) {
    SCOPED_TRACE(c.fps);
    Menu m;
    m.music->SetFPScounter(c.fps);
    EXPECT_EQ(m.engine.TargetFrameRate(), c.fps);
    EXPECT_EQ(m.engine.Save().ReadInt(keys::FPScount, 0), c.fps);
    EXPECT_EQ(m.Shown(m.fps), c.markers);
  }
}

TEST(MusicSelect, TheContentCheckWantsOneMarkerOfEachFrameRatePairShown) {
  // A saved rate other than 30 or 60 leaves the scene's markers: they must make sense alone.
  const struct {
    bool sel30, not30, sel60, not60;
    std::size_t faults;
  } cases[] = {{true, false, false, true, 0}, {false, true, true, false, 0}, {true, true, true, true, 2},
               {true, false, false, false, 1}, {false, false, true, false, 1}};
  for (const auto& c : cases) {
    Menu m;
    // The fps list is ordered sel30, sel60, not30, not60, so the two markers of a pair sit two
    // apart: 0 with 2, and 1 with 3. All four shown breaks both pairs and gives 2 faults; sel30
    // alone leaves the 60 pair with neither shown and gives 1.
    m.fps[0]->SetShown(c.sel30);
    m.fps[2]->SetShown(c.not30);
    m.fps[1]->SetShown(c.sel60);
    m.fps[3]->SetShown(c.not60);
    std::vector<std::string> faults;
    m.music->CheckAuthoring(faults);
    EXPECT_EQ(faults.size(), c.faults) << c.sel30 << c.not30 << c.sel60 << c.not60;
  }
}

TEST(MusicSelect, ATrackChoiceRestartsTheMusicAndABadOneChangesNothing) {
  Menu m;
  // The load has already settled the markers on track 0, although the scene file shows them all.
  EXPECT_EQ(m.Shown(m.on), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(m.Shown(m.off), (std::vector<bool>{false, true, true}));
  m.music->SelectMusic(2);
  EXPECT_EQ(m.Shown(m.on), (std::vector<bool>{false, false, true}));
  // The history holds these two entries alone, so loading the scene did not start this source.
  EXPECT_EQ(m.player->History(), (std::vector<std::string>{"stop", "play Track2"}));
  EXPECT_EQ(m.engine.Save().ReadInt(keys::CurrMusic, -1), 2);
  // musicIndex does not follow the choice; the stored CurrMusic does.
  EXPECT_EQ(m.music->musicIndex, 0);
  // Three tracks have indexes 0 to 2, so 3 is the first one past the end.
  m.music->SelectMusic(3);
  EXPECT_EQ(m.engine.Save().ReadInt(keys::CurrMusic, -1), 2);
  EXPECT_EQ(m.player->History().size(), 2u);
  EXPECT_EQ(m.Shown(m.on), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(m.engine.GetLog().Contains("scene fault on 'musicSelect': musics has no entry 3 (it has 3)"));
}

}  // namespace
}  // namespace hollowmere
