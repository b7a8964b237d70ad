#include "ViewState.h"

#include "Changes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/Transform.h"
#include "kits/ads/SimulatedAds.h"
#include "kits/controller/CharacterAttack.h"
#include "kits/controller/HealthController.h"
#include "kits/controller/PlayerController.h"
#include "media/Audio.h"
#include "media/Camera.h"
#include "media/Controls.h"
#include "media/TextLabel.h"
#include "media/UiPlacement.h"
#include "physics/RigidBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/TriggerVolume.h"
#include "scene/Registry.h"
#include "web/UrlOpener.h"

namespace hollowmere {

namespace {

// A trigger volume with no extent of its own is drawn as a cube this wide (metres).
constexpr float kTriggerSide = 2;

// Poses closer than this to the one sent are not sent again (metres, and quaternion units).
constexpr float kPoseEpsilon = 1e-4f;

bool SamePose(const Pose& a, const Pose& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= kPoseEpsilon)) return false;
  return true;
}

// `look`'s name for an object: its id, or "(name)" under its parent's key.
std::string KeyFor(const std::string& id, const std::string& name, const std::string& parentKey) {
  std::string key = ObjectKey(id, name);
  return id.empty() && !parentKey.empty() ? parentKey + "/" + key : key;
}

ViewShape ShapeOf(const hm::Collider& c) {
  ViewShape s;
  hm::Collider::Shape shape = hm::Collider::Shape::Box;
  if (!c.ParseShape(shape)) shape = hm::Collider::Shape::Box;  // the content check reports the name
  s.type = shape == hm::Collider::Shape::Box      ? ViewShape::Box
           : shape == hm::Collider::Shape::Sphere ? ViewShape::Sphere
                                                  : ViewShape::Capsule;
  s.center = {c.center.x, c.center.y, c.center.z};
  s.size = {c.size.x, c.size.y, c.size.z};
  s.radius = c.radius;
  s.height = c.height;
  return s;
}

// A shot where it is, turned from the game's forward (+z) to the way it flies.
Pose ShotPose(const hm::Projectile& shot) {
  const hm::Vec3 p = shot.position;
  hm::Quat q;
  if (const float speed = shot.velocity.Length(); speed > 1e-6f) {
    const hm::Vec3 d = shot.velocity / speed;
    const hm::Vec3 axis = hm::Cross({0, 0, 1}, d);
    const float degrees = std::acos(std::clamp(d.z, -1.0f, 1.0f)) * 57.29578f;
    q = hm::Quat::AngleAxis(degrees, axis.Length() > 1e-6f ? axis : hm::Vec3{0, 1, 0});
  }
  return {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
}

}  // namespace

void ViewChanges::Clear() {
  sceneChanged = advertChanged = statusChanged = false;
  for (auto* list : {&added, &shotsAdded, &shotPoses, &poses, &shown, &hidden, &labels, &controls, &sliders, &images,
                     &health})
    list->clear();
  removed.clear();
  sounds.clear();
  pages.clear();
}

ViewState::ViewState(hm::Engine& engine, const hm::ComponentRegistry& registry)
    : engine_(engine), registry_(registry) {}

std::int64_t ViewState::Frame() const { return engine_.FrameCount(); }

const char* ViewState::Advert() const {
  return advert_ == 1 ? "interstitial" : advert_ == 2 ? "rewarded" : "";
}

const ViewObject* ViewState::Find(std::string_view key) const {
  for (const ViewObject& v : objects_)
    if (v.key == key) return v.object ? &v : nullptr;
  return nullptr;
}

