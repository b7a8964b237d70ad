#include "scene/Registry.h"

#include <cxxabi.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>

#include "core/Engine.h"
#include "core/Log.h"
#include "scene/JsonLines.h"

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

const ComponentType::Field* ComponentType::FindField(std::string_view name) const {
  for (const Field& f : fields_)
    if (f.name == name) return &f;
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
  if (!wired_) return faults;
  std::vector<std::int32_t> ints;
  for (std::size_t i = 0; i < args.size() && i < op->parameters.size(); ++i)
    if (op->parameters[i].name == "int" && args[i].is_number_integer())
      ints.push_back(args[i].get<std::int32_t>());  // bound already, so in range
  for (std::string& f : wired_(c, operation, ints)) faults.push_back(std::move(f));
  return faults;
}

std::vector<std::string> ComponentType::CheckAuthoring(const Component& c) const {
  if (!authoring_) return {};
  try {
    return authoring_(c);
  } catch (const std::exception& e) {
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
  if (auto it = byType_.find(std::type_index(typeid(c))); it != byType_.end()) return it->second;
  // An unregistered subclass: the registered type that every other match is a base of.
  std::vector<const ComponentType*> matches;
  for (const auto& [name, type] : types_)
    if (type->Is(c)) matches.push_back(type.get());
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

namespace detail {

// --- helpers ---

namespace {

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Numbers that fit a float; JSON cannot write NaN or infinities, but 1e300 overflows.
bool FitsFloat(const Json& j) {
  const double v = j.get<double>();
  return std::isfinite(v) && std::fabs(v) <= FLT_MAX;
}

void CheckNumber(const Json& j, const FaultSink& sink, std::string_view what) {
  if (!j.is_number()) sink.Add("expected " + std::string(what) + " (a number), " + Got(j));
  else if (!FitsFloat(j)) sink.Add(j.dump() + " is out of range for a float");
}

void CheckVec3(const Json& j, const FaultSink& sink, std::string_view what) {
  if (!j.is_array() || j.size() != 3) {
    sink.Add("expected " + std::string(what) + " [x, y, z], " + Got(j));
    return;
  }
  for (std::size_t i = 0; i < 3; ++i) CheckNumber(j[i], sink.Entry(i, "coordinate"), "a coordinate");
}

Vec3 ReadVec3(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

// The axis as given, or scaled to a length that normalizing can take: the squared
// length of [3e38, 0, 0] overflows, that of [1e-30, 0, 0] is below any threshold,
// yet both name a direction. Zero only when every coordinate is.
Vec3 UsableAxis(Vec3 axis) {
  const float largest = std::max({std::abs(axis.x), std::abs(axis.y), std::abs(axis.z)});
  if (largest == 0) return {};
  const float length = axis.Length();
  if (std::isfinite(length) && length > 1e-6f) return axis;
  return axis / largest;
}

void CheckAsset(const Json& j, const FaultSink& sink, const std::string& kind) {
  if (!j.is_string() && !j.is_null()) sink.Add("expected " + kind + " (its name, or null for none), " + Got(j));
}

}  // namespace

bool IsWholeIn(const Json& j, std::int64_t lo, std::int64_t hi) {
  if (!j.is_number_integer()) return false;
  if (j.is_number_unsigned()) return hi >= 0 && j.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
  const std::int64_t v = j.get<std::int64_t>();
  return v >= lo && v <= hi;
}

void FaultSink::Spell(std::string& at, std::string& where) const {
  if (!parent_) return;
  parent_->Spell(at, where);
  if (entry_) {
    at += "/" + std::to_string(index_);
    where += std::string(name_) + " " + std::to_string(index_) + ": ";
  } else {
    at += "/" + PointerToken(name_);
    where += std::string(name_) + ": ";
  }
}

void FaultSink::AddAt(std::string_view atSuffix, std::string message) const {
  std::string at, where;
  Spell(at, where);
  out_->push_back({at + std::string(atSuffix), where + std::move(message)});
}

std::string Got(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "got null";
    case Json::value_t::boolean:
      return std::string("got ") + (j.get<bool>() ? "true" : "false");
    case Json::value_t::string: {
      std::string s = j.get<std::string>();
      if (s.size() > 40) s = s.substr(0, 40) + "...";
      return "got the text \"" + s + "\"";
    }
    case Json::value_t::array:
      return "got a list";
    case Json::value_t::object:
      return "got an object";
    default:
      return "got " + j.dump();
  }
}

std::string ShortTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  if (name.find('<') == std::string::npos)
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

std::string Join(const std::vector<ValueFault>& faults) {
  std::string text;
  for (const ValueFault& f : faults) text += (text.empty() ? "" : "; ") + f.message;
  return text;
}

Log* LogOf(const Component& c) { return &c.GetEngine().GetLog(); }

std::string ArgumentCountMessage(std::size_t expected, std::size_t given, const std::vector<ValueKind>& kinds) {
  std::string list;
  for (const ValueKind& k : kinds) list += (list.empty() ? "" : ", ") + k.name;
  std::string text = "takes " + std::to_string(expected) + (expected == 1 ? " argument" : " arguments");
  if (expected) text += " (" + list + ")";
  return text + ", got " + std::to_string(given);
}

std::string CallGuarded(const std::function<void(Component&)>& bound, Component& c) {
  try {
    bound(c);
    return {};
  } catch (const std::exception& e) {
    return std::string("the operation failed: ") + e.what();
  } catch (...) {
    return "the operation failed";
  }
}

// --- references ---

namespace {

struct RefForm {
  bool empty = true;
  std::string id;
  std::optional<std::int64_t> index;
};

// The form alone; errors go to `sink` when given. False when the form is wrong.
bool ParseRef(const Json& j, bool component, const std::string& kind, RefForm& form, const FaultSink* sink,
              std::string* error) {
  auto fail = [&](std::string message) {
    if (sink) sink->Add(message);
    if (error && error->empty()) *error = std::move(message);
    return false;
  };
  if (j.is_null()) return true;
  if (j.is_string()) {
    form.id = j.get<std::string>();
    if (form.id.empty()) return fail("an empty object id; write null for no " + kind);
    form.empty = false;
    return true;
  }
  if (component && j.is_object()) {
    bool ok = true;
    for (const auto& [key, value] : j.items())
      if (key != "object" && key != "index")
        ok = fail("unknown key '" + key + "' in a reference (it has \"object\" and \"index\")");
    if (!j.contains("object") || !j["object"].is_string() || j["object"].get<std::string>().empty())
      return fail("a reference written as an object needs \"object\": an object id");
    form.id = j["object"].get<std::string>();
    form.empty = false;
    if (j.contains("index")) {
      const Json& index = j["index"];
      if (!IsWholeIn(index, 0, INT32_MAX)) return fail("\"index\" is a whole number from 0, " + Got(index));
      form.index = index.get<std::int64_t>();
    }
    return ok;
  }
  return fail(
      "expected " + kind +
      (component ? " (an object id, {\"object\": id, \"index\": n}, or null), " : " (an object id, or null), ") +
      Got(j));
}

std::string TargetFault(const RefForm& form, int count, const std::string& typeName) {
  if (count < 0) return "no object " + Quoted(form.id) + " in the scene";
  if (typeName.empty()) return {};
  if (count == 0) return "object " + Quoted(form.id) + " has no " + typeName;
  if (form.index) {
    if (*form.index >= count)
      return "object " + Quoted(form.id) + " has " + std::to_string(count) + " " + typeName + " (index " +
             std::to_string(*form.index) + " is beyond them)";
    return {};
  }
  if (count > 1)
    return "ambiguous reference: object " + Quoted(form.id) + " has " + std::to_string(count) + " " + typeName +
           "; write {\"object\": \"" + form.id + "\", \"index\": n} (n from 0)";
  return {};
}

}  // namespace

void CheckRef(const Json& j, const ValueContext& ctx, const FaultSink& sink, const Matcher* matches,
              const std::string& kind, const std::string& typeName) {
  RefForm form;
  if (!ParseRef(j, matches != nullptr, kind, form, &sink, nullptr) || form.empty) return;
  int count = -1;
  if (matches) count = ctx.lookup.CountComponents(form.id, *matches);
  else if (ctx.lookup.HasObject(form.id)) count = 0;
  if (std::string fault = TargetFault(form, count, typeName); !fault.empty()) sink.Add(fault);
}

std::string ResolveRef(const Json& j, const ObjectLookup& lookup, const Matcher* matches, const std::string& typeName,
                       SceneObject*& object, Component*& component) {
  object = nullptr;
  component = nullptr;
  RefForm form;
  std::string error;
  if (!ParseRef(j, matches != nullptr, "reference", form, nullptr, &error)) return error;
  if (form.empty) return {};
  object = lookup.FindObject(form.id);
  if (!object) return TargetFault(form, -1, typeName);
  if (!matches) return {};
  std::vector<Component*> found;
  for (const auto& c : object->Components())
    if ((*matches)(*c)) found.push_back(c.get());
  if (std::string fault = TargetFault(form, static_cast<int>(found.size()), typeName); !fault.empty()) return fault;
  component = found[static_cast<std::size_t>(form.index.value_or(0))];
  return {};
}

Json ObjectJson(const SceneObject* o) { return o ? Json(o->id) : Json(); }

Json ComponentJson(const Component* c, const Matcher& matches) {
  if (!c) return Json();
  const SceneObject& o = c->Object();
  int index = -1, count = 0;
  for (const auto& other : o.Components()) {
    if (!matches(*other)) continue;
    if (other.get() == c) index = count;
    ++count;
  }
  if (count > 1) return Json{{"object", o.id}, {"index", index}};
  return Json(o.id);
}

// --- plain values ---

std::string Codec<bool>::Kind() { return "bool"; }
void Codec<bool>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  if (!j.is_boolean()) sink.Add("expected bool (true or false), " + Got(j));
}
std::string Codec<bool>::Read(bool& out, const Json& j, const ValueContext&) {
  out = j.get<bool>();
  return {};
}
Json Codec<bool>::Write(const bool& value) { return value; }

std::string Codec<std::int32_t>::Kind() { return "int"; }
void Codec<std::int32_t>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  if (!j.is_number_integer()) {
    sink.Add("expected int (a whole number), " + Got(j));
    return;
  }
  if (!IsWholeIn(j, INT32_MIN, INT32_MAX))
    sink.Add(j.dump() + " is out of range for an int (-2147483648 to 2147483647)");
}
std::string Codec<std::int32_t>::Read(std::int32_t& out, const Json& j, const ValueContext&) {
  out = static_cast<std::int32_t>(j.get<std::int64_t>());
  return {};
}
Json Codec<std::int32_t>::Write(const std::int32_t& value) { return value; }

std::string Codec<float>::Kind() { return "float"; }
void Codec<float>::Check(const Json& j, const ValueContext&, const FaultSink& sink) { CheckNumber(j, sink, "float"); }
std::string Codec<float>::Read(float& out, const Json& j, const ValueContext&) {
  out = j.get<float>();
  return {};
}
Json Codec<float>::Write(const float& value) { return std::isfinite(value) ? Json(value) : Json(); }

std::string Codec<std::string>::Kind() { return "text"; }
void Codec<std::string>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  if (!j.is_string()) sink.Add("expected text (a JSON string), " + Got(j));
}
std::string Codec<std::string>::Read(std::string& out, const Json& j, const ValueContext&) {
  out = j.get<std::string>();
  return {};
}
Json Codec<std::string>::Write(const std::string& value) { return value; }

