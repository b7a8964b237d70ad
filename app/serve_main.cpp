// The server program: the whole command, `serve` included. The game's program (main.cpp)
// hands `hollowmere serve` over to it.
#include <iostream>

#include <unistd.h>

#include "Commands.h"

int main(int argc, char** argv) {
  return hollowmere::Main(argc, argv, std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) != 0);
}
