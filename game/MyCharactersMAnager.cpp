#include "MyCharactersMAnager.h"

#include <algorithm>

#include "CheckedContent.h"
#include "Faults.h"
#include "SaveKeys.h"
#include "core/Engine.h"
#include "media/Animator.h"

namespace hollowmere {

void MyCharactersMAnager::OnCreate() {
  currentCharacter = GetEngine().Save().ReadInt(keys::CurrentPlayer, 0);
  if (auto* model = AT_FIELD(characters, currentCharacter)) SetShown(*model, true, *this, "characters");
  // Replaced by the saved flags on the first frame.
  for (std::size_t i = 0; i < 2 && i < charracterOwned.size(); ++i) charracterOwned[i] = 1;
}

void MyCharactersMAnager::OnFirstFrame() {
  auto& save = GetEngine().Save();
  for (std::size_t i = 0; i < charracterOwned.size(); ++i)
    charracterOwned[i] = save.ReadInt(keys::CharacterOwned(static_cast<int>(i)), 0);
  coins = save.ReadInt(keys::Coins, 0);
  if (!charracterOwned.empty()) charracterOwned[0] = 1;  // character 0 is always owned
}

// From an index the list does not have (a damaged or foreign saved "CurrentPlayer"),
// next shows the first character and previous the last, so one step lands inside.
void MyCharactersMAnager::NextCharacter() {
  const std::int64_t count = static_cast<std::int64_t>(characters.size());
  const std::int64_t next = static_cast<std::int64_t>(currentCharacter) + 1;
  currentCharacter = next < 1 || next >= count ? 0 : static_cast<std::int32_t>(next);
  ShowCurrentCharacter(currentCharacter);
  CheckCharacterAvailability(currentCharacter);
}

void MyCharactersMAnager::PrevCharacter() {
  const std::int64_t count = static_cast<std::int64_t>(characters.size());
  const std::int64_t prev = static_cast<std::int64_t>(currentCharacter) - 1;
  currentCharacter = prev < 0 || prev >= count - 1 ? static_cast<std::int32_t>(std::max<std::int64_t>(count - 1, 0))
                                                   : static_cast<std::int32_t>(prev);
  ShowCurrentCharacter(currentCharacter);
  CheckCharacterAvailability(currentCharacter);
}

void MyCharactersMAnager::ShowCurrentCharacter(std::int32_t index) {
  for (auto& model : characters) SetShown(model, false, *this, "characters");
  if (auto* model = AT_FIELD(characters, index)) SetShown(*model, true, *this, "characters");
}

void MyCharactersMAnager::CheckCharacterAvailability(std::int32_t index) {
  const std::int32_t* owned = AT_FIELD(charracterOwned, index);
  if (!owned) return;
  if (*owned != 0) {
    SET_SHOWN_FIELD(buy_Button, false);
    SET_SHOWN_FIELD(Select_Button, true);
    return;
  }
  SET_SHOWN_FIELD(buy_Button, true);
  SET_SHOWN_FIELD(Select_Button, false);
  if (const std::int32_t* price = AT_FIELD(character_price, index))
    if (hm::TextLabel* label = NEED_FIELD(price_Tmp)) label->text = std::to_string(*price);
}

void MyCharactersMAnager::BuyCharacter() {
  auto& save = GetEngine().Save();
  bool tooDear = false;
  bool bought = false;
  // The test of the balance, the flag and the payment are one transaction: another game on the
  // same data folder can neither spend the coins in between nor have its change overwritten, and
  // a character is never owned without being paid for.
  const bool kept = save.Transaction([&] {
    coins = save.ReadInt(keys::Coins, 0);
    const std::int32_t* price = AT_FIELD(character_price, currentCharacter);
    if (!price) return;
    if (coins < *price) {
      tooDear = true;
      return;
    }
    save.WriteInt(keys::CharacterOwned(currentCharacter), 1);
    if (MyConsumableManager* ledger = NEED_FIELD(consumableManager)) ledger->TakeCoins(*price);
    bought = true;
  });
  hm::AudioSource* s = (tooDear || bought) ? NEED_FIELD(sfx) : nullptr;
  // A purchase the store could not keep is no purchase: the character stays for sale.
  if (!bought || !kept) {
    if (s) s->PlayOnce(error);
    return;
  }
  if (std::int32_t* owned = AT_FIELD(charracterOwned, currentCharacter)) *owned = 1;
  SET_SHOWN_FIELD(buy_Button, false);
  SET_SHOWN_FIELD(Select_Button, true);
  if (s) s->PlayOnce(purchased);
}

void MyCharactersMAnager::SelectButton() {
  // The level reads the saved index into its own list: an index this list lacks
  // is never saved.
  hm::Ref<hm::SceneObject>* model = AT_FIELD(characters, currentCharacter);
  if (!model) return;
  GetEngine().Save().WriteInt(keys::CurrentPlayer, currentCharacter);
  if (!Need(*model, *this, "characters")) return;
  if (hm::Animator* animator = (*model)->Get<hm::Animator>()) animator->Play("Victory");
  else LogFault(*this, "character " + std::to_string(currentCharacter) + " has no animator");
}

void MyCharactersMAnager::UpdateCoins(std::int32_t amount) {
  if (MyConsumableManager* ledger = NEED_FIELD(consumableManager)) ledger->AddCoins(amount);
}

// Not said as rules: it tells the content check the shop's size, and three lists must match in length.
void MyCharactersMAnager::CheckAuthoring(std::vector<std::string>& faults) const {
  Checked(GetEngine()).shopCharacters = characters.size();  // the level's all_Players follows this list
  if (characters.size() != character_price.size() || characters.size() != charracterOwned.size())
    faults.push_back("characters, character_price and charracterOwned differ in length (" +
                     std::to_string(characters.size()) + ", " + std::to_string(character_price.size()) + ", " +
                     std::to_string(charracterOwned.size()) + ")");
}

}  // namespace hollowmere
