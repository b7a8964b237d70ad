// The Register<T> template and the JSON form of every field and argument kind.
// Included at the end of scene/Registry.h; not for direct use.
#pragma once

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/Check.h"
#include "core/Event.h"
#include "core/Math.h"
#include "core/Ref.h"
#include "core/SceneObject.h"
#include "core/Transform.h"
#include "core/Assets.h"
#include "scene/Registry.h"

namespace hm {

class Log;

namespace detail {

using Json = nlohmann::json;

struct ValueContext {
  const ObjectLookup& lookup;
  const ComponentRegistry* registry;  // for event wiring; null where events cannot occur
  Log* log;                           // where wired actions report a target that is gone
};

// Collects faults of a value, tracking where inside it they are, as a JSON pointer
// (for the line) and as words (for the message). Where is spelt out only when a fault
// is added: a sink for an entry or member refers to its parent's, so it is used
// while that one lives (as an argument, or a local beside it), never kept.
class FaultSink {
 public:
  explicit FaultSink(std::vector<ValueFault>& out) : out_(&out) {}
  void Add(std::string message) const { AddAt({}, std::move(message)); }
  void AddAt(std::string_view atSuffix, std::string message) const;
  FaultSink Entry(std::size_t index, std::string_view noun = "entry") const {
    return FaultSink(out_, this, noun, index);
  }
  FaultSink Member(std::string_view key) const { return FaultSink(out_, this, key); }
  std::size_t Count() const { return out_->size(); }

 private:
  FaultSink(std::vector<ValueFault>* out, const FaultSink* parent, std::string_view noun, std::size_t index)
      : out_(out), parent_(parent), name_(noun), index_(index), entry_(true) {}
  FaultSink(std::vector<ValueFault>* out, const FaultSink* parent, std::string_view key)
      : out_(out), parent_(parent), name_(key) {}
  void Spell(std::string& at, std::string& where) const;
  std::vector<ValueFault>* out_;
  const FaultSink* parent_ = nullptr;
  std::string_view name_;  // the entry's noun or the member's key
  std::size_t index_ = 0;
  bool entry_ = false;
};

// A JSON integer (not 3.0) within lo..hi.
bool IsWholeIn(const Json& j, std::int64_t lo, std::int64_t hi);
// "got 1.5", "got a list", ... for messages.
std::string Got(const Json& j);
std::string ShortTypeName(const std::type_info& type);
std::string Join(const std::vector<ValueFault>& faults);
Log* LogOf(const Component& c);
std::string ArgumentCountMessage(std::size_t expected, std::size_t given, const std::vector<ValueKind>& kinds);
// Runs a bound operation; an exception becomes the error text.
std::string CallGuarded(const std::function<void(Component&)>& bound, Component& c);

using Matcher = std::function<bool(const Component&)>;
// Reference forms: null, "id", or (components only) {"object": "id", "index": n}.
void CheckRef(const Json& j, const ValueContext& ctx, const FaultSink& sink, const Matcher* matches,
              const std::string& kind, const std::string& typeName);
std::string ResolveRef(const Json& j, const ObjectLookup& lookup, const Matcher* matches, const std::string& typeName,
                       SceneObject*& object, Component*& component);
Json ObjectJson(const SceneObject* o);
Json ComponentJson(const Component* c, const Matcher& matches);

// Every supported kind has: Kind() for messages, Check() listing every fault without
// touching anything, Read() (called only after Check found nothing) and Write().
template <class X>
struct Codec {
  static_assert(sizeof(X) == 0,
                "this field or parameter type cannot be set from a scene file; supported: bool, std::int32_t, "
                "float, std::string, hm::Vec3, hm::Quat, hm::Ref<SceneObject|Transform|component>, "
                "hm::AudioClip, hm::AnimationClip, hm::Sprite, hm::LayerMask, hm::Event, a struct described "
                "with BOOST_DESCRIBE_STRUCT, and std::vector of any of these. Leave other members out of "
                "the BOOST_DESCRIBE_STRUCT list.");
};

#define HM_SCENE_CODEC(Type)                                                          \
  template <>                                                                         \
  struct Codec<Type> {                                                                \
    static std::string Kind();                                                        \
    static void Check(const Json& j, const ValueContext& ctx, const FaultSink& sink); \
    static std::string Read(Type& out, const Json& j, const ValueContext& ctx);       \
    static Json Write(const Type& value);                                             \
  };

HM_SCENE_CODEC(bool)
HM_SCENE_CODEC(std::int32_t)
HM_SCENE_CODEC(float)
HM_SCENE_CODEC(std::string)
HM_SCENE_CODEC(Vec3)
HM_SCENE_CODEC(Quat)
HM_SCENE_CODEC(AudioClip)
HM_SCENE_CODEC(AnimationClip)
HM_SCENE_CODEC(Sprite)
HM_SCENE_CODEC(LayerMask)
HM_SCENE_CODEC(Event)
#undef HM_SCENE_CODEC

template <class X>
struct Codec<Ref<X>> {
  using Target = std::remove_const_t<X>;
  static constexpr bool kObject = std::is_same_v<Target, SceneObject>;
  static constexpr bool kTransform = std::is_same_v<Target, Transform>;
  static_assert(kObject || kTransform || std::is_base_of_v<Component, Target>,
                "a reference field points at a SceneObject, a Transform or a component");

