// Assembles an engine for a game process or a tool: opens the stores where the
// options say, installs the headless kits. The engine lives as long as its owner keeps it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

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

}  // namespace hm
