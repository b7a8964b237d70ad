// Base of every behaviour on a scene object. The engine calls the lifecycle steps
// in the order of the frame; a component lives until its object is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "core/Sequence.h"

namespace hm {

class Engine;
class SceneObject;
class Transform;

namespace detail {
// The passes of the frame a component takes part in.
enum StepBits : std::uint8_t { kFirstFrameStep = 1, kFrameStep = 2, kPhysicsStep = 4, kEveryStep = 7 };
}  // namespace detail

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
  friend struct detail::FinalAwaiter;
  template <class T, class... Args>
  friend std::unique_ptr<T> MakeComponent(Args&&... args);

  // Which of the first-frame, every-frame and physics steps T overrides. A step T
  // inherits unchanged names Component's own member; one T declares itself (public,
  // protected or private, or overloaded) is either another member or not nameable
  // from here, and counts as overridden: a doubt never drops a step.
  template <class T>
  static constexpr std::uint8_t StepsOf() {
    using Inherited = void (Component::*)();
    std::uint8_t steps = 0;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::OnFirstFrame), Inherited>; })
      steps |= detail::kFirstFrameStep;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::OnFrame), Inherited>; })
      steps |= detail::kFrameStep;
    if constexpr (!requires { requires std::is_same_v<decltype(&T::OnPhysicsStep), Inherited>; })
      steps |= detail::kPhysicsStep;
    return steps;
  }

  void EndSequences();
  void SequenceFinished(std::size_t slot) { finishedSequences_.push_back(slot); }

  SceneObject* object_ = nullptr;
  std::size_t registryIndex_ = 0;
  bool enabled_ = true;
  bool created_ = false;
  bool enableDelivered_ = false;
  bool started_ = false;
  bool awaitingFirstFrame_ = false;  // in the engine's list of components to start
  // Passes whose steps its type overrides; every pass unless made by MakeComponent.
  std::uint8_t steps_ = detail::kEveryStep;
  std::size_t frameSlot_ = 0, physicsSlot_ = 0;  // places in the engine's pass lists
  // Started sequences by slot, empty where a finished one was freed; slots of those
  // finished since the last start, to free at the next one.
  std::vector<std::shared_ptr<detail::SequenceControl>> sequences_;
  std::vector<std::size_t> finishedSequences_;
  std::size_t freedSequenceSlots_ = 0;
};

// Makes a component that the frame's passes visit only for the steps T overrides.
// Every component the engine makes goes through here (SceneObject::Add, the scene
// registry); one made otherwise takes part in every pass, which is right, only slower.
template <class T, class... Args>
std::unique_ptr<T> MakeComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  auto made = std::make_unique<T>(std::forward<Args>(args)...);
  static_cast<Component&>(*made).steps_ = Component::StepsOf<T>();
  return made;
}

}  // namespace hm
