/*
 * Checks an address or document, then has Start append {"xdg-open", it} to started, unless
 * failWith or a missing program name makes Start refuse.
 */
#include "platform/opener/testing/recording_launcher.h"

namespace platform::opener {

bool CRecordingLauncher::OpenAddress(const std::string& address, std::string& error) {
  // The check runs first, so a refused address gives the check's reason even while failWith is
  // set.
  return CheckOpenableAddress(address, error) && Start({"xdg-open", address}, error);
}

bool CRecordingLauncher::OpenDocument(const std::string& path, std::string& error) {
  return CheckDocumentPath(path, error) && Start({"xdg-open", path}, error);
}

bool CRecordingLauncher::Start(const std::vector<std::string>& argv, std::string& error) {
  if (!failWith.empty()) {
    error = failWith;
    return false;
  }
  if (argv.empty() || argv[0].empty()) {
    error = "Cannot start a program without a name";
    return false;
  }
  started.push_back(argv);
  return true;
}

}  // namespace platform::opener
