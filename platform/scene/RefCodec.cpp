/*
 * Reads, checks and writes JSON references to scene objects, transforms and components. CheckRef
 * and ResolveRef both take the form apart with ParseRef and judge the number of targets with
 * TargetFound, so the two apply the same rules; the first reports faults to a sink, the second
 * hands back pointers. A RefTarget holds the names and the matcher of one target kind and passes
 * them to these functions. ComponentJson counts components in the order in which ResolveRef
 * collects them, so a written index leads back to the same component while the object's components
 * stay unchanged.
 */
#include <optional>

#include "scene/CodecSupport.h"

namespace hm::detail {

namespace {

struct RefForm {
  bool empty = true;
  std::string id;
  std::optional<std::int64_t> index;
};

// The form alone: ok, or its first fault; every fault also goes to `sink` when given.
Status ParseRef(const Json& j, bool component, const std::string& kind, RefForm& form, const FaultSink* sink) {
  // Starts out ok and keeps the earliest fault only, while the sink gets each one. For {"idx": 1,
  // "object": ""} the sink receives two messages, and the status returned is the one about idx.
  Status first;
  auto note = [&](std::string message) {
    if (sink) sink->Add(message);
    if (first) first = Status::Fail(std::move(message));
  };
  auto fail = [&](std::string message) {
    note(std::move(message));
    return first;
  };
  if (j.is_null()) return {};
  if (j.is_string()) {
    form.id = j.get<std::string>();
    if (form.id.empty()) return fail("an empty object id; write null for no " + kind);
    form.empty = false;
    return {};
  }
  if (component && j.is_object()) {
    for (const auto& [key, value] : j.items())
      if (key != "object" && key != "index")
        note("unknown key '" + key + "' in a reference (it has \"object\" and \"index\")");
    if (!j.contains("object") || !j["object"].is_string() || j["object"].get<std::string>().empty())
      return fail("a reference written as an object needs \"object\": an object id");
    form.id = j["object"].get<std::string>();
    form.empty = false;
    if (j.contains("index")) {
      const Json& index = j["index"];
      if (!IsWholeIn(index, 0, INT32_MAX)) return fail("\"index\" is a whole number from 0, " + Got(index));
      form.index = index.get<std::int64_t>();
    }
    // May be a failure although `form` is filled: an unknown key is noted without stopping the
    // parse.
    return first;
  }
  return fail(
      "expected " + kind +
      (component ? " (an object id, {\"object\": id, \"index\": n}, or null), " : " (an object id, or null), ") +
      Got(j));
}

// Whether `count` targets (-1: no such object) let the reference name one.
Status TargetFound(const RefForm& form, int count, const std::string& typeName) {
  if (count < 0) return Status::Fail("no object " + Quoted(form.id) + " in the scene");
  // References to objects and transforms carry no type name and need only the object, so a count
  // of 0 passes. This has to stay ahead of the test for 0.
  if (typeName.empty()) return {};
  if (count == 0) return Status::Fail("object " + Quoted(form.id) + " has no " + typeName);
  if (form.index) {
    // Indexes start at 0: with two matches, index 1 passes and index 2 is refused.
    if (*form.index >= count)
      return Status::Fail("object " + Quoted(form.id) + " has " + std::to_string(count) + " " + typeName +
                          " (index " + std::to_string(*form.index) + " is beyond them)");
    return {};
  }
  if (count > 1)
    return Status::Fail("ambiguous reference: object " + Quoted(form.id) + " has " + std::to_string(count) + " " +
                        typeName + "; write {\"object\": \"" + form.id + "\", \"index\": n} (n from 0)");
  return {};
}

}  // namespace

void CheckRef(const Json& j, const ValueContext& ctx, const FaultSink& sink, const Matcher* matches,
              const std::string& kind, const std::string& typeName) {
  RefForm form;
  if (!ParseRef(j, matches != nullptr, kind, form, &sink) || form.empty) return;
  int count = -1;
  if (matches) count = ctx.lookup.CountComponents(form.id, *matches);
  else if (ctx.lookup.HasObject(form.id)) count = 0;
  if (const Status found = TargetFound(form, count, typeName); !found) sink.Add(found.Why());
}

Result<ResolvedRef> ResolveRef(const Json& j, const ObjectLookup& lookup, const Matcher* matches,
                               const std::string& typeName) {
  RefForm form;
  if (Status parsed = ParseRef(j, matches != nullptr, "reference", form, nullptr); !parsed) return parsed;
  ResolvedRef ref;
  if (form.empty) return ref;
  ref.object = lookup.FindObject(form.id);
  if (!ref.object) return TargetFound(form, -1, typeName);
  if (!matches) return ref;
  std::vector<Component*> found;
  for (const auto& c : ref.object->Components())
    if ((*matches)(*c)) found.push_back(c.get());
  if (Status one = TargetFound(form, static_cast<int>(found.size()), typeName); !one) return one;
  // In range, because TargetFound lets through either an index below found.size() or a single
  // match without an index, which is entry 0. This relies on `typeName` being non-empty whenever
  // `matches` is given.
  ref.component = found[static_cast<std::size_t>(form.index.value_or(0))];
  return ref;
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
  // The index counts matching components only: on an object holding Door, Lamp, Door, the second
  // Door is written with index 1. A sole match needs no index and is written as the bare id.
  if (count > 1) return Json{{"object", o.id}, {"index", index}};
  return Json(o.id);
}

RefTarget::RefTarget(Form form)
    : form_(form), kind_(form == Form::Object ? "object" : form == Form::Transform ? "transform" : "") {
  HM_CHECK(form != Form::Component, "a component reference is made with its type");
}

// Members are initialised in the order the class declares them, so typeName_ has to be declared
// before kind_, which is built from it.
RefTarget::RefTarget(const std::type_info& type, bool (*is)(const Component&))
    : form_(Form::Component), typeName_(ShortTypeName(type)), kind_("component " + typeName_), matches_(is) {}

void RefTarget::Check(const Json& j, const ValueContext& ctx, const FaultSink& sink) const {
  CheckRef(j, ctx, sink, Matches(), kind_, typeName_);
}

Result<ResolvedRef> RefTarget::Resolve(const Json& j, const ValueContext& ctx) const {
  return ResolveRef(j, ctx.lookup, Matches(), typeName_);
}

Json RefTarget::Write(const SceneObject* object, const Component* component) const {
  return form_ == Form::Component ? ComponentJson(component, matches_) : ObjectJson(object);
}

}  // namespace hm::detail
