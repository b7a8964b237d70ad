// Event wiring: an event field is a list of actions ({"call": "OBJECT/Type.Operation",
// "args": [...]}, {"show": id}, {"hide": id}), checked against the registry's types and
// bound to their targets when the scene is built.
#include <optional>

#include "core/Engine.h"
#include "core/Log.h"
#include "scene/CodecSupport.h"

namespace hm::detail {

namespace {

// The pieces of a call's text, filled by ParseCall. None of the three strings is empty in a parsed
// result, and whether the names exist is left to PlanCall.
struct CallText {
  std::string object, type, operation;
  // Absent when the text has no [n], which PlanCall accepts only if the object has a single
  // component of the type.
  std::optional<std::int64_t> index;
};

// "OBJECT/Type.Operation" or "OBJECT/Type[n].Operation"; the object id may itself hold '/'.
std::optional<CallText> ParseCall(std::string_view text) {
  // Splitting at the last slash lets the id keep its own: "hall/east/Door[2].Open" gives object
  // "hall/east", type "Door", index 2, operation "Open". The dot is then sought only after that
  // slash, so dots in the id do no harm.
  const auto slash = text.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  CallText call;
  call.object = std::string(text.substr(0, slash));
  std::string_view rest = text.substr(slash + 1);
  const auto dot = rest.find('.');
  // Rejects an empty type or operation; the test for a closing bracket below needs a type with at
  // least one character.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return std::nullopt;
  std::string_view type = rest.substr(0, dot);
  call.operation = std::string(rest.substr(dot + 1));
  // The split was at the first dot, so "Door.Open.Now" leaves "Open.Now" here and is refused, as
  // is a call written with parentheses.
  if (call.operation.find_first_of(".()[] ") != std::string::npos) return std::nullopt;
  if (type.back() == ']') {
    const auto open = type.find('[');
    if (open == std::string_view::npos || open == 0) return std::nullopt;
    std::string_view digits = type.substr(open + 1, type.size() - open - 2);
    // At most six digits, so the index ends at 999999 and stoll cannot throw. Signs, spaces and a
    // second pair of brackets fail the digit test.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    call.index = std::stoll(std::string(digits));
    type = type.substr(0, open);
  }
  // Catches brackets that are not a trailing index, such as "Door[1]x".
  if (type.find_first_of("[] ") != std::string_view::npos) return std::nullopt;
  call.type = std::string(type);
  return call;
}

const char* const kActionForms =
    "an action is {\"call\": \"OBJECT/Type.Operation\", \"args\": [...]}, {\"show\": \"OBJECT\"} or "
    "{\"hide\": \"OBJECT\"}";

// Missing args, or args that are not a list, come back as no arguments. Check therefore reports a
// wrong kind of args before it calls this.
std::vector<Json> ArgsOf(const Json& action) {
  std::vector<Json> args;
  if (auto it = action.find("args"); it != action.end() && it->is_array())
    for (const Json& a : *it) args.push_back(a);
  return args;
}

// Rebuilds the call as text for the log and the event's description, for example
// hall/Door[1].Open(2, "fast"). Arguments are dumped as JSON, so strings keep their quotes.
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
  // Both pointers are set in any plan that PlanCall returns with success, so callers use them
  // without a null test.
  const ComponentType* type = nullptr;
  const ComponentType::Operation* operation = nullptr;
};

// Everything about a call but its arguments' kinds; `count` answers how many
// components of the type the object has (-1: no such object).
Result<CallPlan> PlanCall(const Json& value, const ComponentRegistry& registry,
                          const std::function<int(const std::string&, const ComponentType&)>& count) {
  auto fail = [](std::string why) { return Status::Fail(std::move(why)); };
  if (!value.is_string()) return fail("\"call\" takes \"OBJECT/Type.Operation\", " + Got(value));
  const std::string& text = value.get_ref<const std::string&>();
  auto parsed = ParseCall(text);
  if (!parsed) return fail("\"" + text + "\" is not of the form OBJECT/Type.Operation (or OBJECT/Type[n].Operation)");
  CallPlan plan;
  plan.text = *parsed;
  // The type must be known before the object is looked at, because counting needs it to tell which
  // components match.
  plan.type = registry.Find(plan.text.type);
  if (!plan.type) return fail("unknown component type " + Quoted(plan.text.type));
  const int n = count(plan.text.object, *plan.type);
  if (n < 0) return fail("no object " + Quoted(plan.text.object) + " in the scene");
  if (n == 0) return fail("object " + Quoted(plan.text.object) + " has no " + plan.text.type);
  // Indices run from 0: with n = 2, [0] and [1] pass and [2] is refused.
  if (plan.text.index && *plan.text.index >= n)
    return fail("object " + Quoted(plan.text.object) + " has " + std::to_string(n) + " " + plan.text.type +
                " (index " + std::to_string(*plan.text.index) + " is beyond them)");
  if (!plan.text.index && n > 1)
    return fail("ambiguous call: object " + Quoted(plan.text.object) + " has " + std::to_string(n) + " " +
                plan.text.type + "; write \"" + plan.text.object + "/" + plan.text.type + "[n]." +
                plan.text.operation + "\" (n from 0)");
  plan.operation = plan.type->FindOperation(plan.text.operation);
  if (!plan.operation)
    return fail(plan.text.type + " has no operation " + Quoted(plan.text.operation) + " (it has: " +
                OperationNames(*plan.type) + ")");
  return plan;
}

}  // namespace

