/*
 * Drives a whole level, assembled in code, through the game manager, the level settings and the
 * camera views. Level registers a menu as scene 0 and itself as scene 1, loads the level and runs
 * a frame, after which the tests call the managers and read the components, the save store and the
 * log. It takes the engine by reference, so a test can store saved values before the level is
 * built and the managers restore them. Delayed events and scene changes happen in a later frame,
 * while time scale and saved balances change during the call.
 */
#include <gtest/gtest.h>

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

namespace hollowmere {
namespace {

// A level built in code: three characters with their kit components and own lists,
// the level's list, a boss with its bar, head trackers, settings, ledger, HUD,
// camera views and a pacer. Every delayed entry writes "<list> <entry>" to `fired`.
struct Level {
  hm::Engine& engine;
  // Filled in the order in which the entries run, so tests can compare the sequence as well as the
  // content. Tests clear it between two actions.
  std::vector<std::string> fired;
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
  // Read by Build, so the constructor sets it before it loads the scene. Zero is allowed and gives
  // a view without lists.
  int cameraLists = 5;

  hm::DelayedEventList& List(hm::SceneObject& o, const std::string& name) {
    auto& list = o.Add<hm::DelayedEventList>();
    list.entries.resize(4);
    // The action keeps this Level's address, so a Level must not be moved or copied while its
    // scene is alive. The name is copied into the action and so outlives the call.
    for (int i = 0; i < 4; ++i) list.entries[i].actions.Add([this, name, i] { fired.push_back(name + " " + std::to_string(i)); });
    return list;
  }

