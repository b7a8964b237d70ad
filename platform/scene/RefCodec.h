// References to scene objects, transforms and components: null, "id", or (components
// only) {"object": "id", "index": n}. Resolved against the scene by id.
#pragma once

#include <type_traits>

#include "core/Transform.h"
#include "scene/Codec.h"

namespace hm::detail {

template <class X>
struct Codec<Ref<X>> {
  using Target = std::remove_const_t<X>;
  static constexpr bool kObject = std::is_same_v<Target, SceneObject>;
  static constexpr bool kTransform = std::is_same_v<Target, Transform>;
  static constexpr ValueTag kTag = kObject ? ValueTag::Object : kTransform ? ValueTag::Transform : ValueTag::Component;
  static_assert(kObject || kTransform || std::is_base_of_v<Component, Target>,
                "a reference field points at a SceneObject, a Transform or a component");

  // Classes derived from Target match too, so a reference to a base class is ambiguous on an
  // object that holds two components of different derived classes, unless it gives an index.
  static bool IsTarget(const Component& c) { return dynamic_cast<const Target*>(&c) != nullptr; }
  // Made once: every reference checked asks for its names.
  static const RefTarget& Info() {
    static const RefTarget target = [] {
      if constexpr (kObject) return RefTarget(RefTarget::Form::Object);
      else if constexpr (kTransform) return RefTarget(RefTarget::Form::Transform);
      else return RefTarget(typeid(Target), &IsTarget);
    }();
    return target;
  }
  static const std::string& TypeName() { return Info().TypeName(); }
  static const std::string& Kind() { return Info().Kind(); }
  static const Matcher* Matches() { return Info().Matches(); }
  static void Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) { Info().Check(j, ctx, sink); }
  // `out` is assigned only once Resolve has succeeded, so a failed read leaves it as it was. A
  // null reference is a success and gives an empty Ref, hence the null tests below.
  static Status Read(Ref<X>& out, const Json& j, const ValueContext& ctx) {
    const Result<ResolvedRef> found = Info().Resolve(j, ctx);
    if (!found) return found.GetStatus();
    SceneObject* object = found->object;
    // Held as a plain Component pointer, so it is cast back to Target below; IsTarget has already
    // matched it with the same cast.
    Component* component = found->component;
    if constexpr (kObject) out = Ref<X>(object);
    else if constexpr (kTransform) out = Ref<X>(object ? &object->GetTransform() : nullptr);
    else out = Ref<X>(component ? dynamic_cast<Target*>(component) : nullptr);
    return {};
  }
  // A transform is written as the id of the object that owns it, and Read goes from that object
  // back to its transform. An empty Ref becomes JSON null in each of the three forms.
  static Json Write(const Ref<X>& r) {
    X* p = r.get();
    if constexpr (kObject) return Info().Write(p, nullptr);
    else if constexpr (kTransform) return Info().Write(p ? &p->Object() : nullptr, nullptr);
    else return Info().Write(nullptr, p);
  }
};

}  // namespace hm::detail
