/*
 * Runs the compile tool on the process's standard streams.
 */
#include "tools/compile/compile_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  return RunCompileTool(argc, argv, std::cout, std::cerr);
}
