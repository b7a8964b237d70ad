// The web view's wire protocol, the game's side: the messages sent to a page (the scene
// whole, then each frame what changed) and the page's messages read back (input, taps,
// slides, the advert's close). docs/web-view.md describes every message; web/protocol.js is
// the page's side. Used by the web front; the fuzz target reads page messages through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ViewState.h"
#include "core/Status.h"

namespace hollowmere {

inline constexpr int kViewProtocolVersion = 2;
// A page message longer than this is refused unread (bytes).
inline constexpr std::size_t kMaxPageMessage = 4096;
// An id a page names is at most this long (bytes).
inline constexpr std::size_t kMaxPageKey = 256;

// Writes messages into one buffer that keeps its room from message to message, so that once
// warm a frame's message costs no allocation.
class ViewWriter {
 public:
  // {"v":2,"type":"scene",...}: the scene whole, for a page that has just connected or
  // after a scene load.
  const std::string& Scene(const ViewState& view);
  // {"v":2,"type":"frame",...}: what changed, and the count of the page input last taken;
  // nothing to send (an empty text) when nothing changed and no input came.
  const std::string& Frame(const ViewState& view, const ViewChanges& changes, std::uint32_t inputSeen,
                           bool inputCame);
  // {"v":2,"type":"refused","reason":"..."}: why a page's message was not taken.
  const std::string& Refused(std::string_view reason);
  // {"v":2,"type":"hello",...}: the first message on a connection: the protocol and what the
  // page may send (false: the game plays a script and takes no input).
  const std::string& Hello(bool takesInput);

 private:
  void Object(const ViewObject& v);
  void Shot(const ViewShot& s);
  std::string out_;
};

// A page's message, read and checked.
struct PageMessage {
  enum class Type { Input, Click, Slide, Advert } type = Type::Input;
  // Input: the move stick (x right, y forward, each -1..1), the look turn since the last
  // message (degrees of yaw and pitch, each within kMaxLookStep), and the buttons pressed.
  float moveX = 0, moveY = 0;
  bool move = false;  // it holds the stick anew; without one the stick stays as it was held
  float lookYaw = 0, lookPitch = 0;
  bool jump = false, attack = false, throwing = false;
  std::uint32_t seq = 0;  // the page's count of its input messages, told back in frames
  // Click and Slide: the object's key; Slide: the value.
  std::string key;
  float value = 0;
  // Advert: "close" (the interstitial), "complete" or "leave" (the rewarded video).
  std::string action;
};
inline constexpr float kMaxLookStep = 90;

// Reads one page message: the message when it is good, else why not (for the refusal).
hm::Result<PageMessage> ReadPageMessage(std::string_view text);

}  // namespace hollowmere