void ViewState::Track(hm::SceneObject& o, const std::string& parentKey) {
  ViewObject v;
  v.object = o;
  v.id = o.id;
  v.name = o.name;
  v.parent = parentKey;
  v.key = KeyFor(o.id, o.name, parentKey);
  // Copies of one template share an id: the second and later get "#2", "#3", as `look` counts them.
  for (int n = 2; Find(v.key); ++n) v.key = KeyFor(o.id, o.name, parentKey) + "#" + std::to_string(n);
  const hm::ComponentType* door = registry_.Find("MyOpenDoor");
  bool isDoor = false;
  for (const auto& c : o.Components())
    if (door && door->Is(*c)) isDoor = true;
  const auto* collider = o.Get<hm::Collider>();
  if (collider) v.shape = ShapeOf(*collider);
  if (o.Get<hm::PlayerController>()) v.kind = ViewKind::Character;
  else if (o.Get<hm::AICombatController>()) v.kind = ViewKind::Enemy;
  else if (isDoor) v.kind = ViewKind::Door;
  else if (o.Get<hm::TriggerVolume>()) v.kind = o.id.starts_with("checkpoint") ? ViewKind::Checkpoint : ViewKind::Trigger;
  else if (o.Get<hm::Camera>()) v.kind = ViewKind::Camera;
  else if (collider) v.kind = o.Get<hm::RigidBody>() ? ViewKind::Body : ViewKind::Ground;
  // A volume with a shape is drawn as the shape the character is tested against.
  if (const auto* volume = o.Get<hm::TriggerVolume>(); volume && v.shape.type == ViewShape::None) {
    if (hm::VolumeShape shape; volume->ShapeNow(shape)) {
      v.shape.type = shape.kind == hm::VolumeShape::Kind::Sphere ? ViewShape::Sphere : ViewShape::Box;
      v.shape.size = {volume->size.x, volume->size.y, volume->size.z};
      v.shape.radius = volume->radius;
      v.shape.center = {0, 0, 0};
    }
  }
  if ((v.kind == ViewKind::Trigger || v.kind == ViewKind::Checkpoint) && v.shape.type == ViewShape::None) {
    v.shape.type = ViewShape::Box;
    v.shape.size = {kTriggerSide, kTriggerSide, kTriggerSide};
    v.shape.center = {0, kTriggerSide / 2, 0};
  }
  if (v.kind == ViewKind::Door && v.shape.type == ViewShape::None) {
    v.shape.type = ViewShape::Box;
    v.shape.size = {4, 4, 0.5f};
    v.shape.center = {0, 2, 0};
  }
  if (const auto* place = o.Get<hm::UiPlacement>()) v.placement = place->anchor;
  v.label = o.Get<hm::TextLabel>();
  v.button = o.Get<hm::Button>();
  v.slider = o.Get<hm::Slider>();
  v.image = o.Get<hm::Image>();
  v.audio = o.Get<hm::AudioSource>();
  v.health = o.Get<hm::HealthController>();
  v.attack = o.Get<hm::CharacterAttack>();
  if (v.label) v.text = v.label->text;
  if (v.button) v.clickable = v.button->CanClick();
  if (v.slider) {
    v.range = {v.slider->value, v.slider->minValue, v.slider->maxValue};
    v.movable = v.slider->CanMove();
  }
  if (v.image) {
    v.sprite = v.image->sprite.name;
    v.picture = v.image->sprite.picture != nullptr;
  }
  if (v.audio) v.sounds = v.audio->History().size();
  if (v.health) v.hp = {v.health->Health(), v.health->MaxHealth()};
  if (v.kind == ViewKind::Plain && (v.label || v.button || v.slider || v.image || !v.placement.empty()))
    v.kind = ViewKind::Ui;
  v.posed = v.kind != ViewKind::Plain && v.kind != ViewKind::Ui;
  v.active = o.IsActive();
  if (v.posed) ReadPose(v);
  objects_.push_back(std::move(v));
}

bool ViewState::ReadPose(ViewObject& v) {
  const hm::Transform& t = v.object->GetTransform();
  const hm::Vec3 p = t.Position();
  const hm::Quat q = t.Rotation();
  const Pose now{p.x, p.y, p.z, q.x, q.y, q.z, q.w};
  v.stamp = hm::Transform::LastStamp();
  if (SamePose(now, v.pose)) return false;
  v.pose = now;
  return true;
}

