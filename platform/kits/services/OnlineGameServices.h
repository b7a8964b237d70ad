// The game-services kit over the engine's web client: anonymous sign-in, score
// submission and the leaderboards screen of the game's leaderboard service (the
// protocol is in docs/leaderboard-service.md). The player's sign-in is kept in a file
// of the data folder, so later launches are signed in already. The token is a
// secret: it goes in a request header only, never in a trace line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"
#include "kits/services/GameServices.h"

namespace hm {

class Engine;
class WebRequest;

struct ServicesSettings {
  std::string address;     // the service's base address, "http://127.0.0.1:8470"; empty: offline
  std::string playerFile;  // where the sign-in is kept; empty: for this run only
};

// One leaderboard as the screen shows it.
struct LeaderboardView {
  struct Entry {
    std::int64_t rank = 0;
    std::string player;
    std::int64_t score = 0;
  };
  std::string name;
  std::vector<Entry> top;
  bool ranked = false;  // the player has a score here
  std::int64_t best = 0, rank = 0;
};

// The screen of all leaderboards, an object of its own over the scene while open.
class LeaderboardsScreen : public Component {
 public:
  std::vector<LeaderboardView> boards;
  std::string problem;  // why there is nothing to show; empty when boards came
  // "leaderboards BestScore: 1. Player 2 12, 2. Player 1 7; you: best 7, rank 2"
  std::string Describe() const override;
};

class OnlineGameServices : public GameServices {
 public:
  explicit OnlineGameServices(Engine& engine);
  ~OnlineGameServices() override;
  OnlineGameServices(const OnlineGameServices&) = delete;
  OnlineGameServices& operator=(const OnlineGameServices&) = delete;

  // Installs a fresh kit as the engine's game services and returns it.
  static OnlineGameServices& InstallInto(Engine& engine);
  // The installed kit, which must be this one (for drivers and tests).
  static OnlineGameServices& Installed(Engine& engine);

  // Reads the kept sign-in from the player file, if there is one.
  void Configure(ServicesSettings settings);
  const ServicesSettings& Settings() const { return settings_; }
  // Names the service (empty: offline), keeping the sign-in as it is.
  void SetAddress(std::string address);

  bool IsSignedIn() override { return !token_.empty(); }
  void SignIn(Completion onComplete) override;
  void SubmitScore(std::int64_t score, std::string_view leaderboard, Completion onComplete) override;
  void ShowLeaderboards() override;

  // The service's answers as the kit reads them: none, with `error` saying why, when
  // the body is not such an answer (whatever it holds).
  struct SignInAnswer {
    std::string player, token;
  };
  struct SubmitAnswer {
    std::int64_t best = 0, rank = 0;
  };
  static std::optional<SignInAnswer> ReadSignIn(std::string_view body, std::string& error);
  static std::optional<SubmitAnswer> ReadSubmit(std::string_view body, std::string& error);
  static std::optional<std::vector<LeaderboardView>> ReadBoards(std::string_view body, std::string& error);

  // --- for drivers and tests ---
  struct Counts {
    std::int64_t signInRequests = 0;
    std::int64_t submissions = 0;
    std::int64_t screenRequests = 0;
    std::int64_t screensShown = 0;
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
  Counts counts_;
  std::vector<std::unique_ptr<Pending>> pending_;
  Ref<LeaderboardsScreen> screen_;
  std::shared_ptr<OnlineGameServices*> self_;
};

}  // namespace hm
