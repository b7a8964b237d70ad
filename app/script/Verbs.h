// The table of session-script verbs: every line form a script may use, each with
// its usage, how its words are read, which names the registry must know, how it is
// carried out, its help and what the docs say of it. Parsing, name checks, `help`,
// the docs' verb tables and running all go through this one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"

namespace hm {
class ComponentRegistry;
class Engine;
}

namespace hollowmere {

class Args;
class Session;
struct Command;

// What carrying out one line gave. A record rather than a Status: an expectation that does
// not hold is a line's ordinary outcome, and `look` gives output when it succeeds.
struct StepResult {
  bool ok = true;
  bool expectation = false;  // the line was an `expect`
  std::string message;       // why it failed: what was found, or what stood in the way
  std::string output;        // what `look` shows
};

struct Verb {
  std::string_view name;   // the words a line starts with: "click", "expect label"
  std::string_view usage;  // "click ID": for errors, `help` and the docs
  // Fills `out` from the words after the name: ok, or why the words do not fit.
  hm::Status (*parse)(Args& args, Command& out) = nullptr;
  // The component types, fields and operations the line names, checked before
  // anything runs (ok, or the name that is wrong); nullptr when it names none.
  hm::Status (*checkNames)(const Command& command, const hm::ComponentRegistry& registry) = nullptr;
  // Carries the line out: a refused action or an expectation that does not hold fails.
  StepResult (*run)(Session& session, const Command& command) = nullptr;
  std::string_view meaning;  // one line, for `help VERB`
  std::string_view example;  // a line as typed, for `help VERB`
  std::string_view doc;      // its cell in the docs' table of verbs or expectations

  bool IsExpectation() const { return name.starts_with("expect "); }
};

// Every verb, in the order `help` lists them. Names are unique.
const std::vector<Verb>& VerbTable();
// The verb named `name` exactly ("expect label" for an expectation), or nullptr.
const Verb* FindVerb(std::string_view name);

// `text` as a markdown table cell: "|" would end it, so it is written "\|".
std::string Cell(std::string_view text);

// The docs' two tables ("| line | does |" and "| line | holds when |"), a row per verb
// in table order, as docs/session-scripts.md holds them.
std::string VerbsDocTable();
std::string ExpectationsDocTable();
// `page` with the text between "<!-- verbs -->" and "<!-- end verbs -->" (and the same
// for "expectations") made the tables above; "" when a marker is missing.
std::string WithVerbTables(const std::string& page);

// The table's sections of the session itself, each in its own file. A kit's verbs are
// its module's (KitModules.h); the table puts a section's verbs before the expectations.
void AddActionVerbs(std::vector<Verb>& table);   // ActionVerbs.cpp: time, controls, fire, call, set
// Carries out a parsed `set` line on an engine, with or without a session: ok when the
// value was written.
hm::Status ApplySet(hm::Engine& engine, const Command& command);
void AddLookVerb(std::vector<Verb>& table);      // ActionVerbs.cpp
void AddExpectVerbs(std::vector<Verb>& table);   // ExpectVerbs.cpp: the scene, stores, log, sounds, places
void AddObservedExpectations(std::vector<Verb>& table);  // ObservedVerbs.cpp: rotation, animations, forces

}  // namespace hollowmere
