/*
 * Turns attack and throw presses into sword swings and flying shots, and works out whom they hurt.
 * An accepted attack only starts a timer or queues a shot; the damage is dealt later, in the
 * physics step. A swing lands once, when its hit time comes, on the fighters that pass the tests
 * of height, reach, arc and line of sight, while shots move step by step until they hit, stop or
 * run out. Fighters, hit capsules and headings come from the shared FightRoster. TakeDamage may
 * run level wiring that hides objects, this character included, so the loops that call it check
 * again what they hold.
 */
#include "kits/controller/CharacterAttack.h"

#include <algorithm>
#include <cmath>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/Text.h"
#include "core/Transform.h"
#include "input/Input.h"
#include "kits/KitTrace.h"
#include "kits/controller/FightRoster.h"
#include "kits/controller/HealthController.h"
#include "kits/controller/ItemManager.h"
#include "kits/controller/PlayerController.h"
#include "physics/PhysicsWorld.h"

namespace hm {

namespace {

constexpr float kHandHeight = 1.3f;     // above the character's origin, where shots leave
constexpr float kHandForward = 0.5f;    // ahead of it
constexpr float kVerticalReach = 1.5f;  // the sword reaches no one this far above or below

std::string NameOf(const SceneObject& o) { return o.id.empty() ? o.name : o.id; }
// Drops the height, so that reach and arc are measured along the ground.
Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }

}  // namespace

// A readied throw wins over whatever is held. An equipped item that is neither weapon gives None,
// even if a sword is carried: the carried items count only while nothing is equipped.
CharacterAttack::Weapon CharacterAttack::Current() const {
  if (throwReady) return Weapon::Throw;
  const ItemManager* items = Object().Get<ItemManager>();
  if (!items) return Weapon::Sword;  // a fighter without an inventory fights with its sword
  if (!items->equipped.empty()) {
    if (items->equipped == bowItem) return Weapon::Bow;
    if (items->equipped == swordItem) return Weapon::Sword;
    return Weapon::None;
  }
  // Nothing picked: the sword when it carries one, else the bow.
  if (items->HasItem(swordItem)) return Weapon::Sword;
  if (items->HasItem(bowItem)) return Weapon::Bow;
  return Weapon::None;
}

void CharacterAttack::Refuse(const std::string& why) const {
  TraceKit(GetEngine(), "controller", NameOf(Object()) + " cannot attack: " + why);
}

// Built from the heading alone, so a tilted character still shoots from the same height. Standing
// at (2, 0, 0) with heading 90, the hand is at (2.5, 1.3, 0).
Vec3 CharacterAttack::Hand() const {
  const Transform& t = GetTransform();
  return t.Position() + Vec3{0, kHandHeight, 0} + FightRoster::Along(FightRoster::Heading(Object())) * kHandForward;
}

// The first reason that applies is the one traced. An object without a HealthController is never
// counted as down.
Status CharacterAttack::CanAct() const {
  if (!IsActiveAndEnabled()) return Status::Fail("not in play");
  if (const HealthController* h = Object().Get<HealthController>(); h && h->IsDead()) return Status::Fail("down");
  if (GetEngine().TimeScale() <= 0) return Status::Fail("the game is paused");
  return {};
}

bool CharacterAttack::PressThrow() {
  if (const Status able = CanAct(); !able) {
    Refuse(able.Why());
    return false;
  }
  // With either event wired, this method leaves throwReady alone: it changes only if the wiring
  // calls SetThrowReady. The press counts as taken either way.
  const Event& wired = throwReady ? onPutAwayThrow : onReadyThrow;
  if (onReadyThrow.Empty() && onPutAwayThrow.Empty()) SetThrowReady(!throwReady);
  else wired.Invoke();
  return true;
}

bool CharacterAttack::Attack() {
  if (const Status able = CanAct(); !able) {
    Refuse(able.Why());
    return false;
  }
  const Weapon weapon = Current();
  const std::string who = NameOf(Object());
  const Vec3 ahead = FightRoster::Along(FightRoster::Heading(Object()));
  switch (weapon) {
    case Weapon::None:
      Refuse("nothing in hand");
      return false;
    case Weapon::Sword:
      if (swing_ > 0) {
        Refuse("still swinging");
        return false;
      }
      // Kept above zero even for a swingTime of 0, because the physics step lands a swing only
      // while swing_ is positive.
      swing_ = std::max(swingTime, 1e-3f);
      landed_ = false;
      TraceKit(GetEngine(), "controller", who + " swings the sword");
      return true;
    case Weapon::Bow: {
      if (reload_ > 0) {
        Refuse("still reloading");
        return false;
      }
      // The bow and the throw share this timer, so a throw readied right after an arrow waits out
      // the arrow's reload.
      reload_ = std::max(0.0f, reloadTime);
      Projectile shot;
      shot.kind = Projectile::Kind::Arrow;
      shot.position = Hand();
      shot.velocity = ahead * std::max(0.0f, arrowSpeed);
      shot.damage = arrowDamage;
      // Set from a distance here, but from a time for a thrown body.
      shot.left = std::max(0.0f, arrowRange);
      shot.serial = ++shots_;
      inFlight_.push_back(shot);
      TraceKit(GetEngine(), "controller", who + " shoots an arrow");
      return true;
    }
    case Weapon::Throw: {
      if (reload_ > 0) {
        Refuse("still throwing");
        return false;
      }
      reload_ = std::max(0.0f, reloadTime);
      Projectile shot;
      shot.kind = Projectile::Kind::Thrown;
      shot.position = Hand();
      // The only shot that starts with a lift: with the default fields and heading 0 it leaves at
      // (0, 5, 8). The speed is not clamped, as a negative one is allowed.
      shot.velocity = ahead * throwSpeed + Vec3{0, throwLift, 0};
      shot.damage = throwDamage;
      shot.left = std::max(0.0f, throwTime);
      shot.falls = true;
      shot.serial = ++shots_;
      inFlight_.push_back(shot);
      TraceKit(GetEngine(), "controller", who + " throws");
      return true;
    }
  }
  return false;
}

