// The Register<T> template: a described component type's fields and operations,
// made from the codecs of their value kinds. Included at the end of scene/Registry.h;
// not for direct use.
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
#include "scene/Codec.h"
#include "scene/EnumCodec.h"
#include "scene/ListCodec.h"
#include "scene/RecordCodec.h"
#include "scene/RefCodec.h"
#include "scene/Registry.h"

namespace hm {

namespace detail {

// Operation parameters: by value or const reference; object, transform and component
// pointers are held as weak references until the call.
template <class P>
struct Arg {
  // Arguments live in a stored tuple and are passed as lvalues, which an rvalue reference cannot
  // bind to, and a write through a non-const reference would change the stored value for the next
  // call.
  static_assert(!std::is_rvalue_reference_v<P> &&
                    (!std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>),
                "an operation parameter taken by non-const or rvalue reference cannot come from a scene file");
  using Bare = std::remove_cvref_t<P>;
  // Tested on the bare type, so a const reference to a pointer is held as a weak reference too.
  static constexpr bool kPointer = std::is_pointer_v<Bare>;
  using Stored = std::conditional_t<kPointer, Ref<std::remove_const_t<std::remove_pointer_t<Bare>>>, Bare>;
  static_assert(!std::is_same_v<Stored, Event>, "an event cannot be an operation parameter");

  // A pointer parameter is read from its weak reference at the moment of the call. For the rest,
  // the parentheses in "return (s)" make decltype(auto) a reference, so nothing is copied here and
  // a by-value parameter takes its own copy.
  static decltype(auto) Pass(Stored& s) {
    if constexpr (kPointer) return s.get();
    else return (s);
  }
};

// Builds the operation's functions on top of one another: faults does the checking, check joins
// its result into one reason, bind runs it before reading the values, and call binds and then
// invokes. P keeps the parameter types as declared, while the tuple holds their stored forms.
template <class T, class... P, class Invoke>
ComponentType::Operation MakeOperationFor(const ComponentType* self, const char* name, Invoke invoke) {
  using Stored = std::tuple<typename Arg<P>::Stored...>;
  ComponentType::Operation op;
  op.name = name;
  op.parameters = {ValueKind{Codec<typename Arg<P>::Stored>::kTag, Codec<typename Arg<P>::Stored>::Kind()}...};
  // The kinds are copied into the lambda because op is moved or copied out of this function, so a
  // reference to op.parameters would dangle.
  op.faults = [kinds = op.parameters](const std::vector<Json>& args, const ObjectLookup& lookup) {
    std::vector<ValueFault> out;
    FaultSink sink(out);
    // A wrong count ends the check at once, since the expansion below indexes args once per
    // parameter and would run past a short list.
    if (args.size() != sizeof...(P)) {
      sink.Add(ArgumentCountMessage(sizeof...(P), args.size(), kinds));
      return out;
    }
    // No registry and no log: only event values resolve type names through the registry, and an
    // event cannot be a parameter.
    const ValueContext ctx{lookup, nullptr, nullptr};
    // The comma fold runs left to right and does not stop at a fault, so a call with two bad
    // arguments reports both, in order.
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
    // Read counts on values that passed Check, so nothing is read until the fault list is empty.
    if (auto f = faults(args, lookup); !f.empty()) return Join(f);
    // Shared because std::function needs a copyable callable; copies of the bound call use the
    // same arguments. The tuple starts out default-made, so a stored type needs a default
    // constructor.
    auto stored = std::make_shared<Stored>();
    const ValueContext ctx{lookup, nullptr, nullptr};
    Status status;
    // Reads in parameter order and skips the rest after the first failure, so status keeps the
    // reason of that first one.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((status ? void(status = Codec<std::tuple_element_t<I, Stored>>::Read(std::get<I>(*stored), args[I], ctx))
               : void()),
       ...);
    }
    (std::index_sequence_for<P...>{});
    if (!status) return status.Why();
    // The bound call can run many times: it hands out the stored arguments as lvalues and moves
    // nothing out of them.
    bound = [stored, invoke](Component& c) {
      T* t = dynamic_cast<T*>(&c);
      HM_CHECK(t, "an operation bound for one component type is called on that type only");
      std::apply([&](auto&... s) { invoke(*t, s...); }, *stored);
    };
    return {};
  };
  op.call = [bind = op.bind, self](Component& c, const std::vector<Json>& args,
                                   const ObjectLookup& lookup) -> std::string {
    // Tested before binding, so a component of the wrong type gives the caller a reason instead of
    // reaching the HM_CHECK in the bound call.
    if (!dynamic_cast<T*>(&c)) return "the component is not a " + self->Name();
    std::function<void(Component&)> bound;
    if (std::string e = bind(args, lookup, bound); !e.empty()) return e;
    return CallGuarded(bound, c);
  };
  return op;
}

