// The controller kit's attack: what the character does when the player attacks, by what
// it holds in its hands (its item manager's `equipped`): the sword swings and hits,
// once, everyone within its reach in the arc in front of the character; the bow shoots
// an arrow that flies straight and hits the first thing on its way. While the throw is
// readied (the character's throw entries call SetThrowReady), an attack throws a small
// body in an arc instead, which hurts whom it hits. Hits are TakeDamage on the health
// controller hit. A character that is down, or a game paused, attacks not at all. The
// character the player steers takes the input's attack and throw presses.
// Lives with the character's object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "core/Component.h"
#include "core/Event.h"
#include "core/Ref.h"
#include "core/Status.h"
#include "kits/controller/Projectile.h"

namespace hm {

class HealthController;

class CharacterAttack : public Component {
 public:
  std::string swordItem = "Sword";  // the item names that pick the weapon
  std::string bowItem = "Bow";
  float swordDamage = 50;
  float swordReach = 1.5f;  // units from the character's body to the edge of whom it hits
  float swordArc = 120;     // degrees, the whole arc in front
  float swingTime = 0.5f;   // seconds from one swing to the next
  float swingHitAt = 0.2f;  // seconds into the swing when it lands
  float arrowDamage = 35;
  float arrowSpeed = 30;    // units per second
  float arrowRange = 40;    // units
  float reloadTime = 0.6f;  // seconds from one arrow to the next
  float throwDamage = 60;
  float throwSpeed = 8;     // units per second forward...
  float throwLift = 5;      // ...and up, as it leaves the hand
  float throwTime = 3;      // seconds it may fly before it is gone
  bool throwReady = false;  // set by SetThrowReady
  // The throw button, by whether a throw is ready: the level wires these to its throw
  // manager, whose entries call SetThrowReady. Neither wired: the button readies and puts
  // away the throw itself.
  Event onReadyThrow;
  Event onPutAwayThrow;

  enum class Weapon { None, Sword, Bow, Throw };
  // What an attack would do now.
  Weapon Current() const;

  // An attack: refused with a trace line (and nothing done) while the character is down,
  // the game paused, a swing or a reload still under way, or nothing usable in hand.
  [[nodiscard]] bool Attack();
  // Readies or puts away the throw (wired from the character's throw entries).
  void SetThrowReady(bool value);
  // The throw button: refused as an attack is while the character is down or the game paused.
  [[nodiscard]] bool PressThrow();

  bool IsSwinging() const { return swing_ > 0; }
  // Neither a swing nor a reload under way: an attack now would be taken.
  bool IsReady() const { return swing_ <= 0 && reload_ <= 0; }
  const std::vector<Projectile>& InFlight() const { return inFlight_; }

  // "swinging the sword", "2 arrows in flight", "throw ready"; nothing when idle.
  std::string Describe() const override;
  void CheckAuthoring(std::vector<std::string>& faults) const;

 protected:
  void OnDisable() override;
  // The player's attack and throw presses, on the character the player steers.
  void OnFrame() override;
  void OnPhysicsStep() override;

 private:
  // Whether an attack or a throw is taken now: ok, or why neither is.
  Status CanAct() const;
  void Refuse(const std::string& why) const;
  void LandSwing();
  Vec3 Hand() const;

  float swing_ = 0;     // seconds left of the swing under way
  bool landed_ = false; // the swing under way has landed
  float reload_ = 0;
  std::uint32_t shots_ = 0;  // shots made so far, each one's serial
  std::vector<Projectile> inFlight_;
};

BOOST_DESCRIBE_STRUCT(CharacterAttack, (),
                      (swordItem, bowItem, swordDamage, swordReach, swordArc, swingTime, swingHitAt, arrowDamage,
                       arrowSpeed, arrowRange, reloadTime, throwDamage, throwSpeed, throwLift, throwTime, throwReady,
                       onReadyThrow, onPutAwayThrow, Attack, SetThrowReady, PressThrow))
HM_COMPONENT(CharacterAttack);

}  // namespace hm
