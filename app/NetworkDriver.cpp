// Drives the simulated network from scripts: `network up|down`. There is no
// network kit yet, so the line is read and then fails as not available.
#include "VerbSupport.h"

namespace hollowmere {

void AddNetworkVerbs(std::vector<Verb>& t) {
  t.push_back({"network", "network up|down",
               [](Args& p, Command&) -> std::string {
                 HM_TRY(p.Count(1));
                 return p.Choice(0, {"up", "down"});
               },
               nullptr, [](Session&, const Command&) { return verbs::Fail("the network cannot be driven from a script yet"); }});
}

}  // namespace hollowmere
