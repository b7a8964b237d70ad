// The words of one session-script line: bare words, "quoted texts" and bracketed
// JSON values, with comments cut off. Knows nothing of verbs or values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/Status.h"

namespace hollowmere {

struct Token {
  std::string text;
  bool quoted = false;  // written in double quotes: always text, never a number or an id
};

// Splits a line into words, "quoted texts" and [JSON] / {JSON} values (which may
// hold spaces), or says why the syntax is bad. A '#' outside quotes starts a comment.
// `contentEnd`, when given, receives where the comment begins (a second thing found,
// not a failure).
hm::Result<std::vector<Token>> Tokenize(std::string_view line, std::size_t* contentEnd = nullptr);

// A bracketed JSON value starting at `start` (a '[' or '{'): one past its closing
// bracket, or npos when it never closes, and how deep it nests. Strings are skipped.
struct BracketSpan {
  std::size_t end;
  std::size_t depth;
};
BracketSpan ScanBracketed(std::string_view s, std::size_t start);

bool IsBlank(char c);
// Texts reach JSON, which holds UTF-8 only.
bool IsUtf8(std::string_view s);

}  // namespace hollowmere
