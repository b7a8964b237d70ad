// The game's program; `hollowmere serve` is handed over to hollowmere-serve (Cli.cpp).
#include <unistd.h>

#include <iostream>

#include "Commands.h"

int main(int argc, char** argv) {
  return hollowmere::Main(argc, argv, std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) != 0);
}
