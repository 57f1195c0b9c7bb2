/*
 * Builds the list of folders a data file may be in, searches it in order, and words the messages
 * for help and failure. DefaultDataPlaces sets the order, FindToolData walks it and can record the
 * paths it looked at, and MissingDataText turns that record into a message. DescribeDataPlaces
 * builds its text on its own, so a change of the order in DefaultDataPlaces has to be repeated
 * there. CheckDataFile tests a path already chosen, and CheckDataFileOf also reports the failure.
 */
#include "tools/common/data_paths.h"

#include "tools/common/args.h"

#include "platform/files/file_environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <unistd.h>

namespace ToolArgs {

namespace {

constexpr char kDataFolderVariable[] = "TVO_DATA_DIR";
constexpr char kInstalledDataFolder[] = "/../share/talvero";

// The folder of the running program, from /proc (the one place Linux names
// it without trusting argv[0]); "" when it cannot be read.
std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  const std::string program(path, static_cast<size_t>(length));
  const size_t slash = program.rfind('/');
  // /usr/bin/tool gives /usr/bin; /tool has its slash at 0 and gives / rather than an empty text,
  // which would mean failure.
  return slash == std::string::npos ? "" : program.substr(0, slash == 0 ? 1 : slash);
}

// folder must not be empty, since back() is undefined then; FindToolData skips empty entries
// first.
std::string Join(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

SDataPlaces DefaultDataPlaces() {
  SDataPlaces places;
  // A variable set to empty text counts as unset.
  if (const char* folder = std::getenv(kDataFolderVariable); folder != nullptr && *folder != '\0')
    places.folders.push_back(folder);
  if (const std::string program = ProgramFolder(); !program.empty())
    places.folders.push_back(program + kInstalledDataFolder);
  places.folders.push_back(TVO_BUILD_DATA_DIR);
  return places;
}

std::string FindToolData(const std::string& name, const SDataPlaces& places, std::vector<std::string>* tried) {
  IFileEnvironment& env = FileEnvironment();
  for (const std::string& folder : places.folders) {
    if (folder.empty()) continue;
    const std::string path = Join(folder, name);
    if (tried) tried->push_back(path);
    SFileInfo info;
    if (env.Stat(path, info) == 0 && !info.isFolder) return path;
  }
  return "";
}

std::string FindToolData(const std::string& name, std::vector<std::string>* tried) {
  return FindToolData(name, DefaultDataPlaces(), tried);
}

std::string DescribeDataPlaces(const std::string& name) {
  std::string text = "the first of $" + std::string(kDataFolderVariable) + "/" + name;
  const std::string program = ProgramFolder();
  text += ", " + (program.empty() ? std::string("<program folder>") : program) + kInstalledDataFolder + "/" + name;
  text += ", " + Join(TVO_BUILD_DATA_DIR, name) + " that exists";
  return text;
}

std::string MissingDataText(const std::string& name, const std::vector<std::string>& tried) {
  std::string text = "no " + name + " found (looked at ";
  for (size_t i = 0; i < tried.size(); ++i) text += (i ? ", " : "") + tried[i];
  return text + ")";
}

bool CheckDataFile(const std::string& path, std::string& error) {
  SFileInfo info;
  int cause = FileEnvironment().Stat(path, info);
  // A folder can pass the R_OK test, so it is turned into an error before Access is asked.
  if (cause == 0 && info.isFolder) cause = EISDIR;
  if (cause == 0) cause = FileEnvironment().Access(path, R_OK);
  if (cause == 0) return true;
  error = path + ": " + std::strerror(cause);
  return false;
}

bool CheckDataFileOf(const std::string& program, const std::string& path) {
  std::string error;
  if (CheckDataFile(path, error)) return true;
  Fail(program, error);
  return false;
}

}  // namespace ToolArgs
