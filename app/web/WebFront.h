// The web page as a front of the game (`play --web`, `run --web`): the page server, the
// view of the scene it keeps for the pages, and what pages send turned into the console's
// lines (taps, slides, the advert's close) or fed to the input layer (stick, look,
// buttons). Made by the command for one session; lives as long as the session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PageServer.h"
#include "ViewProtocol.h"
#include "ViewState.h"

namespace hollowmere {

class Session;

struct WebFrontOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  bool takesInput = true;  // false: a script plays, pages only watch
  std::filesystem::path webRoot;
};

// "[ADDRESS:]PORT" as `--web` takes it, into `options` (left as they were when it fails).
hm::Status ParseWebAddress(const std::string& text, WebFrontOptions& options);

// An icon file is served only up to this size (bytes).
inline constexpr std::size_t kMaxIconFile = 16u << 20;
// The more-games icon cached as `name` in the data folder `folder`, for a page: only a name
// the icon cache gives its files, only a regular file directly in the folder (not through a
// link, nor one with other names), at most kMaxIconFile bytes, with a type from its bytes
// (PNG or JPEG); nothing otherwise.
std::optional<ServedFile> ReadIconFile(const std::string& folder, std::string_view name);

class WebFront {
 public:
  // Serving, or why not.
  static hm::Result<std::unique_ptr<WebFront>> Start(Session& session, const WebFrontOptions& options);

  std::string PageAddress() const { return server_->PageAddress(); }
  std::size_t Pages() const { return server_->Pages(); }

  // A line for the console, and whether it is the player's input (said nothing of).
  struct Line {
    std::string text;
    bool input = false;
  };
  // Before a frame: the network progresses; what pages asked for is appended to `lines` as
  // console lines, in the order the pages sent it: taps, slides and the advert's answers
  // ("click playButton", "slide audioSlider 0.5", "ads close"), and input ("stick 0 1",
  // "turn 2.5 0", "press jump").
  void Pump(std::vector<Line>& lines);
  // After a frame or a line: what changed goes to every page; nothing at all when nothing did.
  void Publish();

  // For benchmarks and tests: the view and what the last Publish found.
  const ViewState& View() const { return view_; }
  const ViewChanges& LastChanges() const { return changes_; }
  const std::string& LastSent() const { return lastSent_; }

 private:
  WebFront(Session& session, const WebFrontOptions& options);
  void OnMessage(int page, std::string_view text, std::vector<Line>& lines);

  Session& session_;
  WebFrontOptions options_;
  ViewState view_;
  ViewChanges changes_;
  ViewWriter writer_;
  std::unique_ptr<PageServer> server_;
  std::vector<int> opened_;      // pages that connected since the last Publish
  std::vector<Line>* lines_ = nullptr;  // where Pump's lines go, while it runs
  float stickX_ = 0, stickY_ = 0;      // the stick as the pages last held it
  std::uint32_t inputSeen_ = 0;  // the last input message's count, told back to the pages
  bool inputChanged_ = false;
  std::string lastSent_;
};

}  // namespace hollowmere
