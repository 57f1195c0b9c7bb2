// tvo-lookup-sample DESCRIPTION OUTPUT: builds a compiled glossary from a
// sample description (samples/de-en.txt) with the fixture writer.
#include "tools/lookup/sample_description.h"

#include "tools/common/args.h"

#include <sstream>
#include <string>
#include <vector>

// Works in memory until the last step: the description is read whole, parsed and flattened before
// WriteOutput is called, so a malformed description never touches the output. Each failing step
// returns at once with its own message.
int main(int argc, char** argv) {
  ToolArgs::CParser args("tvo-lookup-sample",
                         "Builds a small compiled glossary (.tvd) from a sample description: properties, embedded "
                         "files and terms with their definitions, one a line (see tools/lookup/samples/de-en.txt).");
  std::string description;
  std::string output;
  args.Positional("DESCRIPTION", &description, "the sample description (UTF-8); '-' reads standard input");
  args.Positional("OUTPUT", &output,
                  "the compiled glossary to write, replaced whole or left as it was; '-' writes standard output");
  args.Epilog(
      "Exit status: 0 the glossary was written; 1 the description could not be read or\n"
      "is malformed (the line is named), or the output could not be written; 2 the\n"
      "command line was wrong.\n");
  // Parse returns a status when the program should stop here, and nothing when it should go on.
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }
  std::string text;
  std::string error;
  if (!ToolArgs::ReadInput(description, text, error)) {
    return ToolArgs::Fail("tvo-lookup-sample", error);
  }
  std::istringstream in(text);
  STVDFixture fixture;
  // Relative conjugation texts are looked up beside the description, or in the current folder when
  // it comes from standard input.
  if (!ReadSampleDescription(in, fixture, error, SampleDescriptionFolder(description))) {
    return ToolArgs::Fail("tvo-lookup-sample", (description == "-" ? "standard input" : description) + ": " + error);
  }
  const std::vector<uint8_t> bytes = BuildTVDFixture(fixture).Flatten();
  if (!ToolArgs::WriteOutput(output, std::string(bytes.begin(), bytes.end()), error)) {
    return ToolArgs::Fail("tvo-lookup-sample", error);
  }
  return ToolArgs::kExitOk;
}
