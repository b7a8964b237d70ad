// One session-script line run as a script file would run it, for the tests that drive
// a session line by line: a line that does not parse fails the test and is not run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Session.h"

namespace hollowmere {

inline Session::Result RunLine(Session& session, const std::string& line) {
  const hm::Result<std::optional<Command>> c = ParseLine(line, 1);
  EXPECT_EQ(c.Why(), "") << line;
  if (!c) return {false, false, "did not parse: " + c.Why(), {}};
  if (!*c) return {false, false, "not a command: " + line, {}};
  return session.Execute(**c);
}

}  // namespace hollowmere
