// Drives the simulated ads network from scripts: `ads ready|notready|close|complete|leave`.
// There is no ads kit yet, so the line is read and then fails as not available.
#include "VerbSupport.h"

namespace hollowmere {

void AddAdsVerbs(std::vector<Verb>& t) {
  t.push_back({"ads", "ads ready|notready|close|complete|leave",
               [](Args& p, Command&) -> std::string {
                 HM_TRY(p.Count(1));
                 return p.Choice(0, {"ready", "notready", "close", "complete", "leave"});
               },
               nullptr,
               [](Session&, const Command&) { return verbs::Fail("the ads network cannot be driven from a script yet"); }});
}

}  // namespace hollowmere
