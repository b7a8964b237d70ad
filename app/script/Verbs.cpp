#include "Verbs.h"

#include "core/Check.h"

namespace hollowmere {

const std::vector<Verb>& VerbTable() {
  static const std::vector<Verb> table = [] {
    std::vector<Verb> t;
    AddActionVerbs(t);
    AddInputVerbs(t);
    AddAdsVerbs(t);
    AddNetworkVerbs(t);
    AddServicesVerbs(t);
    AddLookVerb(t);
    AddExpectVerbs(t);
    AddObservedExpectations(t);
    AddAdsExpectations(t);
    AddNetworkExpectations(t);
    AddServicesExpectations(t);
    for (std::size_t i = 0; i < t.size(); ++i) {
      bool whole = t[i].parse && t[i].run && !t[i].name.empty() && t[i].usage.starts_with(t[i].name);
      for (std::size_t k = 0; k < i; ++k) whole = whole && t[k].name != t[i].name;
      // A table that cannot be read right is a fault of this program, never of a script.
      HM_CHECK(whole, "every verb table row has a parse and a run step, a usage starting with its name, "
                      "and a name no other row has");
    }
    return t;
  }();
  return table;
}

const Verb* FindVerb(std::string_view name) {
  for (const Verb& v : VerbTable())
    if (v.name == name) return &v;
  return nullptr;
}

}  // namespace hollowmere
