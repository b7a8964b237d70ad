#include "web/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "core/Engine.h"

namespace hm {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string CheckWebAddress(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return "the address holds a blank or a control character";
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return "the address has no scheme (only http and https are allowed)";
  const std::string scheme = Lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https")
    return "the scheme \"" + scheme + "\" is not allowed (only http and https)";
  const std::string_view rest = url.substr(colon + 3);
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  const std::string_view hostOnly = host.substr(host.find('@') == std::string_view::npos ? 0 : host.find('@') + 1);
  if (hostOnly.empty() || hostOnly[0] == ':') return "the address names no host";
  return {};
}

std::string PrintableText(std::string_view text, std::size_t max) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < max; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > max) out += "...";
  return out;
}

struct WebRequest::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  std::size_t cap = 0;
  bool overCap = false;
  char errors[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    if (n > t->cap - t->body.size()) {
      t->overCap = true;
      return 0;  // ends the transfer: nothing beyond the cap is ever held
    }
    t->body.append(data, n);
    return n;
  }
};

WebRequest::WebRequest(WebClient& client, std::string url, Method method, std::string body, std::string contentType)
    : limits(client.RequestLimits()),
      client_(&client),
      url_(std::move(url)),
      method_(method),
      requestBody_(std::move(body)),
      requestType_(std::move(contentType)) {}

WebRequest::~WebRequest() {
  if (transfer_) client_->Abort(*this);
}

WebRequest& WebRequest::Send() {
  if (sent_) return *this;
  sent_ = true;
  if (std::string why = CheckWebAddress(url_); !why.empty()) {
    WebResult r;
    r.connectionError = true;
    r.error = "refused " + PrintableText(url_) + ": " + why;
    Finish(std::move(r));
    return *this;
  }
  if (client_->NetworkDown()) {
    WebResult r;
    r.connectionError = true;
    r.error = "the network is down";
    Finish(std::move(r));
    return *this;
  }
  client_->Start(*this);
  return *this;
}

void WebRequest::Finish(WebResult result) {
  result_ = std::move(result);
  done_ = true;
  static constexpr const char* kNames[] = {"GET ", "POST ", "CONNECT "};
  std::string line = kNames[static_cast<int>(method_)] + PrintableText(url_) + " -> ";
  if (result_.connectionError) line += "error: " + result_.error;
  else if (method_ == Method::Connect) line += "connected";
  else line += std::to_string(result_.status) + " (" + std::to_string(result_.body.size()) + " bytes)";
  client_->Trace(line);
  Wake();
}

WebClient::WebClient(Engine& engine) : self_(std::make_shared<WebClient*>(this)) {
  GlobalInit();
  multi_ = curl_multi_init();
  std::weak_ptr<WebClient*> self = self_;
  engine.AddFrameDriver([self] {
    if (auto s = self.lock()) (*s)->Drive();
  });
}

WebClient& WebClient::Of(Engine& engine) {
  return engine.Scoped<WebClient>([](Engine& e) { return std::make_unique<WebClient>(e); });
}

WebClient::~WebClient() {
  // Requests outlive the client only in faulty code; they then complete as failed.
  while (!running_.empty()) {
    WebRequest* r = running_.back();
    Abort(*r);
    r->done_ = true;
    r->result_.connectionError = true;
    r->result_.error = "the web client was shut down";
  }
  self_.reset();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void WebClient::Start(WebRequest& r) {
  auto t = std::make_unique<WebRequest::Transfer>();
  t->cap = r.limits.maxBodyBytes;
  CURL* e = t->easy = curl_easy_init();
  auto fail = [&](const std::string& why) {
    WebResult res;
    res.connectionError = true;
    res.error = why;
    r.Finish(std::move(res));
  };
  if (!e) return fail("cannot make a transfer");
  curl_easy_setopt(e, CURLOPT_URL, r.url_.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, r.limits.maxRedirects);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // No proxy from the environment: where a request goes is decided by its address alone.
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  if (r.method_ == WebRequest::Method::Connect) {
    curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
    // Reachability only: nothing is sent and nothing read is trusted.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  } else {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  }
  if (!caFile_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, r.limits.connectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, r.limits.totalTimeoutMs);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, r.limits.lowSpeedBytesPerSecond);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, r.limits.lowSpeedSeconds);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.limits.maxBodyBytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebRequest::Transfer::Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errors);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "hollowmere");
  if (r.method_ == WebRequest::Method::Post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.requestBody_.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.requestBody_.size()));
    if (!r.requestType_.empty()) t->headers = curl_slist_append(t->headers, ("Content-Type: " + r.requestType_).c_str());
  }
  for (const auto& h : r.headers_) t->headers = curl_slist_append(t->headers, h.c_str());
  if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) return fail("cannot start the transfer");
  r.transfer_ = std::move(t);
  running_.push_back(&r);
}

void WebClient::Abort(WebRequest& r) {
  if (!r.transfer_) return;
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), r.transfer_->easy);
  r.transfer_.reset();
  running_.erase(std::remove(running_.begin(), running_.end(), &r), running_.end());
}

void WebClient::Drive() {
  if (running_.empty()) return;
  auto* m = static_cast<CURLM*>(multi_);
  int still = 0;
  curl_multi_perform(m, &still);
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    WebRequest* r = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
    if (!r || !r->transfer_) continue;
    const CURLcode code = msg->data.result;
    WebRequest::Transfer& t = *r->transfer_;
    WebResult res;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &res.status);
    if (char* type = nullptr; curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
      res.contentType = type;
    if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
      res.connectionError = true;
      res.error = "the answer is larger than " + std::to_string(r->limits.maxBodyBytes) + " bytes";
    } else if (code != CURLE_OK) {
      res.connectionError = true;
      // The text may quote what the server sent (a redirect's address).
      res.error = PrintableText(t.errors[0] ? std::string_view(t.errors) : std::string_view(curl_easy_strerror(code)));
    } else if (res.status >= 400) {
      res.httpError = true;
      res.error = "HTTP error " + std::to_string(res.status);
    }
    if (res.Ok()) res.body = std::move(t.body);
    Abort(*r);
    r->Finish(std::move(res));
    // Finish may have let the caller go on: only the next message is looked at.
  }
}

void WebClient::Poll(int ms) {
  if (running_.empty()) return;
  int fds = 0;
  curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, ms, &fds);
  Drive();
}

}  // namespace hm
