#include "StatusLine.h"

#include "00_Hollowmere/MyScripts/MyTimerManager.h"
#include "KitModules.h"
#include "SaveKeys.h"
#include "Session.h"
#include "core/Engine.h"

namespace hollowmere {

std::string StatusLine(Session& session) {
  hm::Engine& engine = session.GetEngine();
  std::string line = engine.ActiveScene() && engine.ActiveSceneIndex() >= 0 ? engine.ActiveScene()->Name()
                                                                            : std::string("no scene");
  hm::SaveStore& save = engine.Save();
  // The defaults are the ledger's: a fresh player has three lives and no coins.
  line += " | lives " + std::to_string(save.ReadInt(keys::Lifes, 3));
  line += " | coins " + std::to_string(save.ReadInt(keys::Coins, 0));
  line += " | cups " + std::to_string(save.ReadInt(keys::Cups, 0));
  if (const auto* timer = engine.FindFirst<MyTimerManager>(); timer && timer->timerText)
    line += " | clock " + timer->timerText->text;
  for (const KitModule& m : KitModules())
    if (m.status) line += m.status(engine);
  if (engine.TimeScale() == 0) line += " | game paused";
  return line;
}

}  // namespace hollowmere
