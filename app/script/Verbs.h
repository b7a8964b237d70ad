// The table of session-script verbs: every line form a script may use, each with
// its usage, how its words are read, which names the registry must know, and how
// it is carried out. Parsing, name checks, `help`, the docs check and running all
// go through this one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hm {
class ComponentRegistry;
}

namespace hollowmere {

class Args;
class Session;
struct Command;

// What carrying out one line gave.
struct StepResult {
  bool ok = true;
  bool expectation = false;  // the line was an `expect`
  std::string message;       // why it failed: what was found, or what stood in the way
  std::string output;        // what `look` shows
};

struct Verb {
  std::string_view name;   // the words a line starts with: "click", "expect label"
  std::string_view usage;  // "click ID": for errors, `help` and the docs
  // Fills `out` from the words after the name; an error text, empty when fine.
  std::string (*parse)(Args& args, Command& out) = nullptr;
  // The component types, fields and operations the line names, checked before
  // anything runs; nullptr when it names none.
  std::string (*checkNames)(const Command& command, const hm::ComponentRegistry& registry) = nullptr;
  // Carries the line out: a refused action or an expectation that does not hold fails.
  StepResult (*run)(Session& session, const Command& command) = nullptr;

  bool IsExpectation() const { return name.starts_with("expect "); }
};

// Every verb, in the order `help` lists them. Names are unique.
const std::vector<Verb>& VerbTable();
// The verb named `name` exactly ("expect label" for an expectation), or nullptr.
const Verb* FindVerb(std::string_view name);

// The table's sections, each in its own file. A kit that scripts drive gets a
// driver file of its own (AdsDriver.cpp, NetworkDriver.cpp) adding its verbs.
void AddActionVerbs(std::vector<Verb>& table);   // ActionVerbs.cpp: time, controls, fire, call
void AddInputVerbs(std::vector<Verb>& table);    // InputVerbs.cpp: move, turn, press, walk to
void AddAdsVerbs(std::vector<Verb>& table);      // AdsDriver.cpp
void AddNetworkVerbs(std::vector<Verb>& table);  // NetworkDriver.cpp
void AddServicesVerbs(std::vector<Verb>& table);  // ServicesDriver.cpp
void AddLookVerb(std::vector<Verb>& table);      // ActionVerbs.cpp
void AddExpectVerbs(std::vector<Verb>& table);   // ExpectVerbs.cpp: every `expect ...`
void AddObservedExpectations(std::vector<Verb>& table);  // ObservedVerbs.cpp: rotation, animations, HUD, forces
void AddAdsExpectations(std::vector<Verb>& table);  // AdsDriver.cpp: `expect ads`
void AddNetworkExpectations(std::vector<Verb>& table);  // NetworkDriver.cpp: `expect opened`
void AddServicesExpectations(std::vector<Verb>& table);  // ServicesDriver.cpp: `expect services`

}  // namespace hollowmere
