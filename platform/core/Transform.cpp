#include "core/Transform.h"

#include <algorithm>
#include <vector>

#include "core/Engine.h"
#include "core/detail/EngineState.h"
#include "core/SceneObject.h"

namespace hm {

Transform* Transform::Parent() const {
  return object_->parent_ ? &object_->parent_->transform_ : nullptr;
}

bool Transform::WrittenSince(std::uint64_t stamp) const {
  for (const Transform* t = this; t; t = t->Parent())
    if (t->stamp_ > stamp) return true;
  return false;
}

namespace {

// World pose, composed from the root down in a loop: one walk however deep the
// chain, never a call per level. Each level's arithmetic is what a recursion on
// the parent's pose would do, so the results are the same to the bit.
void WorldPose(const Transform& t, Vec3* position, Quat* rotation) {
  // Shallow chains, the usual case, need no allocation.
  constexpr std::size_t kInline = 32;
  const Transform* inlineChain[kInline];
  std::vector<const Transform*> deepChain;
  std::size_t depth = 0;
  for (const Transform* a = &t; a; a = a->Parent()) {
    if (depth == kInline) deepChain.assign(inlineChain, inlineChain + kInline);
    if (depth < kInline) inlineChain[depth] = a;
    else deepChain.push_back(a);
    ++depth;
  }
  const Transform* const* chain = depth <= kInline ? inlineChain : deepChain.data();
  Vec3 p = chain[depth - 1]->LocalPosition();
  Quat r = chain[depth - 1]->LocalRotation();
  for (std::size_t i = depth - 1; i-- > 0;) {
    p = p + r * chain[i]->LocalPosition();
    r = (r * chain[i]->LocalRotation()).Normalized();
  }
  if (position) *position = p;
  if (rotation) *rotation = r;
}

}  // namespace

void Transform::ComposeWorld() const {
  if (composedAt_ == lastStamp_) return;
  WorldPose(*this, &worldPosition_, &worldRotation_);
  composedAt_ = lastStamp_;
}

Vec3 Transform::Position() const {
  if (!Parent()) return localPosition_;
  ComposeWorld();
  return worldPosition_;
}

Quat Transform::Rotation() const {
  if (!Parent()) return localRotation_;
  ComposeWorld();
  return worldRotation_;
}

void Transform::SetPosition(Vec3 world) {
  const Transform* p = Parent();
  localPosition_ = p ? p->Rotation().Inverse() * (world - p->Position()) : world;
  Stamp();
}

void Transform::SetRotation(Quat world) {
  const Transform* p = Parent();
  localRotation_ = (p ? p->Rotation().Inverse() * world : world).Normalized();
  Stamp();
}

std::size_t Transform::ChildCount() const { return object_->children_.size(); }

Transform* Transform::Child(std::size_t index) const {
  return index < object_->children_.size() ? &object_->children_[index]->transform_ : nullptr;
}

bool Transform::SetParent(Transform* parent, bool keepWorldPose) {
  SceneObject* newParent = parent ? parent->object_ : nullptr;
  SceneObject& self = *object_;
  if (newParent == self.parent_) return true;
  for (SceneObject* a = newParent; a; a = a->parent_)
    if (a == &self) return false;  // would make a cycle
  // An object whose destroy steps have run leaves with its parent, and nothing joins
  // it: either would leave an object in the scene that no step reaches any more.
  if (self.tornDown_ || (newParent && newParent->tornDown_)) return false;

  const Vec3 worldPos = Position();
  const Quat worldRot = Rotation();

  auto& from = self.parent_ ? self.parent_->children_ : self.scene_->roots_;
  auto it = std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == &self; });
  std::unique_ptr<SceneObject> owned = std::move(*it);
  from.erase(it);

  self.parent_ = newParent;
  Stamp();
  detail::StateOf(self.GetEngine()).HierarchyChanged();
  if (newParent) {
    newParent->children_.push_back(std::move(owned));
    self.scene_ = newParent->scene_;
  } else {
    self.scene_->roots_.push_back(std::move(owned));
  }
  // Children keep pointing at the same scene as their root.
  std::vector<SceneObject*> stack{&self};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->scene_ = self.scene_;
    for (auto& c : o->children_) stack.push_back(c.get());
  }

  if (keepWorldPose) {
    SetPosition(worldPos);
    SetRotation(worldRot);
  }
  detail::StateOf(self.GetEngine()).Moved(self);
  return true;
}

}  // namespace hm
