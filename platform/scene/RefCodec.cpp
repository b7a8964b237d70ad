/*
 * Turns JSON references to scene objects and components into pointers, and pointers back into
 * JSON. ParseRef looks only at the form of the JSON and fills a RefForm; CheckRef then asks the
 * context's lookup whether the target exists, while ResolveRef finds the object and collects its
 * matching components. Both pass a count to TargetFault, so checking and resolving word a missing
 * or ambiguous target alike. In these functions a null matcher means that the object itself is
 * wanted. RefTarget keeps the wanted kind and type and hands them on.
 */
#include <optional>

#include "scene/CodecSupport.h"

namespace hm::detail {

namespace {

// `empty` stays true only for a null reference. An absent index differs from 0: with two matching
// components, no index is ambiguous while 0 names the first.
struct RefForm {
  bool empty = true;
  std::string id;
  std::optional<std::int64_t> index;
};

// The form alone; errors go to `sink` when given. False when the form is wrong.
bool ParseRef(const Json& j, bool component, const std::string& kind, RefForm& form, const FaultSink* sink,
              std::string* error) {
  // The sink receives each message, but `error` keeps only the first. The result is false so that
  // callers can return it directly.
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
    // An unknown key is reported without stopping, so faults in "object" or "index" still come out
    // in the same pass; `ok` remembers the failure.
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

// A negative `count` means the object is missing, and an empty `typeName` means that no component
// is wanted, so the count is not looked at further. With a count of 2, index 1 is accepted, index
// 2 is beyond them, and no index is ambiguous.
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
  // Stays -1 when the object is not found. For a plain object 0 just says that it exists, and
  // TargetFault accepts that because `typeName` is empty.
  int count = -1;
  if (matches) count = ctx.lookup.CountComponents(form.id, *matches);
  else if (ctx.lookup.HasObject(form.id)) count = 0;
  if (std::string fault = TargetFault(form, count, typeName); !fault.empty()) sink.Add(fault);
}

std::string ResolveRef(const Json& j, const ObjectLookup& lookup, const Matcher* matches, const std::string& typeName,
                       SceneObject*& object, Component*& component) {
  // Cleared first, so a null reference succeeds with both pointers null. `object` may already be
  // set when a fault of the component is returned, so the returned text decides, not the pointers.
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
  // In range because TargetFault has refused an empty list, an index past the end, and several
  // matches without an index; a missing index therefore means the single match.
  component = found[static_cast<std::size_t>(form.index.value_or(0))];
  return {};
}

Json ObjectJson(const SceneObject* o) { return o ? Json(o->id) : Json(); }

// The index counts matching components only, in the order ResolveRef collects them, so it leads
// back to the same one. If the first and third components match, the third is written with index
// 1; a lone match is written as the bare object id.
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

RefTarget::RefTarget(Form form)
    : form_(form), kind_(form == Form::Object ? "object" : form == Form::Transform ? "transform" : "") {
  HM_CHECK(form != Form::Component, "a component reference is made with its type");
}

// `kind_` is built from `typeName_`, so the class must declare `typeName_` first: members are
// initialised in the order of declaration, not of this list.
RefTarget::RefTarget(const std::type_info& type, bool (*is)(const Component&))
    : form_(Form::Component), typeName_(ShortTypeName(type)), kind_("component " + typeName_), matches_(is) {}

void RefTarget::Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) const {
  CheckRef(j, ctx, sink, Matches(), kind_, typeName_);
}

Status RefTarget::Resolve(const Json& j, const ValueContext& ctx, SceneObject*& object, Component*& component) const {
  std::string error = ResolveRef(j, ctx.lookup, Matches(), typeName_, object, component);
  if (!error.empty()) return Status::Fail(std::move(error));
  return {};
}

Json RefTarget::Write(const SceneObject* object, const Component* component) const {
  return form_ == Form::Component ? ComponentJson(component, matches_) : ObjectJson(object);
}

}  // namespace hm::detail
