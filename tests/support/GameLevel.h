// The level built in code that the level game manager, level settings and camera
// view tests share.
#pragma once

#include <string>
#include <vector>

#include "00_Hollowmere/MyScripts/MyAdsManager.h"
#include "MyChangeCameraView.h"
#include "MyGameMAnager.h"
#include "MyGameSettings.h"
#include "MyMainPlayerItemsHolder.h"
#include "MyPlayerHolderManager.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "kits/KitTrace.h"
#include "kits/ads/SimulatedAds.h"
#include "kits/hud/PickupNotifier.h"

namespace hollowmere::fixtures {

// A level built in code: three characters with their kit components and own lists,
// the level's list, a boss with its bar, head trackers, settings, ledger, HUD,
// camera views and a pacer. Every delayed entry writes "<list> <entry>" to `fired`.
struct Level {
  hm::Engine& engine;
  // The labels stand in the order the actions ran, so a test can check order as well as presence.
  std::vector<std::string> fired;
  // Build appends each character here and to gm->all_Players in the same pass, so after the
  // constructor's load one index names the same character in both.
  std::vector<hm::SceneObject*> players;
  MyGameMAnager* gm = nullptr;
  MyGameSettings* settings = nullptr;
  MyConsumableManager* ledger = nullptr;
  MyChangeCameraView* view = nullptr;
  hm::AICombatController* boss = nullptr;
  hm::Slider *bar = nullptr, *audio = nullptr, *music = nullptr, *camera = nullptr;
  hm::TouchCameraControl* touch = nullptr;
  hm::AudioSource* sfx = nullptr;
  hm::TextLabel *cups = nullptr, *lives = nullptr;
  hm::SceneObject *shop = nullptr, *checkpoint = nullptr;
  hm::PickupNotifier* hud = nullptr;
  hm::ThirdPersonCamera* tpc = nullptr;
  hm::Camera* cam = nullptr;
  std::vector<hm::CameraStateList*> lists;
  std::vector<hm::AIHeadTrack*> heads;
  // Build reads this to decide how many camera lists to make, so it has to be set before the scene
  // loads.
  int cameraLists = 5;

  // Gives the object four delayed entries, each with one action that appends to `fired`. The
  // actions hold this Level by pointer, so it must still exist, at the same address, whenever an
  // entry runs.
  hm::DelayedEventList& List(hm::SceneObject& o, const std::string& name) {
    auto& list = o.Add<hm::DelayedEventList>();
    list.entries.resize(4);
    // `name` and `i` are captured by value because the action runs long after this call has
    // returned. For "player1", entry 2 writes "player1 2".
    for (int i = 0; i < 4; ++i) list.entries[i].actions.Add([this, name, i] { fired.push_back(name + " " + std::to_string(i)); });
    return list;
  }

