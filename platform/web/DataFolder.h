// The game's persistent data folder (the `--data` folder): whole-file reads and
// atomic whole-file writes by path. A kit, one per engine; without a folder every
// operation fails with an error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Status.h"

namespace hm {

class Engine;

class DataFolder {
 public:
  DataFolder() = default;
  explicit DataFolder(std::string path) : path_(std::move(path)) {}
  // The engine's one data folder, made without a path on first use; whoever
  // assembles the engine sets the path.
  static DataFolder& Of(Engine& engine);
  void SetPath(std::string path) { path_ = std::move(path); }

  // The folder's path without a trailing slash; empty when there is none.
  const std::string& Path() const { return path_; }

  // Largest file ReadAllBytes takes.
  std::size_t maxReadBytes = 64u << 20;

  static bool FileExists(const std::string& path);
  // All bytes, or why not.
  Result<std::vector<std::uint8_t>> ReadAllBytes(const std::string& path) const;
  // Creates or replaces the file as a whole: written beside it under a temporary
  // name, flushed, then renamed over it, so no reader ever sees half a file. `mode`
  // is the file's permission bits (0600 for a secret).
  static Status WriteAllBytes(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode = 0644);

 private:
  std::string path_;
};

}  // namespace hm
