/*
 * Picks the character that plays from a saved index, shows it, and passes the level's events on to
 * it. OnCreate settles currentPlayerIndex, and ChosenPlayer turns that index into an object for
 * the other methods; OnChosen builds on it to fetch one component and log a fault when it is
 * missing. Kill and revive go out as numbered entries on two event lists, the character's own and
 * the level's. The controller and animator are looked up once in OnCreate and kept, so
 * SetFirstPersonCamera and PlayerJumpAnimator depend on it having run. The two check methods test
 * the same assumptions on the authored scene.
 */
#include "MyGameMAnager.h"

#include <cstdio>

#include "00_Hollowmere/MyScripts/MyAdsManager.h"
#include "CheckedContent.h"
#include "Faults.h"
#include "MyMainPlayerItemsHolder.h"
#include "MyPlayerHolderManager.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "physics/RigidBody.h"

namespace hollowmere {

namespace {
// Positions in the authored event lists, so a change here needs the same change in the scenes. A
// character's own list is fired with all four, the level's list with the first two.
constexpr std::int32_t kKillEntry = 0, kReviveEntry = 1, kThrowOnEntry = 2, kThrowOffEntry = 3;
// Boss health and bar length must stay equal, because the bar shows their difference;
// CheckAuthoring also spells out 700 in its message.
constexpr std::int32_t kBossHealth = 700;
constexpr float kBossBar = 700.0f;

// The id is preferred, and the name stands in when the id is empty.
std::string Named(const hm::SceneObject& o) { return "'" + (o.id.empty() ? o.name : o.id) + "'"; }

// %g drops trailing zeros, so 700.0f reads "700" where std::to_string would give "700.000000".
std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}
}  // namespace

// The index is read and corrected before ChosenPlayer uses it, and the object is shown before its
// controller and animator are looked up. With an empty list or an unset entry both references stay
// as the scene left them.
void MyGameMAnager::OnCreate() {
  currentPlayerIndex = GetEngine().Save().ReadInt(keys::CurrentPlayer, 0);
  if (all_Players.empty()) {
    LogFault(*this, "all_Players is empty: no character plays");
    return;
  }
  // The sign is tested before the cast to an unsigned type. With 4 characters a saved 5 falls back
  // to 0 for this level, while the save keeps 5.
  if (currentPlayerIndex < 0 || static_cast<std::size_t>(currentPlayerIndex) >= all_Players.size()) {
    // Not rewritten: the shop's own list may still hold that character.
    LogFault(*this, "the saved CurrentPlayer " + std::to_string(currentPlayerIndex) + " is not an index of all_Players (" +
                        std::to_string(all_Players.size()) + "): character 0 plays");
    currentPlayerIndex = 0;
  }
  hm::SceneObject* chosen = ChosenPlayer();
  if (!chosen) return;
  chosen->Show();
  thirdPersonController = hm::Ref<hm::PlayerController>(chosen->Get<hm::PlayerController>());
  playerAnimator = hm::Ref<hm::Animator>(chosen->Get<hm::Animator>());
}

void MyGameMAnager::OnFirstFrame() {
  if (all_Players.empty() || ai_Headtrack.empty()) return;  // an empty list was reported on creation
  hm::SceneObject* chosen = ChosenPlayer();
  if (!chosen) return;
  // An unset entry is skipped and the remaining heads still get their target.
  for (auto& ref : ai_Headtrack)
    if (hm::AIHeadTrack* head = Need(ref, *this, "an ai_Headtrack entry")) head->SetMainLookTarget(&chosen->GetTransform());
}

// Looks the object up anew on each call. Changing currentPlayerIndex later would redirect the
// methods that come through here, but not thirdPersonController and playerAnimator, which were
// taken in OnCreate.
hm::SceneObject* MyGameMAnager::ChosenPlayer() {
  hm::Ref<hm::SceneObject>* entry = AT_FIELD(all_Players, currentPlayerIndex);
  return entry ? Need(*entry, *this, "the chosen entry of all_Players") : nullptr;
}

// The text in what serves only the fault message; T alone decides what is looked up, so the two
// must be kept in step by hand. The body can stay in this source file because the template is
// private and used only here.
template <class T>
T* MyGameMAnager::OnChosen(std::string_view what) {
  hm::SceneObject* chosen = ChosenPlayer();
  if (!chosen) return nullptr;
  T* c = chosen->Get<T>();
  if (!c) LogFault(*this, "the chosen character " + Named(*chosen) + " has no " + std::string(what));
  return c;
}

void MyGameMAnager::FireOwnEntry(std::int32_t entry) {
  if (hm::DelayedEventList* list = OnChosen<hm::DelayedEventList>("DelayedEventList")) list->Fire(entry);
}

