#include "kits/services/OnlineGameServices.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/Engine.h"
#include "core/Text.h"
#include "kits/KitTrace.h"
#include "web/DataFolder.h"
#include "web/WebClient.h"

namespace hm {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxAnswerBytes = 256u << 10;
// A kept sign-in is a few dozen bytes: more is not ours, and is not read whole.
constexpr std::size_t kMaxKeptBytes = 4096;
constexpr unsigned kOwnerOnly = 0600;

// Whether a request gave a usable answer: ok, or why not in words for the trace (never the token).
Status Answered(const WebResult& r) {
  // An answer that began and was cut off (too long, too slow) says why; the web
  // client's reasons name no header, so never the token.
  if (r.connectionError) return Status::Fail(r.status > 0 && !r.Why().empty() ? r.Why() : "no answer from the service");
  // The web client hands no body on with a refusal: the status is all there is.
  if (r.httpError) return Status::Fail("refused with status " + std::to_string(r.status));
  return {};
}

}  // namespace

// A request from its asking to its settling. It is
// - waiting (`waiting`, not `started`): held back in the queue, a sign-in or a
//   submission until the sign-in under way has ended, a screen until the sign-ins and
//   submissions asked before it have; the next drive after that starts it;
// - started without a request: `joined` (a sign-in the one before it already made) or
//   failed at once (`localFailure`: offline, not signed in); finished already;
// - started with a request (`web`): under way until the web client has its answer;
// - refused as to its token (401) for the first time: `renewing`, until the renewal
//   queued for it has ended; then sent again with the renewed token, or, when the
//   token could not be renewed, finished with that refusal;
// - finished: taken out of the queue at the next drive and settled there (its trace
//   line, the token kept or forgotten, the screen shown, then its completion).
// Every request is in exactly one of these, and leaves the queue only settled. A
// renewal is awaited as a sign-in is.
struct OnlineGameServices::Pending {
  enum class Kind { SignIn, Renew, Submit, Screen } kind;
  Completion done;
  std::string leaderboard;
  std::int64_t score = 0;
  bool waiting = false;
  bool started = false;
  bool joined = false;      // a sign-in ended by the one before it: no request of its own
  bool renewing = false;    // refused as to its token, waiting for the renewal
  bool renewed = false;     // sent again after a renewal: a second refusal stands
  bool keepToken = false;   // refused, but the renewal could not reach the service
  Status localFailure;      // failed before any request was made
  std::string sentToken;    // the token the request carried, if any
  std::unique_ptr<WebRequest> web;

  bool Finished() const { return started && !renewing && (joined || !localFailure || (web && web->Done())); }
  bool SignsIn() const { return kind == Kind::SignIn || kind == Kind::Renew; }
  std::string What() const {
    return kind == Kind::Submit ? "submit " + std::to_string(score) + " to " + QuoteText(leaderboard) : "";
  }
};

OnlineGameServices::OnlineGameServices(Engine& engine) : engine_(engine) {
  WebClient::Of(engine);  // made first, so that its transfers progress before they are read here
  driver_ = engine.AddFrameDriver([this] { Drive(); });
}

OnlineGameServices::~OnlineGameServices() = default;

void OnlineGameServices::Trace(const std::string& text) const { TraceKit(engine_, "services", text); }

