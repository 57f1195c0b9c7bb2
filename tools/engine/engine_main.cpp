/*
 * Hands the command line and standard streams to RunEngineTool, whose result becomes the exit
 * status.
 */
#include "tools/engine/engine_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  return RunEngineTool(argc, argv, std::cout, std::cerr);
}
