// tvo-domdump FILE: prints every typed field of a registry file (XML against
// the embedded names schema, or the binary form) through the accessor
// member table. Passwords and keys are printed as "(hidden)".
#include "engine/registry/accessors/dom_walk.h"
#include "tools/common/args.h"

#include <cerrno>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string path;
  ToolArgs::CParser args("tvo-domdump",
                         "Prints every typed field of a message, configuration, localisation or stored-map "
                         "registry file, XML or binary, one field a line; passwords and keys show as (hidden).");
  args.Positional("FILE", &path, "the registry file; - reads standard input");
  args.Epilog("exit status: 0 dumped, 1 the file cannot be read or is no registry file, 2 bad usage.");
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }
  std::string bytes, error;
  if (!ToolArgs::ReadInput(path, bytes, error)) {
    return ToolArgs::Fail("tvo-domdump", error);
  }
  const std::string dump = DumpDomFile(bytes, &error);
  if (dump.empty()) {
    return ToolArgs::Fail("tvo-domdump", path + ": " + error);
  }
  std::fwrite(dump.data(), 1, dump.size(), stdout);
  return std::fflush(stdout) == 0 ? ToolArgs::kExitOk : ToolArgs::Fail("tvo-domdump", "standard output", errno);
}
