/*
 * Runs the tool on the standard streams and returns its exit status.
 */
#include "app/headless/headless_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  return talvero::RunHeadless(argc, argv, std::cout, std::cerr);
}