  static std::string TypeName() {
    if constexpr (kObject || kTransform) return {};
    else return ShortTypeName(typeid(Target));
  }
  static std::string Kind() {
    if constexpr (kObject) return "object";
    else if constexpr (kTransform) return "transform";
    else return "component " + TypeName();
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
  static std::string Read(Ref<X>& out, const Json& j, const ValueContext& ctx) {
    SceneObject* object = nullptr;
    Component* component = nullptr;
    std::string error = ResolveRef(j, ctx.lookup, Matches(), TypeName(), object, component);
    if (!error.empty()) return error;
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

template <class X>
struct Codec<std::vector<X>> {
  static std::string Kind() { return "list of " + Codec<X>::Kind(); }
  static void Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) {
    if (!j.is_array()) {
      sink.Add("expected a " + Kind() + ", " + Got(j));
      return;
    }
    for (std::size_t i = 0; i < j.size(); ++i) Codec<X>::Check(j[i], ctx, sink.Entry(i));
  }
  static std::string Read(std::vector<X>& out, const Json& j, const ValueContext& ctx) {
    std::vector<X> list;
    list.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      X value{};
      if (std::string e = Codec<X>::Read(value, j[i], ctx); !e.empty()) return "entry " + std::to_string(i) + ": " + e;
      list.push_back(std::move(value));
    }
    out = std::move(list);
    return {};
  }
  static Json Write(const std::vector<X>& list) {
    Json a = Json::array();
    for (const auto& e : list) a.push_back(Codec<X>::Write(e));
    return a;
  }
};

template <class P>
struct MemberOf;
template <class M, class C>
struct MemberOf<M C::*> {
  using type = M;
};

template <class X>
concept DescribedRecord =
    std::is_class_v<X> && !std::is_base_of_v<Component, X> && boost::describe::has_describe_members<X>::value;

template <class X>
using RecordMembers =
    boost::describe::describe_members<X, boost::describe::mod_any_access | boost::describe::mod_inherited>;

// A plain struct described beside its class: a JSON object of its fields; fields
// left out keep their value.
template <DescribedRecord X>
struct Codec<X> {
  static std::string Kind() { return ShortTypeName(typeid(X)); }
  static std::string FieldNames() {
    std::string names;
    boost::mp11::mp_for_each<RecordMembers<X>>([&](auto d) {
      if (!names.empty()) names += ", ";
      names += d.name;
    });
    return names;
  }
  static void Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) {
    if (!j.is_object()) {
      sink.Add("expected " + Kind() + " (an object of its fields), " + Got(j));
      return;
    }
    for (const auto& item : j.items()) {
      // Not a structured binding: clang before 16 cannot capture those in a lambda.
      const std::string& key = item.key();
      const Json& value = item.value();
      bool known = false;
      boost::mp11::mp_for_each<RecordMembers<X>>([&](auto d) {
        if (known || key != d.name) return;
        known = true;
        Codec<typename MemberOf<std::remove_cv_t<decltype(d.pointer)>>::type>::Check(value, ctx, sink.Member(key));
      });
      if (!known) sink.Member(key).Add("unknown field of " + Kind() + " (it has: " + FieldNames() + ")");
    }
  }
  static std::string Read(X& out, const Json& j, const ValueContext& ctx) {
    std::string error;
    boost::mp11::mp_for_each<RecordMembers<X>>([&](auto d) {
      if (!error.empty() || !j.contains(d.name)) return;
      error = Codec<typename MemberOf<std::remove_cv_t<decltype(d.pointer)>>::type>::Read(out.*d.pointer, j.at(d.name),
                                                                                          ctx);
      if (!error.empty()) error = std::string(d.name) + ": " + error;
    });
    return error;
  }
  static Json Write(const X& value) {
    Json o = Json::object();
    boost::mp11::mp_for_each<RecordMembers<X>>([&](auto d) {
      o[d.name] = Codec<typename MemberOf<std::remove_cv_t<decltype(d.pointer)>>::type>::Write(value.*d.pointer);
    });
    return o;
  }
};

// Operation parameters: by value or const reference; object, transform and component
// pointers are held as weak references until the call.
template <class P>
struct Arg {
  static_assert(!std::is_rvalue_reference_v<P> &&
                    (!std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>),
                "an operation parameter taken by non-const or rvalue reference cannot come from a scene file");
  using Bare = std::remove_cvref_t<P>;
  static constexpr bool kPointer = std::is_pointer_v<Bare>;
  using Stored = std::conditional_t<kPointer, Ref<std::remove_const_t<std::remove_pointer_t<Bare>>>, Bare>;
  static_assert(!std::is_same_v<Stored, Event>, "an event cannot be an operation parameter");

