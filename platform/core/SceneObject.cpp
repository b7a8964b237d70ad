#include "core/SceneObject.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/detail/EngineState.h"

namespace hm {

SceneObject::SceneObject(Engine& engine, std::string name_)
    : name(std::move(name_)), engine_(&engine), transform_(*this) {
  ++detail::StateOf(engine).objectsMade;
}

SceneObject::~SceneObject() {
  // Children first, then components, so a component never outlives the objects
  // beneath it that may refer to it. Deepest first with a stack of our own: nested
  // destructors down a long parent chain would overflow the call stack. Each object
  // is freed only once it has no children left, so its own destructor goes no deeper.
  if (!children_.empty()) {
    std::vector<std::pair<SceneObject*, std::size_t>> stack{{this, 0}};
    for (;;) {
      auto& [o, next] = stack.back();
      if (next < o->children_.size()) {
        if (SceneObject* c = o->children_[next].get()) stack.emplace_back(c, 0);
        else ++next;
        continue;
      }
      stack.pop_back();
      if (stack.empty()) break;
      auto& [parent, at] = stack.back();
      parent->children_[at++].reset();
    }
  }
  children_.clear();
  components_.clear();
}

bool SceneObject::IsActiveOrWaking() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (!o->shown_ || o->tornDown_ || o->destroyPending_) return false;
  return (dormant_ && scene_ && scene_ == detail::StateOf(*engine_).waking) || IsActive();
}

bool SceneObject::IsActive() const {
  // Walks up to the first object whose activity is known since the last change,
  // then notes the answer on the way, so that steps down a deep chain stay linear.
  // Waking a dormant object is no change: an answer that met a dormant object is
  // never noted.
  const std::uint64_t now = detail::StateOf(*engine_).hierarchyVersion;
  bool active = true;
  const SceneObject* known = nullptr;
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (o->activeVersion_ == now) {
      active = o->active_;
      known = o;
      break;
    }
    if (o->dormant_) return false;
    if (!o->shown_) {
      active = false;
      known = o->parent_;  // note it on this one too: hidden is inactive, whatever is above
      break;
    }
  }
  for (const SceneObject* o = this; o != known; o = o->parent_) {
    o->activeVersion_ = now;
    o->active_ = active;
  }
  return active;
}

void SceneObject::SetShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  detail::StateOf(*engine_).HierarchyChanged();
  RefreshSubtree();
}

void SceneObject::RefreshSubtree() {
  // Depth first with a stack of our own: a parent chain may be far deeper than the
  // call stack. Children are taken when their parent is done, as a step may move one
  // away; a refresh follows the object's state, so refreshing one that left is harmless.
  std::vector<SceneObject*> stack{this};
  while (!stack.empty()) {
    SceneObject& o = *stack.back();
    stack.pop_back();
    if (o.dormant_) continue;
    for (std::size_t i = 0; i < o.components_.size(); ++i) detail::StateOf(*engine_).Refresh(*o.components_[i]);
    for (auto it = o.children_.rbegin(); it != o.children_.rend(); ++it) stack.push_back(it->get());
  }
}

Component& SceneObject::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.object_ = this;
  components_.push_back(std::move(component));
  detail::StateOf(*engine_).Register(c);
  detail::StateOf(*engine_).Refresh(c);
  return c;
}

void SceneObject::Destroy() {
  if (destroyPending_) return;
  destroyPending_ = true;
  detail::StateOf(*engine_).RequestDestroy(*this);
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
