#include "WebFront.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "Session.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "core/Text.h"
#include "media/Controls.h"
#include "MoreGames/Scripts/IconCache.h"
#include "web/DataFolder.h"

namespace hollowmere {

hm::Status ParseWebAddress(const std::string& text, WebFrontOptions& options) {
  std::string address = options.address, port = text;
  // "[::1]:8080", "0.0.0.0:8080", "8080"
  if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
      address = address.substr(1, address.size() - 2);
    if (address.empty()) return hm::Status::Fail("'" + text + "' names no address before the ':'");
  }
  unsigned value = 0;
  const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || r.ec != std::errc() || r.ptr != port.data() + port.size() || value > 65535)
    return hm::Status::Fail("'" + text + "' is not [ADDRESS:]PORT with a port from 0 to 65535");
  options.address = address;
  options.port = static_cast<std::uint16_t>(value);
  return {};
}

namespace {

// What a file's first bytes say it is: a PNG or a JPEG image, else nothing a page is given.
std::string_view ImageType(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
  return {};
}

// Closes a descriptor when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<ServedFile> ReadIconFile(const std::string& folder, std::string_view name) {
  if (folder.empty() || !icons::IsCacheFileName(name)) return std::nullopt;  // no '/', no way up
  const Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return std::nullopt;
  // Not through a symbolic link, and never waiting on a fifo put there.
  const Descriptor file{::openat(dir.fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > kMaxIconFile)
    return std::nullopt;
  // Read to its end, bounded whatever it grows to meanwhile.
  ServedFile served;
  served.body.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == served.body.size()) {
      if (served.body.size() > kMaxIconFile) return std::nullopt;
      served.body.resize(std::min(kMaxIconFile + 1, served.body.size() * 2));
    }
    const ssize_t n = ::read(file.fd, served.body.data() + got, served.body.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  served.body.resize(got);
  served.type = ImageType(served.body);
  if (served.type.empty()) return std::nullopt;
  return served;
}

namespace {
// An id as a person would type it: bare when it is one plain word, quoted otherwise.
std::string Word(const std::string& id) {
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return hm::QuoteText(id);
  return id;
}
}  // namespace

WebFront::WebFront(Session& session, const WebFrontOptions& options)
    : session_(session), options_(options), view_(session.GetEngine(), session.Registry()) {}

hm::Result<std::unique_ptr<WebFront>> WebFront::Start(Session& session, const WebFrontOptions& options) {
  std::unique_ptr<WebFront> front(new WebFront(session, options));
  WebFront* f = front.get();
  PageServerOptions serverOptions;
  serverOptions.address = options.address;
  serverOptions.port = options.port;
  serverOptions.webRoot = options.webRoot;
  // An entry's icon is the file it was read back from, as the data folder holds it now.
  serverOptions.picture = [f](std::string_view key) -> std::optional<ServedFile> {
    const ViewObject* v = f->view_.Find(key);
    if (!v || !v->image || !v->image->sprite.picture) return std::nullopt;
    return ReadIconFile(hm::DataFolder::Of(f->session_.GetEngine()).Path(), v->image->sprite.name);
  };
  hm::Result<std::unique_ptr<PageServer>> server = PageServer::Open(serverOptions);
  if (!server) return server.GetStatus();
  front->server_ = std::move(server).Value();
  front->server_->onOpen = [f](int page) { f->opened_.push_back(page); };
  front->server_->onMessage = [f](int page, std::string_view text) {
    if (f->lines_) f->OnMessage(page, text, *f->lines_);
  };
  // The view starts from the game as it is: the first page gets it whole.
  f->view_.Update(f->changes_, [f] { return f->session_.hooks.status ? f->session_.hooks.status(f->session_) : ""; });
  return front;
}

void WebFront::Pump(std::vector<Line>& lines) {
  lines_ = &lines;
  server_->Poll();
  lines_ = nullptr;
}

void WebFront::OnMessage(int page, std::string_view text, std::vector<Line>& lines) {
  hm::Result<PageMessage> read = ReadPageMessage(text);
  if (read && !options_.takesInput) read = hm::Status::Fail("this game plays a script: it takes no input");
  if (!read) {
    server_->Send(page, writer_.Refused(read.Why()));
    return;
  }
  const PageMessage& m = *read;
  switch (m.type) {
    case PageMessage::Type::Click:
    case PageMessage::Type::Slide: {
      const ViewObject* v = view_.Find(m.key);
      if (!v) {
        server_->Send(page, writer_.Refused("no object \"" + m.key.substr(0, 64) + "\" in this scene"));
        return;
      }
      // By its id, as a person types it (and a recording replays it), where the id reaches it.
      hm::SceneObject* byId = v->id.empty() ? nullptr : session_.GetEngine().FindById(v->id);
      if (byId != v->object.get()) {
        server_->Send(page, writer_.Refused("\"" + m.key.substr(0, 64) + "\" has no id of its own to be used by"));
        return;
      }
      if (m.type == PageMessage::Type::Click) lines.push_back({"click " + Word(v->id)});
      else lines.push_back({"slide " + Word(v->id) + " " + hm::FormatFloat(m.value)});
      return;
    }
    case PageMessage::Type::Advert:
      lines.push_back({"ads " + m.action});
      return;
    case PageMessage::Type::Input:
      inputSeen_ = m.seq;
      inputChanged_ = true;
      if (m.move && (m.moveX != stickX_ || m.moveY != stickY_)) {
        stickX_ = m.moveX;
        stickY_ = m.moveY;
        lines.push_back({"stick " + hm::FormatFloat(m.moveX) + " " + hm::FormatFloat(m.moveY), true});
      }
      if (m.lookYaw != 0 || m.lookPitch != 0)
        lines.push_back({"turn " + hm::FormatFloat(m.lookYaw) + " " + hm::FormatFloat(m.lookPitch), true});
      if (m.jump) lines.push_back({"press jump", true});
      if (m.attack) lines.push_back({"press attack", true});
      if (m.throwing) lines.push_back({"press throw", true});
      return;
  }
}

void WebFront::Publish() {
  view_.Update(changes_, [this] { return session_.hooks.status ? session_.hooks.status(session_) : ""; });
  // A page that connected gets the view whole first; the frame's changes then bring it up to now.
  for (int page : opened_) {
    server_->Send(page, writer_.Hello(options_.takesInput));
    server_->Send(page, writer_.Scene(view_));
  }
  opened_.clear();
  // A frame that took page input is told even when nothing changed yet: the page counts the
  // frames from its key press to what it shows.
  const std::string& frame = writer_.Frame(view_, changes_, inputSeen_, inputChanged_);
  inputChanged_ = false;
  lastSent_.assign(frame);
  if (!frame.empty()) server_->Broadcast(frame);
}

}  // namespace hollowmere
