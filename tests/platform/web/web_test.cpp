/*
 * Tests the web client, the image codec, the data folder and the address opener against real local
 * resources: an HTTP or TLS server on this machine, sample pictures on disk and temporary folders.
 * The client tests share one pattern: start a server, take the client that belongs to an engine,
 * send a request, then call Poll in a bounded loop until the request is done, since the transfer
 * advances on the test's own thread. Route handlers run on the server's side, so whatever they
 * share with a test body needs a lock. Codec tests hand over bytes and check either the pixels or
 * the wording of the error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "../support/ImageFixtures.h"
#include "../support/LocalServer.h"
#include "TempFolder.h"
#include "core/Engine.h"
#include "web/DataFolder.h"
#include "web/ImageCodec.h"
#include "web/UrlOpener.h"
#include "web/WebClient.h"

namespace {

using namespace std::chrono_literals;
using hmtest::LocalServer;

std::string Sample(const char* name) { return hmtest::ReadFileText(hmtest::TestData(name)); }
// The 32 by 32 sample with one more chunk.
std::string WithChunk(const std::string& type, const std::string& data) {
  return hmtest::WithChunkAfterHeader(Sample("png/valid/basn6a08.png"), type, data);
}

// Routes for every way a server can fail a client.
void AddFaultRoutes(LocalServer& s) {
  // Routes must be in place before the server starts, so callers run this ahead of Start. Handlers
  // that capture s by reference rely on the server outliving every request it answers.
  auto& r = s.Routes();
  r.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
  r.Get("/icon.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Sample("png/valid/basn6a08.png"), "image/png");
  });
  r.Get("/404", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  r.Get("/500", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("broken", "text/plain");
  });
  r.Get("/reset", [](const httplib::Request&, httplib::Response& res) {
    // The response promises 100000 bytes. The first call, at offset 0, delivers 1000; the second
    // arrives with offset 1000 and returns false, so the connection closes with 99000 bytes still
    // owed.
    res.set_content_provider(100000, "image/png", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;  // the connection goes down mid-body
      std::string part(1000, 'x');
      sink.write(part.data(), part.size());
      return true;
    });
  });
  r.Get("/drip", [&s](const httplib::Request&, httplib::Response& res) {
    // Sends one byte about every 200 ms (20 sleeps of 10 ms) and never calls done, so the body has
    // no end and only a client limit or the server's stop finishes it. The wait is cut into short
    // sleeps so that a stopping server is noticed within about 10 ms instead of holding up
    // shutdown.
    res.set_chunked_content_provider("image/png", [&s](std::size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 20 && !s.Stopping(); ++i) std::this_thread::sleep_for(10ms);
      if (s.Stopping()) return false;
      sink.write("x", 1);
      return true;
    });
  });
  r.Get("/big-length", [](const httplib::Request&, httplib::Response& res) {
    // set_content announces the length, so a client with a 4000 byte cap can tell from the headers
    // alone that 5000 is too much.
    res.set_content(std::string(5000, 'x'), "image/png");
  });
  r.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
    // Chunked transfer announces no total, so the client has to count as data arrives. With a cap
    // of 4000 the fifth chunk of 1000 bytes crosses it, long before the body would end at 50000.
    res.set_chunked_content_provider("image/png", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= 50000) {
        sink.done();
        return true;
      }
      std::string part(1000, 'x');
      sink.write(part.data(), part.size());
      return true;
    });
  });
  r.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
  r.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/x"); });
  // Redirects to itself, so only the client's redirect limit can end the chase.
  r.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  r.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
  r.Get("/long-header", [](const httplib::Request&, httplib::Response& res) {
    // 200 KiB in one header line is twice the 100 KiB the client accepts, while the body itself
    // stays harmlessly small; the failure can therefore come only from the header.
    res.set_header("X-Long", std::string(200 * 1024, 'a'));
    res.set_content("fine", "text/plain");
  });
}

// Gives each test its own server and engine. Members are destroyed in reverse order, so the engine
// goes before the server and no client is left talking to a server that is already gone.
class WebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddFaultRoutes(server);
    server.Start();
  }
  // Drives the client until the request completes; bounded by wall-clock time.
  hm::WebResult Fetch(std::string url, hm::WebLimits limits = {}) {
    // The request lives only for this call, and the result is returned by value so that it
    // survives the request. Limits are set before Send so that they hold from the start of the
    // transfer.
    hm::WebRequest request(client(), std::move(url));
    request.limits = limits;
    request.Send();
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!request.Done() && std::chrono::steady_clock::now() < end) client().Poll(20);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void. After a timeout the caller still gets whatever result there is.
    EXPECT_TRUE(request.Done()) << "the request did not complete";
    return request.Result();
  }
  // Looked up through the engine on each call. The tests rely on getting the same client back: a
  // trace set through one call must see the requests that Fetch sends through another.
  hm::WebClient& client() { return hm::WebClient::Of(engine); }

  LocalServer server;
  hm::Engine engine;
};

TEST_F(WebTest, AnswersAndRedirectsWithinBounds) {
  hm::WebResult ok = Fetch(server.Url("/ok"));
  EXPECT_TRUE(ok.Ok()) << ok.Why();
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "fine");
  EXPECT_EQ(ok.contentType, "text/plain");

  // /hop has no body of its own, so reading "fine" here shows that the redirect was followed to
  // /ok.
  hm::WebResult hop = Fetch(server.Url("/hop"));
  EXPECT_TRUE(hop.Ok()) << hop.Why();
  EXPECT_EQ(hop.body, "fine");
}

// Icons come one after another from the same host: each after the first goes over
// the connection the one before left open.
TEST(WebClientConnections, ARequestAfterAnotherReusesItsConnection) {
  LocalServer server;
  std::mutex m;
  std::vector<int> ports;  // the client's end of each request's connection
  server.Routes().Get("/ok", [&](const httplib::Request& req, httplib::Response& res) {
    // The handler runs on a server thread while the test body polls, so the list of ports is
    // guarded here and again where it is read below.
    std::lock_guard lock(m);
    ports.push_back(req.remote_port);
    res.set_content("fine", "text/plain");
  });
  server.Start();
  hm::Engine engine;
  hm::WebClient& client = hm::WebClient::Of(engine);
  // Each request is destroyed at the end of its pass, before the next is made, so an open
  // connection can be carried over only by the client.
  for (int i = 0; i < 3; ++i) {
    hm::WebRequest request(client, server.Url("/ok"));
    request.Send();
    for (int j = 0; j < 1000 && !request.Done(); ++j) client.Poll(10);
    ASSERT_TRUE(request.Result().Ok()) << request.Result().Why();
  }
  std::lock_guard lock(m);
  ASSERT_EQ(ports.size(), 3u);
  // A new connection would normally get a new local port, so equal ports on the server's side mean
  // that the same connection was used.
  EXPECT_EQ(ports[1], ports[0]);
  EXPECT_EQ(ports[2], ports[0]);
}

// A listener whose queue is full drops new connection attempts unanswered: the
// connect timeout ends the wait.
TEST(WebClientConnections, AConnectionThatNeverOpensTimesOut) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the system to pick a free one. getsockname
  // then writes the chosen port back into the same struct, and both the connects and the request's
  // address below depend on it.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> queued;  // never accepted: they fill the queue
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a connect that finds the queue full would otherwise hang the test
    // itself. Four attempts are more than a backlog of 0 admits.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    queued.push_back(fd);
  }
  // Gives the local handshakes time to settle, so that the queue is already full when the client
  // makes its attempt.
  std::this_thread::sleep_for(50ms);
  hm::Engine engine;
  hm::WebClient& client = hm::WebClient::Of(engine);
  hm::WebRequest request(client, "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x");
  request.limits.connectTimeoutMs = 300;
  request.limits.totalTimeoutMs = 600000;  // out of reach of the bounded loop below
  request.Send();
  for (int i = 0; i < 1000 && !request.Done(); ++i) client.Poll(10);
  ASSERT_TRUE(request.Done()) << "only the connect timeout can have ended it";
  EXPECT_TRUE(request.Result().connectionError);
  // The wording depends on where the connect was when the limit struck: "Failed to connect
  // ...: Timeout was reached" or "Connection timeout after 300 ms".
  std::string error = request.Result().Why();
  // The two wordings differ in the case of the T, so the text is lowered before the search. The
  // cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& ch : error) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_NE(error.find("timeout"), std::string::npos) << request.Result().Why();
  for (int fd : queued) ::close(fd);
  ::close(listener);
}

TEST_F(WebTest, EveryFaultIsAnErrorWithAReason) {
  // Limits small enough that the faults show quickly: /drip sends a byte every 200 ms and so
  // passes 600 ms after a few bytes, and both oversized bodies exceed 4000 bytes.
  hm::WebLimits tight;
  tight.maxBodyBytes = 4000;
  tight.totalTimeoutMs = 600;
  // One fault and how it must be reported. An answer with an error status sets httpError alone;
  // everything that yields no usable answer, including an address refused for its form, sets
  // connectionError alone. errorHas is a part of the reason that must appear.
  struct Case {
    std::string what, url;
    bool connectionError, httpError;
    std::string errorHas;
  };
  // The /500 route does send a body, "broken", which must not reach the caller. In the last case
  // the address holds the bytes 0x1b and 0x07, and the error must show them as %1B and %07 instead
  // of passing them through.
  const Case cases[] = {
      {"not found", server.Url("/404"), false, true, "404"},
      {"server error", server.Url("/500"), false, true, "500"},
      {"refused", "http://127.0.0.1:" + std::to_string(hmtest::UnusedPort()) + "/x", true, false, "127.0.0.1"},
      {"reset mid-body", server.Url("/reset"), true, false, ""},
      {"slow drip", server.Url("/drip"), true, false, "timed out"},
      {"past the cap, with a length", server.Url("/big-length"), true, false, "larger than 4000 bytes"},
      {"past the cap, chunked", server.Url("/big-chunked"), true, false, "larger than 4000 bytes"},
      {"redirect to file", server.Url("/to-file"), true, false, "file"},
      {"redirect to ftp", server.Url("/to-ftp"), true, false, "ftp"},
      {"redirect loop", server.Url("/loop"), true, false, "redirect"},
      {"a header line past 100 KiB", server.Url("/long-header"), true, false, "header line is longer than 100 KiB"},
      {"file address", "file:///etc/passwd", true, false, "not allowed"},
      {"no scheme", "127.0.0.1/x", true, false, "no scheme"},
      {"blank in address", "http://127.0.0.1/a b", true, false, "blank"},
      {"no host", "http:///x", true, false, "no host"},
      {"control characters in the address", "http://127.0.0.1/\x1b]0;owned\x07", true, false,
       "refused http://127.0.0.1/%1B]0;owned%07: "},
  };
  // Set before the first Fetch, so that the count below can demand exactly one line for each
  // request, including those refused for their address and those that went through several
  // redirects. Each view is copied into a string, so the list does not depend on the client's
  // buffer.
  std::vector<std::string> traced;
  client().trace = [&](std::string_view line) { traced.emplace_back(line); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hm::WebResult r = Fetch(c.url, tight);
    EXPECT_EQ(r.connectionError, c.connectionError) << r.Why();
    EXPECT_EQ(r.httpError, c.httpError) << r.Why();
    EXPECT_FALSE(r.Why().empty());
    EXPECT_NE(r.Why().find(c.errorHas), std::string::npos) << r.Why();
    EXPECT_TRUE(r.body.empty()) << "a failed request hands no body on";
  }
  // Requests that failed or were cut off must also leave the client's set of running transfers.
  EXPECT_EQ(client().InFlight(), 0u);
  // What the addresses hold reaches no terminal raw.
  ASSERT_EQ(traced.size(), std::size(cases));
  // Accepts printable ASCII only, 0x20 to 0x7e. A byte of 0x80 or more fails whether char is
  // signed or not: as a negative value it is below 0x20, as a positive one it is above 0x7e.
  for (const std::string& line : traced)
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) << line;
  // The limit counts input bytes, not output characters. The first five are c, a, f, 0xc3 and
  // 0xa9, and the last two grow to three characters each; the blank and 0x01 are cut off and
  // replaced by the dots.
  EXPECT_EQ(hm::PrintableText("caf\xc3\xa9 \x01", 5), "caf%C3%A9...");
}

TEST_F(WebTest, ARequestThatFollowsNoRedirectSaysWhereItWasSent) {
  hm::WebLimits none;
  // With no redirect allowed, the 302 itself becomes the failure: the status is kept, but the
  // result counts as a connection error. The route answers with the relative target /ok, while the
  // message must name the full address.
  none.maxRedirects = 0;
  const hm::WebResult r = Fetch(server.Url("/hop"), none);
  EXPECT_TRUE(r.connectionError);
  EXPECT_EQ(r.status, 302);
  EXPECT_NE(r.Why().find("redirects (HTTP 302 to " + server.Url("/ok") + "), and this request follows no redirect"),
            std::string::npos)
      << r.Why();
  EXPECT_TRUE(r.body.empty());
}

TEST(WebTls, VerifiesCertificates) {
  const std::string cert = HM_TEST_SOURCE "/platform/web/data/test-cert.pem";
  LocalServer server(cert, HM_TEST_SOURCE "/platform/web/data/test-key.pem");
  server.Routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("tls", "text/plain"); });
  server.Start();
  hm::Engine engine;
  hm::WebClient& client = hm::WebClient::Of(engine);
  // Returns a copy of the result, because the request ends with the call. Both fetches use the
  // same client and server, so the CA file is the only thing that changes between them.
  auto fetch = [&] {
    hm::WebRequest request(client, server.Url("/ok"));
    request.Send();
    for (int i = 0; i < 1000 && !request.Done(); ++i) client.Poll(20);
    return request.Result();
  };
  // Must come before SetCaFile: the failure shows that the certificate is checked by default, and
  // the later success shows that the server itself was working.
  hm::WebResult untrusted = fetch();
  EXPECT_TRUE(untrusted.connectionError);
  EXPECT_NE(untrusted.Why().find("certificate"), std::string::npos) << untrusted.Why();

  client.SetCaFile(cert);
  hm::WebResult trusted = fetch();
  EXPECT_TRUE(trusted.Ok()) << trusted.Why();
  EXPECT_EQ(trusted.body, "tls");
}

// A component whose sequence awaits one request, as game components do.
class Fetcher : public hm::Component {
 public:
  std::string url;
  hm::WebResult result;
  // Set after result, so a test that sees it true can read result.
  bool finished = false;
  void Go() { StartSequence(Run(url)); }

 private:
  // The address is taken by value because a coroutine keeps its own copy of such a parameter,
  // where a reference might dangle once the sequence is suspended. The request is a local of the
  // coroutine too, so ending the sequence early destroys it, and the transfer with it.
  hm::Sequence Run(std::string address) {
    hm::WebRequest request(hm::WebClient::Of(GetEngine()), std::move(address));
    co_await hm::WaitWeb{request.Send()};
    result = request.Result();
    finished = true;
  }
};

TEST_F(WebTest, SequencesAwaitRequestsAndDropThemWhenTheyEnd) {
  hm::SceneObject& o = engine.CreateObject("fetcher");
  auto& f = o.Add<Fetcher>();
  f.url = server.Url("/icon.png");
  f.Go();
  // Both calls are needed in each pass: Poll moves the transfer along, and Frame gives the waiting
  // sequence its chance to resume.
  for (int i = 0; i < 1000 && !f.finished; ++i) {
    client().Poll(10);
    engine.Frame();
  }
  ASSERT_TRUE(f.finished);
  EXPECT_TRUE(f.result.Ok()) << f.result.Why();
  EXPECT_EQ(f.result.body, Sample("png/valid/basn6a08.png"));

  hm::SceneObject& slow = engine.CreateObject("slow");
  auto& g = slow.Add<Fetcher>();
  // /drip never finishes by itself, so the transfer is sure to be running still when its object is
  // destroyed. The count is read after one more Frame, which leaves the engine that frame to take
  // the object down.
  g.url = server.Url("/drip");
  g.Go();
  engine.Frame();
  EXPECT_EQ(client().InFlight(), 1u);
  slow.Destroy();
  engine.Frame();
  EXPECT_EQ(client().InFlight(), 0u) << "the transfer outlived its sequence";
}

TEST(ImageCodec, EverySamplePngDecodesToItsStatedSize) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(hmtest::TestData("png/valid"))) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const auto bytes = hmtest::ReadFileBytes(entry.path().string());
    const hm::Result<hm::Picture> d = hm::DecodeImage(bytes);
    ASSERT_TRUE(d) << d.Why();
    // The expected size is read straight from the file's header, independently of the decoder
    // under test.
    const auto [w, h] = hmtest::PngHeaderSize(bytes);
    EXPECT_EQ(d->width, w);
    EXPECT_EQ(d->height, h);
    // Output is four bytes per pixel whatever colour type the file uses, so a 32 by 32 sample
    // gives 4096 bytes. The cast makes the whole product a size_t.
    EXPECT_EQ(d->rgba.size(), static_cast<std::size_t>(w) * h * 4);
    ++seen;
  }
  // Without this, a folder with no PNG files in it would let the loop pass without checking
  // anything.
  EXPECT_GT(seen, 100) << "the sample folder is not where the tests expect it";
}

TEST(ImageCodec, JpegSamplesDecodeAndTwelveBitIsAnError) {
  for (const char* name : {"testorig.jpg", "testimgari.jpg", "testimgint.jpg"}) {
    SCOPED_TRACE(name);
    const hm::Result<hm::Picture> d = hm::DecodeImage(hmtest::ReadFileBytes(hmtest::TestData(std::string("jpeg/valid/") + name)));
    ASSERT_TRUE(d) << d.Why();
    EXPECT_EQ(d->width, 227);
    EXPECT_EQ(d->height, 149);
  }
  // A JPEG with twelve-bit samples is recognised but not supported, so it must come back as an
  // ordinary error that names the format.
  const hm::Result<hm::Picture> twelve = hm::DecodeImage(hmtest::ReadFileBytes(hmtest::TestData("jpeg/unsupported/monkey12.jpg")));
  EXPECT_FALSE(twelve);
  EXPECT_NE(twelve.Why().find("JPEG"), std::string::npos) << twelve.Why();
}

TEST(ImageCodec, HostileBytesAreErrors) {
  struct Case {
    std::string what, bytes, errorHas;
  };
  // Two kinds of chunk trouble are kept apart. The huge ones claim 1073741824 bytes that the file
  // does not hold and are refused by comparing the claim with what is left. The 2 MiB profile and
  // text are really present, so that check passes and a size limit has to refuse them. The 60000
  // by 60000 claims would need 14.4 billion bytes of pixels, so the stated size has to be checked
  // before memory is set aside.
  const Case cases[] = {
      {"text", "this is no image", "neither a PNG nor a JPEG"},
      {"empty", "", "neither"},
      {"png claiming 60000 by 60000", hmtest::PngClaiming(60000, 60000), "more than 4096 by 4096"},
      {"png claiming 2^31 - 1 wide", hmtest::PngClaiming(0x7fffffff, 1), "2147483647 by 1 pixels"},
      {"jpeg claiming 60000 by 60000", hmtest::JpegClaiming(60000, 60000), "more than 4096 by 4096"},
      {"truncated png", hmtest::CutShort(Sample("png/valid/basn6a08.png")), "PNG"},
      {"truncated jpeg", hmtest::CutShort(Sample("jpeg/valid/testorig.jpg")), "JPEG"},
      {"png signature only", std::string("\x89PNG\r\n\x1a\n", 8), "PNG"},
      {"jpeg start only", std::string("\xff\xd8\xff", 3), "JPEG"},
      // Chunks that claim more than the file holds, or more than an icon may keep.
      {"png with a huge iTXt", hmtest::PngWithHugeChunk("iTXt"), "iTXt chunk claims 1073741824 bytes, but only 16"},
      {"png with a huge pCAL", hmtest::PngWithHugeChunk("pCAL"), "pCAL chunk claims 1073741824 bytes"},
      {"png with a huge sCAL", hmtest::PngWithHugeChunk("sCAL"), "sCAL chunk claims 1073741824 bytes"},
      {"png with a huge sPLT", hmtest::PngWithHugeChunk("sPLT"), "sPLT chunk claims 1073741824 bytes"},
      {"png with a huge tEXt", hmtest::PngWithHugeChunk("tEXt"), "tEXt chunk claims 1073741824 bytes"},
      {"png with a huge zTXt", hmtest::PngWithHugeChunk("zTXt"), "zTXt chunk claims 1073741824 bytes"},
      {"png whose chunk claims past the end", hmtest::CutShort(WithChunk("tEXt", std::string(5000, 'x'))),
       "claims 5000 bytes"},
      {"png with a 2 MiB colour profile", WithChunk("iCCP", std::string(2u << 20, 'x')), "too large"},
      {"png with a 2 MiB text", WithChunk("tEXt", std::string(2u << 20, 'x')), "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    const hm::Result<hm::Picture> d = hm::DecodeImage(bytes);
    EXPECT_FALSE(d);
    EXPECT_NE(d.Why().find(c.errorHas), std::string::npos) << d.Why();
  }
  // The PNG decoder on its own, handed the start of a file, however short.
  const std::string png = Sample("png/valid/basn6a08.png");
  // The signature takes 8 bytes and the header chunk 25, so cuts from 0 to 40 fall inside the
  // signature, inside the header and up to 7 bytes beyond it. Size 0 covers empty input.
  for (std::size_t size = 0; size <= 40; ++size) {
    SCOPED_TRACE(size);
    const hm::Result<hm::Picture> d = hm::DecodePng(std::vector<std::uint8_t>(png.begin(), png.begin() + size));
    EXPECT_FALSE(d);
    EXPECT_NE(d.Why().find("PNG"), std::string::npos) << d.Why();
  }
  // Chunks an icon has no use for are passed over.
  std::string noted = Sample("png/valid/basn6a08.png");
  // Even passes add the private type prVt and odd ones tEXt, 100 of each, every one placed
  // directly after the header.
  for (int i = 0; i < 200; ++i) noted = hmtest::WithChunkAfterHeader(noted, i % 2 ? "tEXt" : "prVt", "Comment a note");
  const hm::Result<hm::Picture> d = hm::DecodeImage(std::vector<std::uint8_t>(noted.begin(), noted.end()));
  ASSERT_TRUE(d) << d.Why();
  EXPECT_EQ(d->width, 32);
  // A limit below the sample's size holds too.
  hm::ImageLimits small;
  // The same sample decodes under the default limits, so 16 against its 32 by 32 is the only
  // reason to refuse it here.
  small.maxWidth = small.maxHeight = 16;
  EXPECT_FALSE(hm::DecodeImage(hmtest::ReadFileBytes(hmtest::TestData("png/valid/basn6a08.png")), small));
}

// Faults libpng calls benign are common in real icons: the chunk is dropped, the picture kept,
// pixel for pixel what the file without it gives.
TEST(ImageCodec, RealPngsWithBenignFaultsDecode) {
  const std::string palette = Sample("png/valid/ibasn3p02.png");  // four colours, no gAMA
  const std::vector<std::uint8_t> plainBytes(palette.begin(), palette.end());
  const hm::Result<hm::Picture> plain = hm::DecodeImage(plainBytes);
  ASSERT_TRUE(plain) << plain.Why();
  // samePixels is false for the second gAMA alone: the first one is valid and stays in effect, so
  // the colours may differ from the plain file and only the size is compared. The gAMA data is
  // built with an explicit length because it begins with zero bytes, at which a plain C string
  // would end.
  struct Case {
    const char* what;
    std::string bytes;
    bool samePixels;  // the chunk dropped leaves the plain file
  } cases[] = {
      {"a tRNS longer than the palette", hmtest::WithChunkAfter(palette, "PLTE", "tRNS", std::string(8, '\x80')), true},
      {"a gAMA after the PLTE", hmtest::WithChunkAfter(palette, "PLTE", "gAMA", std::string("\0\0\xb1\x8f", 4)), true},
      {"a second gAMA", hmtest::WithChunkAfter(hmtest::WithChunkAfterHeader(palette, "gAMA", std::string("\0\0\xb1\x8f", 4)),
                                               "gAMA", "gAMA", std::string("\0\0\xb1\x8f", 4)), false},
      {"a profile known to be a broken sRGB one", Sample("png/benign/known-incorrect-srgb-profile.png"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const hm::Result<hm::Picture> d = hm::DecodeImage(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
    ASSERT_TRUE(d) << d.Why();
    EXPECT_EQ(d->width, plain->width);
    EXPECT_EQ(d->height, plain->height);
    if (c.samePixels) {
      EXPECT_EQ(d->rgba, plain->rgba);
    }
  }
}

TEST(ImageCodec, PngEncodingKeepsEveryPixel) {
  hm::Picture p;
  p.width = 3;
  p.height = 2;
  // 3 by 2 pixels at four bytes each make 24 bytes. The largest value is 23 * 11 = 253, so nothing
  // wraps and all the bytes differ, which exposes swapped channels or rows. The alpha values run
  // from 33 to 253, so lost or premultiplied alpha would show as well.
  for (int i = 0; i < 24; ++i) p.rgba.push_back(static_cast<std::uint8_t>(i * 11));
  const hm::Result<std::vector<std::uint8_t>> png = hm::EncodePng(p);
  ASSERT_TRUE(png) << png.Why();
  EXPECT_EQ(hm::SniffImage(*png), hm::ImageFormat::Png);
  const hm::Result<hm::Picture> back = hm::DecodeImage(*png);
  ASSERT_TRUE(back) << back.Why();
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->rgba, p.rgba);

  // 23 bytes where the size calls for 24: the encoder has to compare the two before it reads rows,
  // or it would run past the end of the data.
  hm::Picture wrong = p;
  wrong.rgba.pop_back();
  EXPECT_EQ(hm::EncodePng(wrong).Why(), "the picture's pixel data does not match its size");
  EXPECT_EQ(hm::EncodePng(hm::Picture{}).Why(), "the picture has no pixels");
}

class DataFolderTest : public ::testing::Test {
 protected:
  test::TempFolder temp{"hm-data"};
  // Initialised from temp, so it must stay declared after it. The folder exists for as long as the
  // fixture does.
  const std::filesystem::path dir = temp.path();
};

TEST_F(DataFolderTest, WritesWholeFilesAndLeavesNoTemporaries) {
  hm::DataFolder folder(dir.string());
  // The leading blank belongs to the file name and must survive unchanged.
  const std::string path = dir.string() + "/ Icon0.jpg";
  EXPECT_FALSE(hm::DataFolder::FileExists(path));
  const hm::Result<std::vector<std::uint8_t>> missing = folder.ReadAllBytes(path);
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.Why().find(path), std::string::npos);

  // The long content is written first and the short one over it, so leftover bytes from the first
  // write would make the read differ from the three expected.
  const std::vector<std::uint8_t> first(100000, 7), second = {1, 2, 3};
  for (const auto& bytes : {first, second}) {
    const hm::Status written = hm::DataFolder::WriteAllBytes(path, bytes);
    ASSERT_TRUE(written) << written.Why();
  }
  EXPECT_TRUE(hm::DataFolder::FileExists(path));
  const hm::Result<std::vector<std::uint8_t>> read = folder.ReadAllBytes(path);
  ASSERT_TRUE(read) << read.Why();
  EXPECT_EQ(*read, second);
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1) << "a temporary file was left behind";

  EXPECT_FALSE(hm::DataFolder::FileExists(dir.string())) << "a folder is not a file";
  // A missing parent folder is reported as a failure, not created on the way.
  EXPECT_FALSE(hm::DataFolder::WriteAllBytes(dir.string() + "/missing/ Icon0.jpg", second));
  // The file holds three bytes, one more than this limit, so the read must fail as a whole and not
  // return the first two.
  folder.maxReadBytes = 2;
  EXPECT_EQ(folder.ReadAllBytes(path).Why(), "cannot read " + path + ": larger than 2 bytes");
}

TEST(UrlOpener, OpensOnlyWebAddresses) {
  hm::Engine engine;
  hm::Log& log = engine.GetLog();
  hm::UrlOpener& opener = hm::UrlOpener::Of(engine);
  std::vector<std::string> traced;
  opener.trace = [&](std::string_view url) { traced.emplace_back(url); };
  // The second address has its scheme in capitals: schemes are matched regardless of case, and the
  // address is kept as it was written.
  for (const char* good : {"https://example.invalid/game", "HTTP://example.invalid/a?b=c"})
    EXPECT_TRUE(opener.Open(good)) << good;
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "--help", "ftp://example.invalid/",
                          "https://example.invalid/a b", "http://", ""}) {
    SCOPED_TRACE(bad);
    // Taken afresh for each address, so that every refusal is shown to log exactly one error.
    const std::size_t errors = log.ErrorCount();
    EXPECT_FALSE(opener.Open(bad));
    EXPECT_EQ(log.ErrorCount(), errors + 1);
  }
  // None of the refused addresses may appear in the record, and the accepted ones keep their
  // order.
  EXPECT_EQ(opener.Opened(), (std::vector<std::string>{"https://example.invalid/game", "HTTP://example.invalid/a?b=c"}));
  EXPECT_EQ(traced, opener.Opened());
}

TEST_F(DataFolderTest, RealOpenerGetsTheAddressAsOneArgumentAfterDashes) {
  // A stand-in opener that writes its arguments, one per line.
  const std::string script = (dir / "opener").string(), out = (dir / "args").string();
  {
    // The inner block closes the stream before the script is run. Until then its text may still
    // sit in the buffer, and Linux refuses to execute a file that is open for writing.
    std::ofstream s(script);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out << "'; done\n";
  }
  // A newly written file is not executable, so the opener could not start it without this.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  hm::Engine engine;
  hm::UrlOpener& opener = hm::UrlOpener::Of(engine);
  opener.SetProgram(script);
  // Full of characters a shell would act on. They must arrive exactly as written, which shows that
  // the address is passed as a plain argument and no shell interprets it.
  const std::string url = "https://example.invalid/x;touch${IFS}pwned?a=$(id)&b=`id`";
  ASSERT_TRUE(opener.Open(url));
  std::string text;
  // The opener runs as a separate process, so its output is awaited for about 5 seconds at most.
  // The first line, "--" and its newline, takes positions 0 to 2; a newline found from position 3
  // on therefore means that the address line is complete, not just begun.
  for (int i = 0; i < 500; ++i) {
    std::this_thread::sleep_for(10ms);
    if (std::filesystem::exists(out) && (text = hmtest::ReadFileText(out)).find('\n', 3) != std::string::npos) break;
  }
  EXPECT_EQ(text, "--\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

}  // namespace
