// Base of every behaviour on a scene object. The engine calls the lifecycle steps
// in the order of the frame; a component lives until its object is destroyed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Sequence.h"

namespace hm {

class Engine;
class SceneObject;
class Transform;

class Component : public Tracked {
 public:
  ~Component() override;

  SceneObject& Object() const { return *object_; }
  Transform& GetTransform() const;
  Engine& GetEngine() const;

  // A disabled component gets no enable, first-frame, every-frame or physics steps.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, and its object active in the hierarchy.
  bool IsActiveAndEnabled() const { return enableDelivered_; }

  // Runs the first step of `sequence` now; the rest follows the waits it makes.
  // Ends, without running further, when this component is destroyed.
  SequenceHandle StartSequence(Sequence sequence);

  // What a player sees of this component, in a few words, for a text view of the
  // screen (a label's text, a slider's value and range); empty when nothing shows.
  virtual std::string Describe() const { return {}; }

 protected:
  Component() = default;

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnFirstFrame() {}
  virtual void OnFrame() {}
  virtual void OnPhysicsStep() {}
  virtual void OnDestroy() {}

 private:
  friend class Engine;
  friend class SceneObject;

  void EndSequences();

  SceneObject* object_ = nullptr;
  std::size_t registryIndex_ = 0;
  bool enabled_ = true;
  bool created_ = false;
  bool enableDelivered_ = false;
  bool started_ = false;
  std::vector<std::shared_ptr<detail::SequenceControl>> sequences_;
};

}  // namespace hm