std::string Codec<Vec3>::Kind() { return "vector"; }
void Codec<Vec3>::Check(const Json& j, const ValueContext&, const FaultSink& sink) { CheckVec3(j, sink, "a vector"); }
std::string Codec<Vec3>::Read(Vec3& out, const Json& j, const ValueContext&) {
  out = ReadVec3(j);
  return {};
}
Json Codec<Vec3>::Write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }

std::string Codec<Quat>::Kind() { return "rotation"; }
void Codec<Quat>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  if (!j.is_object() || !j.contains("angle") || !j.contains("axis")) {
    sink.Add("expected a rotation {\"angle\": degrees, \"axis\": [x, y, z]}, " + Got(j));
    return;
  }
  for (const auto& [key, value] : j.items())
    if (key != "angle" && key != "axis")
      sink.Member(key).Add("unknown key in a rotation (it has \"angle\" and \"axis\")");
  CheckNumber(j["angle"], sink.Member("angle"), "an angle in degrees");
  const std::size_t before = sink.Count();
  CheckVec3(j["axis"], sink.Member("axis"), "an axis");
  if (sink.Count() == before && UsableAxis(ReadVec3(j["axis"])) == Vec3{})
    sink.Member("axis").Add("the axis is zero; any direction will do for an angle of 0");
}
std::string Codec<Quat>::Read(Quat& out, const Json& j, const ValueContext&) {
  out = Quat::AngleAxis(j["angle"].get<float>(), UsableAxis(ReadVec3(j["axis"])));
  return {};
}
Json Codec<Quat>::Write(const Quat& q) {
  float angle = 0;
  Vec3 axis;
  q.ToAngleAxis(angle, axis);
  return Json{{"angle", angle}, {"axis", Codec<Vec3>::Write(axis)}};
}

