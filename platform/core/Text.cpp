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

// The edit distance of `a` and `b` when it is at most `limit`, else limit + 1. Only the cells
// within `limit` of the diagonal can hold such a distance, so the cost is about
// (2 * limit + 1) * |a| whatever the names' lengths.
std::size_t DistanceWithin(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t over = limit + 1;
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return over;
  const std::size_t width = 2 * limit + 1;
  // Row i keeps columns i - limit .. i + limit: slot s is column i - limit + s.
  std::vector<std::size_t> prev(width + 1, over), cur(width + 1, over);
  for (std::size_t s = limit; s < width && s - limit <= b.size(); ++s) prev[s] = s - limit;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t best = over;
    for (std::size_t s = 0; s < width; ++s) {
      cur[s] = over;
      if (i + s < limit) continue;  // column below 0
      const std::size_t j = i + s - limit;
      if (j > b.size()) break;
      // The column j in the previous row is its slot s + 1, column j - 1 its slot s.
      std::size_t d = prev[s + 1] + 1;                   // a[i-1] dropped
      if (j == 0) d = std::min(d, i);
      else {
        if (s > 0) d = std::min(d, cur[s - 1] + 1);     // b[j-1] added
        d = std::min(d, prev[s] + (a[i - 1] == b[j - 1] ? 0 : 1));
      }
      cur[s] = std::min(d, over);
      best = std::min(best, cur[s]);
    }
    if (best > limit) return over;
    std::swap(prev, cur);
  }
  const std::size_t slot = b.size() + limit - a.size();
  return slot < width ? prev[slot] : over;
}

constexpr std::size_t kMostEdits = 2;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string ClosestName(std::string_view wrong, const std::vector<std::string>& names) {
  const std::string* best = nullptr;
  std::size_t bestDistance = kMostEdits + 1;
  std::string lowWrong, low;
  for (const std::string& n : names) {
    // Only names of about the same length can be near: the others cost nothing.
    const std::size_t gap = n.size() > wrong.size() ? n.size() - wrong.size() : wrong.size() - n.size();
    if (gap >= bestDistance) continue;
    if (SameIgnoringCase(wrong, n)) return n;
    if (lowWrong.empty() && !wrong.empty()) lowWrong = Lower(wrong);
    low = Lower(n);
    const std::size_t d = DistanceWithin(lowWrong, low, bestDistance - 1);
    if (d < bestDistance) {
      bestDistance = d;
      best = &n;
    }
  }
  return best ? *best : std::string();
}

}  // namespace hm