  bool Build(hm::Engine& e) {
    auto& level = e.CreateObject("level");
    gm = &level.Add<MyGameMAnager>();
    gm->eventWithDelay = &List(e.CreateObject("levelEvents"), "level");
    for (int i = 0; i < 3; ++i) {
      auto& p = e.CreateObject("player" + std::to_string(i));
      // Hidden until the game manager picks one, so a character found active was chosen by it.
      p.Hide();
      p.Add<hm::PlayerController>();
      p.Add<hm::Animator>();
      // Four entries are enough here: the tests expect 0 for a kill, 1 for a revive, and 2 and 3
      // for the throw manager switched on and off.
      List(p, "player" + std::to_string(i));
      p.Add<hm::ItemManager>();
      auto& items = p.Add<MyMainPlayerItemsHolder>();
      // Two items, so 0 and 1 are the valid indices and 2 is the first one beyond the list.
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
    // Also the boss's full health: the reset takes its maximum from the bar.
    bar->maxValue = 700;
    gm->tavrinPart3_Controller = boss;
    gm->tavrinPart3_Slider = bar;

    auto& cameraObject = e.CreateObject("camera");
    tpc = &cameraObject.Add<hm::ThirdPersonCamera>();
    cam = &cameraObject.Add<hm::Camera>();
    view = &e.CreateObject("views").Add<MyChangeCameraView>();
    for (int i = 0; i < cameraLists; ++i) lists.push_back(&e.CreateObject("list").Add<hm::CameraStateList>());
    // The order matters, because a camera state is an index into this list and the last list is
    // the first-person view.
    for (auto* l : lists) view->cameraLists.push_back(l);
    view->thirdPersCamera = tpc;
    view->mainCamera = cam;
    // The two masks differ in one bit, the player's layer, and Observe tells the views apart by
    // the second mask.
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
    // Away from the origin and turned by 90 degrees, so that both the position and the rotation of
    // a revive can be recognised.
    checkpoint->GetTransform().SetPosition({5, 0, 7});
    checkpoint->GetTransform().SetRotation(hm::Quat::AngleAxis(90, {0, 1, 0}));
    return true;
  }

  explicit Level(hm::Engine& e, int lists = 5) : engine(e), cameraLists(lists) {
    e.SetBuildList({{"menu", [](hm::Engine&) { return true; }}, {"level", [this](hm::Engine& en) { return Build(en); }}});
    // Index 1 is the level; index 0 is the menu that Scene_MainMenu leads to.
    e.LoadScene(1);
    e.Frame();
  }
  // Valid only with at least one character, since the index is used unchecked.
  hm::SceneObject& Chosen() { return *players[static_cast<std::size_t>(gm->currentPlayerIndex)]; }
};

TEST(LevelGameManager, FreshInstallPlaysCharacterZeroAndTheEnemiesLookAtIt) {
  hm::Engine engine;
  Level level(engine);
  EXPECT_EQ(level.gm->currentPlayerIndex, 0);
  EXPECT_TRUE(level.players[0]->IsActive());
  EXPECT_FALSE(level.players[1]->IsActive());
  EXPECT_EQ(level.gm->thirdPersonController.get(), level.players[0]->Get<hm::PlayerController>());
  EXPECT_EQ(level.gm->playerAnimator.get(), level.players[0]->Get<hm::Animator>());
  for (auto* head : level.heads) EXPECT_EQ(head->mainLookTarget.get(), &level.players[0]->GetTransform());
  // A complete level must start without a single logged error, which lets later tests count errors
  // from zero.
  EXPECT_EQ(engine.GetLog().ErrorCount(), 0u);
}

TEST(LevelGameManager, TheSavedCharacterPlaysAndOneOutsideTheListFallsBackToZero) {
  struct Case {
    std::int32_t saved;
    std::int32_t plays;
    std::size_t errors;
  };
  // With three characters the valid indices are 0 to 2. The cases take the last valid one, the
  // first beyond the end, a negative one and the largest int.
  for (const Case& c : {Case{2, 2, 0}, Case{3, 0, 1}, Case{-1, 0, 1}, Case{INT32_MAX, 0, 1}}) {
    hm::Engine engine;
    engine.Save().WriteInt(keys::CurrentPlayer, c.saved);
    Level level(engine);
    SCOPED_TRACE(c.saved);
    EXPECT_EQ(level.gm->currentPlayerIndex, c.plays);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(level.players[i]->IsActive(), i == c.plays);
    EXPECT_EQ(engine.GetLog().ErrorCount(), c.errors);
    // The fallback of -7 matches none of the saved values, so a deleted key would fail here too.
    EXPECT_EQ(engine.Save().ReadInt(keys::CurrentPlayer, -7), c.saved) << "the saved value is not rewritten";
  }
}

TEST(LevelGameManager, WithoutCharactersEveryOperationLogsAndNothingBreaks) {
  hm::Engine engine;
  engine.SetBuildList({{"level", [](hm::Engine& e) {
                          e.CreateObject("level").Add<MyGameMAnager>();
                          return true;
                        }}});
  engine.LoadScene(0);
  engine.Frame();
  EXPECT_EQ(engine.GetLog().ErrorCount(), 1u) << "one error for the empty list on creation";
  auto* gm = engine.FindFirst<MyGameMAnager>();
  ASSERT_NE(gm, nullptr);
  // There is no chosen character behind these calls, so they must cope with missing components.
  // ReturnItemManager answers with null.
  gm->TriggerKillPlayer();
  gm->ShowItem(0);
  gm->EnableThrowManager(true);
  gm->PlayerJumpAnimator();
  gm->UpdateTavrin3Health();
  EXPECT_EQ(gm->ReturnItemManager(), nullptr);
  // Runs whatever the calls above may have queued, so a late failure would also show up in this
  // test.
  engine.Frame();
  EXPECT_GT(engine.GetLog().ErrorCount(), 1u);
}

TEST(LevelGameManager, AKillFiresLevelThenCharacterEntryAndAsksForAnAdvertOnce) {
  hm::Engine engine;
  engine.Save().WriteInt(keys::CurrentPlayer, 1);
  Level level(engine);
  level.gm->TriggerKillPlayer();  // no pacer yet: both entries, no advert
  engine.Frame();
  EXPECT_EQ(level.fired, (std::vector<std::string>{"level 0", "player1 0"}));

  level.fired.clear();
  // The pacer is created after the kit is installed and an advert is marked ready, so the next
  // kill has something to show.
  auto& kit = hm::SimulatedAds::InstallInto(engine);
  kit.SetInterstitialReady(true);
  engine.CreateObject("pacer").Add<MyAdsManager>();
  level.gm->TriggerKillPlayer();
  EXPECT_TRUE(level.fired.empty()) << "entries run from the next frame";
  // The advert is requested during the call itself, while the two event entries wait for the
  // frame.
  EXPECT_EQ(kit.RequestCounts().interstitialShown, 1);
  engine.Frame();
  EXPECT_EQ(level.fired, (std::vector<std::string>{"level 0", "player1 0"}));
  EXPECT_EQ(engine.TimeScale(), 1.0f);
}

TEST(LevelGameManager, ReviveMovesToTheCheckpointFiresReviveEntriesAndResumesTime) {
  hm::Engine engine;
  Level level(engine);
  // Paused, so the checks can tell whether a revive resumed time.
  engine.SetTimeScale(0);
  // Null must return before anything is touched; time staying at 0 shows that the call stopped
  // early.
  level.gm->RevivePlayer(nullptr);
  EXPECT_EQ(engine.TimeScale(), 0.0f) << "an empty checkpoint does nothing at all";
  level.gm->RevivePlayer(&level.checkpoint->GetTransform());
  EXPECT_EQ(engine.TimeScale(), 1.0f);
  const hm::Vec3 at = level.Chosen().GetTransform().Position();
  EXPECT_FLOAT_EQ(at.x, 5);
  EXPECT_FLOAT_EQ(at.z, 7);
  EXPECT_EQ(level.Chosen().GetTransform().Rotation(), level.checkpoint->GetTransform().Rotation());
  engine.Frame();
  // The character's entry comes before the level's here, the reverse of the order after a kill.
  // Code that depends on either order would notice a swap.
  EXPECT_EQ(level.fired, (std::vector<std::string>{"player0 1", "level 1"}));

  level.fired.clear();
  level.gm->EnableThrowManager(true);
  level.gm->EnableThrowManager(false);
  engine.Frame();
  EXPECT_EQ(level.fired, (std::vector<std::string>{"player0 2", "player0 3"}));
}

TEST(LevelGameManager, BossBarShowsTheDamageDealt) {
  hm::Engine engine;
  Level level(engine);
  // Starts from values that differ from the bar's maximum of 700, so the reset has to change both
  // the maximum and the current health.
  level.boss->ChangeMaxHealth(1000);
  level.boss->ChangeHealth(300);
  level.gm->RestetTavrinPart3Health();
  EXPECT_EQ(level.boss->MaxHealth(), 700);
  EXPECT_EQ(level.boss->Health(), 700);
  EXPECT_EQ(level.bar->value, 0);
  // The bar shows its maximum minus the health: 700 - 550 = 150, nothing at full health, and the
  // full 700 at zero.
  for (const auto& [health, shown] : {std::pair{550.0f, 150.0f}, {700.0f, 0.0f}, {0.0f, 700.0f}}) {
    level.boss->ChangeHealth(health);
    level.gm->UpdateTavrin3Health();
    EXPECT_FLOAT_EQ(level.bar->value, shown) << health;
  }
}

TEST(LevelGameManager, FirstPersonSwitchesLocomotionItemsAndHoldersActOnTheChosen) {
  hm::Engine engine;
  // The last character is chosen, so a call that acted on character 0 by mistake would fail.
  engine.Save().WriteInt(keys::CurrentPlayer, 2);
  Level level(engine);
  auto* controller = level.players[2]->Get<hm::PlayerController>();
  level.gm->SetFirstPersonCamera(true);
  EXPECT_EQ(controller->GetLocomotion(), hm::Locomotion::OnlyStrafe);
  EXPECT_TRUE(controller->rotateByCamera);
  level.gm->SetFirstPersonCamera(false);
  EXPECT_EQ(controller->GetLocomotion(), hm::Locomotion::FreeWithStrafe);
  EXPECT_FALSE(controller->rotateByCamera);

  auto* items = level.players[2]->Get<MyMainPlayerItemsHolder>();
  level.gm->HideItem(1);
  EXPECT_FALSE(items->items[1]->IsShown());
  level.gm->ShowItem(1);
  EXPECT_TRUE(items->items[1]->IsShown());
  level.gm->ShowItem(2);  // beyond the list: an error, nothing else
  EXPECT_EQ(engine.GetLog().ErrorCount(), 1u);
  level.gm->ShowHidePlateReference(false);
  EXPECT_FALSE(level.players[2]->Get<MyPlayerHolderManager>()->plateHolder_Reference->IsShown());
  // Character 0 is hidden in this level, yet its plate still counts as shown, so IsShown tells the
  // object's own state and not its parent's.
  EXPECT_TRUE(level.players[0]->Get<MyPlayerHolderManager>()->plateHolder_Reference->IsShown());
  level.gm->PlayerJumpAnimator();
  EXPECT_EQ(level.players[2]->Get<hm::Animator>()->lastState, "Jump");
}

TEST(LevelGameManager, GoingToTheMenuOrRestartingWhilePausedResumesTime) {
  for (bool restart : {false, true}) {
    hm::Engine engine;
    Level level(engine);
    // Without resuming, the next scene would start frozen, because the time scale belongs to the
    // engine and not to the scene.
    engine.SetTimeScale(0);
    restart ? level.gm->Scene_Restart() : level.gm->Scene_MainMenu();
    // Time resumes during the call; the scene itself changes in the frame that follows.
    EXPECT_EQ(engine.TimeScale(), 1.0f);
    engine.Frame();
    EXPECT_EQ(engine.ActiveSceneIndex(), restart ? 1 : 0);
  }
}

// --- level settings ---

TEST(LevelSettings, CheckpointsPayOncePerLoadAndOnlyWhenHigher) {
  hm::Engine engine;
  Level level(engine);
  auto& save = engine.Save();
  struct Step {
    std::int32_t id;
    std::int32_t coins, cups;
    const char* label;
  };
  // A checkpoint pays ten coins times its number, but only above the highest one reached in this
  // load. 1 pays 10 and 3 pays 30, making 40; after that 2, a second 3, 0 and -4 add nothing.
  const Step steps[] = {{1, 10, 1, "1"}, {3, 40, 3, "3"}, {2, 40, 3, "3"}, {3, 40, 3, "3"}, {0, 40, 3, "3"}, {-4, 40, 3, "3"}};
  for (const Step& s : steps) {
    level.settings->AddCoinOnCheckPoint(s.id);
    SCOPED_TRACE(s.id);
    EXPECT_EQ(save.ReadInt(keys::Coins, 0), s.coins);
    EXPECT_EQ(save.ReadInt(keys::Cups, 0), s.cups);
    EXPECT_EQ(level.cups->text, s.label);
  }
  EXPECT_EQ(level.settings->currentCheckPoint, 3);
}

TEST(LevelSettings, TheNotificationReadsThePayAndShowsAfterItsDelayForFourSeconds) {
  hm::Engine engine;
  Level level(engine);
  level.settings->AddCoinOnCheckPoint(3);
  EXPECT_FALSE(level.hud->IsDisplayed());
  // The frames add up to 0.05, 0.15, 3.95 and 4.15 seconds. The message must be missing at the
  // first, visible at the next two and gone at the last.
  engine.Frame(0.05);
  EXPECT_FALSE(level.hud->IsDisplayed());
  engine.Frame(0.1);
  ASSERT_TRUE(level.hud->IsDisplayed());
  EXPECT_EQ(level.hud->DisplayedText(), "Checkpoint + 30");
  EXPECT_EQ(level.hud->DisplayedIcon().name, "CheckBox");
  engine.Frame(3.8);
  EXPECT_TRUE(level.hud->IsDisplayed());
  engine.Frame(0.2);
  EXPECT_FALSE(level.hud->IsDisplayed());
}

TEST(LevelSettings, BestCheckpointOnlyGrowsAndAHugeNumberPaysWithoutOverflow) {
  hm::Engine engine;
  // The saved best is already above the checkpoint reached first, so the two rules separate: the
  // best stays 5, but this load has paid nothing yet and 7 + 30 = 37 coins result.
  engine.Save().WriteInt(keys::Cups, 5);
  engine.Save().WriteInt(keys::Coins, 7);
  Level level(engine);
  level.settings->AddCoinOnCheckPoint(3);
  EXPECT_EQ(engine.Save().ReadInt(keys::Cups, 0), 5);
  EXPECT_EQ(engine.Save().ReadInt(keys::Coins, 0), 37);
  // Ten times this number does not fit in an int, and neither does adding the capped pay to the 37
  // coins, so both the product and the balance must be held at the limit.
  level.settings->AddCoinOnCheckPoint(INT32_MAX);
  EXPECT_EQ(engine.Save().ReadInt(keys::Coins, 0), INT32_MAX) << "10 x id is held at the largest int";
  EXPECT_EQ(engine.Save().ReadInt(keys::Cups, 0), INT32_MAX);
  engine.Frame(0.2);
  EXPECT_EQ(level.hud->DisplayedText(), "Checkpoint + 2147483647");
}

TEST(LevelSettings, ReviveSpendsALifeOnlyWhenItCanRevive) {
  struct Case {
    const char* name;
    std::int32_t lives;
    bool checkpoint;
    std::int32_t livesAfter;
    bool moved, shopShown;
  };
  // A life is spent only when both a life and a checkpoint are there. Without lives the shop opens
  // with the error sound; with lives but no checkpoint nothing changes at all.
  for (const Case& c : {Case{"no lives", 0, true, 0, false, true}, Case{"one life", 1, true, 0, true, false},
                        Case{"no checkpoint", 2, false, 2, false, false}, Case{"below zero", -3, true, -3, false, true}}) {
    SCOPED_TRACE(c.name);
    hm::Engine engine;
    engine.Save().WriteInt(keys::Lifes, c.lives);
    Level level(engine);
    // Paused beforehand, so the time scale shows whether the revive went through: 1 after a move,
    // otherwise still 0.
    engine.SetTimeScale(0);
    if (c.checkpoint) level.settings->SetLastCheckPoint(&level.checkpoint->GetTransform());
    level.settings->RevivePlayer();
    EXPECT_EQ(engine.Save().ReadInt(keys::Lifes, 3), c.livesAfter);
    // The checkpoint's x is 5, so standing there tells that the character was moved.
    EXPECT_EQ(level.Chosen().GetTransform().Position().x == 5, c.moved);
    EXPECT_EQ(engine.TimeScale(), c.moved ? 1.0f : 0.0f);
    EXPECT_EQ(level.shop->IsShown(), c.shopShown);
    const auto& history = level.sfx->History();
    // The history is tested for being empty first, because back() on an empty list is undefined.
    EXPECT_EQ(!history.empty() && history.back() == "once Error", c.shopShown);
    // The single case that revives had one life, so the label must now show x0.
    if (c.moved) {
      EXPECT_EQ(level.lives->text, "x0");
    }
  }
}

TEST(LevelSettings, SensitivityAndVolumesRestoreAndSave) {
  hm::Engine engine;
  Level level(engine);
  EXPECT_FLOAT_EQ(level.sfx->Volume(), 0.5f);
  EXPECT_FLOAT_EQ(level.audio->value, 0.5f);
  EXPECT_FLOAT_EQ(level.camera->value, 0.5f);
  // The touch sensitivity is half the slider: the default 0.5 gives 0.25, and the slider at 1
  // gives 0.5 on both axes. The store keeps the slider's value, not the halved one.
  EXPECT_FLOAT_EQ(level.touch->sensitivityX, 0.25f);
  EXPECT_FLOAT_EQ(level.touch->sensitivityY, 0.25f);
  // The slider is moved first, because Change_Sensitivity takes its new value from there. The
  // volume change below works the same way.
  level.camera->Move(1.0f);
  level.settings->Change_Sensitivity();
  EXPECT_FLOAT_EQ(level.touch->sensitivityX, 0.5f);
  EXPECT_FLOAT_EQ(level.touch->sensitivityY, 0.5f);
  EXPECT_FLOAT_EQ(engine.Save().ReadFloat(keys::CameraSens, 0), 1.0f);
  level.audio->Move(0.2f);
  level.settings->Change_Audio();
  EXPECT_FLOAT_EQ(level.sfx->Volume(), 0.2f);
  EXPECT_FLOAT_EQ(engine.Save().ReadFloat(keys::AudioSFX, 0), 0.2f);
  // The argument 0 stops time and 1 lets it run again.
  level.settings->PauseGame(0);
  EXPECT_EQ(engine.TimeScale(), 0.0f);
  level.settings->PauseGame(1);
  EXPECT_EQ(engine.TimeScale(), 1.0f);
}

// --- camera views ---

struct ViewState {
  std::int32_t state;
  bool firstPerson;
};

// Reads the current state and derives first person from the camera's layer mask. It also checks
// that the camera uses the list belonging to that state, so each call is a test in itself. The
// state must be a valid index into the lists.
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
    // One press more than there are lists, so the cycle is seen to wrap. Five lists give 1, 2, 3,
    // 4, 0, 1; two give 1, 0, 1; a single list stays at 0.
    for (int press = 0; press < n + 1; ++press) {
      level.view->ChangeCameraState();
      const ViewState v = Observe(level);
      states.push_back(v.state);
      EXPECT_EQ(engine.Save().ReadInt(keys::CurrentCameraState, -1), v.state);
      // The last list is first person only when there are at least two; a single list remains a
      // normal view.
      const bool fp = n >= 2 && v.state == n - 1;
      EXPECT_EQ(v.firstPerson, fp);
      EXPECT_EQ(level.players[0]->Get<hm::PlayerController>()->rotateByCamera, fp);
    }
    std::vector<std::int32_t> expected;
    for (int press = 0; press < n + 1; ++press) expected.push_back(n == 1 ? 0 : (press + 1) % n);
    EXPECT_EQ(states, expected);
  }
}

TEST(CameraView, TheRestoreTreatsTheLastListAsFirstPersonAndMendsABadSave) {
  struct Case {
    int lists;
    std::int32_t saved;
    std::int32_t state;
    bool firstPerson;
    std::size_t errors;
  };
  // State 4 is first person with five lists but not with six, so the rule follows the length of
  // the list and not a fixed number. The saved values 7 and -2 lie outside five lists and fall
  // back to 0 with one error.
  for (const Case& c : {Case{5, 0, 0, false, 0}, Case{5, 4, 4, true, 0}, Case{6, 4, 4, false, 0}, Case{6, 5, 5, true, 0},
                        Case{5, 7, 0, false, 1}, Case{5, -2, 0, false, 1}}) {
    SCOPED_TRACE(std::to_string(c.lists) + " lists, saved " + std::to_string(c.saved));
    hm::Engine engine;
    engine.Save().WriteInt(keys::CurrentCameraState, c.saved);
    Level level(engine, c.lists);
    const ViewState v = Observe(level);
    EXPECT_EQ(v.state, c.state);
    EXPECT_EQ(v.firstPerson, c.firstPerson);
    // Restoring another view must not write the mask from allLayers, which would leave 0b1111
    // here.
    EXPECT_EQ(level.cam->drawnLayers.bits, c.firstPerson ? 0b0111u : 0xFFFFFFFFu) << "other views keep the scene's mask";
    EXPECT_EQ(level.players[0]->Get<hm::PlayerController>()->GetLocomotion(),
              c.firstPerson ? hm::Locomotion::OnlyStrafe : hm::Locomotion::FreeWithStrafe);
    EXPECT_EQ(engine.GetLog().ErrorCount(), c.errors);
  }
}

TEST(CameraView, NoListsLogsOneErrorAndChangesNothing) {
  hm::Engine engine;
  Level level(engine, 0);
  // The creation step reports the empty list once, and the press below adds a second error.
  EXPECT_EQ(engine.GetLog().ErrorCount(), 1u);
  level.view->ChangeCameraState();
  EXPECT_EQ(engine.GetLog().ErrorCount(), 2u);
  // With nothing to switch to, neither the camera nor the store may change, so no state is saved
  // that a later load would have to restore.
  EXPECT_EQ(level.tpc->SwitchCount(), 0u);
  EXPECT_FALSE(engine.Save().Has(std::string(keys::CurrentCameraState)));
}

}  // namespace
}  // namespace hollowmere