void MyGameMAnager::FireLevelEntry(std::int32_t entry) {
  if (hm::DelayedEventList* list = NEED_FIELD(eventWithDelay)) list->Fire(entry);
}

// The index goes to the holder as it is; CheckItemIndex compares the wired values with the item
// lists beforehand.
void MyGameMAnager::ShowItem(std::int32_t index) {
  if (auto* holder = OnChosen<MyMainPlayerItemsHolder>("MyMainPlayerItemsHolder")) holder->ShowHideItem(true, index);
}

void MyGameMAnager::HideItem(std::int32_t index) {
  if (auto* holder = OnChosen<MyMainPlayerItemsHolder>("MyMainPlayerItemsHolder")) holder->ShowHideItem(false, index);
}

// The level's entry fires before the character's own, the reverse of RevivePlayer. The ad comes
// last and is skipped when there is no ads manager.
void MyGameMAnager::TriggerKillPlayer() {
  FireLevelEntry(kKillEntry);
  FireOwnEntry(kKillEntry);
  if (MyAdsManager* ads = StaticInstance<MyAdsManager>::Instance(GetEngine())) ads->ShowInterstitialAds();
}

void MyGameMAnager::ShowButtons(bool value) {
  for (auto& button : buttonsToHide) SetShown(button, value, *this, "a buttonsToHide entry");
}

void MyGameMAnager::ShowHidePlateReference(bool value) {
  if (auto* holders = OnChosen<MyPlayerHolderManager>("MyPlayerHolderManager"))
    SetShown(holders->plateHolder_Reference, value, *this, "the chosen character's plateHolder_Reference");
}

void MyGameMAnager::ShowHideChaireReference(bool value) {
  if (auto* holders = OnChosen<MyPlayerHolderManager>("MyPlayerHolderManager"))
    SetShown(holders->Chair1Holder_Reference, value, *this, "the chosen character's Chair1Holder_Reference");
}

// Locomotion and camera rotation are switched as a pair: true gives strafing only with the body
// turned by the camera, false undoes both.
void MyGameMAnager::SetFirstPersonCamera(bool value) {
  hm::PlayerController* controller = NEED_FIELD(thirdPersonController);
  if (!controller) return;
  controller->SetLocomotion(value ? hm::Locomotion::OnlyStrafe : hm::Locomotion::FreeWithStrafe);
  controller->SetRotateByCamera(value);
}

// The character is moved before the revive entries fire, so whatever they start finds it at the
// checkpoint. Without a chosen character the level's entry still fires and time still runs again.
void MyGameMAnager::RevivePlayer(hm::Transform* checkpoint) {
  if (!checkpoint) return;
  if (hm::SceneObject* chosen = ChosenPlayer()) {
    chosen->GetTransform().SetPosition(checkpoint->Position());
    chosen->GetTransform().SetRotation(checkpoint->Rotation());
  }
  FireOwnEntry(kReviveEntry);
  FireLevelEntry(kReviveEntry);
  GetEngine().SetTimeScale(1);
}

// Moves the character only: no event entry fires and the time scale is left alone.
void MyGameMAnager::MovePlayerToPostion(hm::Transform* newTransform) {
  if (!newTransform) {
    LogFault(*this, "MovePlayerToPostion was given no transform");
    return;
  }
  if (hm::SceneObject* chosen = ChosenPlayer()) {
    chosen->GetTransform().SetPosition(newTransform->Position());
    chosen->GetTransform().SetRotation(newTransform->Rotation());
  }
}

void MyGameMAnager::Scene_Restart() {
  hm::Engine& engine = GetEngine();
  // The scale is set on the engine and may be 0 while the level is paused, so it goes back to 1
  // before the load.
  engine.SetTimeScale(1);
  engine.LoadScene(engine.ActiveSceneIndex());
}

void MyGameMAnager::Scene_MainMenu() {
  GetEngine().SetTimeScale(1);
  GetEngine().LoadScene(0);
}

hm::ItemManager* MyGameMAnager::ReturnItemManager() { return OnChosen<hm::ItemManager>("ItemManager"); }

// Keeps no state, so a repeated call with the same value fires the same entry again.
void MyGameMAnager::EnableThrowManager(bool active) { FireOwnEntry(active ? kThrowOnEntry : kThrowOffEntry); }

void MyGameMAnager::RestetTavrinPart3Health() {
  if (hm::AICombatController* boss = NEED_FIELD(tavrinPart3_Controller)) {
    // The maximum goes first because the kit holds health at the maximum; a lower old maximum
    // would cut the 700 short.
    boss->ChangeMaxHealth(kBossHealth);
    boss->ChangeHealth(kBossHealth);
  }
  if (hm::Slider* bar = NEED_FIELD(tavrinPart3_Slider)) bar->SetValue(0);
}

