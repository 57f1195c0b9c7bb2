#pragma once

// The launcher of tests: records every request as the argument vector the
// spawning launcher would have started, and starts nothing. It refuses
// what the spawning launcher refuses, and can be told to fail.

#include "platform/opener/opener.h"

#include <string>
#include <vector>

namespace platform::opener {

class CRecordingLauncher final : public ILauncher {
public:
  bool OpenAddress(const std::string& address, std::string& error) override;
  bool OpenDocument(const std::string& path, std::string& error) override;
  bool Start(const std::vector<std::string>& argv, std::string& error) override;

  // The argument vectors started, in order ("xdg-open" first for opened
  // addresses and documents).
  std::vector<std::vector<std::string>> started;
  // When set, every request fails with this error.
  std::string failWith;
};

}  // namespace platform::opener