void CharacterAttack::SetThrowReady(bool value) {
  if (throwReady == value) return;
  throwReady = value;
  TraceKit(GetEngine(), "controller", NameOf(Object()) + (value ? " readies a throw" : " puts the throw away"));
}

void CharacterAttack::OnDisable() {
  // Hidden (a restart, another character): nothing it began goes on.
  swing_ = reload_ = 0;
  // This can happen in the middle of OnPhysicsStep's loop, when a hit's wiring hides this
  // character; the loop looks for the emptied list and stops.
  inFlight_.clear();
}

void CharacterAttack::OnFrame() {
  Input& input = Input::Of(GetEngine());
  // Pending only looks. A press is taken further down, once this is known to be the steered
  // character, so the others leave it for that one.
  if (!input.Pending(Button::Attack) && !input.Pending(Button::Throw)) return;  // most frames
  const PlayerController* steered = PlayerController::Playing(GetEngine());
  if (!steered || &steered->Object() != &Object()) return;
  // Refused presses never get here: the input refuses them while down, paused or in an advert.
  if (input.TakePress(Button::Attack)) static_cast<void>(Attack());  // a refusal is traced
  // Taken after the attack: when both presses come in one frame, the attack still goes by the
  // throw state from before it.
  if (input.TakePress(Button::Throw)) static_cast<void>(PressThrow());
}

void CharacterAttack::LandSwing() {
  // Set before any damage is dealt. On the swing's last step swing_ is already 0, so a hit's
  // wiring may start a new swing, and setting this afterwards would mark that one as landed.
  landed_ = true;
  const HealthController* self = Object().Get<HealthController>();
  FightRoster& roster = FightRoster::Of(GetEngine());
  const HitCapsule mine = self ? roster.CapsuleOf(*self) : HitCapsule{};
  const Vec3 me = GetTransform().Position();
  // Without a health controller the swing starts from a point 0.9 above the origin, with no body
  // radius.
  const Vec3 centre = self ? mine.Centre() : me + Vec3{0, 0.9f, 0};
  const Vec3 ahead = FightRoster::Along(FightRoster::Heading(Object()));
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  // Who is hit is settled first: a hit's wiring may hide or show others.
  std::vector<Ref<HealthController>> hit;
  for (HealthController* f : roster.Fighters()) {
    if (f == self || &f->Object() == &Object() || f->IsDead()) continue;
    const HitCapsule c = roster.CapsuleOf(*f);
    const Vec3 them = f->GetTransform().Position();
    if (std::fabs(them.y - me.y) > kVerticalReach) continue;
    const Vec3 to = Flat(c.Centre() - centre);
    // The space between the two bodies, not their centres: centres 2.2 apart with radii of 0.4
    // leave 1.4, within the default reach of 1.5. Overlapping bodies give a negative gap, which
    // passes.
    const float gap = to.Length() - c.radius - (self ? mine.radius : 0.0f);
    if (gap > swordReach) continue;
    // Centres in line vertically give no direction to measure, so such a target counts as in
    // front.
    if (to.Length() > 1e-4f) {
      // Rounding can push the cosine just past 1, where acos gives no number. The arc is halved
      // for each side: at 120, a target 50 degrees off is hit and one 70 degrees off is not.
      const float cosine = std::clamp(Dot(ahead, to / to.Length()), -1.0f, 1.0f);
      if (std::acos(cosine) * 57.29578f > swordArc * 0.5f + 1e-3f) continue;
    }
    // Not through a wall.
    if (auto wall = world.RayCast(centre, c.Centre(), &Object()); wall && !roster.FighterOf(wall->object)) continue;
    // A ray stopped by some other fighter also gets here, so one swing can hit several standing in
    // line.
    hit.emplace_back(f);
  }
  const std::string who = NameOf(Object());
  if (hit.empty()) TraceKit(GetEngine(), "controller", who + "'s swing hits nothing");
  for (const Ref<HealthController>& r : hit) {
    HealthController* f = r.get();
    // An earlier hit's wiring may have removed this one or brought it down.
    if (!f || f->IsDead()) continue;
    TraceKit(GetEngine(), "controller",
             who + "'s sword hits " + QuoteText(NameOf(f->Object())) + " for " + FormatFloat(swordDamage));
    f->TakeDamage(swordDamage);
  }
}

