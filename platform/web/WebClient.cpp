/*
 * Checks web addresses and runs HTTP transfers through libcurl's multi interface without holding
 * up the frame loop. Send completes a refused request at once; otherwise Start sets up an easy
 * handle and adds it to the client's one multi handle. Drive then moves the transfers on, turns
 * each finished one into a WebResult and hands it to Finish, which wakes the waiting sequence. A
 * request's transfer_ and its place in running_ go together: Start sets both as its last steps and
 * Abort clears both.
 */
#include "web/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/Engine.h"
#include "core/Text.h"
#include "web/LateLibrary.h"

namespace hm {

namespace {

// The HTTP library, loaded at the first request rather than at launch: with the libraries it
// links, loading it costs a launch more than everything else the launch does, and most runs
// send nothing.
struct Curl {
  // The types come from curl's own header, so the pointers keep its signatures. easy_setopt and
  // easy_getinfo are variadic: an argument must already have the type its option expects, hence 1L
  // and not 1.
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_cleanup) multi_cleanup;
};

struct CurlLoad {
  Curl api{};
  Status usable;  // ok, or why it cannot be used
};

// Once per process; kept loaded for the rest of it.
const CurlLoad& LoadCurl() {
  // The result is kept whether it is good or bad: after a failed load, later requests fail with
  // the same reason and the load is not tried again.
  static const CurlLoad load = [] {
    CurlLoad l;
    web_internal::LateLibrary lib("libcurl.so.4", "the HTTP library");
    Curl& c = l.api;
    lib.Bind(c.global_init, "curl_global_init");
    lib.Bind(c.easy_init, "curl_easy_init");
    lib.Bind(c.easy_setopt, "curl_easy_setopt");
    lib.Bind(c.easy_getinfo, "curl_easy_getinfo");
    lib.Bind(c.easy_strerror, "curl_easy_strerror");
    lib.Bind(c.easy_cleanup, "curl_easy_cleanup");
    lib.Bind(c.slist_append, "curl_slist_append");
    lib.Bind(c.slist_free_all, "curl_slist_free_all");
    lib.Bind(c.multi_init, "curl_multi_init");
    lib.Bind(c.multi_add_handle, "curl_multi_add_handle");
    lib.Bind(c.multi_remove_handle, "curl_multi_remove_handle");
    lib.Bind(c.multi_perform, "curl_multi_perform");
    lib.Bind(c.multi_info_read, "curl_multi_info_read");
    lib.Bind(c.multi_poll, "curl_multi_poll");
    lib.Bind(c.multi_cleanup, "curl_multi_cleanup");
    l.usable = lib.Usable();
    // Called only when every function was found, since global_init could be null otherwise.
    if (l.usable && c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) l.usable = Status::Fail("the HTTP library cannot start");
    return l;
  }();
  return load;
}

// Only called once LoadCurl() has succeeded: a transfer or a multi handle exists.
const Curl& Api() { return LoadCurl().api; }

}  // namespace

Status CheckWebAddress(std::string_view url) {
  // Unsigned, so bytes of 0x80 and above pass; as negative signed values they would count as
  // control characters.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return Status::Fail("the address holds a blank or a control character");
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return Status::Fail("the address has no scheme (only http and https are allowed)");
  const std::string scheme = Lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https")
    return Status::Fail("the scheme \"" + scheme + "\" is not allowed (only http and https)");
  const std::string_view rest = url.substr(colon + 3);
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  // Skips a user part, so that it cannot stand in for the host: "user@host:80" leaves "host:80",
  // while "user@" leaves nothing and ":80" starts with the colon, and both of those are refused.
  const std::string_view hostOnly = host.substr(host.find('@') == std::string_view::npos ? 0 : host.find('@') + 1);
  if (hostOnly.empty() || hostOnly[0] == ':') return Status::Fail("the address names no host");
  return {};
}

// `max` counts bytes of the input, not of the output: an escaped byte takes three characters, so
// the result can reach 3 * max + 3. A newline (0x0A) becomes "%0A": 0x0A >> 4 is 0 and 0x0A & 15
// is 10, the digit A. A '%' already in the text stays as it is.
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

