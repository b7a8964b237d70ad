// A loaded scene: its name, its place in the build list and its root objects. The
// engine makes and owns them (the active one, the kept one); callers read them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Component.h"
#include "core/SceneObject.h"

namespace hm {

class Scene {
 public:
  Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  const std::string& Name() const { return name_; }
  int BuildIndex() const { return buildIndex_; }
  const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return roots_; }

 private:
  friend class Engine;
  friend struct detail::EngineState;
  friend class SceneObject;
  friend class Transform;
  friend class PlaceComponentsIn;
  detail::ComponentArena& Arena();

  std::string name_;
  int buildIndex_;
  // Where its components live, made at the first; it outlives the scene while a
  // component placed in it does (one kept across loads).
  detail::ComponentArena* arena_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace hm
