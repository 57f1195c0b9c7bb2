/*
 * Passes the arguments after the program name to RunLex, with the standard streams, and returns
 * its status.
 */
#include "tools/lex/lex.h"

#include <iostream>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunLex(args, std::cout, std::cerr);
}
