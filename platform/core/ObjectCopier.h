// Copies a scene object with its children and components under a new parent, as
// the scene file would have built them (a template placed by code). A kit: the
// runtime installs the copy function, which knows every component type.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "core/EngineFwd.h"
#include "core/Status.h"

namespace hm {

class SceneObject;

// A copy made, and what of the original it could not carry over. The faults sit beside the
// copy rather than fail it: a partial copy is still the one the game plays with.
struct ObjectCopy {
  SceneObject* root = nullptr;  // never null in a copy made
  std::string faults;           // "; " between them; empty when everything was copied
};

class ObjectCopier {
 public:
  // The engine's one copier; empty until installed.
  static ObjectCopier& Of(Engine& engine);
  // The copy, or why none was made. Where the original's fields or wiring point
  // inside the original, the copy's point inside the copy.
  using CopyFunction = std::function<Result<ObjectCopy>(SceneObject& original, SceneObject& parent)>;

  void Install(CopyFunction copy) { copy_ = std::move(copy); }
  Result<ObjectCopy> Copy(SceneObject& original, SceneObject& parent) {
    if (!copy_) return Status::Fail("no object copier is installed");
    return copy_(original, parent);
  }

 private:
  CopyFunction copy_;
};

}  // namespace hm