// What one transfer needs while libcurl works on it. libcurl keeps pointers to this object and to
// `errors`, so it lives on the heap and must not move or go away before its easy handle does.
struct WebRequest::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  std::size_t cap = 0;
  bool overCap = false;
  bool inHeaders = false;  // a status line came and the blank line that ends its headers not yet
  char errors[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    // The handle goes first because it still refers to the header list, which libcurl does not
    // copy.
    if (easy) Api().easy_cleanup(easy);
    if (headers) Api().slist_free_all(headers);
  }

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    // The body never exceeds the cap, so the subtraction cannot wrap. With a cap of 10 and 8 bytes
    // held, a piece of 3 is more than the 2 left and is refused whole.
    if (n > t->cap - t->body.size()) {
      t->overCap = true;
      return 0;  // ends the transfer: nothing beyond the cap is ever held
    }
    t->body.append(data, n);
    return n;
  }

  // Each whole header line, the status line and the blank line after the headers included.
  static std::size_t Header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    // With redirects followed, several answers arrive in one transfer, and each status line sets
    // the flag again.
    if (line.starts_with("HTTP/")) t->inHeaders = true;
    else if (line == "\r\n" || line == "\n") t->inHeaders = false;
    return line.size();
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
  // The client and libcurl both hold this request's address while the transfer is under way, so it
  // must be withdrawn before the request is gone.
  if (transfer_) client_->Abort(*this);
}

WebRequest& WebRequest::Send() {
  if (sent_) return *this;
  // Set before the checks, so a request that was refused is not tried again by a second Send
  // either.
  sent_ = true;
  if (const Status address = CheckWebAddress(url_); !address) {
    WebResult r;
    r.connectionError = true;
    r.outcome = Status::Fail("refused " + PrintableText(url_) + ": " + address.Why());
    Finish(std::move(r));
    return *this;
  }
  if (client_->NetworkDown()) {
    WebResult r;
    r.connectionError = true;
    r.outcome = Status::Fail("the network is down");
    Finish(std::move(r));
    return *this;
  }
  client_->Start(*this);
  return *this;
}

void WebRequest::Finish(WebResult result) {
  // The result and the flag are in place before Wake, because the sequence it wakes reads them.
  result_ = std::move(result);
  done_ = true;
  // Indexed by Method's value, so the order must stay that of the enum. The byte count below is
  // that of the kept body: an HTTP error is traced with 0 bytes, since Drive keeps no body for it.
  static constexpr const char* kNames[] = {"GET ", "POST ", "CONNECT "};
  std::string line = kNames[static_cast<int>(method_)] + PrintableText(url_) + " -> ";
  if (result_.connectionError) line += "error: " + result_.Why();
  else if (method_ == Method::Connect) line += "connected";
  else line += std::to_string(result_.status) + " (" + std::to_string(result_.body.size()) + " bytes)";
  client_->Trace(line);
  Wake();
}

WebClient::WebClient(Engine& engine) : driver_(engine.AddFrameDriver([this] { Drive(); })) {}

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
    r->result_.outcome = Status::Fail("the web client was shut down");
  }
  // The loop above has removed every easy handle from it, which libcurl requires before this call.
  if (multi_) Api().multi_cleanup(static_cast<CURLM*>(multi_));
}

// The transfer belongs to the local `t` until libcurl has accepted it. A failure on the way
// therefore frees the handle and headers on return, and leaves the request completed, with no
// transfer_ to abort.
void WebClient::Start(WebRequest& r) {
  auto fail = [&](const std::string& why) {
    WebResult res;
    res.connectionError = true;
    res.outcome = Status::Fail(why);
    r.Finish(std::move(res));
  };
  if (const CurlLoad& curl = LoadCurl(); !curl.usable) return fail(curl.usable.Why());
  const Curl& c = Api();
  // Made with the first transfer and reused by the later ones until the client is destroyed.
  if (!multi_ && !(multi_ = c.multi_init())) return fail("cannot start the transfer");
  auto t = std::make_unique<WebRequest::Transfer>();
  t->cap = r.limits.maxBodyBytes;
  CURL* e = t->easy = c.easy_init();
  if (!e) return fail("cannot make a transfer");
  c.easy_setopt(e, CURLOPT_URL, r.url_.c_str());
  c.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl follows redirects by itself and CheckWebAddress sees only the first address, so the
  // limit on schemes has to be set for redirects too.
  c.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  c.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  // With 0, the first redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS, which Drive
  // reports in its own words.
  c.easy_setopt(e, CURLOPT_MAXREDIRS, r.limits.maxRedirects);
  c.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // No proxy from the environment: where a request goes is decided by its address alone.
  c.easy_setopt(e, CURLOPT_PROXY, "");
  if (r.method_ == WebRequest::Method::Connect) {
    c.easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
    // Reachability only: nothing is sent and nothing read is trusted.
    c.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    c.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  } else {
    c.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  }
  if (!caFile_.empty()) c.easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str());
  c.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, r.limits.connectTimeoutMs);
  c.easy_setopt(e, CURLOPT_TIMEOUT_MS, r.limits.totalTimeoutMs);
  c.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, r.limits.lowSpeedBytesPerSecond);
  c.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, r.limits.lowSpeedSeconds);
  // Ends the transfer early when the server announces a larger length; Write does the counting for
  // bodies without one.
  c.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.limits.maxBodyBytes));
  c.easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebRequest::Transfer::Write);
  c.easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  c.easy_setopt(e, CURLOPT_HEADERFUNCTION, &WebRequest::Transfer::Header);
  c.easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  c.easy_setopt(e, CURLOPT_ERRORBUFFER, t->errors);
  // How Drive gets from a finished handle back to its request.
  c.easy_setopt(e, CURLOPT_PRIVATE, &r);
  c.easy_setopt(e, CURLOPT_USERAGENT, "hollowmere");
  if (r.method_ == WebRequest::Method::Post) {
    c.easy_setopt(e, CURLOPT_POST, 1L);
    // Unlike the address, the body is not copied by libcurl: requestBody_ must stay unchanged
    // until the transfer ends. Its size is given separately so that a body holding zero bytes is
    // sent whole.
    c.easy_setopt(e, CURLOPT_POSTFIELDS, r.requestBody_.c_str());
    c.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.requestBody_.size()));
    if (!r.requestType_.empty()) t->headers = c.slist_append(t->headers, ("Content-Type: " + r.requestType_).c_str());
  }
  for (const auto& h : r.headers_) t->headers = c.slist_append(t->headers, h.c_str());
  if (t->headers) c.easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  if (c.multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) return fail("cannot start the transfer");
  r.transfer_ = std::move(t);
  running_.push_back(&r);
  driver_.Wake();
}