#define HM_ASSET_CODEC(Type, kindName)                                                 \
  std::string Codec<Type>::Kind() { return kindName; }                                 \
  void Codec<Type>::Check(const Json& j, const ValueContext&, const FaultSink& sink) { \
    CheckAsset(j, sink, kindName);                                                     \
  }                                                                                    \
  std::string Codec<Type>::Read(Type& out, const Json& j, const ValueContext&) {       \
    out = Type{j.is_string() ? j.get<std::string>() : std::string()};                  \
    return {};                                                                         \
  }                                                                                    \
  Json Codec<Type>::Write(const Type& value) { return value.name.empty() ? Json() : Json(value.name); }

HM_ASSET_CODEC(AudioClip, "audio clip")
HM_ASSET_CODEC(AnimationClip, "animation clip")
HM_ASSET_CODEC(Sprite, "sprite")
#undef HM_ASSET_CODEC

std::string Codec<LayerMask>::Kind() { return "layer mask"; }
void Codec<LayerMask>::Check(const Json& j, const ValueContext&, const FaultSink& sink) {
  if (j.is_number_integer()) {
    if (!IsWholeIn(j, 0, UINT32_MAX)) sink.Add(j.dump() + " is not a 32-bit layer mask (0 to 4294967295)");
    return;
  }
  if (!j.is_array()) {
    sink.Add("expected a layer mask (a list of layers 0 to 31, or a bit mask), " + Got(j));
    return;
  }
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& layer = j[i];
    if (!IsWholeIn(layer, 0, 31)) sink.Entry(i, "layer").Add("a layer is a whole number from 0 to 31, " + Got(layer));
  }
}
std::string Codec<LayerMask>::Read(LayerMask& out, const Json& j, const ValueContext&) {
  if (j.is_number_integer()) {
    out.bits = static_cast<std::uint32_t>(j.get<std::uint64_t>());
    return {};
  }
  out.bits = 0;
  for (const Json& layer : j) out.bits |= 1u << layer.get<unsigned>();
  return {};
}
Json Codec<LayerMask>::Write(const LayerMask& mask) {
  Json layers = Json::array();
  for (int layer = 0; layer < 32; ++layer)
    if (mask.Has(layer)) layers.push_back(layer);
  return layers;
}

