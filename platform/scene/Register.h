// Registering a component type: the Register<T> template, a described component type's
// fields and operations made from the codecs of their value kinds, and its rules. Only
// what registers includes this; what reads the registry includes scene/Registry.h, which
// parses neither the codecs nor the JSON library.
//
// What is instantiated per component type, field and operation is kept to plain
// functions behind function pointers: a table per value kind, an accessor per field,
// an invoker per operation. The std::function wrapping that turns them into a
// ComponentType is compiled once, in scene/Registration.cpp, so that registering a
// component stays cheap to compile.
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
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/Check.h"
#include "core/Event.h"
#include "core/Rules.h"
#include "scene/Codec.h"
#include "scene/EnumCodec.h"
#include "scene/ListCodec.h"
#include "scene/RecordCodec.h"
#include "scene/RefCodec.h"
#include "scene/Registry.h"

namespace hm {

namespace detail {

// One value kind's codec, its value passed as void*.
struct ValueOps {
  ValueTag tag;
  std::string (*kind)();
  void (*check)(const Json& j, const ValueContext& ctx, const FaultSink& sink);
  // Only after check found nothing.
  Status (*read)(void* out, const Json& j, const ValueContext& ctx);
  // Reads into a copy of the value at `at` and assigns it only when the read worked,
  // so that an error leaves the value as it was. Only after check found nothing.
  Status (*readKeeping)(void* at, const Json& j, const ValueContext& ctx);
  Json (*write)(const void* value);
};

template <class M>
std::string KindOf() {
  return Codec<M>::Kind();
}
template <class M>
Status ReadOf(void* out, const Json& j, const ValueContext& ctx) {
  return Codec<M>::Read(*static_cast<M*>(out), j, ctx);
}
template <class M>
Status ReadKeepingOf(void* at, const Json& j, const ValueContext& ctx) {
  M& target = *static_cast<M*>(at);
  M value = target;
  if (Status s = Codec<M>::Read(value, j, ctx); !s) return s;
  target = std::move(value);
  return {};
}
template <class M>
Json WriteOf(const void* value) {
  return Codec<M>::Write(*static_cast<const M*>(value));
}

template <class M>
inline constexpr ValueOps kValueOps{Codec<M>::kTag, &KindOf<M>,        &Codec<M>::Check,
                                    &ReadOf<M>,      &ReadKeepingOf<M>, &WriteOf<M>};

// A field's value kind. The references and lists of references to objects and
// transforms, which most components hold, are made once, in the scene library
// (scene/Registration.cpp): a component's source then builds none of their codecs.
template <class M>
const ValueOps& ValueOpsOf() {
  return kValueOps<M>;
}
template <>
const ValueOps& ValueOpsOf<Ref<SceneObject>>();
template <>
const ValueOps& ValueOpsOf<Ref<Transform>>();
template <>
const ValueOps& ValueOpsOf<std::vector<Ref<SceneObject>>>();
template <>
const ValueOps& ValueOpsOf<std::vector<Ref<Transform>>>();

// An operation's parameter list: the kinds, and the arguments read from a scene file
// held (on the heap, shared by every call bound with them) until the call.
struct ParamOps {
  std::size_t count;
  const ValueOps* const* kinds;  // `count` of them
  std::shared_ptr<void> (*make)();
  void* (*at)(void* stored, std::size_t index);
};

template <class... S>
struct StoredArgs {
  using Tuple = std::tuple<S...>;
  static constexpr const ValueOps* kKinds[sizeof...(S) + 1] = {&kValueOps<S>..., nullptr};
  static std::shared_ptr<void> Make() { return std::make_shared<Tuple>(); }
  static void* At(void* stored, std::size_t index) {
    void* out = nullptr;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((index == I ? void(out = &std::get<I>(*static_cast<Tuple*>(stored))) : void()), ...);
    }
    (std::index_sequence_for<S...>{});
    return out;
  }
  static constexpr ParamOps kOps{sizeof...(S), kKinds, &Make, &At};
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

// Calls operation D (a member descriptor) on `c`, a T, with the arguments stored for it.
template <class T, class D, class... P>
void InvokeStored(Component& c, void* stored) {
  T* t = dynamic_cast<T*>(&c);
  HM_CHECK(t, "an operation bound for one component type is called on that type only");
  // What an operation returns is of no use to a scene: dropped.
  std::apply([&](typename Arg<P>::Stored&... a) { static_cast<void>((t->*D::pointer)(Arg<P>::Pass(a)...)); },
             *static_cast<std::tuple<typename Arg<P>::Stored...>*>(stored));
}

template <class T, class D, class R, class B, class... P>
struct OperationOps {
  static constexpr const ParamOps& kParams = StoredArgs<typename Arg<P>::Stored...>::kOps;
  static constexpr void (*kInvoke)(Component&, void*) = &InvokeStored<T, D, P...>;
};
template <class T, class D, class F = std::remove_cv_t<decltype(D::pointer)>>
struct OperationTraits;
template <class T, class D, class R, class B, class... P>
struct OperationTraits<T, D, R (B::*)(P...)> : OperationOps<T, D, R, B, P...> {};
template <class T, class D, class R, class B, class... P>
struct OperationTraits<T, D, R (B::*)(P...) const> : OperationOps<T, D, R, B, P...> {};
template <class T, class D, class R, class B, class... P>
struct OperationTraits<T, D, R (B::*)(P...) noexcept> : OperationOps<T, D, R, B, P...> {};
template <class T, class D, class R, class B, class... P>
struct OperationTraits<T, D, R (B::*)(P...) const noexcept> : OperationOps<T, D, R, B, P...> {};

// The address of field D (a member descriptor) of `c`; null when `c` is not a T.
template <class T, class D>
void* MemberAt(Component& c) {
  T* t = dynamic_cast<T*>(&c);
  return t ? static_cast<void*>(&(t->*D::pointer)) : nullptr;
}

template <class T>
std::unique_ptr<Component> CreateOf() {
  return MakeComponent<T>();
}
template <class T>
bool IsOf(const Component& c) {
  return dynamic_cast<const T*>(&c) != nullptr;
}
template <class T>
void AuthoringOf(const Component& c, std::vector<std::string>& faults) {
  if (const T* t = dynamic_cast<const T*>(&c)) t->CheckAuthoring(faults);
}
// A check keyed by operation names written as text would pass a misspelt one silently.
template <class T>
concept HasWiredCallCheck = requires(const T& t, std::string_view op, const std::vector<std::int32_t>& ints,
                                     std::vector<std::string>& faults) { t.CheckWiredCall(op, ints, faults); };

template <class T>
concept HasAuthoringCheck = requires(const T& t, std::vector<std::string>& faults) {
  t.CheckAuthoring(faults);
};

template <class T>
concept HasRules = requires { AuthoringRules(static_cast<const T*>(nullptr)); };

// The described name of the member (field or operation) `pointer` points at.
template <class T, class Pointer>
std::string MemberName(Pointer pointer) {
  namespace bd = boost::describe;
  std::string name;
  using Members = bd::describe_members<T, bd::mod_any_access | bd::mod_inherited>;
  using Operations = bd::describe_members<T, bd::mod_any_access | bd::mod_inherited | bd::mod_function>;
  auto match = [&](auto d) {
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(d.pointer)>, Pointer>)
      if (d.pointer == pointer) name = d.name;
  };
  boost::mp11::mp_for_each<Members>(match);
  boost::mp11::mp_for_each<Operations>(match);
  HM_CHECK(!name.empty(), "an authoring rule names a described field or operation of its type");
  return name;
}

// Each rule as a step of the type's authoring check or of its wired-call check.
template <class T, class Member>
void AddRule(ComponentType::Rules& rules, const rules::Set<Member>& rule) {
  rules.authoring.push_back([member = rule.member, message = MemberName<T>(rule.member) + " is not set"](
                                const Component& c, std::vector<std::string>& faults) {
    if (const T* t = dynamic_cast<const T*>(&c); t && !(t->*member)) faults.push_back(message);
  });
}
template <class T, class Member>
void AddRule(ComponentType::Rules& rules, const rules::EntriesSet<Member>& rule) {
  rules.authoring.push_back([member = rule.member, name = MemberName<T>(rule.member)](
                                const Component& c, std::vector<std::string>& faults) {
    const T* t = dynamic_cast<const T*>(&c);
    if (!t) return;
    const auto& list = t->*member;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!list[i]) faults.push_back(name + " entry " + std::to_string(i) + " is not set");
  });
}
template <class T, class Member>
void AddRule(ComponentType::Rules& rules, const rules::NotEmpty<Member>& rule) {
  std::string message = MemberName<T>(rule.member) + " is empty";
  if (!rule.why.empty()) message += ": " + std::string(rule.why);
  rules.authoring.push_back([member = rule.member, message](const Component& c, std::vector<std::string>& faults) {
    if (const T* t = dynamic_cast<const T*>(&c); t && (t->*member).empty()) faults.push_back(message);
  });
}
template <class T, class Operation>
void AddRule(ComponentType::Rules& rules, const rules::Argument<Operation>& rule) {
  rules.wired.push_back({MemberName<T>(rule.operation), rule.index, rule.min, rule.max, std::string(rule.message), {}, {}});
}
template <class T, class Operation, class Member>
void AddRule(ComponentType::Rules& rules, const rules::IndexInto<Operation, Member>& rule) {
  // Checks that the list is a described field of the type.
  static_cast<void>(MemberName<T>(rule.list));
  rules.wired.push_back({MemberName<T>(rule.operation), rule.index, 0, 0, std::string(rule.message),
                         [list = rule.list](const Component& c) -> std::size_t {
                           const T* t = dynamic_cast<const T*>(&c);
                           return t ? (t->*list).size() : 0;
                         },
                         {}});
}
template <class T, class Operation, class Check>
void AddRule(ComponentType::Rules& rules, const rules::ArgumentCheckedBy<Operation, Check>& rule) {
  auto judge = [check = rule.check](const Component& c, std::int64_t value, std::vector<std::string>& faults) {
    if (const T* t = dynamic_cast<const T*>(&c)) (t->*check)(value, faults);
  };
  rules.wired.push_back({MemberName<T>(rule.operation), rule.index, 0, 0, {}, {}, judge});
}
template <class T>
void AddRule(ComponentType::Rules& rules, const rules::OwnCheck&) {
  rules.authoring.push_back(&AuthoringOf<T>);
}

