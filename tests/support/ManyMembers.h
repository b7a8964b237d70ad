// JSON object members by the hundred thousand, as a hostile server packs them into an answer
// under its size cap: "aaaa":0,"aaab":1,... with names of four letters.
#pragma once

#include <string>

namespace hmtest {

inline std::string MemberName(int i) {
  return {char('a' + i / 17576 % 26), char('a' + i / 676 % 26), char('a' + i / 26 % 26), char('a' + i % 26)};
}

// `count` members, each followed by a comma, to be put inside an object.
inline std::string ManyMembers(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "\"" + MemberName(i) + "\":" + std::to_string(i % 10) + ",";
  return out;
}

}  // namespace hmtest