// --- events ---

namespace {

struct CallText {
  std::string object, type, operation;
  std::optional<std::int64_t> index;
};

// "OBJECT/Type.Operation" or "OBJECT/Type[n].Operation"; the object id may itself hold '/'.
std::optional<CallText> ParseCall(std::string_view text) {
  const auto slash = text.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  CallText call;
  call.object = std::string(text.substr(0, slash));
  std::string_view rest = text.substr(slash + 1);
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return std::nullopt;
  std::string_view type = rest.substr(0, dot);
  call.operation = std::string(rest.substr(dot + 1));
  if (call.operation.find_first_of(".()[] ") != std::string::npos) return std::nullopt;
  if (type.back() == ']') {
    const auto open = type.find('[');
    if (open == std::string_view::npos || open == 0) return std::nullopt;
    std::string_view digits = type.substr(open + 1, type.size() - open - 2);
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    call.index = std::stoll(std::string(digits));
    type = type.substr(0, open);
  }
  if (type.find_first_of("[] ") != std::string_view::npos) return std::nullopt;
  call.type = std::string(type);
  return call;
}

const char* const kActionForms =
    "an action is {\"call\": \"OBJECT/Type.Operation\", \"args\": [...]}, {\"show\": \"OBJECT\"} or "
    "{\"hide\": \"OBJECT\"}";

std::vector<Json> ArgsOf(const Json& action) {
  std::vector<Json> args;
  if (auto it = action.find("args"); it != action.end() && it->is_array())
    for (const Json& a : *it) args.push_back(a);
  return args;
}

std::string Describe(const CallText& call, const std::vector<Json>& args) {
  std::string text = call.object + "/" + call.type;
  if (call.index) text += "[" + std::to_string(*call.index) + "]";
  text += "." + call.operation + "(";
  for (std::size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i].dump();
  return text + ")";
}

std::string OperationNames(const ComponentType& type) {
  std::string names;
  for (const auto& op : type.Operations()) names += (names.empty() ? "" : ", ") + op.Signature();
  return names.empty() ? "none" : names;
}

// What a call action's target must satisfy, shared by checking and wiring.
struct CallPlan {
  CallText text;
  const ComponentType* type = nullptr;
  const ComponentType::Operation* operation = nullptr;
};

// Everything about a call but its arguments' kinds; `count` answers how many
// components of the type the object has (-1: no such object).
std::string PlanCall(const Json& value, const ComponentRegistry& registry,
                     const std::function<int(const std::string&, const ComponentType&)>& count, CallPlan& plan) {
  if (!value.is_string()) return "\"call\" takes \"OBJECT/Type.Operation\", " + Got(value);
  const std::string& text = value.get_ref<const std::string&>();
  auto parsed = ParseCall(text);
  if (!parsed) return "\"" + text + "\" is not of the form OBJECT/Type.Operation (or OBJECT/Type[n].Operation)";
  plan.text = *parsed;
  plan.type = registry.Find(plan.text.type);
  if (!plan.type) return "unknown component type " + Quoted(plan.text.type);
  const int n = count(plan.text.object, *plan.type);
  if (n < 0) return "no object " + Quoted(plan.text.object) + " in the scene";
  if (n == 0) return "object " + Quoted(plan.text.object) + " has no " + plan.text.type;
  if (plan.text.index && *plan.text.index >= n)
    return "object " + Quoted(plan.text.object) + " has " + std::to_string(n) + " " + plan.text.type + " (index " +
           std::to_string(*plan.text.index) + " is beyond them)";
  if (!plan.text.index && n > 1)
    return "ambiguous call: object " + Quoted(plan.text.object) + " has " + std::to_string(n) + " " + plan.text.type +
           "; write \"" + plan.text.object + "/" + plan.text.type + "[n]." + plan.text.operation + "\" (n from 0)";
  plan.operation = plan.type->FindOperation(plan.text.operation);
  if (!plan.operation)
    return plan.text.type + " has no operation " + Quoted(plan.text.operation) +
           " (it has: " + OperationNames(*plan.type) + ")";
  return {};
}

}  // namespace

