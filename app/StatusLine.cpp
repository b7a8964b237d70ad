/*
 * Builds two texts from a session's engine: a one-line state whose parts are joined with " | ",
 * and a closing sentence with play time and totals. Both read the save store at the moment of the
 * call and keep nothing between calls.
 */
#include "StatusLine.h"

#include "00_Hollowmere/MyScripts/MyTimerManager.h"
#include "KitModules.h"
#include "SaveKeys.h"
#include "Session.h"
#include "core/Engine.h"

namespace hollowmere {

std::string StatusLine(Session& session) {
  hm::Engine& engine = session.GetEngine();
  // An active scene with a negative index also shows as "no scene".
  std::string line = engine.ActiveScene() && engine.ActiveSceneIndex() >= 0 ? engine.ActiveScene()->Name()
                                                                            : std::string("no scene");
  hm::SaveStore& save = engine.Save();
  // The defaults are the ledger's: a fresh player has three lives and no coins.
  line += " | lives " + std::to_string(save.ReadInt(keys::Lifes, 3));
  line += " | coins " + std::to_string(save.ReadInt(keys::Coins, 0));
  line += " | cups " + std::to_string(save.ReadInt(keys::Cups, 0));
  if (const auto* timer = engine.FindFirst<MyTimerManager>(); timer && timer->timerText)
    line += " | clock " + timer->timerText->text;
  // A module's text is appended as it comes, so it has to bring its own separator.
  for (const KitModule& m : KitModules())
    if (m.status) line += m.status(engine);
  if (engine.TimeScale() == 0) line += " | game paused";
  return line;
}

std::string SessionSummary(Session& session, double seconds) {
  hm::SaveStore& save = session.GetEngine().Save();
  // The range is tested before the cast, since converting NaN or a huge double is undefined; those
  // count as 0.
  const long long whole = seconds > 0 && seconds < 1e9 ? static_cast<long long>(seconds) : 0;
  // Hours drop the seconds: 3725 gives "1 h 2 min".
  std::string played = whole >= 3600 ? std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min"
                       : whole >= 60 ? std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s"
                                     : std::to_string(whole) + " s";
  const int cups = save.ReadInt(keys::Cups, 0);
  return "Played " + played + ": " + std::to_string(save.ReadInt(keys::Coins, 0)) + " coins, best checkpoint " +
         (cups > 0 ? std::to_string(cups) : std::string("none yet")) + ".";
}

}  // namespace hollowmere
