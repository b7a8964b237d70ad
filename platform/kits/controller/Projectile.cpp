/*
 * Moves one shot through one time step and reports how the step ended. The step is a straight
 * stretch from the old position to the new one, tested first by a ray in the physics world and
 * then against the capsules of living fighters, and the smallest fraction along it wins. A hit
 * clears the velocity and what is left of the flight, so a further call with the same shot reports
 * Spent.
 */
#include "kits/controller/Projectile.h"

#include <algorithm>

#include "kits/controller/FightRoster.h"
#include "kits/controller/HealthController.h"
#include "physics/PhysicsWorld.h"

namespace hm {

Flight Fly(Projectile& shot, float seconds, PhysicsWorld& world, FightRoster& roster,
           const SceneObject* shooter, Vec3 gravity) {
  Flight flight;
  if (shot.left <= 0) {
    flight.outcome = Flight::Outcome::Spent;
    flight.at = shot.position;
    return flight;
  }
  Vec3 velocity = shot.velocity;
  if (shot.falls) velocity += gravity * seconds;
  // The mean of old and new velocity fits constant gravity: from rest at 10 units/s², 0.1 s falls
  // 0.05 units.
  Vec3 step = (shot.velocity + velocity) * (0.5f * seconds);
  if (shot.kind == Projectile::Kind::Arrow) {
    // The last stretch of its range is flown only as far as the range goes.
    const float len = step.Length();
    if (len > shot.left && len > 0) step = step * (shot.left / len);
    shot.left -= std::min(len, shot.left);
  } else {
    // The last step of a thrown body is not shortened, so this may go below zero.
    shot.left -= seconds;
  }
  const Vec3 from = shot.position, to = from + step;

  // Bodies and colliders first, then fighters without a body of their own (hit on their
  // capsule): whichever the stretch meets first.
  float nearest = 2;
  if (auto hit = world.RayCast(from, to, shooter)) {
    nearest = hit->fraction;
    flight.object = hit->object;
    flight.at = hit->point;
    flight.fighter = roster.FighterOf(hit->object);
    // A dead fighter's body still ends the flight, but as Stopped.
    if (flight.fighter && flight.fighter->IsDead()) flight.fighter = nullptr;
  }
  for (HealthController* f : roster.Fighters()) {
    if (f->IsDead() || &f->Object() == shooter) continue;
    const HitCapsule c = roster.CapsuleOf(*f);
    const SegmentGap gap = Gap(from, to, c.low, c.high);
    // On a tie the earlier find stays.
    if (gap.distance <= c.radius && gap.along < nearest) {
      nearest = gap.along;
      flight.fighter = f;
      flight.object = &f->Object();
      flight.at = from + step * gap.along;
    }
  }
  // Fractions on the stretch lie in 0 to 1; the starting 2 means nothing was met.
  if (nearest <= 1) {
    flight.outcome = flight.fighter ? Flight::Outcome::HitFighter : Flight::Outcome::Stopped;
    shot.position = flight.at;
    shot.velocity = {};
    shot.left = 0;
    return flight;
  }
  shot.position = to;
  shot.velocity = velocity;
  flight.at = to;
  if (shot.left <= 0) flight.outcome = Flight::Outcome::Spent;
  return flight;
}

}  // namespace hm
