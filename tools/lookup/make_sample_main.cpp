// tvo-lookup-sample DESCRIPTION OUTPUT: builds a compiled glossary from a
// sample description (samples/de-en.txt) with the fixture writer.
#include "engine/foundation/strings/code_page.h"
#include "tools/lookup/sample_description.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tvo-lookup-sample DESCRIPTION OUTPUT.tvd\n";
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "tvo-lookup-sample: cannot read " << argv[1] << "\n";
    return 1;
  }
  STVDFixture fixture;
  std::string error;
  if (!ReadSampleDescription(in, fixture, error)) {
    std::cerr << "tvo-lookup-sample: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  const std::string output = argv[2];
  TVO::BaseString<wchar_t> path;
  ConvertTextFormat(output.data(), static_cast<uint32_t>(output.size()), 65001, path);
  if (!WriteTVDFixtureFile(path, BuildTVDFixture(fixture))) {
    std::cerr << "tvo-lookup-sample: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