std::string Codec<Event>::Kind() { return "event"; }

void Codec<Event>::Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) {
  if (!j.is_array()) {
    sink.Add("expected an event (a list of actions), " + Got(j));
    return;
  }
  if (!ctx.registry) {
    sink.Add("an event cannot be set here");
    return;
  }
  auto count = [&](const std::string& id, const ComponentType& type) {
    return ctx.lookup.CountComponents(id, [&](const Component& c) { return type.Is(c); });
  };
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& action = j[i];
    const FaultSink at = sink.Entry(i, "action");
    if (!action.is_object()) {
      at.Add(std::string(kActionForms) + ", " + Got(action));
      continue;
    }
    int verbs = 0;
    for (const auto& [key, value] : action.items()) {
      if (key == "call" || key == "show" || key == "hide") ++verbs;
      else if (key != "args") at.Member(key).Add(std::string("unknown key; ") + kActionForms);
    }
    if (verbs != 1) {
      at.Add(std::string(verbs ? "more than one of call, show, hide; " : "") + kActionForms);
      continue;
    }
    for (const char* verb : {"show", "hide"}) {
      if (!action.contains(verb)) continue;
      const Json& target = action[verb];
      if (!target.is_string()) at.Member(verb).Add(std::string("takes an object id, ") + Got(target));
      else if (!ctx.lookup.HasObject(target.get<std::string>()))
        at.Member(verb).Add("no object " + Quoted(target.get<std::string>()) + " in the scene");
      if (action.contains("args")) at.Member("args").Add("\"args\" goes with \"call\" only");
    }
    if (!action.contains("call")) continue;
    CallPlan plan;
    if (std::string e = PlanCall(action["call"], *ctx.registry, count, plan); !e.empty()) {
      at.Member("call").Add(e);
      continue;
    }
    if (action.contains("args") && !action["args"].is_array()) {
      at.Member("args").Add("\"args\" is a list, " + Got(action["args"]));
      continue;
    }
    const std::vector<ValueFault> faults = plan.operation->faults(ArgsOf(action), ctx.lookup);
    if (faults.empty()) continue;
    const std::string prefix = plan.text.type + "." + plan.operation->Signature() + " ";
    for (const ValueFault& f : faults) at.AddAt("/args" + f.at, prefix + f.message);
  }
}

