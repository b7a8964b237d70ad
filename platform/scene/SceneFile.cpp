/*
 * Turns scene JSON into a plan and the plan into live objects. FromText parses the text and runs
 * the Validator, which collects faults over the whole file and yields a plan only when there are
 * none. Build then walks that plan twice, first creating objects with their components, then
 * setting fields. AuthoringFaults builds the scene in a scratch engine and puts the finished
 * components and the calls wired to them before their types' checks. Plans hold pointers into the
 * registry's types, so the registry must outlive the scene files read with it.
 */
#include "scene/SceneFile.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/SceneObject.h"
#include "core/Text.h"
#include "core/TextFile.h"
#include "scene/Codec.h"
#include "scene/JsonLines.h"

namespace hm {

// A call bound by event wiring, with where its wiring is written.
struct WiredCall {
  // The field whose wiring it is: object, component of that object, field.
  std::size_t object = 0, component = 0;
  // Points at the name held in the registered type's field, not at a copy.
  const std::string* field = nullptr;
  // The type of the target being called, not of the component whose event holds the wiring.
  const ComponentType* type;
  // Weak, since the target may be gone by the time the call is judged.
  Ref<Component> target;
  std::string operation;
  std::vector<nlohmann::json> args;
};

namespace {

using Json = nlohmann::json;
using detail::JsonDocument;
using detail::PointerToken;
using detail::Quoted;

std::string Join(const std::vector<std::string>& parts, std::string_view separator = ", ") {
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : std::string(separator)) + p;
  return text;
}

// " (did you mean 'Button'?)" when one name is close, else "".
std::string Suggest(std::string_view wrong, const std::vector<std::string>& names) {
  const std::string best = ClosestName(wrong, names);
  return best.empty() ? std::string() : " (did you mean " + Quoted(best) + "?)";
}

// Ids are looked up by views of the text that names them.
struct TextHash {
  using is_transparent = void;
  // With is_transparent and equal_to<>, find takes a string_view without building a string. A
  // string and a view of the same text hash alike, so both reach the same bucket.
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The objects a file will create, answering reference checks before they exist.
class PlannedObjects : public ObjectLookup {
 public:
  // A second Add for an id would replace its types; CollectIds skips duplicates before it gets
  // here.
  void Add(const std::string& id, std::vector<const ComponentType*> types) { objects_[id] = std::move(types); }
  // Always null, as nothing has been created; a check made against this lookup must ask HasObject
  // or CountComponents.
  SceneObject* FindObject(std::string_view) const override { return nullptr; }
  bool HasObject(std::string_view id) const override { return objects_.find(id) != objects_.end(); }
  int CountComponents(std::string_view id, const std::function<bool(const Component&)>& matches) const override {
    auto it = objects_.find(id);
    if (it == objects_.end()) return -1;
    int n = 0;
    for (const ComponentType* t : it->second)
      if (matches(t->Sample())) ++n;
    return n;
  }

 private:
  std::unordered_map<std::string, std::vector<const ComponentType*>, TextHash, std::equal_to<>> objects_;
};

// The objects a build has made, by their file id; optionally notes the calls that
// wiring binds, and which field's wiring they came from.
class BuiltObjects : public ObjectLookup {
 public:
  explicit BuiltObjects(std::vector<WiredCall>* wired) : wired_(wired) {}
  void Add(const std::string& id, SceneObject* o) { objects_.emplace(id, o); }
  SceneObject* FindObject(std::string_view id) const override {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
  }
  // Call it before setting a field, as Wired stamps this place on the calls it records. Only the
  // address of `field` is kept, so the string must outlive the recorded calls.
  void From(std::size_t object, std::size_t component, const std::string& field) {
    object_ = object;
    component_ = component;
    field_ = &field;
  }
  // Const because codecs see the lookup as const; the list it adds to belongs to the caller. A
  // null list means that nobody asked for the calls.
  void Wired(const ComponentType& type, Component& target, const std::string& operation,
             const std::vector<Json>& args) const override {
    if (wired_)
      wired_->push_back(WiredCall{object_, component_, field_, &type, Ref<Component>(target), operation, args});
  }

