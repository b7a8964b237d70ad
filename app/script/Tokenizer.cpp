/*
 * Splits a script line into tokens in one pass from left to right, after checking that the whole
 * line is UTF-8. The first character after the blanks picks the reader: quoted text, bracketed
 * value or bare word. Each leaves the index just past its token, so one shared check can demand a
 * blank, a comment or the end of the line there. ScanBracketed only finds where a value closes and
 * how deep it nests; whether it is JSON is left to TokenValue.
 */
#include "Tokenizer.h"

#include <algorithm>
#include <cstdint>

namespace hollowmere {

// Both bracket kinds share one counter, so "[1}" counts as closed here and is refused later by the
// JSON parse. For "[[1], 2] x" from 0 the end is 8 and the depth 2.
BracketSpan ScanBracketed(std::string_view s, std::size_t start) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = start; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      if (--depth == 0) return {i + 1, deepest};
    }
  }
  return {std::string_view::npos, deepest};
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // n: continuation bytes after the lead byte.
    const std::size_t n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
    // Refuses bytes that cannot lead a sequence, lead bytes that only occur in overlong or too
    // large codes, and sequences cut off by the end of the text.
    if (n == 4 || (n == 1 && b < 0xC2) || (n == 3 && b > 0xF4) || i + n >= s.size()) return false;
    // The mask keeps the payload bits of the lead byte: for n = 2 it is 0x0F, so E2 82 AC gives
    // 0x20AC.
    std::uint32_t cp = n == 0 ? b : b & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and codes above 0x10FFFF.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

hm::Result<std::vector<Token>> Tokenize(std::string_view s, std::size_t* contentEnd) {
  std::vector<Token> out;
  std::size_t i = 0, lastEnd = 0;
  auto fail = [](std::string message) { return hm::Status::Fail(std::move(message)); };
  if (!IsUtf8(s)) return fail("the line is not UTF-8 text");
  while (true) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    // A '#' opens a comment only where a token could start; inside a bare word, as in a#b, it is
    // part of the word.
    if (i == s.size() || s[i] == '#') break;
    Token t;
    if (s[i] == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < s.size()) {
        const char c = s[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash as the last character leaves the text unclosed, which is reported below.
          if (i == s.size()) break;
          const char e = s[i++];
          if (e == '"' || e == '\\') t.text += e;
          else if (e == 'n') t.text += '\n';
          else return fail(std::string("unknown escape '\\") + e + "' in quoted text (use \\\" \\\\ or \\n)");
        } else {
          t.text += c;
        }
      }
      if (!closed) return fail("quoted text is not closed");
    } else if (s[i] == '[' || s[i] == '{') {
      const std::size_t end = ScanBracketed(s, i).end;
      if (end == std::string_view::npos) return fail(std::string("'") + s[i] + "' is not closed");
      t.text = std::string(s.substr(i, end - i));
      i = end;
    } else {
      const std::size_t start = i;
      while (i < s.size() && !IsBlank(s[i])) {
        if (s[i] == '"') return fail("a quote inside a word; put the whole text in quotes");
        ++i;
      }
      t.text = std::string(s.substr(start, i - start));
    }
    if (i < s.size() && !IsBlank(s[i]) && s[i] != '#')
      return fail("'" + std::string(1, s[i]) + "' right after " + (t.quoted ? "a quoted text" : "a value") +
                  "; leave a space");
    lastEnd = i;
    out.push_back(std::move(t));
  }
  if (contentEnd) *contentEnd = lastEnd;
  return out;
}

}  // namespace hollowmere