std::string Codec<Event>::Read(Event& out, const Json& j, const ValueContext& ctx) {
  if (!ctx.registry) return "an event cannot be set here";
  auto count = [&](const std::string& id, const ComponentType& type) {
    return ctx.lookup.CountComponents(id, [&](const Component& c) { return type.Is(c); });
  };
  Event event;
  Log* log = ctx.log;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& action = j[i];
    const std::string where = "action " + std::to_string(i) + ": ";
    if (!action.contains("call")) {
      const bool show = action.contains("show");
      const std::string id = action[show ? "show" : "hide"].get<std::string>();
      SceneObject* o = ctx.lookup.FindObject(id);
      if (!o) return where + "no object " + Quoted(id) + " in the scene";
      std::string description = (show ? "show " : "hide ") + id;
      event.Add(
          [target = Ref<SceneObject>(o), show, log, description] {
            if (SceneObject* t = target.get()) t->SetShown(show);
            else if (log) log->Error("event action '" + description + "' skipped: its target is gone");
          },
          description);
      continue;
    }
    CallPlan plan;
    if (std::string e = PlanCall(action["call"], *ctx.registry, count, plan); !e.empty()) return where + e;
    SceneObject* o = ctx.lookup.FindObject(plan.text.object);
    if (!o) return where + "no object " + Quoted(plan.text.object) + " in the scene";
    Component* target = nullptr;
    std::int64_t seen = 0;
    for (const auto& c : o->Components()) {
      if (!plan.type->Is(*c)) continue;
      if (seen++ == plan.text.index.value_or(0)) {
        target = c.get();
        break;
      }
    }
    if (!target) return where + "object " + Quoted(plan.text.object) + " has no " + plan.text.type;
    const std::vector<Json> args = ArgsOf(action);
    std::function<void(Component&)> bound;
    if (std::string e = plan.operation->bind(args, ctx.lookup, bound); !e.empty()) return where + e;
    ctx.lookup.Wired(*plan.type, *target, plan.operation->name, args);
    std::string description = Describe(plan.text, args);
    event.Add(
        [target = Ref<Component>(target), bound = std::move(bound), log, description] {
          Component* t = target.get();
          if (!t) {
            if (log) log->Error("event action '" + description + "' skipped: its target is gone");
            return;
          }
          if (std::string e = CallGuarded(bound, *t); !e.empty() && log)
            log->Error("event action '" + description + "': " + e);
        },
        description);
  }
  out = std::move(event);
  return {};
}

Json Codec<Event>::Write(const Event& event) {
  Json list = Json::array();
  for (std::size_t i = 0; i < event.Size(); ++i) list.push_back(event.Description(i));
  return list;
}

}  // namespace detail
}  // namespace hm
