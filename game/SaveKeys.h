// Every key of the save store and the preferences store. The stored names are a
// file format: never rename one.
#pragma once

#include <string>
#include <string_view>

namespace hollowmere::keys {

// Save store
inline constexpr std::string_view Coins = "Coins";                            // int
inline constexpr std::string_view Lifes = "Lifes";                            // int
inline constexpr std::string_view CurrentPlayer = "CurrentPlayer";            // int
inline constexpr std::string_view CharacterOwnedPrefix = "CharacterOwned";    // int, + index
inline constexpr std::string_view CurrentCameraState = "CurrentCameraState";  // int
inline constexpr std::string_view Cups = "Cups";                              // int
inline constexpr std::string_view AudioSFX = "AudioSFX";                      // float
inline constexpr std::string_view MusicSFX = "MusicSFX";                      // float
inline constexpr std::string_view CurrMusic = "CurrMusic";                    // int
inline constexpr std::string_view CameraSens = "CameraSens";                  // float
inline constexpr std::string_view FPScount = "FPScount";                      // int
inline constexpr std::string_view FirstGame = "FirstGame";                    // int
inline constexpr std::string_view BestTimeScore = "BestTimeScore";            // int, minutes

// Preferences store
inline constexpr std::string_view PASSED = "PASSED";    // int
inline constexpr std::string_view PASSED2 = "PASSED2";  // int

// "CharacterOwned" followed by the index in decimal: no separator, sign or leading zeros.
inline std::string CharacterOwned(int index) {
  return std::string(CharacterOwnedPrefix) + std::to_string(index);
}

}  // namespace hollowmere::keys
