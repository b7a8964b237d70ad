/*
 * Finds the verb table's row for a typed word and lays it out as help text, or gives an empty
 * string when no row fits.
 */
#include "Help.h"

#include "Verbs.h"

namespace hollowmere {

const Verb* FindHelp(std::string_view name) {
  if (const Verb* v = FindVerb(name)) return v;
  // "expect " is seven characters, hence substr(7).
  if (!name.starts_with("expect "))
    for (const Verb& v : VerbTable())
      if (v.IsExpectation() && v.name.substr(7) == name) return &v;
  return nullptr;
}

std::string HelpText(std::string_view name) {
  const Verb* v = FindHelp(name);
  if (!v) return {};
  return std::string(v->usage) + "\n  " + std::string(v->meaning) + "\n  e.g. " + std::string(v->example) + "\n";
}

}  // namespace hollowmere
