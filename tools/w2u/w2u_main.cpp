#include "tools/w2u/w2u_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  return RunW2UTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
