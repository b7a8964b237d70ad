#include "Help.h"

#include <array>

#include "Verbs.h"

namespace hollowmere {

namespace {

constexpr std::array kHelp{
    VerbHelp{"frames", "lets N frames pass (at the target frame rate, 30 a second unless changed)", "frames 30"},
    VerbHelp{"seconds", "lets S seconds of real time pass, a frame at a time", "seconds 2.5"},
    VerbHelp{"click", "taps a button (look buttons lists what can be tapped now)", "click playButton"},
    VerbHelp{"slide", "moves a slider to a value within its range", "slide volumeSlider 0.5"},
    VerbHelp{"enter", "the player walks into a trigger volume (a checkpoint, a pickup, a zone)", "enter checkpoint1"},
    VerbHelp{"fire", "runs the wiring of an event field of a component", "fire knight HealthController.onDead"},
    VerbHelp{"call", "calls an operation of a component with JSON arguments", "call ledger MyConsumableManager.AddCoins 5"},
    VerbHelp{"move", "holds the move stick at X (right) and Y (forward), each -1 to 1, relative to where the camera faces, "
                     "for S seconds, then lets go", "move 0 1 2"},
    VerbHelp{"turn", "turns the camera by YAW degrees to the right and PITCH degrees upwards, as a swipe would", "turn 90 0"},
    VerbHelp{"press", "presses the jump, attack or throw button once", "press jump"},
    VerbHelp{"ads", "says what the simulated ads network has loaded, or ends the advert on screen", "ads close"},
    VerbHelp{"network", "takes the network away or brings it back, or waits until no request is under way",
             "network settle"},
    VerbHelp{"services", "closes the leaderboards screen", "services close"},
    VerbHelp{"look", "shows what is on screen; all, buttons, changed, one object's id, or --picture FILE.png",
             "look buttons"},
    VerbHelp{"status", "prints one line: the scene, lives, coins, cups, the clock and any advert on screen", "status"},
    VerbHelp{"expect label", "holds when the object's label shows exactly this text", "expect label coinsCount \"5\""},
    VerbHelp{"expect shown", "holds when the object and all its parents are shown", "expect shown hudBar"},
    VerbHelp{"expect hidden", "holds when the object is not on screen", "expect hidden pausePanel"},
    VerbHelp{"expect field", "holds when a component's field has this JSON value",
             "expect field knight HealthController.currentHealth 100."},
    VerbHelp{"expect save", "holds when the save store has this value under the key (or none: absent)",
             "expect save Coins 10"},
    VerbHelp{"expect pref", "holds when the preferences store has this int under the key (or none: absent)",
             "expect pref FPScount 60"},
    VerbHelp{"expect scene", "holds when this scene (build index or name) is loaded", "expect scene Level1"},
    VerbHelp{"expect timescale", "holds when the game's time scale is this", "expect timescale 1"},
    VerbHelp{"expect fps", "holds when the target frame rate is this", "expect fps 30"},
    VerbHelp{"expect log", "holds when a log line since the last time advance contains the text",
             "expect log info \"Checkpoint\""},
    VerbHelp{"expect log-ever", "holds when a log line since the start contains the text",
             "expect log-ever error \"failed\""},
    VerbHelp{"expect played", "holds when the object's audio source was asked to play the clip since the last time advance",
             "expect played sfx Error"},
    VerbHelp{"expect sounds", "holds when exactly these requests reached the object's audio source since the last time advance",
             "expect sounds sfx [\"once Error\"]"},
    VerbHelp{"expect near", "holds when the object is within EPS of a world position", "expect near knight 0 0 5 0.1"},
    VerbHelp{"expect velocity", "holds when the object's body moves at this velocity, within EPS",
             "expect velocity crate 0 0 0 0.01"},
    VerbHelp{"expect no-log-errors", "holds when no error has been logged since the start", "expect no-log-errors"},
    VerbHelp{"expect rotation", "holds when the object's rotation (axis times degrees) is within EPS degrees",
             "expect rotation door 0 90 0 1"},
    VerbHelp{"expect animations", "holds when these clips, in order, were played on the object since the last time advance",
             "expect animations door [\"open\"]"},
    VerbHelp{"expect notifications", "holds when the HUD showed these texts, in order, since the last time advance",
             "expect notifications [\"Checkpoint + 10\"]"},
    VerbHelp{"expect force", "holds when the last physics step pushed the object's body with this force, within EPS",
             "expect force knight 0 0 500 0.1"},
    VerbHelp{"expect torque", "holds when the last physics step turned the object's body with this torque, within EPS",
             "expect torque crate 0 0 0 0.01"},
    VerbHelp{"expect ads", "holds when the game asked the ads network this many times", "expect ads shown 1"},
    VerbHelp{"expect opened", "holds when the game asked to open this page",
             "expect opened https://games.example.invalid/tidebreak"},
    VerbHelp{"expect services", "holds when the game asked the game-services kit this many times",
             "expect services submitted 1"},
};

}  // namespace

const VerbHelp* FindHelp(std::string_view name) {
  for (const VerbHelp& h : kHelp)
    if (h.name == name) return &h;
  if (!name.starts_with("expect "))
    for (const VerbHelp& h : kHelp)
      if (h.name.starts_with("expect ") && h.name.substr(7) == name) return &h;
  return nullptr;
}

std::string HelpText(std::string_view name) {
  const VerbHelp* h = FindHelp(name);
  if (!h) return {};
  const Verb* v = FindVerb(h->name);
  std::string text(v ? v->usage : h->name);
  return text + "\n  " + std::string(h->meaning) + "\n  e.g. " + std::string(h->example) + "\n";
}

}  // namespace hollowmere
