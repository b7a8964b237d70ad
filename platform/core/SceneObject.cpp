#include "core/SceneObject.h"

#include <algorithm>

#include "core/Engine.h"

namespace hm {

SceneObject::SceneObject(Engine& engine, std::string name_)
    : name(std::move(name_)), engine_(&engine), transform_(*this) {}

SceneObject::~SceneObject() {
  // Children first, then components, so a component never outlives the objects
  // beneath it that may refer to it.
  children_.clear();
  components_.clear();
}

bool SceneObject::IsActive() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->shown_ || o->dormant_) return false;
  return true;
}

void SceneObject::SetShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  RefreshSubtree();
}

void SceneObject::RefreshSubtree() {
  if (dormant_) return;
  for (std::size_t i = 0; i < components_.size(); ++i) engine_->Refresh(*components_[i]);
  if (children_.empty()) return;
  // Snapshot: a step may move a child away, which would shift the ones after it. A
  // refresh follows the object's state, so refreshing one that left is harmless.
  std::vector<SceneObject*> children;
  children.reserve(children_.size());
  for (auto& c : children_) children.push_back(c.get());
  for (SceneObject* c : children) c->RefreshSubtree();
}

Component& SceneObject::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.object_ = this;
  components_.push_back(std::move(component));
  engine_->Register(c);
  engine_->Refresh(c);
  return c;
}

void SceneObject::Destroy() {
  if (destroyPending_) return;
  destroyPending_ = true;
  engine_->RequestDestroy(*this);
}

void SceneObject::KeepAcrossLoads() {
  if (!scene_) return;
  for (const SceneObject* o = this; o; o = o->parent_)
    if (o->destroyPending_ || o->dormant_) return;
  Scene& kept = engine_->KeptScene();
  if (scene_ == &kept) return;
  // Keeping the whole root would carry the parent's other children along, and the
  // next load of this scene would then hold two of each.
  if (parent_ && !transform_.SetParent(nullptr)) return;
  auto& roots = scene_->roots_;
  auto it = std::find_if(roots.begin(), roots.end(), [&](const auto& p) { return p.get() == this; });
  if (it == roots.end()) return;
  kept.roots_.push_back(std::move(*it));
  roots.erase(it);
  std::vector<SceneObject*> stack{this};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->scene_ = &kept;
    for (auto& c : o->children_) stack.push_back(c.get());
  }
}

}  // namespace hm
