// Texts that components show about themselves (a label's text, a slider's value):
// floats in their shortest exact form and quoted strings, the same everywhere
// they are printed, so that what a trace shows reads back as what was held; and the
// small text helpers more than one library needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hm {

// Shortest text that reads back as the same float, always with a "." (or "nan", "inf", "-inf").
std::string FormatFloat(float value);

// `text` in double quotes with JSON escapes (\" \\ \n, other control characters as
// \u00XX); a byte that is not part of valid UTF-8 shows as U+FFFD.
std::string QuoteText(std::string_view text);

// `text` with its ASCII letters in lower case (names compared without regard to case).
std::string Lower(std::string_view text);

// A base address without the slashes it ends with, so that "/v1/..." can follow it.
std::string TrimmedAddress(std::string address);

// The one of `names` a mistyped `wrong` most likely meant: the same in another case, or
// the nearest at most two edits (letters added, dropped or changed) away; "" when none is.
std::string ClosestName(std::string_view wrong, const std::vector<std::string>& names);

}  // namespace hm
