// The leaderboard service's secrets: tokens made of random bytes from a
// cryptographic source, and the SHA-256 digest that is all the service keeps of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hollowmere {

// SHA-256 of a byte string, as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view data);

// `bytes` random bytes from the cryptographic generator, as lowercase hex; none when
// the generator cannot give them (never a weaker fallback).
std::optional<std::string> RandomHex(std::size_t bytes);

}  // namespace hollowmere