template <class T>
ComponentType::Rules RulesOf() {
  constexpr auto declared = AuthoringRules(static_cast<const T*>(nullptr));
  constexpr bool placesOwnCheck = []<class... R>(const std::tuple<R...>*) {
    return (std::is_same_v<R, rules::OwnCheck> || ...);
  }(static_cast<const decltype(declared)*>(nullptr));
  static_assert(placesOwnCheck || !HasAuthoringCheck<T>,
                "a type with its own CheckAuthoring places it among its rules with OwnCheck{}");
  ComponentType::Rules rules;
  std::apply([&](const auto&... rule) { (AddRule<T>(rules, rule), ...); }, declared);
  return rules;
}

}  // namespace detail

template <class V, class Get>
ComponentType& ComponentType::AddClassValue(std::string name, Get get) {
  classValues_.push_back({std::move(name), ValueKind{detail::Codec<V>::kTag, detail::Codec<V>::Kind()},
                          [get](const Component& c) { return detail::Codec<V>::Write(static_cast<V>(get(c))); }});
  return *this;
}

template <class T>
ComponentType& ComponentRegistry::Register(std::string name) {
  namespace bd = boost::describe;
  static_assert(std::is_base_of_v<Component, T>, "a registered type is a component");
  static_assert(std::is_default_constructible_v<T>, "a registered component type is default constructible");
  static_assert(bd::has_describe_members<T>::value,
                "describe the component beside its class: BOOST_DESCRIBE_STRUCT(T, (), (fields..., Operations...))");

  static_assert(!detail::HasWiredCallCheck<T>,
                "judge wired calls with rules naming the operation by member pointer (core/Rules.h)");

  TypeFunctions functions{&detail::CreateOf<T>, &detail::IsOf<T>, nullptr};
  if constexpr (detail::HasAuthoringCheck<T>) functions.authoring = &detail::AuthoringOf<T>;
  ComponentType& self = AddType(std::move(name), typeid(T), functions);
  if constexpr (detail::HasRules<T>) self.rules_ = detail::RulesOf<T>();
  boost::mp11::mp_for_each<bd::describe_members<T, bd::mod_any_access | bd::mod_inherited>>([&](auto d) {
    using D = decltype(d);
    using M = typename detail::MemberOf<std::remove_cv_t<decltype(D::pointer)>>::type;
    AddField(self, d.name, detail::ValueOpsOf<M>(), &detail::MemberAt<T, D>);
  });
  boost::mp11::mp_for_each<bd::describe_members<T, bd::mod_any_access | bd::mod_inherited | bd::mod_function>>(
      [&](auto d) {
        using Traits = detail::OperationTraits<T, decltype(d)>;
        AddOperation(self, d.name, Traits::kParams, Traits::kInvoke);
      });
  return self;
}

// What the build's registration list calls for each type a header marks with
// HM_COMPONENT: registers T under `name`, with the class-level values T adds itself
// (`static void AddClassValues(ComponentType&)`, defined in its source) when it has any.
template <class T>
ComponentType& RegisterComponent(ComponentRegistry& registry, std::string name) {
  ComponentType& type = registry.Register<T>(std::move(name));
  if constexpr (requires(ComponentType& t) { T::AddClassValues(t); }) T::AddClassValues(type);
  return type;
}

}  // namespace hm