void OnlineGameServices::Configure(ServicesSettings settings) {
  settings_ = std::move(settings);
  settings_.address = TrimmedAddress(settings_.address);
  if (settings_.playerFile.empty()) return;
  std::ifstream in(settings_.playerFile, std::ios::binary);
  if (!in) return;  // never signed in on this install
  std::string text(kMaxKeptBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(in.bad() ? text.size() : static_cast<std::size_t>(in.gcount()));
  // Kept in the shape of the service's sign-in answer, and trusted no more than one.
  Result<SignInAnswer> kept =
      text.size() > kMaxKeptBytes ? Result<SignInAnswer>::Fail("the kept sign-in is too large") : ReadSignIn(text);
  if (!kept) {
    Trace("the kept sign-in is unreadable: signing in afresh");
    return;
  }
  token_ = std::move(kept->token);
  playerName_ = std::move(kept->player);
  expires_ = kept->expires;
  Trace("signed in already as " + QuoteText(playerName_));
}

void OnlineGameServices::SetAddress(std::string address) { settings_.address = TrimmedAddress(std::move(address)); }

void OnlineGameServices::Keep() {
  if (settings_.playerFile.empty()) return;
  json kept = {{"player", playerName_}, {"token", token_}};
  if (expires_) kept["expires"] = *expires_;
  const std::string text = kept.dump();
  // Readable by this user alone: the token lets whoever holds it post as this player.
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!DataFolder::WriteAllBytes(settings_.playerFile, bytes, kOwnerOnly))
    Trace("the sign-in could not be kept for the next launch");
}

void OnlineGameServices::SignIn(Completion onComplete) {
  auto p = std::make_unique<Pending>();
  p->kind = Pending::Kind::SignIn;
  p->done = std::move(onComplete);
  ++counts_.signInRequests;
  Trace("sign-in requested");
  // A sign-in under way is joined: a second request would make a second player, and
  // the sign-in kept would be whichever answer came last.
  bool signingIn = false;
  for (const auto& q : pending_) signingIn = signingIn || q->SignsIn();
  if (signingIn) p->waiting = true;
  else Start(*p);
  pending_.push_back(std::move(p));
  driver_.Wake();
}