std::string Codec<Event>::Kind() { return "event"; }

// Gathers faults instead of stopping at the first: a bad action is reported and the loop goes on
// to the next one.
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
      // An unknown key is reported but does not end the checks of its action; args is allowed here
      // and not counted as a verb.
      if (key == "call" || key == "show" || key == "hide") ++verbs;
      else if (key != "args") at.Member(key).Add(std::string("unknown key; ") + kActionForms);
    }
    if (verbs != 1) {
      // One verb is already excluded, so a nonzero count means two or three; with none, only the
      // accepted forms are listed.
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
    const Result<CallPlan> planned = PlanCall(action["call"], *ctx.registry, count);
    if (!planned) {
      at.Member("call").Add(planned.Why());
      continue;
    }
    const CallPlan& plan = *planned;
    // Must come before ArgsOf, which would turn a value that is not a list into an empty one and
    // hide the mistake.
    if (action.contains("args") && !action["args"].is_array()) {
      at.Member("args").Add("\"args\" is a list, " + Got(action["args"]));
      continue;
    }
    const std::vector<ValueFault> faults = plan.operation->faults(ArgsOf(action), ctx.lookup);
    if (faults.empty()) continue;
    const std::string prefix = plan.text.type + "." + plan.operation->Signature() + " ";
    // A fault's own path is relative to the argument list, so "/args" is put in front to place it
    // within the action.
    for (const ValueFault& f : faults) at.AddAt("/args" + f.at, prefix + f.message);
  }
}

// Expects JSON that Check accepted: an action without "call" must hold a string under "show" or
// "hide". Targets are looked up again here, and the first failure ends the reading with out
// unchanged, since the actions gather in a local event.
Status Codec<Event>::Read(Event& out, const Json& j, const ValueContext& ctx) {
  if (!ctx.registry) return Status::Fail("an event cannot be set here");
  auto count = [&](const std::string& id, const ComponentType& type) {
    return ctx.lookup.CountComponents(id, [&](const Component& c) { return type.Is(c); });
  };
  Event event;
  // The actions capture this pointer, not ctx, so the log has to outlive the event. It may be
  // null, hence the tests before each use.
  Log* log = ctx.log;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& action = j[i];
    const std::string where = "action " + std::to_string(i) + ": ";
    if (!action.contains("call")) {
      const bool show = action.contains("show");
      const std::string id = action[show ? "show" : "hide"].get<std::string>();
      SceneObject* o = ctx.lookup.FindObject(id);
      if (!o) return Status::Fail(where + "no object " + Quoted(id) + " in the scene");
      std::string description = (show ? "show " : "hide ") + id;
      event.Add(
          [target = Ref<SceneObject>(o), show, log, description] {
            // The target is asked for when the action runs, not when it is wired; one that has
            // gone by then is logged and skipped.
            if (SceneObject* t = target.get()) t->SetShown(show);
            else if (log) log->Error("event action '" + description + "' skipped: its target is gone");
          },
          description);
      continue;
    }
    const Result<CallPlan> planned = PlanCall(action["call"], *ctx.registry, count);
    if (!planned) return Status::Fail(where + planned.Why());
    const CallPlan& plan = *planned;
    SceneObject* o = ctx.lookup.FindObject(plan.text.object);
    if (!o) return Status::Fail(where + "no object " + Quoted(plan.text.object) + " in the scene");
    Component* target = nullptr;
    std::int64_t seen = 0;
    for (const auto& c : o->Components()) {
      if (!plan.type->Is(*c)) continue;
      // Counts matching components only, in the object's order. For index 1 the first match
      // compares 0 and moves on, the second compares 1 and is taken. Without an index the first
      // match serves, PlanCall having refused more than one.
      if (seen++ == plan.text.index.value_or(0)) {
        target = c.get();
        break;
      }
    }
    if (!target) return Status::Fail(where + "object " + Quoted(plan.text.object) + " has no " + plan.text.type);
    const std::vector<Json> args = ArgsOf(action);
    // Arguments are bound once, while wiring, so one that does not fit fails the reading instead
    // of surfacing when the event fires.
    Result<ComponentType::Operation::Bound> bound = plan.operation->bind(args, ctx.lookup);
    if (!bound) return Status::Fail(where + bound.Why());
    // Comes after bind, so that only calls whose arguments were accepted are announced to the
    // lookup.
    ctx.lookup.Wired(*plan.type, *target, plan.operation->name, args);
    std::string description = Describe(plan.text, args);
    event.Add(
        [target = Ref<Component>(target), bound = std::move(bound).Value(), log, description] {
          Component* t = target.get();
          if (!t) {
            if (log) log->Error("event action '" + description + "' skipped: its target is gone");
            return;
          }
          // A failed call ends in the log and is not handed on to whoever fired the event; without
          // a log it passes silently.
          if (const Status called = CallGuarded(bound, *t); !called && log)
            log->Error("event action '" + description + "': " + called.Why());
        },
        description);
  }
  // Keeps the source JSON as text beside the bound actions, which no longer hold it.
  event.wiring = j.dump();
  out = std::move(event);
  return {};
}

// Gives the description of each action in order, not the call, show and hide objects that Read
// takes; an event without actions becomes an empty list.
Json Codec<Event>::Write(const Event& event) {
  Json list = Json::array();
  for (std::size_t i = 0; i < event.Size(); ++i) list.push_back(event.Description(i));
  return list;
}

}  // namespace hm::detail