  static decltype(auto) Pass(Stored& s) {
    if constexpr (kPointer) return s.get();
    else return (s);
  }
};

template <class T, class... P, class Invoke>
ComponentType::Operation MakeOperationFor(const ComponentType* self, const char* name, Invoke invoke) {
  using Stored = std::tuple<typename Arg<P>::Stored...>;
  ComponentType::Operation op;
  op.name = name;
  op.parameters = {ValueKind{Codec<typename Arg<P>::Stored>::Kind()}...};
  op.faults = [kinds = op.parameters](const std::vector<Json>& args, const ObjectLookup& lookup) {
    std::vector<ValueFault> out;
    FaultSink sink(out);
    if (args.size() != sizeof...(P)) {
      sink.Add(ArgumentCountMessage(sizeof...(P), args.size(), kinds));
      return out;
    }
    const ValueContext ctx{lookup, nullptr, nullptr};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (Codec<typename Arg<P>::Stored>::Check(args[I], ctx, sink.Entry(I, "argument")), ...);
    }
    (std::index_sequence_for<P...>{});
    return out;
  };
  op.check = [faults = op.faults](const std::vector<Json>& args, const ObjectLookup& lookup) {
    return Join(faults(args, lookup));
  };
  op.bind = [faults = op.faults, invoke](const std::vector<Json>& args, const ObjectLookup& lookup,
                                         std::function<void(Component&)>& bound) -> std::string {
    if (auto f = faults(args, lookup); !f.empty()) return Join(f);
    auto stored = std::make_shared<Stored>();
    const ValueContext ctx{lookup, nullptr, nullptr};
    std::string error;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((error.empty() ? void(error = Codec<std::tuple_element_t<I, Stored>>::Read(std::get<I>(*stored), args[I], ctx))
                      : void()),
       ...);
    }
    (std::index_sequence_for<P...>{});
    if (!error.empty()) return error;
    bound = [stored, invoke](Component& c) {
      T* t = dynamic_cast<T*>(&c);
      HM_CHECK(t, "an operation bound for one component type is called on that type only");
      std::apply([&](auto&... s) { invoke(*t, s...); }, *stored);
    };
    return {};
  };
  op.call = [bind = op.bind, self](Component& c, const std::vector<Json>& args,
                                   const ObjectLookup& lookup) -> std::string {
    if (!dynamic_cast<T*>(&c)) return "the component is not a " + self->Name();
    std::function<void(Component&)> bound;
    if (std::string e = bind(args, lookup, bound); !e.empty()) return e;
    return CallGuarded(bound, c);
  };
  return op;
}

template <class T, class R, class B, class... P>
ComponentType::Operation MakeOperation(const ComponentType* self, const char* name, R (B::*fn)(P...)) {
  return MakeOperationFor<T, P...>(self, name,
                                   [fn](T& t, typename Arg<P>::Stored&... a) { (t.*fn)(Arg<P>::Pass(a)...); });
}
template <class T, class R, class B, class... P>
ComponentType::Operation MakeOperation(const ComponentType* self, const char* name, R (B::*fn)(P...) const) {
  return MakeOperationFor<T, P...>(self, name,
                                   [fn](T& t, typename Arg<P>::Stored&... a) { (t.*fn)(Arg<P>::Pass(a)...); });
}
template <class T, class R, class B, class... P>
ComponentType::Operation MakeOperation(const ComponentType* self, const char* name, R (B::*fn)(P...) noexcept) {
  return MakeOperationFor<T, P...>(self, name,
                                   [fn](T& t, typename Arg<P>::Stored&... a) { (t.*fn)(Arg<P>::Pass(a)...); });
}
template <class T, class R, class B, class... P>
ComponentType::Operation MakeOperation(const ComponentType* self, const char* name, R (B::*fn)(P...) const noexcept) {
  return MakeOperationFor<T, P...>(self, name,
                                   [fn](T& t, typename Arg<P>::Stored&... a) { (t.*fn)(Arg<P>::Pass(a)...); });
}

