// Copies a scene object with its children and components under a new parent, as
// the scene file would have built them (a template placed by code). A kit: the
// runtime installs the copy function, which knows every component type.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "core/EngineFwd.h"

namespace hm {

class SceneObject;

class ObjectCopier {
 public:
  // The engine's one copier; empty until installed.
  static ObjectCopier& Of(Engine& engine);
  // The copy, or nullptr with `error` set. Where the original's fields or wiring
  // point inside the original, the copy's point inside the copy.
  using CopyFunction = std::function<SceneObject*(SceneObject& original, SceneObject& parent, std::string& error)>;

  void Install(CopyFunction copy) { copy_ = std::move(copy); }
  SceneObject* Copy(SceneObject& original, SceneObject& parent, std::string& error) {
    if (!copy_) {
      error = "no object copier is installed";
      return nullptr;
    }
    return copy_(original, parent, error);
  }

 private:
  CopyFunction copy_;
};

}  // namespace hm