void ViewState::Rebuild() {
  objects_.clear();
  // Parents come before their children in the walk, so a parent's key is known first.
  std::vector<std::pair<const hm::SceneObject*, std::size_t>> index;
  engine_.ForEachObject([&](hm::SceneObject& o) {
    std::string parentKey;
    if (const hm::SceneObject* p = o.Parent())
      for (const auto& [obj, at] : index)
        if (obj == p) parentKey = objects_[at].key;
    index.emplace_back(&o, objects_.size());
    Track(o, parentKey);
  });
  // Panels: a plain object holding controls is part of the overlay.
  for (std::size_t i = objects_.size(); i-- > 0;) {
    const ViewObject& v = objects_[i];
    if (v.kind != ViewKind::Ui || v.parent.empty()) continue;
    for (ViewObject& p : objects_)
      if (p.key == v.parent && p.kind == ViewKind::Plain) p.kind = ViewKind::Ui;
  }
  Reindex();
  shots_.clear();
  CollectShots(nullptr);
}

void ViewState::Reindex() {
  // A plain object (a manager, a sound, a group of no controls) shows nothing on the page:
  // a frame asks nothing of it, so the scene's size in such objects costs a frame nothing.
  watched_.clear();
  shooters_.clear();
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i].kind != ViewKind::Plain || objects_[i].audio) watched_.push_back(i);
    if (objects_[i].attack) shooters_.push_back(i);
  }
}

bool ViewState::Refresh(ViewChanges& changes) {
  // Gone: every entry whose object went (its children went with it), and their shots.
  std::erase_if(objects_, [&](const ViewObject& v) {
    if (v.object) return false;
    changes.removed.push_back(v.key);
    return true;
  });
  std::erase_if(shots_, [&](const ViewShot& s) {
    if (s.from) return false;
    changes.removed.push_back(s.key);
    return true;
  });
  // Made: what the table does not hold yet, walked in scene order so a parent comes first.
  const std::size_t before = objects_.size();
  if (engine_.ObjectsMade() != objectsMade_) {
    objectsMade_ = engine_.ObjectsMade();
    std::unordered_map<const hm::SceneObject*, std::size_t> known;
    known.reserve(objects_.size() * 2);
    for (std::size_t i = 0; i < objects_.size(); ++i) known.emplace(objects_[i].object.get(), i);
    engine_.ForEachObject([&](hm::SceneObject& o) {
      if (known.contains(&o)) return;
      std::string parentKey;
      if (const hm::SceneObject* p = o.Parent())
        if (const auto at = known.find(p); at != known.end()) parentKey = objects_[at->second].key;
      known.emplace(&o, objects_.size());
      Track(o, parentKey);
      changes.added.push_back(objects_.size() - 1);
    });
    // A new control makes its plain parent a panel: one made with it, told with it; one the
    // pages already hold has changed what it is, and the scene goes whole.
    for (std::size_t i = objects_.size(); i-- > before;) {
      const ViewObject& v = objects_[i];
      if (v.kind != ViewKind::Ui || v.parent.empty()) continue;
      for (std::size_t k = 0; k < objects_.size(); ++k) {
        ViewObject& p = objects_[k];
        if (p.key != v.parent || p.kind != ViewKind::Plain) continue;
        if (k < before) return false;
        p.kind = ViewKind::Ui;
      }
    }
  }
  Reindex();
  return true;
}

void ViewState::CollectShots(ViewChanges* changes) {
  // Ended: no longer in its shooter's flight.
  if (!shots_.empty())
    std::erase_if(shots_, [&](const ViewShot& s) {
      const hm::CharacterAttack* a = s.from.get();
      if (a) {
        for (const hm::Projectile& p : a->InFlight())
          if (p.serial == s.serial) return false;
      }
      if (changes) changes->removed.push_back(s.key);
      return true;
    });
  for (std::size_t i : shooters_) {
    const ViewObject& owner = objects_[i];
    const hm::CharacterAttack* a = owner.attack.get();
    if (!a || a->InFlight().empty()) continue;
    for (const hm::Projectile& p : a->InFlight()) {
      const Pose now = ShotPose(p);
      auto it = std::find_if(shots_.begin(), shots_.end(),
                             [&](const ViewShot& s) { return s.serial == p.serial && s.from.get() == a; });
      if (it != shots_.end()) {
        if (!SamePose(now, it->pose)) {
          it->pose = now;
          if (changes) changes->shotPoses.push_back(static_cast<std::size_t>(it - shots_.begin()));
        }
        continue;
      }
      ViewShot s;
      s.from = owner.attack;
      s.serial = p.serial;
      s.kind = p.kind == hm::Projectile::Kind::Arrow ? ViewKind::Arrow : ViewKind::Thrown;
      s.key = owner.key + "/(" + p.Name() + " " + std::to_string(p.serial) + ")";
      s.pose = now;
      shots_.push_back(std::move(s));
      if (changes) changes->shotsAdded.push_back(shots_.size() - 1);
    }
  }
}

