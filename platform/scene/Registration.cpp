// The non-template half of Register<T>: every std::function of a component type, its
// fields and its operations is made here, from the function pointers that the
// template instantiates per type.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scene/Register.h"

namespace hm {

using detail::FaultSink;
using detail::Json;
using detail::ParamOps;
using detail::ValueContext;
using detail::ValueOps;

namespace detail {
// AddField keeps the address of the returned table in its closures, so the table must have static
// storage, as kValueOps has. The same holds for the three specialisations below.
template <>
const ValueOps& ValueOpsOf<Ref<SceneObject>>() {
  return kValueOps<Ref<SceneObject>>;
}
template <>
const ValueOps& ValueOpsOf<Ref<Transform>>() {
  return kValueOps<Ref<Transform>>;
}
template <>
const ValueOps& ValueOpsOf<std::vector<Ref<SceneObject>>>() {
  return kValueOps<std::vector<Ref<SceneObject>>>;
}
template <>
const ValueOps& ValueOpsOf<std::vector<Ref<Transform>>>() {
  return kValueOps<std::vector<Ref<Transform>>>;
}
}  // namespace detail

ComponentType& ComponentRegistry::AddType(std::string name, const std::type_info& type,
                                          const TypeFunctions& functions) {
  HM_CHECK(types_.find(name) == types_.end(), "each component type name is registered once");
  auto owned = std::make_unique<ComponentType>();
  // Stays valid after `owned` moves into types_, since moving a unique_ptr leaves the object where
  // it is. The closures made in AddField and AddOperation hold this address too.
  ComponentType* self = owned.get();
  self->name_ = name;
  self->registry_ = this;
  self->create_ = functions.create;
  self->is_ = functions.is;
  if (auto authoring = functions.authoring) {
    self->authoring_ = [authoring](const Component& c) {
      std::vector<std::string> faults;
      authoring(c, faults);
      return faults;
    };
  }
  byType_[std::type_index(type)] = self;
  // `name` is moved from here, so this must come after its copy into name_.
  types_.emplace(std::move(name), std::move(owned));
  return *self;
}

void ComponentRegistry::AddField(ComponentType& type, const char* name, const ValueOps& ops,
                                 void* (*at)(Component&)) {
  const ComponentType* self = &type;
  const ValueOps* value = &ops;
  ComponentType::Field f;
  f.name = name;
  f.kind = ValueKind{ops.tag, ops.kind()};
  // There is no component at this point, so the context carries no log, unlike the one in `set`.
  f.faults = [self, value](const Json& j, const ObjectLookup& lookup) {
    std::vector<ValueFault> out;
    value->check(j, ValueContext{lookup, &self->Registry(), nullptr}, FaultSink(out));
    return out;
  };
  f.check = [faults = f.faults](const Json& j, const ObjectLookup& lookup) {
    return detail::AllOf(faults(j, lookup));
  };
  f.set = [self, value, at](Component& c, const Json& j, const ObjectLookup& lookup) -> Status {
    // Null when `c` is not of the registered class; it has to be tested before the codec reads or
    // writes through it.
    void* member = at(c);
    if (!member) return Status::Fail("the component is not a " + self->Name());
    const ValueContext ctx{lookup, &self->Registry(), detail::LogOf(c)};
    std::vector<ValueFault> faults;
    // The codec's read may run only after a check without faults, so `set` checks for itself
    // whether or not the caller did. Together with readKeeping this means that a refused value
    // leaves the field unchanged.
    value->check(j, ctx, FaultSink(faults));
    if (!faults.empty()) return detail::AllOf(faults);
    return value->readKeeping(member, j, ctx);
  };
  f.get = [value, at](const Component& c) -> Json {
    // Only read through: the accessor takes a non-const component to serve `set` too.
    const void* member = at(const_cast<Component&>(c));
    return member ? value->write(member) : Json();
  };
  // Set for event fields only. CopyTree takes its presence as the sign to copy the event's wiring
  // text instead of calling `get`.
  if (ops.tag == ValueTag::Event)
    f.event = [at](Component& c) -> Event* { return static_cast<Event*>(at(c)); };
  type.fields_.push_back(std::move(f));
}

void ComponentRegistry::AddOperation(ComponentType& type, const char* name, const ParamOps& params,
                                     void (*invoke)(Component&, void*)) {
  const ComponentType* self = &type;
  const ParamOps* p = &params;
  ComponentType::Operation op;
  op.name = name;
  for (std::size_t i = 0; i < params.count; ++i)
    op.parameters.push_back(ValueKind{params.kinds[i]->tag, params.kinds[i]->kind()});
  op.faults = [p, kinds = op.parameters](const std::vector<Json>& args, const ObjectLookup& lookup) {
    std::vector<ValueFault> out;
    FaultSink sink(out);
    // A wrong count ends the check, because the loop below pairs args[i] with kinds[i]. Two
    // arguments for a one-parameter operation give a single fault about the count, and neither
    // argument is looked at.
    if (args.size() != p->count) {
      sink.Add(detail::ArgumentCountMessage(p->count, args.size(), kinds));
      return out;
    }
    const ValueContext ctx{lookup, nullptr, nullptr};
    for (std::size_t i = 0; i < p->count; ++i) p->kinds[i]->check(args[i], ctx, sink.Entry(i, "argument"));
    return out;
  };
  op.check = [faults = op.faults](const std::vector<Json>& args, const ObjectLookup& lookup) {
    return detail::AllOf(faults(args, lookup));
  };
  op.bind = [p, faults = op.faults, invoke](const std::vector<Json>& args,
                                            const ObjectLookup& lookup) -> Result<ComponentType::Operation::Bound> {
    if (auto f = faults(args, lookup); !f.empty()) return detail::AllOf(f);
    // Made only after the arguments passed the check, which the reads below require. A read can
    // still fail, and then the half-filled tuple is released on return.
    std::shared_ptr<void> stored = p->make();
    const ValueContext ctx{lookup, nullptr, nullptr};
    for (std::size_t i = 0; i < p->count; ++i)
      if (Status s = p->kinds[i]->read(p->at(stored.get(), i), args[i], ctx); !s) return s;
    // The closure shares ownership of the stored arguments, so they live as long as any copy of
    // the bound call, and repeated calls use the same values without reading the JSON again. The
    // class of `c` is not tested here but by the HM_CHECK in InvokeStored.
    return ComponentType::Operation::Bound([stored, invoke](Component& c) { invoke(c, stored.get()); });
  };
  op.call = [bind = op.bind, self](Component& c, const std::vector<Json>& args,
                                   const ObjectLookup& lookup) -> Status {
    // Tested before binding, so that a component of another class gives a failed Status instead of
    // reaching that HM_CHECK.
    if (!self->Is(c)) return Status::Fail("the component is not a " + self->Name());
    const Result<ComponentType::Operation::Bound> bound = bind(args, lookup);
    if (!bound) return bound.GetStatus();
    return detail::CallGuarded(*bound, c);
  };
  type.operations_.push_back(std::move(op));
}

}  // namespace hm
