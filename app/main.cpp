// The game's program. `hollowmere serve` belongs to the server program, hollowmere-serve,
// built beside this one: the server links the HTTP server and TLS libraries, and loading those
// would cost every launch of the game more than all the rest of the launch. The command line
// goes over as it was given, in the same process (an exec), so what the server prints, its
// exit code and the signals it is sent are the command's own.
#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "Commands.h"
#include "Serve.h"

namespace {

char** gArgv = nullptr;

}  // namespace

namespace hollowmere {

int Serve(const ServeOptions&, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    err << "hollowmere: cannot find the server program (where this program lives: " << ec.message() << ")\n";
    return kExitBadInput;
  }
  const std::filesystem::path server = self.parent_path() / "hollowmere-serve";
  out.flush();
  err.flush();
  execv(server.c_str(), gArgv);
  err << "hollowmere: cannot start the server program " << server.string() << " (" << std::strerror(errno) << ")\n";
  return kExitBadInput;
}

}  // namespace hollowmere

int main(int argc, char** argv) {
  gArgv = argv;
  return hollowmere::Main(argc, argv, std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) != 0);
}
