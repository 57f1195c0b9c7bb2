/*
 * Passes the arguments and the standard streams to RunCorrectTool and returns its exit status.
 */
#include "tools/correct/correct_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return RunCorrectTool(argc, argv, std::cout, std::cerr);
}
