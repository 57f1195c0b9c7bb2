#pragma once

// Where the tools find the data files they need by default (the phonetic
// data, the public key the data is checked against), so that a tool of a
// build tree or of an installation works without flags. A data file NAME is
// looked for, in order, at
//   $TVO_DATA_DIR/NAME                          (an override, for tests and odd layouts)
//   <folder of the running program>/../share/talvero/NAME   (the installation: tools in
//                                                <prefix>/bin, data in <prefix>/share/talvero)
//   <build tree>/data/NAME                      (the build tree the tool was built in)
// and the first that names an existing file that is not a folder wins.

#include <string>
#include <vector>

namespace ToolArgs {

// The data file names the tools use.
inline constexpr char kPhoneticDataName[] = "metaphone.dat";
inline constexpr char kStampKeyName[] = "stamp_key.txt";

// The folders searched, in order; empty entries are skipped.
struct SDataPlaces {
  std::vector<std::string> folders;
};

// The places of this process: $TVO_DATA_DIR when set, the installation's
// data folder beside the running program, then the build tree's.
SDataPlaces DefaultDataPlaces();

// The path of the first place that holds name, or "" when none does; tried,
// when given, receives every path looked at, in order.
std::string FindToolData(const std::string& name, const SDataPlaces& places,
                         std::vector<std::string>* tried = nullptr);
std::string FindToolData(const std::string& name, std::vector<std::string>* tried = nullptr);

// For --help: "the first of $TVO_DATA_DIR/NAME, <bin>/../share/talvero/NAME,
// BUILD/data/NAME that exists", with this process's folders written out.
std::string DescribeDataPlaces(const std::string& name);

// "no NAME found (looked at A, B, C)": the message when a default is missing.
std::string MissingDataText(const std::string& name, const std::vector<std::string>& tried);

// A file the tool reads by path (a data file, a configuration, an input
// handed on to the engine) must be a readable file: false with "path:
// cause" in error otherwise ("No such file or directory", "Is a directory",
// "Permission denied").
bool CheckDataFile(const std::string& path, std::string& error);
// The same, the failure said on standard error as "program: path: cause".
bool CheckDataFileOf(const std::string& program, const std::string& path);

}  // namespace ToolArgs
