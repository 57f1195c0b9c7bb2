// tvo-heb: the Hebrew analyser in a terminal.
#include "tools/heb/heb_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return HebTool::Run(argc, argv, std::cout, std::cerr);
}
