/*
 * Answers questions about registered component types by name or by live object, and judges
 * configured components. Lookups return pointers into the registry's own tables, or null for an
 * unknown name. ComponentRegistry owns the types through unique_ptr, while its type-index map and
 * each type's back pointer are raw, so a move must mend the back pointers. The two check methods
 * report faults as text for the scene loader, the one on a component's state, the other on the
 * fixed arguments of a call that an event makes to it.
 */
#include "scene/Registry.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/Engine.h"
#include "core/Log.h"
#include "scene/Codec.h"

namespace hm {

using detail::FaultSink;
using detail::Got;
using detail::Json;
using detail::ValueContext;

// --- lookups ---

int ObjectLookup::CountComponents(std::string_view id, const std::function<bool(const Component&)>& matches) const {
  const SceneObject* o = FindObject(id);
  if (!o) return -1;
  int n = 0;
  for (const auto& c : o->Components())
    if (matches(*c)) ++n;
  return n;
}

SceneObject* EngineObjectLookup::FindObject(std::string_view id) const { return engine_->FindById(id); }

// --- types ---

std::string ComponentType::Operation::Signature() const {
  std::string s = name + "(";
  for (std::size_t i = 0; i < parameters.size(); ++i) s += (i ? ", " : "") + parameters[i].name;
  return s + ")";
}

// The pointer leads into fields_, and a scene plan keeps it until the scene is built, so the field
// list must not change once scenes are read.
const ComponentType::Field* ComponentType::FindField(std::string_view name) const {
  for (const Field& f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

const ComponentType::ClassValue* ComponentType::FindClassValue(std::string_view name) const {
  for (const ClassValue& v : classValues_)
    if (v.name == name) return &v;
  return nullptr;
}

const ComponentType::Operation* ComponentType::FindOperation(std::string_view name) const {
  for (const Operation& o : operations_)
    if (o.name == name) return &o;
  return nullptr;
}

std::vector<std::string> ComponentType::CheckWiredCall(const Component& c, std::string_view operation,
                                                      const std::vector<Json>& args) const {
  const Operation* op = FindOperation(operation);
  if (!op) return {};
  std::vector<std::string> faults;
  // A reference fixed as empty in the wiring gives the operation nothing to act on
  // (a checkpoint without its transform): always an authoring slip.
  for (std::size_t i = 0; i < args.size() && i < op->parameters.size(); ++i) {
    const std::string& kind = op->parameters[i].name;
    if (args[i].is_null() && (kind == "object" || kind == "transform" || kind.starts_with("component ")))
      faults.push_back("argument " + std::to_string(i) + " (" + kind + ") is empty");
  }
  for (const Rules::Argument& rule : rules_.wired) {
    if (rule.operation != op->name || rule.index >= args.size() || rule.index >= op->parameters.size() ||
        !args[rule.index].is_number_integer())
      continue;
    // A whole number written for a float parameter is a JSON integer too, so the parameter's own
    // tag decides whether the rule applies.
    if (op->parameters[rule.index].tag != ValueTag::Int) continue;
    const std::int64_t value = args[rule.index].get<std::int64_t>();
    if (rule.judge) {
      rule.judge(c, value, faults);
      continue;
    }
    const std::size_t length = rule.length ? rule.length(c) : 0;
    // With a list of 3 entries, 2 passes and 3 does not. The sign is tested first because -1 cast
    // to unsigned would be a huge number.
    const bool within = rule.length ? value >= 0 && static_cast<std::uint64_t>(value) < length
                                    : value >= rule.min && value <= rule.max;
    if (within) continue;
    std::string message = rule.message;
    // Each pass fills the first "{}" still left, so the value goes in before the length; a message
    // with one "{}" shows the value only.
    for (const std::string& part : {std::to_string(value), std::to_string(length)})
      if (const std::size_t at = message.find("{}"); at != std::string::npos) message.replace(at, 2, part);
    faults.push_back(std::move(message));
  }
  return faults;
}

std::vector<std::string> ComponentType::CheckAuthoring(const Component& c) const {
  if (!authoring_ && rules_.authoring.empty()) return {};
  try {
    // Declared rules replace authoring_ rather than add to it.
    if (rules_.authoring.empty()) return authoring_(c);
    std::vector<std::string> faults;
    for (const auto& rule : rules_.authoring) rule(c, faults);
    return faults;
  } catch (const std::exception& e) {
    // Faults gathered before the throw are lost with the local list; the caller gets this one
    // instead.
    return {std::string("the authoring check failed: ") + e.what()};
  } catch (...) {
    return {"the authoring check failed"};
  }
}

const Component& ComponentType::Sample() const {
  if (!sample_) sample_ = create_();
  return *sample_;
}

ComponentRegistry::ComponentRegistry(ComponentRegistry&& other) noexcept
    : types_(std::move(other.types_)), byType_(std::move(other.byType_)) {
  // The types stay at their heap addresses when the map moves, so byType_ and the field functions
  // that captured a type remain valid; only registry_ needs changing.
  for (auto& [name, type] : types_) type->registry_ = this;
}

ComponentRegistry& ComponentRegistry::operator=(ComponentRegistry&& other) noexcept {
  types_ = std::move(other.types_);
  byType_ = std::move(other.byType_);
  for (auto& [name, type] : types_) type->registry_ = this;
  return *this;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::TypeOf(const Component& c) const {
  // The exact dynamic type is the quick path; the scan below costs a cast per registered type.
  if (auto it = byType_.find(std::type_index(typeid(c))); it != byType_.end()) return it->second;
  // An unregistered subclass: the registered type that every other match is a base of.
  std::vector<const ComponentType*> matches;
  for (const auto& [name, type] : types_)
    if (type->Is(c)) matches.push_back(type.get());
  // If Base and Derived both match, Derived fails Is on Base's sample, so Base is passed over and
  // Derived returned. Two unrelated matches rule each other out, which gives null.
  for (const ComponentType* candidate : matches) {
    bool mostDerived = true;
    for (const ComponentType* other : matches)
      if (!other->Is(candidate->Sample())) mostDerived = false;
    if (mostDerived) return candidate;
  }
  return nullptr;
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, type] : types_) names.push_back(name);
  return names;
}

}  // namespace hm