// Const and noexcept are part of a member function's type, so each of the four combinations needs
// its own overload. T is the registered type and B the class that declares the function, which
// differ for an inherited operation. A result of type R is dropped.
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

// Makes the functions that check, set and read one described member. They capture self rather than
// the registry, and ask it for Registry() when called, so they still find the right one after the
// registry has moved.
template <class T, class M, class B>
ComponentType::Field MakeField(const ComponentType* self, const char* name, M B::*member) {
  ComponentType::Field f;
  f.name = name;
  f.kind = ValueKind{Codec<M>::kTag, Codec<M>::Kind()};
  f.faults = [self](const Json& j, const ObjectLookup& lookup) {
    std::vector<ValueFault> out;
    // The log is null since no component, and so no engine, exists at this point; set passes the
    // component's log instead.
    Codec<M>::Check(j, ValueContext{lookup, &self->Registry(), nullptr}, FaultSink(out));
    return out;
  };
  f.check = [faults = f.faults](const Json& j, const ObjectLookup& lookup) { return Join(faults(j, lookup)); };
  f.set = [self, member](Component& c, const Json& j, const ObjectLookup& lookup) -> std::string {
    T* t = dynamic_cast<T*>(&c);
    if (!t) return "the component is not a " + self->Name();
    const ValueContext ctx{lookup, &self->Registry(), LogOf(c)};
    std::vector<ValueFault> faults;
    // Checked again here, because a caller may set a field without having called check, and Read
    // expects a value of the right form.
    Codec<M>::Check(j, ctx, FaultSink(faults));
    if (!faults.empty()) return Join(faults);
    M value = t->*member;  // a copy, so that an error leaves the field as it was
    if (Status s = Codec<M>::Read(value, j, ctx); !s) return s.Why();
    // Reached only after a full read, so the component does not end up with half of a new value.
    t->*member = std::move(value);
    return {};
  };
  // A component of another type reads as JSON null rather than an error.
  f.get = [member](const Component& c) -> Json {
    const T* t = dynamic_cast<const T*>(&c);
    return t ? Codec<M>::Write(t->*member) : Json();
  };
  // For other members f.event stays an empty std::function, so test it before calling. The pointer
  // it returns leads into the component and is good only as long as that lives.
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

  // Must come before anything is stored: emplace would leave the old entry in place and destroy
  // the new type, while byType_ already pointed at it.
  HM_CHECK(types_.find(name) == types_.end(), "each component type name is registered once");
  auto owned = std::make_unique<ComponentType>();
  // The lambdas below and byType_ keep this address. It stays the same when ownership passes to
  // the map, since only the unique_ptr moves.
  ComponentType* self = owned.get();
  // A copy, because name is moved into the map key at the end.
  self->name_ = name;
  self->registry_ = this;
  self->create_ = [] { return std::unique_ptr<Component>(MakeComponent<T>()); };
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
  // Inherited members are included, so a type answers for the fields its described bases declare
  // as well. This pass takes data members; the next one, with mod_function, takes member
  // functions.
  boost::mp11::mp_for_each<bd::describe_members<T, bd::mod_any_access | bd::mod_inherited>>(
      [&](auto d) { self->fields_.push_back(detail::MakeField<T>(self, d.name, d.pointer)); });
  boost::mp11::mp_for_each<bd::describe_members<T, bd::mod_any_access | bd::mod_inherited | bd::mod_function>>(
      [&](auto d) { self->operations_.push_back(detail::MakeOperation<T>(self, d.name, d.pointer)); });
  // Keyed by the C++ type, not the name: if one T is registered under two names, TypeOf answers
  // with the later one.
  byType_[std::type_index(typeid(T))] = self;
  types_.emplace(std::move(name), std::move(owned));
  return *self;
}

}  // namespace hm
