// Assembles an engine for a game process or a tool: opens the stores where the
// options say, installs the headless kits. The engine lives as long as its owner keeps it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "core/EngineFwd.h"
#include "store/SaveStore.h"

namespace hm {

struct RuntimeOptions {
  // Folder of the save and preferences files; none gives in-memory stores.
  std::optional<std::filesystem::path> dataFolder;
  std::uint64_t seed = 0;
  // How the file stores in `dataFolder` are opened.
  StoreOptions stores;
};

std::unique_ptr<Engine> MakeEngine(const RuntimeOptions& options);

// Installs the headless implementation of every kit into `engine`; MakeEngine calls it,
// a test that builds its own engine may too (and then replace one kit with its own).
void InstallHeadlessKits(Engine& engine);

// What InstallHeadlessKits runs, in order: one step per service kit, and the web library's
// trace. Each kit's module row (app/script/KitModules.cpp) names its step.
using KitInstall = void (*)(Engine&);
std::span<const KitInstall> HeadlessKits();
// The input layer's refusal: nothing is taken while the character is down, the game is
// paused or an advert is on screen.
void GateInput(Engine& engine);
void InstallSimulatedAds(Engine& engine);
void TraceWebActivity(Engine& engine);  // the web client's and page opener's lines in the kit trace
void InstallOnlineRemoteConfig(Engine& engine);
void InstallOnlineGameServices(Engine& engine);

}  // namespace hm