void ViewState::Collect(ViewChanges& changes) {
  const hm::Scene* scene = engine_.ActiveScene();
  const int index = engine_.ActiveSceneIndex();
  // A scene load: the table is made again and sent whole. Objects made during the scene (a
  // copy) or gone are told one by one; one gone is seen by its reference reading empty (a
  // plain object, which no frame looks at, by the next look that finds objects made).
  bool gone = false;
  for (std::size_t i : watched_) gone = gone || !objects_[i].object;
  const bool newScene = scene != scene_ || index != sceneIndex_;
  if (!newScene && (gone || engine_.ObjectsMade() != objectsMade_) && !Refresh(changes)) {
    changes.Clear();
    changes.sceneChanged = true;
  }
  if (newScene || changes.sceneChanged) {
    scene_ = scene;
    sceneIndex_ = index;
    sceneName_ = scene ? scene->Name() : std::string();
    objectsMade_ = engine_.ObjectsMade();
    Rebuild();
    changes.Clear();
    changes.sceneChanged = true;
  }
  if (!shooters_.empty()) CollectShots(&changes);
  for (std::size_t i : watched_) {
    ViewObject& v = objects_[i];
    hm::SceneObject* o = v.object.get();
    if (!o) continue;
    // Asked every frame: the answer is kept by the object until the activity version moves,
    // and a scene's objects coming to life move no version.
    if (const bool active = o->IsActive(); active != v.active) {
      v.active = active;
      (active ? changes.shown : changes.hidden).push_back(i);
    }
    if (v.posed && o->GetTransform().WrittenSince(v.stamp) && ReadPose(v)) changes.poses.push_back(i);
    if (v.label && v.label->text != v.text) {
      v.text = v.label->text;
      changes.labels.push_back(i);
    }
    if (v.button && v.button->CanClick() != v.clickable) {
      v.clickable = !v.clickable;
      changes.controls.push_back(i);
    }
    if (const hm::Slider* s = v.slider.get()) {
      const std::array<float, 3> now{s->value, s->minValue, s->maxValue};
      if (now != v.range || s->CanMove() != v.movable) {
        v.range = now;
        v.movable = s->CanMove();
        changes.sliders.push_back(i);
      }
    }
    if (const hm::Image* im = v.image.get()) {
      if (im->sprite.name != v.sprite || (im->sprite.picture != nullptr) != v.picture) {
        v.sprite = im->sprite.name;
        v.picture = im->sprite.picture != nullptr;
        changes.images.push_back(i);
      }
    }
    if (const hm::AudioSource* a = v.audio.get()) {
      const auto& history = a->History();
      if (history.size() < v.sounds) v.sounds = 0;  // a history cut short: count from its start
      for (; v.sounds < history.size(); ++v.sounds) changes.sounds.emplace_back(i, history[v.sounds]);
    }
    if (const hm::HealthController* h = v.health.get()) {
      const std::array<float, 2> now{h->Health(), h->MaxHealth()};
      if (now != v.hp) {
        v.hp = now;
        changes.health.push_back(i);
      }
    }
  }
  const auto& opened = hm::UrlOpener::Of(engine_).Opened();
  if (opened.size() < pagesSent_) pagesSent_ = 0;
  for (; pagesSent_ < opened.size(); ++pagesSent_) changes.pages.push_back(opened[pagesSent_]);
  int advert = 0;
  if (const auto* ads = dynamic_cast<const hm::SimulatedAds*>(engine_.FindKit<hm::AdsKit>()))
    advert = ads->InterstitialOnScreen() ? 1 : ads->RewardedVideoOnScreen() ? 2 : 0;
  if (advert != advert_) {
    advert_ = advert;
    changes.advertChanged = true;
  }
}

}  // namespace hollowmere
