/*
 * Hands the command line and standard streams to RunW2UTool and returns its status.
 */
#include "tools/w2u/w2u_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  return RunW2UTool(argc, argv, std::cout, std::cerr);
}
