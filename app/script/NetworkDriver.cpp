// Drives the network from scripts: `network up|down` switches it (down: every request
// fails at once as without a connection), `network settle` runs frames until no
// request is under way; `expect opened` checks the pages the game asked to open.
#include <chrono>

#include "VerbSupport.h"
#include "core/Engine.h"
#include "core/Text.h"
#include "web/UrlOpener.h"
#include "web/WebClient.h"

namespace hollowmere {

namespace {

// Bounded: a server that never answers is cut off by the requests' own timeouts first.
constexpr auto kSettleLimit = std::chrono::seconds(60);

StepResult RunNetwork(Session& s, const Command& c) {
  hm::WebClient& web = hm::WebClient::Of(s.GetEngine());
  if (c.text == "up" || c.text == "down") {
    web.SetNetworkDown(c.text == "down");
    return {};
  }
  s.MarkTimeAdvance();
  const auto end = std::chrono::steady_clock::now() + kSettleLimit;
  // A few quiet frames: a finished icon starts the next one only once its sequence resumes.
  for (int quiet = 0; quiet < 3;) {
    if (std::chrono::steady_clock::now() > end) return verbs::Fail("requests still under way after 60 s");
    web.Poll(10);
    s.GetEngine().Frame();
    quiet = web.InFlight() == 0 ? quiet + 1 : 0;
  }
  return {};
}

StepResult RunExpectOpened(Session& s, const Command& c) {
  const auto& opened = hm::UrlOpener::Of(s.GetEngine()).Opened();
  for (const auto& url : opened)
    if (url == c.subject) return {};
  std::vector<std::string> quoted;
  for (const auto& url : opened) quoted.push_back(hm::QuoteText(url));
  return verbs::Fail(opened.empty() ? "nothing was opened" : "opened " + verbs::ListNames(quoted));
}

}  // namespace

void AddNetworkVerbs(std::vector<Verb>& t) {
  t.push_back({"network", "network up|down|settle",
               [](Args& p, Command&) -> std::string {
                 HM_TRY(p.Count(1));
                 return p.Choice(0, {"up", "down", "settle"});
               },
               nullptr, RunNetwork});
}

void AddNetworkExpectations(std::vector<Verb>& t) {
  t.push_back({"expect opened", "expect opened ADDRESS",
               [](Args& p, Command&) -> std::string {
                 HM_TRY(p.Count(1));
                 return p.Subject(0);
               },
               nullptr, RunExpectOpened});
}

}  // namespace hollowmere
