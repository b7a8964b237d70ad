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
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshSubtree();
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
  if (destroyPending_ || !scene_) return;
  SceneObject* root = this;
  while (root->parent_) root = root->parent_;
  Scene& kept = engine_->KeptScene();
  if (root->scene_ == &kept) return;
  auto& roots = root->scene_->roots_;
  auto it = std::find_if(roots.begin(), roots.end(), [&](const auto& p) { return p.get() == root; });
  if (it == roots.end()) return;
  kept.roots_.push_back(std::move(*it));
  roots.erase(it);
  std::vector<SceneObject*> stack{root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->scene_ = &kept;
    for (auto& c : o->children_) stack.push_back(c.get());
  }
}

}  // namespace hm