void MyGameMAnager::UpdateTavrin3Health() {
  hm::AICombatController* boss = NEED_FIELD(tavrinPart3_Controller);
  hm::Slider* bar = NEED_FIELD(tavrinPart3_Slider);
  // The bar fills as the boss loses health: 700 left gives 0, 450 left gives 250, and 0 left gives
  // 700.
  if (boss && bar) bar->SetValue(kBossBar - boss->Health());
}

void MyGameMAnager::PlayerJumpAnimator() {
  if (hm::Animator* animator = NEED_FIELD(playerAnimator)) animator->Play("Jump");
}

// What each character must carry, checked character by character, and the boss bar's range.
void MyGameMAnager::CheckAuthoring(std::vector<std::string>& faults) const {
  // The comparison is made only when the shop's character count is known. A shop of 5 against 4
  // players here is a fault, since the fifth could be chosen and not found.
  const auto& shop = Checked(GetEngine()).shopCharacters;
  if (shop && all_Players.size() < *shop)
    faults.push_back("all_Players has " + std::to_string(all_Players.size()) + " characters, fewer than the shop's " +
                     std::to_string(*shop));
  for (std::size_t i = 0; i < all_Players.size(); ++i) {
    const hm::SceneObject* p = all_Players[i].get();
    const std::string who = "character " + std::to_string(i);
    if (!p) {
      faults.push_back(who + " of all_Players is not set");
      continue;
    }
    const std::string named = who + " " + Named(*p);
    const std::pair<const char*, bool> needs[] = {
        {"PlayerController", p->Get<hm::PlayerController>() != nullptr},
        {"Animator", p->Get<hm::Animator>() != nullptr},
        {"DelayedEventList", p->Get<hm::DelayedEventList>() != nullptr},
        {"ItemManager", p->Get<hm::ItemManager>() != nullptr},
        {"MyMainPlayerItemsHolder", p->Get<MyMainPlayerItemsHolder>() != nullptr},
        {"MyPlayerHolderManager", p->Get<MyPlayerHolderManager>() != nullptr},
        {"RigidBody", p->Get<hm::RigidBody>() != nullptr},
    };
    for (const auto& [type, has] : needs)
      if (!has) faults.push_back(named + " has no " + type);
    // The last entry fired is number 3, so a list of 3 is reported and a list of 4 passes. A
    // character without the list was already reported by the loop above.
    if (const auto* list = p->Get<hm::DelayedEventList>(); list && list->entries.size() <= kThrowOffEntry)
      faults.push_back(named + ": its DelayedEventList has " + std::to_string(list->entries.size()) +
                       " entries, fewer than the 4 (kill, revive, throw on, throw off) fired on it");
  }
  if (!eventWithDelay) faults.push_back("eventWithDelay is not set");
  else if (eventWithDelay->entries.size() <= kReviveEntry)
    faults.push_back("eventWithDelay has " + std::to_string(eventWithDelay->entries.size()) +
                     " entries, fewer than the 2 (kill, revive) fired on it");
  for (std::size_t i = 0; i < ai_Headtrack.size(); ++i)
    if (!ai_Headtrack[i]) faults.push_back("ai_Headtrack entry " + std::to_string(i) + " is not set");
  if (!tavrinPart3_Controller) faults.push_back("tavrinPart3_Controller is not set");
  if (const hm::Slider* bar = tavrinPart3_Slider.get()) {
    // Exact comparison works here because 0 and 700 are both represented exactly as floats.
    if (bar->minValue != 0 || bar->maxValue != kBossBar)
      faults.push_back("the boss bar tavrinPart3_Slider runs from " + Number(bar->minValue) + " to " + Number(bar->maxValue) + ", not from 0 to 700");
  } else {
    faults.push_back("tavrinPart3_Slider is not set");
  }
}

// Tests the index against each character, since any of them may be the one chosen. With 3 items
// index 2 passes and 3 is reported. Characters that are unset or have no holder are passed over,
// because CheckAuthoring reports those.
void MyGameMAnager::CheckItemIndex(std::int64_t index, std::vector<std::string>& faults) const {
  for (std::size_t i = 0; i < all_Players.size(); ++i) {
    const hm::SceneObject* p = all_Players[i].get();
    const auto* holder = p ? p->Get<MyMainPlayerItemsHolder>() : nullptr;
    if (holder && (index < 0 || static_cast<std::uint64_t>(index) >= holder->items.size()))
      faults.push_back("item " + std::to_string(index) + " is beyond the items of character " + std::to_string(i) +
                       " " + Named(*p) + " (" + std::to_string(holder->items.size()) + ")");
  }
}

}  // namespace hollowmere
