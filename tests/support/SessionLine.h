// One session-script line run as a script file would run it, for the tests that drive
// a session line by line: a line that does not parse fails the test and is not run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Session.h"

namespace hollowmere {

inline Session::Result RunLine(Session& session, const std::string& line) {
  std::string error;
  auto c = ParseLine(line, 1, error);
  EXPECT_EQ(error, "") << line;
  if (!c) return {false, false, "did not parse: " + error, {}};
  return session.Execute(*c);
}

}  // namespace hollowmere