template <class T, class M, class B>
ComponentType::Field MakeField(const ComponentType* self, const char* name, M B::*member) {
  ComponentType::Field f;
  f.name = name;
  f.kind = ValueKind{Codec<M>::Kind()};
  f.faults = [self](const Json& j, const ObjectLookup& lookup) {
    std::vector<ValueFault> out;
    Codec<M>::Check(j, ValueContext{lookup, &self->Registry(), nullptr}, FaultSink(out));
    return out;
  };
  f.check = [faults = f.faults](const Json& j, const ObjectLookup& lookup) { return Join(faults(j, lookup)); };
  f.set = [self, member](Component& c, const Json& j, const ObjectLookup& lookup) -> std::string {
    T* t = dynamic_cast<T*>(&c);
    if (!t) return "the component is not a " + self->Name();
    const ValueContext ctx{lookup, &self->Registry(), LogOf(c)};
    std::vector<ValueFault> faults;
    Codec<M>::Check(j, ctx, FaultSink(faults));
    if (!faults.empty()) return Join(faults);
    M value = t->*member;  // a copy, so that an error leaves the field as it was
    if (std::string e = Codec<M>::Read(value, j, ctx); !e.empty()) return e;
    t->*member = std::move(value);
    return {};
  };
  f.get = [member](const Component& c) -> Json {
    const T* t = dynamic_cast<const T*>(&c);
    return t ? Codec<M>::Write(t->*member) : Json();
  };
  if constexpr (std::is_same_v<M, Event>) {
    f.event = [member](Component& c) -> Event* {
      T* t = dynamic_cast<T*>(&c);
      return t ? &(t->*member) : nullptr;
    };
  }
  return f;
}

template <class T>
concept HasWiredCallCheck = requires(const T& t, std::string_view op, const std::vector<std::int32_t>& ints,
                                     std::vector<std::string>& faults) { t.CheckWiredCall(op, ints, faults); };

template <class T>
concept HasAuthoringCheck = requires(const T& t, std::vector<std::string>& faults) {
  t.CheckAuthoring(faults);
};

}  // namespace detail

template <class T>
ComponentType& ComponentRegistry::Register(std::string name) {
  namespace bd = boost::describe;
  static_assert(std::is_base_of_v<Component, T>, "a registered type is a component");
  static_assert(std::is_default_constructible_v<T>, "a registered component type is default constructible");
  static_assert(bd::has_describe_members<T>::value,
                "describe the component beside its class: BOOST_DESCRIBE_STRUCT(T, (), (fields..., Operations...))");

  HM_CHECK(types_.find(name) == types_.end(), "each component type name is registered once");
  auto owned = std::make_unique<ComponentType>();
  ComponentType* self = owned.get();
  self->name_ = name;
  self->registry_ = this;
  self->create_ = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
  self->is_ = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
  if constexpr (detail::HasAuthoringCheck<T>) {
    self->authoring_ = [](const Component& c) {
      std::vector<std::string> faults;
      if (const T* t = dynamic_cast<const T*>(&c)) t->CheckAuthoring(faults);
      return faults;
    };
  }
  if constexpr (detail::HasWiredCallCheck<T>) {
    self->wired_ = [](const Component& c, std::string_view op, const std::vector<std::int32_t>& ints) {
      std::vector<std::string> faults;
      if (const T* t = dynamic_cast<const T*>(&c)) t->CheckWiredCall(op, ints, faults);
      return faults;
    };
  }
  boost::mp11::mp_for_each<bd::describe_members<T, bd::mod_any_access | bd::mod_inherited>>(
      [&](auto d) { self->fields_.push_back(detail::MakeField<T>(self, d.name, d.pointer)); });
  boost::mp11::mp_for_each<bd::describe_members<T, bd::mod_any_access | bd::mod_inherited | bd::mod_function>>(
      [&](auto d) { self->operations_.push_back(detail::MakeOperation<T>(self, d.name, d.pointer)); });
  byType_[std::type_index(typeid(T))] = self;
  types_.emplace(std::move(name), std::move(owned));
  return *self;
}

}  // namespace hm