 private:
  std::map<std::string, SceneObject*, std::less<>> objects_;
  std::vector<WiredCall>* wired_;
  std::size_t object_ = 0, component_ = 0;
  const std::string* field_ = nullptr;
};

}  // namespace

namespace {

// What a valid file creates, in the order it creates it.
struct ScenePlan {
  // `field` leads into the registered type's field list; `value` has passed that field's check.
  struct FieldValue {
    const ComponentType::Field* field;
    Json value;
  };
  struct ComponentPlan {
    const ComponentType* type;
    bool enabled = true;
    std::vector<FieldValue> fields;
  };
  struct ObjectPlan {
    std::string id, name;
    bool shown = true;
    // An index into `objects`, not into `order`; empty for a root object.
    std::optional<std::size_t> parent;
    Vec3 position;
    Quat rotation;
    int layer = 0;
    std::vector<ComponentPlan> components;
  };
  std::string name;
  // Entry i here is entry i of the file's list, which is what lets the pointers below find its
  // line.
  std::vector<ObjectPlan> objects;
  std::vector<std::size_t> order;  // of creation: file order, a parent before its children
  // Lines are looked up only for a message, by where the value sits in the file.
  detail::JsonLines lines;
  static std::string ObjectPointer(std::size_t i) { return "/objects/" + std::to_string(i); }
  static std::string ComponentPointer(std::size_t i, std::size_t k) {
    return ObjectPointer(i) + "/components/" + std::to_string(k);
  }
  // Points at the "type" key, so a fault of the whole component is shown on the line that names
  // it.
  int ComponentLine(std::size_t i, std::size_t k) const { return lines.LineOf(ComponentPointer(i, k) + "/type"); }
  int FieldLine(std::size_t i, std::size_t k, std::string_view field) const {
    return lines.LineOf(ComponentPointer(i, k) + "/fields/" + detail::PointerToken(field));
  }
};

}  // namespace

// Adds nothing to the plan; it gives the class's nested type a body while the validator works on
// the plain ScenePlan.
struct SceneFile::Data : ScenePlan {};

namespace {

// Checks a whole parsed scene file, reporting every fault, and makes its plan.
class Validator {
 public:
  using Data = ScenePlan;

  // Field values are moved out of `doc` into the plan.
  Validator(const std::string& file, JsonDocument& doc, const ComponentRegistry& registry,
            std::vector<SceneError>& errors)
      : file_(file), doc_(doc), registry_(registry), errors_(errors) {}

  // Returns the plan, or null if this run added a fault. The order of steps matters: ids first, so
  // that references can point forward, then the objects, then parent cycles, which need the parent
  // links the object pass fills in.
  std::shared_ptr<Data> Run() {
    // The caller's list may already hold errors of other files, so only those past this mark count
    // against this one and are sorted.
    const std::size_t before = errors_.size();
    auto data = std::make_shared<Data>();
    const Json& root = doc_.value;
    if (!root.is_object()) {
      Error("", "", "", "", "a scene file is a JSON object {\"name\": ..., \"objects\": [...]}");
      return nullptr;
    }
    for (const auto& [key, value] : root.items())
      if (key != "name" && key != "objects")
        Error("/" + PointerToken(key), "", "", key,
              "unknown key at the top of a scene file (it has \"name\" and \"objects\")");
    if (root.contains("name")) {
      // The contains test has to come first: operator[] on a const JSON object is undefined for a
      // missing key.
      if (root["name"].is_string()) data->name = root["name"].get<std::string>();
      else Error("/name", "", "", "name", "the scene name is text, " + detail::Got(root["name"]));
    }
    if (!root.contains("objects") || !root["objects"].is_array()) {
      Error(root.contains("objects") ? "/objects" : "", "", "", "objects",
            "a scene file has \"objects\": a list of objects");
      return nullptr;
    }
    // Taken as non-const this time, because CheckField moves field values out of it.
    Json& objects = doc_.value["objects"];
    // Sized once up front: the passes below write by file index and hold references to entries,
    // which a later resize would break.
    data->objects.resize(objects.size());
    CollectIds(objects, *data);
    for (std::size_t i = 0; i < objects.size(); ++i) CheckObject(objects[i], i, *data);
    CheckParents(*data);
    if (errors_.size() != before) {
      // Keys come back sorted by name, not in file order: report in the order of the file.
      std::stable_sort(errors_.begin() + static_cast<std::ptrdiff_t>(before), errors_.end(),
                       [](const SceneError& a, const SceneError& b) { return a.line < b.line; });
      return nullptr;
    }
    // Ordering waits until the file is known to have no parent cycle, since a cycle has no
    // parent-first order.
    ordered_.assign(data->objects.size(), false);
    for (std::size_t i = 0; i < data->objects.size(); ++i) Order(i, *data);
    return data;
  }

