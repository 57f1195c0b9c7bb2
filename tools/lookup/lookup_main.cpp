/*
 * Hands the command line and standard streams to RunLookupTool and returns its status.
 */
#include "tools/lookup/lookup_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return RunLookupTool(argc, argv, std::cout, std::cerr);
}
