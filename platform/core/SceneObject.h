// A scene object: a named node of a scene with a transform and components. Owned
// by its scene (roots) or its parent; destroyed at the end of the frame that asks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Transform.h"

namespace hm {

class Engine;
class Scene;

class SceneObject : public Tracked {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject() override;

  std::string name;
  std::string id;  // the scene file's id, empty for objects made by code
  int layer = 0;

  Engine& GetEngine() const { return *engine_; }
  Transform& GetTransform() { return transform_; }
  const Transform& GetTransform() const { return transform_; }
  SceneObject* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<SceneObject>>& Children() const { return children_; }
  Scene* GetScene() const { return scene_; }

  // Shown flag of this object alone.
  bool IsShown() const { return shown_; }
  // Shown, and every parent shown: the object takes part in the frame.
  bool IsActive() const;
  // Active, or part of a scene still coming to life with every object up the chain
  // shown: it will take part in this frame once its turn to wake comes.
  bool IsActiveOrWaking() const;
  // Runs enable or disable steps of the affected components at once.
  void SetShown(bool shown);
  void Show() { SetShown(true); }
  void Hide() { SetShown(false); }

  template <class T, class... Args>
  T& Add(Args&&... args) {
    std::unique_ptr<T> owned;
    {
      PlaceComponentsIn place(scene_);
      owned = MakeComponent<T>(std::forward<Args>(args)...);
    }
    T& c = *owned;
    Attach(std::move(owned));
    return c;
  }
  // Takes ownership of a component made elsewhere (the scene loader's factories).
  Component& Attach(std::unique_ptr<Component> component);

  // First component of kind T on this object, or nullptr.
  template <class T>
  T* Get() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Removed at the end of the current frame, with its children.
  void Destroy();
  bool IsDestroyPending() const { return destroyPending_; }
  // This object and its children survive scene loads. A child is first moved to the
  // root, keeping its world pose, so that its parent's other children stay with their
  // scene. Refused for an object that is not alive or is going with a destroyed parent.
  void KeepAcrossLoads();

 private:
  friend class Engine;
  friend struct detail::EngineState;
  friend class Transform;

  void RefreshSubtree();

  Engine* engine_;
  Scene* scene_ = nullptr;
  SceneObject* parent_ = nullptr;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<std::unique_ptr<SceneObject>> children_;
  bool shown_ = true;
  bool dormant_ = false;  // built but not yet brought to life by a scene load, or torn down
  bool tornDown_ = false;  // its disable and destroy steps have run: it only waits for removal
  bool destroyPending_ = false;
  // IsActive's answer, valid while the engine's hierarchy version is activeVersion_.
  mutable std::uint64_t activeVersion_ = 0;
  mutable bool active_ = false;
};

}  // namespace hm