 private:
  void Error(const std::string& pointer, const std::string& objectId, const std::string& component,
             const std::string& field, std::string message) {
    // `pointer` is a JSON pointer from the root of the document; the empty one means the document
    // itself.
    errors_.push_back(SceneError{file_, doc_.LineOf(pointer), objectId, component, field, std::move(message)});
  }

  static std::string ObjectPointer(std::size_t i) { return Data::ObjectPointer(i); }

  // Ids first, with each object's component types, so references may point forward.
  void CollectIds(const Json& objects, Data& data) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const Json& o = objects[i];
      // Entries without a usable id are passed over silently here; CheckObject reports them.
      if (!o.is_object()) continue;
      const auto id = o.find("id");
      if (id == o.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
      const std::string& text = id->get_ref<const std::string&>();
      // The first use of an id keeps it, and references resolve to that object. The later one
      // keeps an empty plan id, by which CheckObject recognises it.
      if (auto seen = index_.find(text); seen != index_.end()) {
        Error(ObjectPointer(i) + "/id", text, "", "id",
              "duplicate id (first used at line " + std::to_string(doc_.LineOf(ObjectPointer(seen->second))) + ")");
        continue;
      }
      index_.emplace(text, i);
      data.objects[i].id = text;
      std::vector<const ComponentType*> types;
      if (auto list = o.find("components"); list != o.end() && list->is_array())
        for (const Json& c : *list) {
          // Malformed components and unknown types are skipped without a word, as CheckComponent
          // reports them with their place.
          if (!c.is_object()) continue;
          if (auto type = c.find("type"); type != c.end() && type->is_string())
            if (const ComponentType* t = registry_.Find(type->get_ref<const std::string&>())) types.push_back(t);
        }
      planned_.Add(text, std::move(types));
    }
  }