  // Runs as the builder of the "level" scene. The pointers above are null until it has run, and gm
  // is made first because later parts are linked to it.
  bool Build(hm::Engine& e) {
    auto& level = e.CreateObject("level");
    gm = &level.Add<MyGameMAnager>();
    gm->eventWithDelay = &List(e.CreateObject("levelEvents"), "level");
    for (int i = 0; i < 3; ++i) {
      auto& p = e.CreateObject("player" + std::to_string(i));
      // All three start hidden, so a character that is visible later was shown by code that ran
      // after the build.
      p.Hide();
      p.Add<hm::PlayerController>();
      p.Add<hm::Animator>();
      List(p, "player" + std::to_string(i));
      p.Add<hm::ItemManager>();
      auto& items = p.Add<MyMainPlayerItemsHolder>();
      // The bow, sword, plate and chair have the same names under each character, so reach them
      // through their character and not by name alone.
      items.items = {&e.CreateObject("bow", &p), &e.CreateObject("sword", &p)};
      auto& holders = p.Add<MyPlayerHolderManager>();
      holders.plateHolder_Reference = &e.CreateObject("plate", &p);
      holders.Chair1Holder_Reference = &e.CreateObject("chair", &p);
      players.push_back(&p);
      gm->all_Players.push_back(&p);
    }
    for (int i = 0; i < 2; ++i) heads.push_back(&e.CreateObject("enemy").Add<hm::AIHeadTrack>());
    gm->ai_Headtrack = {heads[0], heads[1]};
    boss = &e.CreateObject("boss").Add<hm::AICombatController>();
    bar = &e.CreateObject("bar").Add<hm::Slider>();
    bar->maxValue = 700;
    gm->tavrinPart3_Controller = boss;
    gm->tavrinPart3_Slider = bar;

    auto& cameraObject = e.CreateObject("camera");
    tpc = &cameraObject.Add<hm::ThirdPersonCamera>();
    cam = &cameraObject.Add<hm::Camera>();
    view = &e.CreateObject("views").Add<MyChangeCameraView>();
    for (int i = 0; i < cameraLists; ++i) lists.push_back(&e.CreateObject("list").Add<hm::CameraStateList>());
    for (auto* l : lists) view->cameraLists.push_back(l);
    view->thirdPersCamera = tpc;
    view->mainCamera = cam;
    // The two masks differ only in bit 3: 0b1111 is 15 and 0b0111 is 7, so changing from one to
    // the other affects that single layer.
    view->allLayers = {0b1111};
    view->layersWithoutPlayer = {0b0111};
    view->gameManager = gm;

    ledger = &e.CreateObject("ledger").Add<MyConsumableManager>();
    lives = &e.CreateObject("lives").Add<hm::TextLabel>();
    ledger->life_Counts = {lives};
    hud = &e.CreateObject("hud").Add<hm::PickupNotifier>();
    settings = &e.CreateObject("settings").Add<MyGameSettings>();
    sfx = &e.CreateObject("sfx").Add<hm::AudioSource>();
    settings->audioSFX = {sfx};
    audio = &e.CreateObject("audio").Add<hm::Slider>();
    music = &e.CreateObject("music").Add<hm::Slider>();
    camera = &e.CreateObject("sens").Add<hm::Slider>();
    settings->audio_Slider = audio;
    settings->music_Slider = music;
    settings->camera_Slider = camera;
    touch = &e.CreateObject("touch").Add<hm::TouchCameraControl>();
    settings->moveCamera = touch;
    settings->gameManager = gm;
    settings->consumableManager = ledger;
    cups = &e.CreateObject("cups").Add<hm::TextLabel>();
    settings->cups_Counts = cups;
    shop = &e.CreateObject("shop");
    shop->Hide();
    settings->shopPanel = shop;
    settings->errorClip = {"Error"};
    settings->CheckBoxIcon = {"CheckBox"};
    checkpoint = &e.CreateObject("checkpoint");
    // The characters are given no position in this scene, so a place away from the origin with a
    // quarter turn about y tells a character moved here from one left alone.
    checkpoint->GetTransform().SetPosition({5, 0, 7});
    checkpoint->GetTransform().SetRotation(hm::Quat::AngleAxis(90, {0, 1, 0}));
    return true;
  }

  // `lists` replaces the default of 5 in the initializer list, before LoadScene makes Build read
  // it.
  explicit Level(hm::Engine& e, int lists = 5) : engine(e), cameraLists(lists) {
    // The level sits at build index 1, behind a menu that builds nothing. Its builder captures
    // this Level, which therefore must not be moved or destroyed while the engine can still load
    // that scene.
    e.SetBuildList({{"menu", [](hm::Engine&) { return true; }}, {"level", [this](hm::Engine& en) { return Build(en); }}});
    e.LoadScene(1);
    e.Frame();
  }
  // The index is not checked: it must be from 0 to 2, and the level must be built.
  hm::SceneObject& Chosen() { return *players[static_cast<std::size_t>(gm->currentPlayerIndex)]; }
};

}  // namespace hollowmere::fixtures