void CharacterAttack::OnPhysicsStep() {
  const float dt = static_cast<float>(GetEngine().FixedStep());
  if (swing_ > 0) {
    // Time into the swing before this step. The swing lands in the step that reaches swingHitAt,
    // with a little allowance for rounding; a hit time beyond the swing's end is cut to swingTime,
    // so it lands on the last step.
    const float before = std::max(swingTime, 1e-3f) - swing_;
    swing_ = std::max(0.0f, swing_ - dt);
    if (!landed_ && before + dt >= std::min(swingHitAt, swingTime) - 1e-6f) LandSwing();
  }
  reload_ = std::max(0.0f, reload_ - dt);
  if (inFlight_.empty()) return;
  PhysicsWorld& world = PhysicsWorld::Of(GetEngine());
  FightRoster& roster = FightRoster::Of(GetEngine());
  const Vec3 gravity = world.Gravity();
  const std::string who = NameOf(Object());
  // Flown in the order shot; each outcome acts before the next one flies.
  std::size_t kept = 0;
  const std::size_t flying = inFlight_.size();
  for (std::size_t i = 0; i < flying && i < inFlight_.size(); ++i) {
    // A copy, because a hit's wiring may call Attack, whose push_back can move the whole list.
    Projectile shot = inFlight_[i];
    const Flight f = Fly(shot, dt, world, roster, &Object(), gravity);
    switch (f.outcome) {
      case Flight::Outcome::Flying:
        // kept never passes i, so this overwrites no shot still to be flown. If the second of
        // three hits, the third moves into its slot and two remain.
        inFlight_[kept++] = shot;
        break;
      case Flight::Outcome::HitFighter:
        TraceKit(GetEngine(), "controller",
                 who + "'s " + shot.Name() + " hits " + QuoteText(NameOf(f.fighter->Object())) + " for " +
                     FormatFloat(shot.damage));
        f.fighter->TakeDamage(shot.damage);
        break;
      case Flight::Outcome::Stopped:
        TraceKit(GetEngine(), "controller",
                 who + "'s " + shot.Name() + " stops at " + QuoteText(f.object ? NameOf(*f.object) : "?"));
        break;
      case Flight::Outcome::Spent:
        TraceKit(GetEngine(), "controller", who + "'s " + shot.Name() + " falls spent");
        break;
    }
    // The loop itself never shrinks the list, so empty means OnDisable cleared it. Going on could
    // let the resize below bring back blank shots.
    if (inFlight_.empty()) return;  // the hit's wiring hid the character
  }
  // Shot by a hit's wiring meanwhile: flies from the next step.
  for (std::size_t j = flying; j < inFlight_.size(); ++j) inFlight_[kept++] = inFlight_[j];
  inFlight_.resize(kept);
}

std::string CharacterAttack::Describe() const {
  std::string d;
  auto add = [&d](const std::string& part) { d += (d.empty() ? "" : ", ") + part; };
  if (swing_ > 0) add("swinging the sword");
  if (throwReady) add("throw ready");
  std::size_t arrows = 0, thrown = 0;
  for (const Projectile& p : inFlight_) (p.kind == Projectile::Kind::Arrow ? arrows : thrown) += 1;
  if (arrows) add(std::to_string(arrows) + (arrows == 1 ? " arrow" : " arrows") + " in flight");
  if (thrown) add(std::to_string(thrown) + (thrown == 1 ? " thrown body" : " thrown bodies") + " in flight");
  return d;
}

void CharacterAttack::CheckAuthoring(std::vector<std::string>& faults) const {
  const std::pair<const char*, float> fields[] = {
      {"swordDamage", swordDamage}, {"swordReach", swordReach},   {"swordArc", swordArc},
      {"swingTime", swingTime},     {"swingHitAt", swingHitAt},   {"arrowDamage", arrowDamage},
      {"arrowSpeed", arrowSpeed},   {"arrowRange", arrowRange},   {"reloadTime", reloadTime},
      {"throwDamage", throwDamage}, {"throwTime", throwTime}};
  // Written as not-at-least-0 so that NaN, which fails every comparison, is caught along with
  // negatives; the second test is for infinity.
  for (const auto& [name, value] : fields)
    if (!(value >= 0) || !std::isfinite(value))
      faults.push_back(std::string(name) + " " + FormatFloat(value) + " is not a number of 0 or more");
  // These two may be negative, throwing backwards or downwards, so only their being finite is
  // checked.
  for (const auto& [name, value] : {std::pair{"throwSpeed", throwSpeed}, std::pair{"throwLift", throwLift}})
    if (!std::isfinite(value)) faults.push_back(std::string(name) + " is not a number");
}

}  // namespace hm
