// Base of every behaviour on a scene object. The engine calls the lifecycle steps
// in the order of the frame; a component lives until its object is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "core/Sequence.h"

// After a component class and its BOOST_DESCRIBE_STRUCT, at namespace scope: the build
// registers the class under its own name, the name scene files use (the registration list
// is made from these lines; a type not marked is not in the registry).
#define HM_COMPONENT(T) static_assert(std::is_base_of_v<::hm::Component, T>, #T " is a component")

namespace hm {

class Engine;
class Scene;
class SceneObject;
class Transform;

namespace detail {
// The passes of the frame a component takes part in.
enum StepBits : std::uint8_t { kFirstFrameStep = 1, kFrameStep = 2, kPhysicsStep = 4, kEveryStep = 7 };
class ComponentArena;
struct EngineState;
}  // namespace detail

// While one lives, the components made go to the memory of `scene`'s components
// (to the heap for no scene), so that a pass over a scene's components walks memory
// nearly in order instead of hopping between scattered blocks. Where a component's
// memory is changes nothing else: its object owns it and destroys it as before.
class PlaceComponentsIn {
 public:
  explicit PlaceComponentsIn(Scene* scene);
  ~PlaceComponentsIn();
  PlaceComponentsIn(const PlaceComponentsIn&) = delete;
  PlaceComponentsIn& operator=(const PlaceComponentsIn&) = delete;

 private:
  detail::ComponentArena* outer_;
};

class Component : public Tracked {
 public:
  ~Component() override;

  // From the memory PlaceComponentsIn names; a large one, or one of extended
  // alignment, from the heap. Given back by its size, which a delete through the
  // virtual destructor passes as that of the whole component.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t align);
  static void operator delete(void* p, std::size_t size) noexcept;
  static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept;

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
  friend struct detail::EngineState;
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
  void SequenceFinished(std::size_t slot) { sequences_->finished.push_back(slot); }

  // Started sequences by slot, empty where a finished one was freed; slots of those
  // finished since the last start, to free at the next one. Made at the first start:
  // most components start none.
  struct Sequences {
    std::vector<std::shared_ptr<detail::SequenceControl>> started;
    std::vector<std::size_t> finished;
    std::size_t freed = 0;
  };

  // Packed, so that a small component's own members share a cache line with the
  // vtable pointer the pass reads to call it.
  SceneObject* object_ = nullptr;
  std::unique_ptr<Sequences> sequences_;
  // Places in the engine's registry and pass lists (the engine refuses more
  // components than these count).
  std::uint32_t registryIndex_ = 0, frameSlot_ = 0, physicsSlot_ = 0;
  bool enabled_ : 1 = true;
  bool created_ : 1 = false;
  bool enableDelivered_ : 1 = false;
  bool started_ : 1 = false;
  bool awaitingFirstFrame_ : 1 = false;  // in the engine's list of components to start
  // Passes whose steps its type overrides; every pass unless made by MakeComponent.
  std::uint8_t steps_ = detail::kEveryStep;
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
