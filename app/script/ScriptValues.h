// Values in session scripts: numbers and JSON as written on a line, store values
// by their form, and how an expected value is matched against what was found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Tokenizer.h"
#include "core/Status.h"
#include "core/Text.h"

namespace hollowmere {

using hm::FormatFloat;

// A whole number written plainly (no sign '+', no spaces), or nullopt.
std::optional<std::int64_t> ParseWhole(std::string_view text);
// A finite number in a strict form (a digit first, after an optional '-' and '.'),
// so that words such as "inf" or "nan" stay ids; nullopt otherwise.
std::optional<double> ParseNumber(std::string_view text);

// A store value written on a line or the command line: a "." makes it a float,
// otherwise it is a 32-bit int. nullopt for anything else.
std::optional<nlohmann::json> ParseStoreValue(std::string_view text);

// A script value as JSON: quoted text is a string; a bare word is a number,
// true, false, null, a [list] / {record} in JSON, or else a string (an object id).
// Why not for a bracketed value that is not JSON or a bad number.
hm::Result<nlohmann::json> TokenValue(const Token& token);

// Expected against found: numbers within a millionth (relative) unless both
// are integers, lists and records element by element, anything else exactly.
bool ValuesMatch(const nlohmann::json& expected, const nlohmann::json& found);
// JSON text for traces; a number that is exactly a float prints as that float.
std::string Describe(const nlohmann::json& value);

}  // namespace hollowmere