  void CheckObject(Json& o, std::size_t i, Data& data) {
    const std::string at = ObjectPointer(i);
    Data::ObjectPlan& plan = data.objects[i];
    if (!o.is_object()) {
      Error(at, "", "", "", "object entry " + std::to_string(i) + " is not a JSON object, " + detail::Got(o));
      return;
    }
    if (plan.id.empty()) {
      // An empty plan id has two causes. If the file gives a non-empty text, it was a duplicate
      // and CollectIds has reported it; otherwise the id is missing, empty or not text, and is
      // reported here.
      const bool duplicate = o.contains("id") && o["id"].is_string() && !o["id"].get<std::string>().empty();
      if (!duplicate)
        Error(o.contains("id") ? at + "/id" : at, "", "", "id",
              "object entry " + std::to_string(i) + " needs an \"id\": a non-empty text, unique in the file");
    }
    const auto idAt = o.find("id");
    // Taken from the file rather than the plan, so that messages about a duplicate still name its
    // id.
    const std::string id = idAt != o.end() && idAt->is_string() ? idAt->get_ref<const std::string&>() : std::string();
    // The default display name; it must be set before the loop, where a "name" key replaces it.
    plan.name = id;

    static const std::vector<std::string> keys = {"id",       "name",     "shown", "parent",
                                                  "position", "rotation", "layer", "components"};
    for (auto item = o.begin(); item != o.end(); ++item) {
      const std::string& key = item.key();
      Json& value = item.value();
      // Spells the pointer only when called, which spares a sound file the string building.
      const auto vat = [&] { return at + "/" + PointerToken(key); };
      if (key == "id") continue;
      if (key == "name") {
        if (value.is_string()) plan.name = value.get_ref<const std::string&>();
        else Error(vat(), id, "", key, "the display name is text, " + detail::Got(value));
      } else if (key == "shown") {
        if (value.is_boolean()) plan.shown = value.get<bool>();
        else Error(vat(), id, "", key, "expected true or false, " + detail::Got(value));
      } else if (key == "parent") {
        // An explicit null means the same as leaving the key out: a root object.
        if (value.is_null()) continue;
        if (!value.is_string()) Error(vat(), id, "", key, "the parent is an object id or null, " + detail::Got(value));
        else if (auto parent = index_.find(value.get_ref<const std::string&>()); parent == index_.end())
          Error(vat(), id, "", key, "unknown parent " + Quoted(value.get_ref<const std::string&>()));
        else plan.parent = parent->second;
      } else if (key == "position") {
        // The elements are read only after the check has passed, as indexing a value of another
        // shape would throw or go out of range.
        if (CheckValue<Vec3>(value, vat, id, key))
          plan.position = {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
      } else if (key == "rotation") {
        if (CheckValue<Quat>(value, vat, id, key)) {
          detail::ValueContext ctx{planned_, nullptr, nullptr};
          static_cast<void>(detail::Codec<Quat>::Read(plan.rotation, value, ctx));  // cannot fail: checked above
        }
      } else if (key == "layer") {
        if (detail::IsWholeIn(value, 0, 31)) plan.layer = value.get<int>();
        else Error(vat(), id, "", key, "a layer is a whole number from 0 to 31, " + detail::Got(value));
      } else if (key == "components") {
        if (!value.is_array()) Error(vat(), id, "", key, "\"components\" is a list, " + detail::Got(value));
        else
          for (std::size_t c = 0; c < value.size(); ++c)
            CheckComponent(value[c], i, c, id, plan);
      } else {
        Error(vat(), id, "", key, "unknown key of an object (it has: " + Join(keys) + ")" + Suggest(key, keys));
      }
    }
  }

  template <class X, class At>
  bool CheckValue(const Json& value, const At& at, const std::string& id, const std::string& key) {
    // Collects the codec's faults and puts the value's own pointer in front of each: a fault at
    // "/1" of a position in object 4 becomes "/objects/4/position/1".
    std::vector<ValueFault> faults;
    detail::Codec<X>::Check(value, detail::ValueContext{planned_, nullptr, nullptr}, detail::FaultSink(faults));
    for (const ValueFault& f : faults) Error(at() + f.at, id, "", key, f.message);
    return faults.empty();
  }

  // Component `k` of object `i`; its place is spelt only for a message.
  void CheckComponent(Json& c, std::size_t i, std::size_t k, const std::string& id, Data::ObjectPlan& plan) {
    const auto at = [i, k] { return Data::ComponentPointer(i, k); };
    if (!c.is_object() || !c.contains("type")) {
      Error(at(), id, "", "", "a component is {\"type\": \"TypeName\", \"fields\": {...}}, " + detail::Got(c));
      return;
    }
    const Json& typeName = *c.find("type");
    if (!typeName.is_string()) {
      Error(at() + "/type", id, "", "type", "the component type is text, " + detail::Got(typeName));
      return;
    }
    const std::string& name = typeName.get_ref<const std::string&>();
    // Without a type there are no fields to check against, so an unknown one ends the work on this
    // component with a single fault.
    const ComponentType* type = registry_.Find(name);
    if (!type) {
      Error(at() + "/type", id, name, "", "unknown component type" + Suggest(name, registry_.Names()));
      return;
    }
    Data::ComponentPlan component{type, true, {}};
    for (auto item = c.begin(); item != c.end(); ++item) {
      const std::string& key = item.key();
      Json& value = item.value();
      if (key == "type") continue;
      const auto vat = [&] { return at() + "/" + PointerToken(key); };
      if (key == "enabled") {
        if (value.is_boolean()) component.enabled = value.get<bool>();
        else Error(vat(), id, name, key, "expected true or false, " + detail::Got(value));
      } else if (key == "fields") {
        if (!value.is_object()) {
          Error(vat(), id, name, key, "\"fields\" is an object of field values, " + detail::Got(value));
          // Goes on to the next key, so that other faults of the same component are still
          // reported.
          continue;
        }
        for (auto field = value.begin(); field != value.end(); ++field)
          CheckField(*type, field.key(), field.value(), vat, id, component);
      } else {
        Error(vat(), id, name, key, "unknown key of a component (it has \"type\", \"enabled\" and \"fields\")");
      }
    }
    // A component with field faults is added too, but one with a bad type is not. Plan index k
    // therefore matches the file's index k only in a file without faults, and only such a plan
    // leaves Run.
    plan.components.push_back(std::move(component));
  }

  template <class At>
  void CheckField(const ComponentType& type, const std::string& name, Json& value, const At& fieldsAt,
                  const std::string& id, Data::ComponentPlan& component) {
    const auto at = [&] { return fieldsAt() + "/" + PointerToken(name); };
    const ComponentType::Field* field = type.FindField(name);
    if (!field) {
      std::vector<std::string> names;
      for (const auto& f : type.Fields()) names.push_back(f.name);
      // An operation's name gets its own message, because the author most likely put a call where
      // a value belongs; listing the fields would not help.
      std::string message = type.FindOperation(name)
                                ? "is an operation, not a field; wire it from an event"
                                : "unknown field (" + type.Name() +
                                      " has: " + (names.empty() ? std::string("no fields") : Join(names)) + ")" +
                                      Suggest(name, names);
      Error(at(), id, type.Name(), name, std::move(message));
      return;
    }
    // References are answered by planned_, which knows every usable id by now, so a field may name
    // an object further down the file.
    const std::vector<ValueFault> faults = field->faults(value, planned_);
    for (const ValueFault& f : faults) Error(at() + f.at, id, type.Name(), name, f.message);
    // The move leaves a null in the document, so the value must not be read there again. It
    // happens only after the faults have been worked out.
    if (faults.empty()) component.fields.push_back({field, std::move(value)});
  }

  void CheckParents(const Data& data) {
    // Linear: a walk up from each object stops where an earlier walk passed, so
    // every object is stepped over once; a walk that meets itself found a cycle.
    const std::size_t n = data.objects.size();
    constexpr std::size_t kUnwalked = static_cast<std::size_t>(-1);
    // Holds the start index of the walk that first reached each object, or kUnwalked.
    std::vector<std::size_t> walkOf(n, kUnwalked);
    std::vector<std::size_t> cycles;  // each by its first object in the file
    for (std::size_t start = 0; start < n; ++start) {
      std::optional<std::size_t> p = start;
      while (p && walkOf[*p] == kUnwalked) {
        walkOf[*p] = start;
        p = data.objects[*p].parent;
      }
      // With A (0) under B (1), B under C (2) and C under B, the walk from 0 marks all three and
      // comes back to B with its own mark: a cycle. The walks from 1 and 2 stop at once on mark 0,
      // which is not theirs, so the cycle is recorded once. A null p means the walk reached a
      // root.
      if (!p || walkOf[*p] != start) continue;
      std::size_t first = *p;
      // Goes once round the cycle for its lowest index, here 1, leaving out A, which only leads
      // into it. Each object on a cycle has a parent, so the dereferences hold.
      for (std::size_t k = *data.objects[*p].parent; k != *p; k = *data.objects[k].parent) first = std::min(first, k);
      cycles.push_back(first);
    }
    std::sort(cycles.begin(), cycles.end());
    // A long cycle is named by its first few objects, not listed in full.
    constexpr std::size_t kShown = 8;
    for (std::size_t i : cycles) {
      // An object that is its own parent skips the loop below and reads 'a' -> 'a'. In a cycle of
      // 10, the first 8 ids are shown, then "...", then the first id again, under "of 10 objects".
      std::vector<std::string> ids{Quoted(data.objects[i].id)};
      std::size_t length = 1;
      for (std::size_t k = *data.objects[i].parent; k != i; k = *data.objects[k].parent, ++length)
        if (ids.size() < kShown) ids.push_back(Quoted(data.objects[k].id));
      if (length > kShown) ids.push_back("...");
      ids.push_back(Quoted(data.objects[i].id));
      const std::string of = length > kShown ? " of " + std::to_string(length) + " objects" : "";
      Error(ObjectPointer(i) + "/parent", data.objects[i].id, "", "parent",
            "parent cycle" + of + ": " + Join(ids, " -> "));
    }
  }

  // Parents before children, by hand: a chain may be as long as the file.
  void Order(std::size_t i, Data& data) {
    std::vector<std::size_t> up;
    // Climbs until a root or an object already placed, then appends the climb reversed. If object
    // 0 is the child of object 1, Order(0) collects 0, 1 and appends 1, 0; Order(1) then finds
    // itself placed and adds nothing.
    for (std::optional<std::size_t> k = i; k && !ordered_[*k]; k = data.objects[*k].parent) {
      ordered_[*k] = true;
      up.push_back(*k);
    }
    data.order.insert(data.order.end(), up.rbegin(), up.rend());
  }

  const std::string& file_;
  JsonDocument& doc_;
  const ComponentRegistry& registry_;
  std::vector<SceneError>& errors_;
  // From an id to the index of the first object that uses it.
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_;
  PlannedObjects planned_;
  // Marks objects already in data.order; Run sizes it before the first call of Order.
  std::vector<bool> ordered_;
};

}  // namespace

SceneFile SceneFile::Read(const std::filesystem::path& file, const ComponentRegistry& registry,
                          std::vector<SceneError>& errors) {
  const Result<std::string> text = ReadTextFile(file);
  if (!text) {
    SceneFile invalid;
    invalid.file_ = file.string();
    errors.push_back(SceneError{invalid.file_, 0, "", "", "", "the scene file " + text.Why()});
    return invalid;
  }
  return FromText(*text, file.string(), registry, errors);
}

SceneFile SceneFile::FromText(std::string_view text, const std::string& fileName, const ComponentRegistry& registry,
                              std::vector<SceneError>& errors) {
  SceneFile scene;
  scene.file_ = fileName;
  JsonDocument doc;
  // Both ways of failing return a scene with a file name and no plan, their faults already in
  // `errors`.
  if (!detail::ParseJsonText(text, fileName, doc, errors)) return scene;
  if (std::shared_ptr<ScenePlan> plan = Validator(fileName, doc, registry, errors).Run()) {
    auto data = std::make_shared<Data>();
    // Moves the plan into the base part of Data; lines is filled separately, since the validator
    // leaves it empty.
    static_cast<ScenePlan&>(*data) = std::move(*plan);
    // The document ends with this function, yet Build and AuthoringFaults still need line numbers
    // for their messages.
    data->lines = doc.lines;
    // The plan is stored only after validation has passed in full, so Valid() needs no more than a
    // null test.
    scene.data_ = std::move(data);
  }
  return scene;
}

bool SceneFile::Valid() const { return data_ != nullptr; }

bool SceneFile::Build(Engine& engine) const { return Build(engine, nullptr, nullptr); }

// Creates the planned objects in the engine. `made` receives them by file index, and `wired` the
// calls their events bind; either may be null. A false result does not undo anything: objects
// created before a field failed are left as they are.
bool SceneFile::Build(Engine& engine, std::vector<SceneObject*>* made, std::vector<WiredCall>* wired) const {
  Log& log = engine.GetLog();
  if (!data_) {
    log.Error((file_.empty() ? std::string("scene file") : file_) + ": not built, the file has errors");
    return false;
  }
  // Refused before the first CreateObject, so a call outside a scene load leaves the engine
  // unchanged.
  if (!engine.IsBuildingScene()) {
    log.Error(file_ + ": a scene file is built by a scene load (or Engine::BuildDetached), never directly");
    return false;
  }
  const Data& data = *data_;
  // Indexed as in the file but filled in creation order, hence the nulls to begin with.
  std::vector<SceneObject*> objects(data.objects.size(), nullptr);
  BuiltObjects lookup(wired);
  for (std::size_t i : data.order) {
    const Data::ObjectPlan& plan = data.objects[i];
    // data.order puts a parent before its children, so objects[*plan.parent] is already filled in
    // when it is read.
    SceneObject& o = engine.CreateObject(plan.name, plan.parent ? objects[*plan.parent] : nullptr);
    o.id = plan.id;
    o.layer = plan.layer;
    o.GetTransform().SetLocalPosition(plan.position);
    o.GetTransform().SetLocalRotation(plan.rotation);
    if (!plan.shown) o.Hide();
    for (const Data::ComponentPlan& c : plan.components) {
      // Attached in plan order, which the second pass relies on to find component k again.
      Component& component = o.Attach(c.type->Create());
      if (!c.enabled) component.SetEnabled(false);
    }
    objects[i] = &o;
    lookup.Add(plan.id, &o);
  }
  // Fields only once every object exists, so references may point at later ones.
  bool ok = true;
  // Goes in file order, as parents no longer matter, so field errors are logged in that order too.
  for (std::size_t i = 0; i < data.objects.size(); ++i) {
    const Data::ObjectPlan& plan = data.objects[i];
    for (std::size_t k = 0; k < plan.components.size(); ++k) {
      const Data::ComponentPlan& c = plan.components[k];
      // Holds only while Components() lists the plan's components in plan order; a component
      // attached ahead of them would shift the fields onto the wrong one.
      Component& component = *objects[i]->Components()[k];
      for (const Data::FieldValue& f : c.fields) {
        // Names the place first, because set may bind wiring and report it through lookup.Wired.
        if (wired) lookup.From(i, k, f.field->name);
        // Validation ran against planned objects, so setting can still fail on real ones. The
        // failure is logged with its line and the remaining fields are set all the same, which
        // shows every failure in one build.
        if (const Status set = f.field->set(component, f.value, lookup); !set) {
          log.Error(SceneError{file_, data.FieldLine(i, k, f.field->name), plan.id, c.type->Name(), f.field->name,
                               set.Why()}
                        .ToString());
          ok = false;
        }
      }
    }
  }
  // Handed over even when a field failed, so a caller has to look at the result as well.
  if (made) *made = std::move(objects);
  return ok;
}

// Runs the checks that need configured components, which validation of the file alone cannot make.
// A scene without a plan gives an empty list: its faults were reported when it was read.
std::vector<SceneError> SceneFile::AuthoringFaults(Engine& scratch) const {
  std::vector<SceneError> faults;
  if (!data_) return faults;
  std::vector<SceneObject*> made;
  std::vector<WiredCall> wired;
  bool ok = false;
  // The result is held until the method returns, because made and wired refer to the objects of
  // this build.
  auto scene = scratch.BuildDetached([&](Engine& e) { return Build(e, &made, &wired); }, &ok);
  if (!ok) {
    // One general entry stands for the failure, as Build has written the details to the engine's
    // log. Checks on a partly configured scene would only add misleading faults.
    faults.push_back(SceneError{file_, 0, "", "", "", "the scene could not be built (see the log)"});
    return faults;
  }
  for (std::size_t i = 0; i < data_->objects.size(); ++i) {
    const Data::ObjectPlan& plan = data_->objects[i];
    for (std::size_t k = 0; k < plan.components.size(); ++k) {
      const Data::ComponentPlan& c = plan.components[k];
      // The plan and the built scene are walked by the same indices: i by way of made, k in the
      // order of attachment.
      for (std::string& fault : c.type->CheckAuthoring(*made[i]->Components()[k]))
        faults.push_back(SceneError{file_, data_->ComponentLine(i, k), plan.id, c.type->Name(), "", std::move(fault)});
    }
  }
  // Each wired call, judged by its target; reported where the wiring is written.
  for (const WiredCall& call : wired) {
    Component* target = call.target.get();
    // A target that no longer exists cannot judge its call, so the call is passed over.
    if (!target) continue;
    for (std::string& fault : call.type->CheckWiredCall(*target, call.operation, call.args)) {
      const Data::ObjectPlan& plan = data_->objects[call.object];
      // Two components appear here: file position, object id and type are those of the one that
      // holds the event, where the author has to make the change, while the message names the
      // target that rejected the call.
      faults.push_back(SceneError{file_, data_->FieldLine(call.object, call.component, *call.field), plan.id,
                                  plan.components[call.component].type->Name(), *call.field,
                                  "wired call " + target->Object().id + "/" + call.type->Name() + "." +
                                      call.operation + ": " + std::move(fault)});
    }
  }
  return faults;
}

}  // namespace hm
