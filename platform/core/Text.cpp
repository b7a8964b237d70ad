/*
 * Turns floats and text into printable form and matches mistyped names. QuoteText copies its input
 * byte by byte, handing each byte of 0x80 or above to Utf8Length, which decides whether a whole
 * sequence is copied or one byte replaced. ClosestName lowers both sides with Lower before
 * EditDistance compares them. No function keeps state between calls.
 */
#include "core/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace hm {

std::string FormatFloat(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, r.ptr);
  // With no exponent, find gives npos and min turns it into the end: "5" becomes "5.0", while
  // "1e+20" becomes "1.0e+20".
  if (s.find('.') == std::string::npos) s.insert(std::min(s.find('e'), s.size()), ".0");
  return s;
}

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is not one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // n counts the continuation bytes after the lead byte; 4 marks a byte that cannot start a
  // sequence.
  const std::size_t n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
  if (n == 4 || (n == 1 && b < 0xC2) || (n == 3 && b > 0xF4) || i + n >= s.size()) return 0;
  // The mask keeps the lead byte's payload bits: for E2 82 AC, n is 2, the mask 0x0F, and the loop
  // builds 0x20AC.
  std::uint32_t cp = n == 0 ? b : b & (0x3F >> n);
  for (std::size_t k = 1; k <= n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Refuses longer encodings than needed, surrogates and values past 0x10FFFF.
  if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n + 1;
}

}  // namespace

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      const std::size_t n = Utf8Length(text, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Steps one byte only, so a valid character right after a bad byte is still found.
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values other than EOF, which a signed char could hold.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string TrimmedAddress(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

namespace {

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the edit table is enough: before pass i, row[j] is the distance from a's first i -
  // 1 characters to b's first j.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, as the next column needs it as its diagonal.
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string ClosestName(std::string_view wrong, const std::vector<std::string>& names) {
  std::string best;
  // One past the largest distance accepted; the strict comparison below lets the earlier name win
  // a tie.
  std::size_t bestDistance = 3;
  const std::string lowWrong = Lower(wrong);
  for (const std::string& n : names) {
    const std::string low = Lower(n);
    const std::size_t d = low == lowWrong ? 0 : EditDistance(lowWrong, low);
    if (d < bestDistance) {
      bestDistance = d;
      best = n;
    }
  }
  return best;
}

}  // namespace hm
