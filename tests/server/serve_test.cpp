// `hollowmere serve` on 127.0.0.1: sign-in, the configuration read afresh on each
// request with its {base} filled in, files with their types, faults as errors.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Serve.h"
#include "json/JsonRecords.h"

namespace hollowmere {
namespace {

namespace fs = std::filesystem;

// Each test gets a freshly made folder and may run Serve over it on a second thread. The test sets
// stop and the server's callback sets port, hence the atomics; code is a plain int, so it is read
// only after the join.
class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("hm-serve-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "icons");
    Write("config.json", R"({"IsShowMoreGames": true, "JsonText": "{base}/icons/a.png"})");
    Write("icons/a.png", "\x89PNG fake");
  }
  void TearDown() override {
    // The flag goes up before the join, which would otherwise wait on a server nobody told to
    // stop. The thread is not joinable if Start was never called or the test has joined it itself.
    stop = true;
    if (thread.joinable()) thread.join();
    fs::remove_all(dir);
  }
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the next request.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  void Start() {
    ServeOptions o;
    o.folder = dir;
    o.port = 0;
    o.stop = &stop;
    o.handleSignals = false;
    o.stopAfterSeconds = 60;
    o.listening = [this](int p) { port = p; };
    // The options are captured by copy: Start returns, and its o with it, while Serve is still
    // running.
    thread = std::thread([this, o] { code = Serve(o, out, err); });
    // Port 0 leaves the choice to the system, so the test waits for the callback to tell the
    // number, for about 2.5 s (500 turns of 5 ms).
    for (int i = 0; i < 500 && port == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(port.load(), 0) << err.str();
  }

  fs::path dir;
  std::atomic<bool> stop{false};
  std::atomic<int> port{0};
  int code = -1;
  std::ostringstream out, err;
  std::thread thread;
};

TEST_F(ServeTest, SignsInAnswersFromTheFileAndServesFiles) {
  Start();
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2);
  client.set_read_timeout(5);
  const std::string base = "http://127.0.0.1:" + std::to_string(port.load());

  auto player = client.Post("/v1/players", "{}", "application/json");
  ASSERT_TRUE(player);
  EXPECT_EQ(player->status, 201);
  const hm::Result<hm::json::Value> id = hm::json::Parse(player->body);
  ASSERT_TRUE(id) << id.Why();
  EXPECT_EQ((*id)["playerId"].get<std::string>().size(), 32u);

  auto config = client.Post("/v1/config", R"({"playerId": "x"})", "application/json");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 200);
  EXPECT_EQ(config->body, R"({"settings":{"IsShowMoreGames":true,"JsonText":")" + base + R"(/icons/a.png"}})");

  Write("config.json", R"({"IsShowMoreGames": false})");  // flipped while it runs
  config = client.Post("/v1/config", "{}", "application/json");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->body, R"({"settings":{"IsShowMoreGames":false}})");

  // A list is well-formed JSON but no object of settings: the fault is in the server's own file,
  // hence 500, while the bad request body below gets 400.
  Write("config.json", R"([1, 2])");
  config = client.Post("/v1/config", "{}", "application/json");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 500);
  EXPECT_EQ(client.Post("/v1/config", "not json", "application/json")->status, 400);
  // The text alone is 1048577 characters, one past 1 MiB, so the file is over the limit whatever
  // surrounds it.
  Write("config.json", R"({"JsonText": ")" + std::string((1u << 20) + 1, 'x') + R"("})");
  config = client.Post("/v1/config", "{}", "application/json");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 500) << "a configuration past 1 MiB is not sent";

  auto icon = client.Get("/icons/a.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");
  Write("icons/b.jpg", "\xff\xd8\xff fake");
  Write("catalogue.json", R"({"Items": []})");
  for (const auto& [path, type] : {std::pair{"/icons/b.jpg", "image/jpeg"}, std::pair{"/catalogue.json", "application/json"}}) {
    auto file = client.Get(path);
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->status, 200) << path;
    EXPECT_EQ(file->get_header_value("Content-Type"), type) << path;
  }
  EXPECT_EQ(client.Get("/icons/missing.png")->status, 404);
  EXPECT_EQ(client.Get("/../etc/passwd")->status, 404);
  // The path decodes to an escape character and "[2J", which clears a terminal. The log must show
  // it as "%1B[2J": the escape encoded again, the bracket left plain.
  EXPECT_EQ(client.Get("/%1B%5B2J")->status, 404);

  stop = true;
  thread.join();
  EXPECT_EQ(code, 0);
  const std::string log = out.str();
  EXPECT_NE(log.find("serving " + dir.string() + " at " + base), std::string::npos) << log;
  EXPECT_NE(log.find("POST /v1/players 201"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /icons/a.png 200"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /%1B[2J 404"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << "a request's path reached the log raw";
  EXPECT_NE(log.find("config.json: expected an object of settings"), std::string::npos) << log;
  EXPECT_NE(log.find("config.json: larger than 1048576 bytes"), std::string::npos) << log;
}

TEST_F(ServeTest, RefusesAMissingFolderAndHalfATlsPair) {
  ServeOptions o;
  o.folder = dir / "missing";
  EXPECT_EQ(Serve(o, out, err), 2);
  o.folder = dir;
  // Only the certificate is named, so the refusal expected is about the missing half of the pair.
  o.certificate = dir / "cert.pem";
  EXPECT_EQ(Serve(o, out, err), 2);
  EXPECT_NE(err.str().find("both --cert and --key"), std::string::npos);
}

}  // namespace
}  // namespace hollowmere