// The handle leaves the multi handle before it is freed, as libcurl requires. Without a transfer
// there is nothing to do, so a completed request can be passed too.
void WebClient::Abort(WebRequest& r) {
  if (!r.transfer_) return;
  Api().multi_remove_handle(static_cast<CURLM*>(multi_), r.transfer_->easy);
  r.transfer_.reset();
  running_.erase(std::remove(running_.begin(), running_.end(), &r), running_.end());
}

void WebClient::Drive() {
  if (running_.empty()) {
    driver_.Rest();  // until a transfer starts
    return;
  }
  const Curl& c = Api();
  auto* m = static_cast<CURLM*>(multi_);
  int still = 0;
  // Write and Header are called from in here.
  c.multi_perform(m, &still);
  int queued = 0;
  while (CURLMsg* msg = c.multi_info_read(m, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    WebRequest* r = nullptr;
    c.easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
    if (!r || !r->transfer_) continue;
    // Copied now, since `msg` is no longer valid once Abort has removed the handle.
    const CURLcode code = msg->data.result;
    WebRequest::Transfer& t = *r->transfer_;
    WebResult res;
    c.easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &res.status);
    // The string belongs to the easy handle, so it is copied before Abort frees that.
    if (char* type = nullptr; c.easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
      res.contentType = type;
    // Comes first because libcurl reports Write's refusal only as a general write error, which
    // would hide the real reason.
    if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
      res.connectionError = true;
      res.outcome = Status::Fail("the answer is larger than " + std::to_string(r->limits.maxBodyBytes) + " bytes");
    } else if (code == CURLE_TOO_MANY_REDIRECTS && r->limits.maxRedirects == 0) {
      res.connectionError = true;
      char* to = nullptr;
      c.easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &to);
      res.outcome = Status::Fail("the answer redirects (HTTP " + std::to_string(res.status) +
                                 (to ? " to " + PrintableText(to) : "") + "), and this request follows no redirect");
    } else if (code == CURLE_OUT_OF_MEMORY && (t.inHeaders || res.status == 0)) {
      // The HTTP library takes a header line of up to 100 KiB and says only "Out of memory"
      // past that, the same as when memory runs out.
      res.connectionError = true;
      res.outcome =
          Status::Fail("the answer's header line is longer than 100 KiB (or no memory was left to read it)");
    } else if (code != CURLE_OK) {
      res.connectionError = true;
      // The text may quote what the server sent (a redirect's address).
      const std::string why =
          PrintableText(t.errors[0] ? std::string_view(t.errors) : std::string_view(c.easy_strerror(code)));
      res.outcome = Status::Fail(why.empty() ? "the transfer failed" : why);
    } else if (res.status >= 400) {
      res.httpError = true;
      res.outcome = Status::Fail("HTTP error " + std::to_string(res.status));
    }
    if (res.Ok()) res.body = std::move(t.body);
    // Before Finish, so that the request is out of running_ and holds no transfer when its
    // sequence is woken. `t` is gone after this line.
    Abort(*r);
    r->Finish(std::move(res));
    // Finish may have let the caller go on: only the next message is looked at.
  }
}

void WebClient::Poll(int ms) {
  // Also keeps a null multi_ from being used before the first transfer.
  if (running_.empty()) return;
  int fds = 0;
  Api().multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, ms, &fds);
  Drive();
}

}  // namespace hm
