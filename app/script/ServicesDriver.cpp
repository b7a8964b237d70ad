// The game-services kit's module: `services close` closes the leaderboards screen, and
// `expect services` counts what the game asked of the kit.
#include <limits>

#include "KitModules.h"
#include "VerbSupport.h"
#include "core/Engine.h"
#include "kits/services/OnlineGameServices.h"
#include "runtime/Runtime.h"

namespace hollowmere {

namespace {

hm::OnlineGameServices& Services(Session& s) { return s.GetEngine().InstalledKit<hm::OnlineGameServices>(); }

// Compares one counter of the kit, picked by the word the parse step left in the command's text,
// with the number it stored. A mismatch reports the found value alone, as the expected one stands
// in the line itself.
StepResult RunExpectServices(Session& s, const Command& c) {
  const hm::OnlineGameServices::Counts& n = Services(s).RequestCounts();
  // The last branch takes "shown" without testing for it. A word added to the Choice list of the
  // verb needs a branch of its own here, or it would read screensShown.
  const std::int64_t found = c.text == "sign-ins"     ? n.signInRequests
                             : c.text == "submitted"  ? n.submissions
                             : c.text == "last-score" ? n.lastScore
                             : c.text == "requested"  ? n.screenRequests
                                                      : n.screensShown;
  // The number travels as a double. The parse step bounds it to 32 bits, which a double holds
  // exactly, so the cast back loses nothing.
  if (found == static_cast<std::int64_t>(c.number)) return {};
  return verbs::Fail("found " + std::to_string(found));
}

void AddVerbs(std::vector<Verb>& t) {
  t.push_back({"services", "services close",
               [](Args& p, Command&) -> hm::Status {
                 // The count is settled before a word is read, since Args::At does not check its
                 // index.
                 HM_TRY(p.Count(1));
                 return p.Choice(0, {"close"});
               },
               nullptr,
               [](Session& s, const Command&) {
                 return Services(s).CloseScreen() ? StepResult{} : verbs::Fail("no leaderboards screen is open");
               },
               "closes the leaderboards screen",
               "services close",
               "the player closes the game-services kit's leaderboards screen (object "
               "`leaderboardsScreen`, which `look` shows); the line fails when none is open"});
  t.push_back({"expect services", "expect services sign-ins|submitted|last-score|requested|shown N",
               [](Args& p, Command&) -> hm::Status {
                 HM_TRY(p.Count(2));
                 HM_TRY(p.Choice(0, {"sign-ins", "submitted", "last-score", "requested", "shown"}));
                 // One range serves all five words. It reaches below zero because a last score may
                 // be negative, though a count is not.
                 return p.Whole(1, "a count or score", std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max());
               },
               nullptr, RunExpectServices,
               "holds when the game asked the game-services kit this many times",
               "expect services submitted 1",
               "since the start of the run the game asked the game-services kit N times to sign in, to "
               "submit a score, or to show the leaderboards screen (`requested`), and the screen was "
               "shown N times (`shown`, once its answer came or failed); `last-score` is the score of "
               "the latest submission asked for. The kit is offline in a session: its requests fail "
               "inside the kit (trace lines `[services] ...`)"});
}

}  // namespace

KitModule ServicesModule() {
  // The installer and the verbs travel together: both verbs ask the engine for the installed kit,
  // so they rely on the install step having run.
  return {.name = "services", .kind = KitKind::Service, .install = hm::InstallOnlineGameServices, .addVerbs = AddVerbs};
}

}  // namespace hollowmere
