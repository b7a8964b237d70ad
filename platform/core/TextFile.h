// Reading a whole text file that comes from outside (a scene file, the build list,
// a session script) without trusting its size or its kind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/Status.h"

namespace hm {

// The largest file read as text: far beyond any scene or script written by hand or
// by a tool, small enough that reading and validating it stays within memory.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{8} << 20;

// The file's bytes, or why not ("does not exist", "is not a regular file", "is
// larger than ..."). Only a regular file is read: a folder, a
// device or a pipe is refused before a byte is read, so nothing can block or stream.
Result<std::string> ReadTextFile(const std::filesystem::path& file, std::size_t limit = kMaxTextFileBytes);

// "8 MiB", "512 KiB", "100 bytes": a size limit as a person reads it.
std::string DescribeSize(std::size_t bytes);

}  // namespace hm
