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

  // Spelt once: every reference checked asks for them.
  static const std::string& TypeName() {
    static const std::string name = [] {
      if constexpr (kObject || kTransform) return std::string();
      else return ShortTypeName(typeid(Target));
    }();
    return name;
  }
  static const std::string& Kind() {
    static const std::string kind = [] {
      if constexpr (kObject) return std::string("object");
      else if constexpr (kTransform) return std::string("transform");
      else return "component " + TypeName();
    }();
    return kind;
  }
  static const Matcher* Matches() {
    if constexpr (kObject || kTransform) {
      return nullptr;
    } else {
      static const Matcher m = [](const Component& c) { return dynamic_cast<const Target*>(&c) != nullptr; };
      return &m;
    }
  }
  static void Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) {
    CheckRef(j, ctx, sink, Matches(), Kind(), TypeName());
  }
  static Status Read(Ref<X>& out, const Json& j, const ValueContext& ctx) {
    SceneObject* object = nullptr;
    Component* component = nullptr;
    std::string error = ResolveRef(j, ctx.lookup, Matches(), TypeName(), object, component);
    if (!error.empty()) return Status::Fail(std::move(error));
    if constexpr (kObject) out = Ref<X>(object);
    else if constexpr (kTransform) out = Ref<X>(object ? &object->GetTransform() : nullptr);
    else out = Ref<X>(component ? dynamic_cast<Target*>(component) : nullptr);
    return {};
  }
  static Json Write(const Ref<X>& r) {
    X* p = r.get();
    if constexpr (kObject) return ObjectJson(p);
    else if constexpr (kTransform) return ObjectJson(p ? &p->Object() : nullptr);
    else return ComponentJson(p, *Matches());
  }
};

}  // namespace hm::detail
