// One request to a leaderboard service on 127.0.0.1, as a player's client would send
// it: the token only in the Authorization header.
#pragma once

#include <httplib.h>

#include <string>

#include <nlohmann/json.hpp>

namespace hollowmere::servicecalls {

struct Reply {
  int status = 0;  // 0: no answer
  nlohmann::json body;
  std::string retryAfter;  // the Retry-After header, empty without one
};

inline Reply Call(int port, const std::string& method, const std::string& path, const std::string& body = {},
                  const std::string& token = {}) {
  httplib::Client c("127.0.0.1", port);
  // Generous: the machine may be busy; a test never waits on these unless the server hangs.
  c.set_connection_timeout(5);
  c.set_read_timeout(20);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto r = method == "GET" ? c.Get(path.c_str(), headers) : c.Post(path.c_str(), headers, body, "application/json");
  if (!r) return {};
  return {r->status, nlohmann::json::parse(r->body, nullptr, false), r->get_header_value("Retry-After")};
}

}  // namespace hollowmere::servicecalls
