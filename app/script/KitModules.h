// One row per kit a session reaches, and the one list of them. A row holds all a kit
// adds to the game's tools: the step that installs its headless implementation, the
// script verbs that drive it (each with its help and docs text), its part of the
// status line, and what a player would notice it change. Its functions live in the
// kit's driver file (AdsDriver.cpp, ...), which defines the row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Verbs.h"

namespace hm {
class Engine;
}

namespace hollowmere {

enum class KitKind {
  Service,     // a replaceable service behind an interface, installed into the engine
  Components,  // a set of components a scene holds; nothing to install
  Library,     // not a kit: an engine-wide library value scripts drive the same way (the web client)
};

struct KitModule {
  std::string_view name;  // its folder under platform/kits/ ("ads"), or the library's word
  KitKind kind = KitKind::Service;
  // A step of the runtime's HeadlessKits(); nullptr when there is nothing to install.
  void (*install)(hm::Engine& engine) = nullptr;
  // Adds its verbs and expectations to the table; the table puts its verbs after the
  // session's actions and its expectations after the session's.
  void (*addVerbs)(std::vector<Verb>& table) = nullptr;
  // Its part of the status line (" | advert on screen: ads close ends it"), "" for none.
  std::string (*status)(hm::Engine& engine) = nullptr;
  // What of it a player can see now, kept in each screen snapshot...
  std::vector<std::string> (*observe)(hm::Engine& engine) = nullptr;
  // ...and the lines saying what changed between two of them ("advert: ...\n"), "" for none.
  std::string (*describe)(const std::vector<std::string>& before, const std::vector<std::string>& after) = nullptr;
};

// Every kit module, in the order their parts appear in the verb table, the status line
// and a change account.
const std::vector<KitModule>& KitModules();

// Each row, from its driver file.
KitModule InputModule();       // InputDriver.cpp: the move stick, the look and the buttons
KitModule AdsModule();         // AdsDriver.cpp
KitModule NetworkModule();     // NetworkDriver.cpp
KitModule RemoteModule();      // KitModules.cpp: nothing to drive
KitModule ServicesModule();    // ServicesDriver.cpp
KitModule ControllerModule();  // ControllerDriver.cpp: tells health, views, jumps, where the character is
KitModule HudModule();         // HudDriver.cpp

}  // namespace hollowmere
