// The game-services kit over the engine's web client: anonymous sign-in, score
// submission and the leaderboards screen of the game's leaderboard service (the
// protocol is in docs/leaderboard-service.md). The player's sign-in is kept in a file
// of the data folder, so later launches are signed in already. The token is a
// secret: it goes in a request header only, never in a trace line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/FrameDriver.h"
#include "core/Ref.h"
#include "kits/services/GameServices.h"
#include "kits/services/LeaderboardsScreen.h"

namespace hm {

class Engine;
class WebRequest;

struct ServicesSettings {
  std::string address;     // the service's base address, "http://127.0.0.1:8470"; empty: offline
  std::string playerFile{};  // where the sign-in is kept; empty: for this run only
  // The time in seconds since 1970, UTC, against which a token's expiry is read; empty:
  // the system's clock.
  std::function<std::int64_t()> clock{};
};

// A token with less than this left (in seconds) is renewed before it is used.
inline constexpr std::int64_t kRenewTokenAhead = 86400;

class OnlineGameServices : public GameServices {
 public:
  explicit OnlineGameServices(Engine& engine);
  ~OnlineGameServices() override;
  OnlineGameServices(const OnlineGameServices&) = delete;
  OnlineGameServices& operator=(const OnlineGameServices&) = delete;
  using Interface = GameServices;

  // Reads the kept sign-in from the player file, if there is one.
  void Configure(ServicesSettings settings);
  const ServicesSettings& Settings() const { return settings_; }
  // Names the service (empty: offline), keeping the sign-in as it is.
  void SetAddress(std::string address);

  bool IsSignedIn() override { return !token_.empty(); }
  void SignIn(Completion onComplete) override;
  void SubmitScore(std::int64_t score, std::string_view leaderboard, Completion onComplete) override;
  void ShowLeaderboards() override;

  // --- for drivers and tests ---
  struct Counts {
    std::int64_t signInRequests = 0;
    std::int64_t submissions = 0;
    std::int64_t screenRequests = 0;
    std::int64_t screensShown = 0;
    std::int64_t renewals = 0;  // token renewals asked of the service
    std::int64_t lastScore = 0;  // of the latest submission asked for
  };
  const Counts& RequestCounts() const { return counts_; }
  bool Busy() const { return !pending_.empty(); }
  const std::string& PlayerName() const { return playerName_; }
  // The screen on display, or nullptr.
  LeaderboardsScreen* Screen() const { return screen_.get(); }
  // The player closes the screen: false when none is open.
  bool CloseScreen();

 private:
  struct Pending;
  void Drive();
  std::int64_t Now() const;
  // Whether the token expires within kRenewTokenAhead; then a renewal goes first.
  bool RenewalDue() const;
  // A renewal in the queue, unless one is there already.
  void QueueRenewal();
  void Start(Pending& p);
  void Settle(Pending& p);
  void Trace(const std::string& text) const;
  void Keep();
  void Forget(const Pending& p);
  void Display(std::vector<LeaderboardView> boards, std::string problem);

  Engine& engine_;
  ServicesSettings settings_;
  std::string token_;
  std::string playerName_;
  std::optional<std::int64_t> expires_;  // of token_, when the service said
  Counts counts_;
  std::vector<std::unique_ptr<Pending>> pending_;
  Ref<LeaderboardsScreen> screen_;
  FrameDriverHandle driver_;  // last: the driver stops before the rest is gone
};

}  // namespace hm
