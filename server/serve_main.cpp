// The server program, hollowmere-serve. The game's command hands `hollowmere serve ...` over
// to it by exec with its command line as given, so it reads `serve` as its first word; run
// by itself it takes the same words after its name, `serve` optional.
#include <CLI/CLI.hpp>
#include <sys/resource.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Serve.h"

namespace {

constexpr const char* kExitCodes =
    "\nExit codes: 0 all held (or clean), 1 an expectation or line failed (or faults found),\n"
    "2 bad input: unreadable content, a scene that cannot load, a script syntax error, a bad value.";

int ServeCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Serve the remote configuration, the catalogue's files and the leaderboards from DIR"};
  app.name("hollowmere serve");
  app.footer(kExitCodes);

  hollowmere::ServeOptions serveOptions;
  std::string serveFolder, cert, key;
  app.add_option("folder", serveFolder, "Folder with config.json and the files to serve")->required()->type_name("DIR");
  app.add_option("--host", serveOptions.host, "Address to listen on (default 127.0.0.1)")->type_name("HOST");
  app.add_option("--port", serveOptions.port, "Port (default 8470; 0 picks a free one and prints it)")
      ->type_name("N")
      ->check(CLI::Range(0, 65535));
  auto* serveCert = app.add_option("--cert", cert, "Certificate (PEM) for https")->type_name("FILE");
  auto* serveKey = app.add_option("--key", key, "Private key (PEM) of the certificate")->type_name("FILE");
  std::string scores;
  auto* serveScores =
      app.add_option("--scores", scores, "Leaderboard database, made when absent (default: DIR/leaderboard.db)")
          ->type_name("FILE");
  std::string database;
  auto* serveDatabase =
      app.add_option("--db", database,
                     "PostgreSQL database for the leaderboards, shared by every server given it (postgresql://...)")
          ->type_name("URL");
  app.add_option("--stop-after", serveOptions.stopAfterSeconds, "Stop by itself after SECONDS")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--header-timeout", serveOptions.limits.headerSeconds,
                 "Seconds a request's headers may take to arrive, from the connection's start or the last answer (default 10)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.1, 3600.0));
  app.add_option("--body-timeout", serveOptions.limits.bodySeconds,
                 "Seconds a request's body may take to arrive, from the end of its headers (default 10)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.1, 3600.0));

  app.add_option("--connections-per-address", serveOptions.limits.connectionsPerAddress,
                 "Connections one client address may hold at once (default: an eighth of the server's 10000, "
                 "the trusted proxies exempt)")
      ->type_name("N")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--sign-ins-per-minute", serveOptions.signInsPerMinute,
                 "Leaderboard sign-ins one client address may make a minute once its burst is spent; 0: no limit "
                 "(default 60)")
      ->type_name("N")
      ->check(CLI::Range(0.0, 1e9));
  app.add_option("--sign-in-burst", serveOptions.signInBurst,
                 "Leaderboard sign-ins one client address may make at once (default 120)")
      ->type_name("N")
      ->check(CLI::Range(1.0, 1e9));
  app.add_option("--trust-proxy", serveOptions.limits.trustedProxies,
                 "Address of a front (nginx) whose X-Real-IP header names the client; again for more")
      ->type_name("ADDRESS");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err) == 0 ? 0 : 2;
  }
  serveOptions.folder = serveFolder;
  if (serveCert->count()) serveOptions.certificate = cert;
  if (serveKey->count()) serveOptions.key = key;
  if (serveScores->count()) serveOptions.scores = scores;
  if (serveDatabase->count()) serveOptions.database = database;
  return hollowmere::Serve(serveOptions, out, err);
}

}  // namespace

int main(int argc, char** argv) {
  // Every connection holds a descriptor: as many as the system lets this process have.
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Drops the word `serve` so that the rest parses as the command's own.
  std::vector<const char*> args(argv, argv + argc);
  if (args.size() > 1 && std::strcmp(args[1], "serve") == 0) args.erase(args.begin() + 1);
  return ServeCommand(static_cast<int>(args.size()), args.data(), std::cout, std::cerr);
}
