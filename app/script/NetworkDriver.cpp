// The web library's module (no kit: the web client is engine-wide): `network up|down`
// switches the network (down: every request fails at once as without a connection),
// `network settle` runs frames until no request is under way and no icon's work is
// pending; `expect opened` checks the pages the game asked to open, and the change
// account names each page opened.
#include <chrono>

#include "KitModules.h"
#include "VerbSupport.h"
#include "core/Engine.h"
#include "core/Text.h"
#include "runtime/Runtime.h"
#include "web/UrlOpener.h"
#include "web/WebClient.h"
#include "web/Worker.h"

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
    quiet = web.InFlight() == 0 && hm::Worker::Of(s.GetEngine()).Pending() == 0 ? quiet + 1 : 0;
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

std::vector<std::string> Observe(hm::Engine& engine) { return hm::UrlOpener::Of(engine).Opened(); }

std::string Describe(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::string out;
  for (std::size_t i = before.size(); i < after.size(); ++i) out += "opened " + hm::QuoteText(after[i]) + "\n";
  return out;
}

void AddVerbs(std::vector<Verb>& t) {
  t.push_back({"network", "network up|down|settle",
               [](Args& p, Command&) -> hm::Status {
                 HM_TRY(p.Count(1));
                 return p.Choice(0, {"up", "down", "settle"});
               },
               nullptr, RunNetwork,
               "takes the network away or brings it back, or waits until no request is under way",
               "network settle",
               "`down` takes the network away: every request fails at once as without a connection, and "
               "the connectivity test says no; `up` brings it back; `settle` runs frames until no "
               "request is under way (at most 60 s of wall-clock time, then the line fails). Only for "
               "runs against a real server (`--remote`, `hollowmere serve`)"});
  t.push_back({"expect opened", "expect opened ADDRESS",
               [](Args& p, Command&) -> hm::Status {
                 HM_TRY(p.Count(1));
                 return p.Subject(0);
               },
               nullptr, RunExpectOpened,
               "holds when the game asked to open this page",
               "expect opened https://games.example.invalid/tidebreak",
               "since the start of the run the game asked to open this page (a catalogue entry's "
               "button); only http and https addresses are ever opened, anything else is refused with an "
               "error"});
}

}  // namespace

KitModule NetworkModule() {
  return {.name = "network",
          .kind = KitKind::Library,
          .install = hm::TraceWebActivity,
          .addVerbs = AddVerbs,
          .observe = Observe,
          .describe = Describe};
}

}  // namespace hollowmere
