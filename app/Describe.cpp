/*
 * Builds the Markdown reference of component types and fills a page's verb tables. A section joins
 * two sources by class name: the registry's type gives fields, defaults, operations and
 * class-level values, and the notes gathered from the headers give the summary and the `look`
 * text. ComponentReference strings the sections together, and DescribeComponents prints that page
 * or one section of it. DescribeVerbs works apart from these, on a text file. Where either command
 * fails, `out` gets nothing, and the reason goes to `err` with kExitBadInput.
 */
#include "Describe.h"

#include <memory>
#include <ostream>
#include <set>
#include <string_view>

#include "AllComponents.h"
#include "Commands.h"
#include "HeaderNotes.h"
#include "ScriptValues.h"
#include "Verbs.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/TextFile.h"
#include "runtime/PlatformComponents.h"
#include "scene/Registry.h"

namespace hollowmere {

namespace {

// The match is by exact class name and the first one wins. The result points into the
// HeaderNotes() list, and is null for a type without a note, which callers have to allow for.
const HeaderNote* NoteOf(std::string_view type) {
  for (const HeaderNote& n : HeaderNotes())
    if (n.type == type) return &n;
  return nullptr;
}

// What `look` shows: the type's own note, else the nearest base's that has one.
std::string_view LookOf(const HeaderNote* note) {
  // The limit of 16 steps ends the walk even if base names led back to each other. A base without
  // a note ends it too, since NoteOf then gives null.
  for (int depth = 0; note && depth < 16; ++depth) {
    if (!note->look.empty()) return note->look;
    note = note->base.empty() ? nullptr : NoteOf(note->base);
  }
  return {};
}

// Made once, from a registry that holds the platform's types alone, because AllComponents() mixes
// both kinds.
const std::set<std::string>& PlatformNames() {
  static const std::set<std::string> names = [] {
    hm::ComponentRegistry platform;
    hm::RegisterPlatformComponents(platform);
    const auto list = platform.Names();
    return std::set<std::string>(list.begin(), list.end());
  }();
  return names;
}

std::string Section(const hm::ComponentType& type) {
  const std::string& name = type.Name();
  const HeaderNote* note = NoteOf(name);
  std::string out = "## " + name + "\n\n";
  out += std::string(PlatformNames().count(name) ? "Platform" : "Game") + " component";
  if (note) out += ", declared in `" + std::string(note->header) + "`";
  out += ".\n\n";
  if (note && !note->summary.empty()) out += std::string(note->summary) + "\n\n";

  std::string events;
  if (type.Fields().empty()) {
    out += "No fields.\n\n";
  } else {
    out += "| field | kind | default |\n| --- | --- | --- |\n";
    for (const auto& f : type.Fields()) {
      // The default is whatever the field's getter reads from the type's sample, so it follows the
      // code and not a header comment.
      out += "| `" + f.name + "` | " + Cell(f.kind.name) + " | `" + Cell(Describe(f.get(type.Sample()))) + "` |\n";
      // Events are gathered while the table is written and used after the tables: fields `a` and
      // `b` give "`a`, `b`".
      if (f.kind.tag == hm::ValueTag::Event) events += (events.empty() ? "`" : ", `") + f.name + "`";
    }
    out += "\n";
  }
  if (type.Operations().empty()) {
    out += "No operations.\n\n";
  } else {
    out += "| operation | arguments |\n| --- | --- |\n";
    for (const auto& op : type.Operations()) {
      std::string kinds;
      for (const auto& k : op.parameters) kinds += (kinds.empty() ? "" : ", ") + Cell(k.name);
      out += "| `" + op.name + "` | " + (kinds.empty() ? "none" : kinds) + " |\n";
    }
    out += "\n";
  }
  if (!type.ClassValues().empty()) {
    out += "Class-level values, one for every instance, read by `expect field` as fields are:\n\n"
           "| class-level value | kind | at the start of a run |\n| --- | --- | --- |\n";
    // What a fresh engine holds: the class's initial values.
    struct Probe : hm::Component {};
    // The getters take a component, so an empty one is put on an object of a throwaway engine.
    // `probe` refers into that engine, which must therefore outlive the loop.
    const auto engine = std::make_unique<hm::Engine>();
    const Probe& probe = engine->CreateObject("probe").Add<Probe>();
    for (const auto& v : type.ClassValues())
      out += "| `" + v.name + "` | " + Cell(v.kind.name) + " | `" + Cell(Describe(v.get(probe))) + "` |\n";
    out += "\n";
  }
  out += events.empty() ? "Fires no event of its own.\n\n" : "Fires " + events + ".\n\n";
  const std::string_view look = LookOf(note);
  out += "`look` shows: " + (look.empty() ? std::string("nothing of its own.") : std::string(look)) + "\n";
  return out;
}

}  // namespace

std::string ComponentReference() {
  const hm::ComponentRegistry& registry = AllComponents();
  std::string out =
      "# Components\n\n"
      "Every component type a scene file may name, platform and game, as the registry knows it: its\n"
      "fields with their kinds and defaults (as a scene file writes them), its operations with their\n"
      "argument kinds, the events it fires, and what `look` shows of it. The summaries and the `look`\n"
      "texts are the comments of the headers. `hollowmere describe [TYPE]` prints this page (or one\n"
      "section); `tools/refresh-components` writes it here, and a test fails when the two differ.\n";
  // Two passes over the same names: a set's count is 0 or 1, so the first pass takes the
  // platform's types and the second the rest.
  for (bool platform : {true, false})
    for (const std::string& name : registry.Names())
      if (PlatformNames().count(name) == (platform ? 1u : 0u)) out += "\n" + Section(*registry.Find(name));
  return out;
}

int DescribeComponents(const std::optional<std::string>& type, std::ostream& out, std::ostream& err) {
  if (!type) {
    out << ComponentReference();
    return kExitOk;
  }
  const hm::ComponentType* found = AllComponents().Find(*type);
  if (!found) {
    std::string names;
    for (const std::string& n : AllComponents().Names()) names += (names.empty() ? "" : ", ") + n;
    err << "hollowmere: no component type '" << *type << "' (the types: " << names << ")\n";
    return kExitBadInput;
  }
  out << Section(*found);
  return kExitOk;
}

int DescribeVerbs(const std::string& page, std::ostream& out, std::ostream& err) {
  const hm::Result<std::string> text = hm::ReadTextFile(page);
  if (!text) {
    err << "hollowmere: cannot read " << page << ": " << text.Why() << "\n";
    return kExitBadInput;
  }
  const std::string filled = WithVerbTables(*text);
  // An empty result stands for missing markers, so it is tested before anything is printed.
  if (filled.empty()) {
    err << "hollowmere: " << page << " has no \"<!-- verbs -->\" and \"<!-- expectations -->\" tables\n";
    return kExitBadInput;
  }
  out << filled;
  return kExitOk;
}

}  // namespace hollowmere