std::int64_t OnlineGameServices::Now() const {
  if (settings_.clock) return settings_.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool OnlineGameServices::RenewalDue() const {
  if (token_.empty() || !expires_) return false;
  // Whatever the service said, no subtraction leaves 64 bits.
  return *expires_ < std::numeric_limits<std::int64_t>::min() + kRenewTokenAhead || Now() >= *expires_ - kRenewTokenAhead;
}

void OnlineGameServices::QueueRenewal() {
  if (settings_.address.empty()) return;  // offline: every request fails as such anyway
  for (const auto& q : pending_)
    if (q->kind == Pending::Kind::Renew) return;
  auto p = std::make_unique<Pending>();
  p->kind = Pending::Kind::Renew;
  p->waiting = true;  // started by the next drive, once no sign-in is ahead of it
  pending_.push_back(std::move(p));
  driver_.Wake();
}

void OnlineGameServices::SubmitScore(std::int64_t score, std::string_view leaderboard, Completion onComplete) {
  auto p = std::make_unique<Pending>();
  p->kind = Pending::Kind::Submit;
  p->done = std::move(onComplete);
  p->leaderboard = std::string(leaderboard);
  p->score = score;
  ++counts_.submissions;
  counts_.lastScore = score;
  Trace(p->What());
  if (RenewalDue()) QueueRenewal();
  bool signingIn = false;
  for (const auto& q : pending_) signingIn = signingIn || q->SignsIn();
  // A sign-in under way is awaited: the submission then carries its token.
  if (signingIn) p->waiting = true;
  else Start(*p);
  pending_.push_back(std::move(p));
  driver_.Wake();
}

void OnlineGameServices::ShowLeaderboards() {
  auto p = std::make_unique<Pending>();
  p->kind = Pending::Kind::Screen;
  ++counts_.screenRequests;
  Trace("leaderboards screen requested");
  if (RenewalDue()) QueueRenewal();
  // The screen waits for the submissions asked before it, so that it shows them: a
  // request sent now could reach the service ahead of a submission still on its way.
  bool before = false;
  for (const auto& q : pending_) before = before || q->kind != Pending::Kind::Screen;
  if (before) p->waiting = true;
  else Start(*p);
  pending_.push_back(std::move(p));
  driver_.Wake();
}

void OnlineGameServices::Start(Pending& p) {
  p.started = true;
  if (settings_.address.empty()) {
    p.localFailure = Status::Fail("offline");
    return;
  }
  WebClient& client = WebClient::Of(engine_);
  const std::string base = settings_.address + "/v1/services";
  switch (p.kind) {
    case Pending::Kind::SignIn:
      if (!token_.empty()) {
        p.joined = true;  // the sign-in before this one succeeded
        return;
      }
      p.web = std::make_unique<WebRequest>(client, base + "/players", WebRequest::Method::Post, "{}",
                                           "application/json");
      break;
    case Pending::Kind::Renew:
      if (token_.empty()) {
        p.localFailure = Status::Fail("not signed in");
        return;
      }
      ++counts_.renewals;
      p.web = std::make_unique<WebRequest>(client, base + "/tokens", WebRequest::Method::Post, "{}",
                                           "application/json");
      break;
    case Pending::Kind::Submit:
      if (token_.empty()) {
        p.localFailure = Status::Fail("not signed in");
        return;
      }
      p.web = std::make_unique<WebRequest>(client, base + "/scores", WebRequest::Method::Post,
                                           json{{"leaderboard", p.leaderboard}, {"score", p.score}}.dump(),
                                           "application/json");
      break;
    case Pending::Kind::Screen:
      p.web = std::make_unique<WebRequest>(client, base + "/leaderboards");
      break;
  }
  if (!token_.empty()) p.web->AddHeader("Authorization: Bearer " + token_);
  p.sentToken = token_;
  p.web->limits.maxBodyBytes = kMaxAnswerBytes;
  p.web->limits.totalTimeoutMs = 10000;
  // A POST is not sent on where a redirect points: the token and the score would go wherever
  // the first server says, and a 301, 302 or 303 would turn it into a GET.
  if (p.kind != Pending::Kind::Screen) p.web->limits.maxRedirects = 0;
  p.web->Send();
}

void OnlineGameServices::Drive() {
  if (pending_.empty()) {
    driver_.Rest();  // until something is asked
    return;
  }
  std::vector<std::unique_ptr<Pending>> finished;
  bool renew = false;
  for (auto it = pending_.begin(); it != pending_.end();) {
    Pending& p = **it;
    // A token refused as expired is renewed, and the request sent again with the new
    // one; the service says no more than 401, so a token it does not know is tried too,
    // and its renewal refused.
    if (p.Finished() && p.web && !p.renewed && (p.kind == Pending::Kind::Submit || p.kind == Pending::Kind::Screen) &&
        p.web->Result().status == 401 && !p.sentToken.empty() && p.sentToken == token_) {
      p.renewing = true;
      renew = true;
    }
    if (p.Finished()) {
      finished.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  if (renew) QueueRenewal();
  // Completions may ask for more: what they add waits for the next frame.
  for (auto& p : finished) Settle(*p);
  // In the order asked: a sign-in or a submission waits for a sign-in under way, a
  // screen for the sign-ins and submissions asked before it.
  bool signingIn = false, submitting = false;
  for (auto& q : pending_) {
    if (q->waiting && !signingIn && (q->kind != Pending::Kind::Screen || !submitting)) {
      q->waiting = false;
      Start(*q);
    }
    signingIn = signingIn || q->SignsIn();
    submitting = submitting || q->kind == Pending::Kind::Submit;
  }
}

void OnlineGameServices::Settle(Pending& p) {
  if (p.joined) {
    Trace("signed in already as " + QuoteText(playerName_));
    if (p.done) p.done(true);
    return;
  }
  Status outcome = p.localFailure;
  if (outcome) outcome = Answered(p.web->Result());
  const std::string_view body = outcome ? std::string_view(p.web->Result().body) : std::string_view();
  bool ok = false;
  switch (p.kind) {
    case Pending::Kind::SignIn: {
      Result<SignInAnswer> answer = outcome ? ReadSignIn(body) : Result<SignInAnswer>(outcome);
      if (answer) {
        token_ = std::move(answer->token);
        playerName_ = std::move(answer->player);
        expires_ = answer->expires;
        Keep();
        Trace("signed in as " + QuoteText(playerName_));
        ok = true;
      } else {
        Trace("sign-in failed: " + answer.Why());
      }
      break;
    }
    case Pending::Kind::Renew: {
      Result<SignInAnswer> answer = outcome ? ReadSignIn(body) : Result<SignInAnswer>(outcome);
      // Only the token it renewed is replaced: a newer one is kept.
      ok = answer.Ok() && !p.sentToken.empty() && p.sentToken == token_;
      if (ok) {
        token_ = std::move(answer->token);
        playerName_ = std::move(answer->player);
        expires_ = answer->expires;
        Keep();
        Trace("token renewed for " + QuoteText(playerName_));
      }
      // The requests refused as to their token go again, with the renewed one, or end
      // with their refusal; the token is forgotten only when the service refused to renew it.
      // Refused (4xx but 429): the service will not renew this token. A service that
      // could not answer now (5xx, 429, no answer) leaves it to be renewed later.
      const long status = p.web ? p.web->Result().status : 0;
      const bool refused = p.web && p.web->Result().httpError && status >= 400 && status < 500 && status != 429;
      // A refusal is told by the requests refused before it, when there are any.
      bool told = false;
      for (const auto& q : pending_) told = told || q->renewing;
      if (!answer.Ok() && (!refused || !told)) Trace("token renewal failed: " + answer.Why());
      for (auto& q : pending_) {
        if (!q->renewing) continue;
        q->renewing = false;
        q->renewed = true;
        if (ok) {
          q->web.reset();
          q->started = false;
          q->waiting = true;
        } else if (!refused) {
          q->keepToken = true;
        }
      }
      break;
    }
    case Pending::Kind::Submit: {
      const Result<SubmitAnswer> answer = outcome ? ReadSubmit(body) : Result<SubmitAnswer>(outcome);
      if (answer) {
        Trace(p.What() + ": ok, best " + std::to_string(answer->best) + ", rank " + std::to_string(answer->rank));
        ok = true;
      } else {
        Trace(p.What() + " failed: " + answer.Why());
        Forget(p);
      }
      break;
    }
    case Pending::Kind::Screen: {
      Result<std::vector<LeaderboardView>> boards =
          outcome ? ReadBoards(body) : Result<std::vector<LeaderboardView>>(outcome);
      ok = boards.Ok();
      Display(ok ? std::move(boards).Value() : std::vector<LeaderboardView>{}, boards.Why());
      Forget(p);
      break;
    }
  }
  if (p.done) p.done(ok);
}

void OnlineGameServices::Forget(const Pending& p) {
  // A token the service refuses (it lost or dropped this player) is forgotten here and
  // in the data folder, so that the next start signs in afresh, on this launch or the
  // next. Only the token the refused request carried: a newer one is kept.
  if (p.keepToken || !p.web || p.web->Result().status != 401 || p.sentToken.empty() || p.sentToken != token_) return;
  token_.clear();
  playerName_.clear();
  expires_.reset();
  if (!settings_.playerFile.empty()) std::remove(settings_.playerFile.c_str());
  Trace("the service does not know this player: signing in afresh at the next start");
}

void OnlineGameServices::Display(std::vector<LeaderboardView> boards, std::string problem) {
  LeaderboardsScreen* screen = screen_.get();
  if (!screen) {
    if (!engine_.ActiveScene()) {
      Trace("leaderboards screen not shown: no scene is loaded");
      return;
    }
    SceneObject& o = engine_.CreateObject("Leaderboards screen");
    o.id = "leaderboardsScreen";
    screen = &o.Add<LeaderboardsScreen>();
    screen_ = Ref<LeaderboardsScreen>(screen);
  }
  screen->boards = std::move(boards);
  screen->problem = std::move(problem);
  screen->Object().Show();
  ++counts_.screensShown;
  Trace("leaderboards screen shown: " + screen->Describe());
}

bool OnlineGameServices::CloseScreen() {
  LeaderboardsScreen* screen = screen_.get();
  if (!screen || !screen->Object().IsActive()) return false;
  screen->Object().Hide();  // gone from the screen now, destroyed at the end of the frame
  screen->Object().Destroy();
  screen_ = {};
  Trace("leaderboards screen closed");
  return true;
}

}  // namespace hm
