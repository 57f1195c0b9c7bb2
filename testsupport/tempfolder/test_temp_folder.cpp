// Each test program writes its temporary files in a folder of its own.
// Tests name their files after testing::TempDir(), which reads TEST_TMPDIR;
// this sets it, before main, to a fresh folder under the one the caller
// gave (TEST_TMPDIR, then TMPDIR, then /tmp), and removes the folder with
// everything in it when the program ends. Files a test forgets, or leaves
// behind when it fails half way, so go with the program instead of piling
// up in the system's temporary folder run after run.
//
// The engine's log goes in that folder too, unless the caller named one.
//
// A death test's child started afresh inherits the environment and so
// shares its parent's folder; a forked child never removes it, since only
// the process that made the folder does.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kOwnFolder = "TVO_TEST_OWN_TMPDIR";

struct STestTempFolder {
  std::string path;
  pid_t owner = 0;

  STestTempFolder() {
    const char* shared = std::getenv(kOwnFolder);
    if (shared != nullptr && *shared != '\0') return;
    std::string base = "/tmp";
    for (const char* name : {"TEST_TMPDIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      if (value != nullptr && *value != '\0') {
        base = value;
        break;
      }
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/tvo-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;  // the tests then use the caller's folder
    path = pattern + "/";
    owner = getpid();
    setenv("TEST_TMPDIR", path.c_str(), 1);
    setenv(kOwnFolder, path.c_str(), 1);
    // An engine started by a test logs here, not in the user's own log.
    setenv("TVO_ENGINE_LOG", (path + "Talvero.log").c_str(), 0);
  }

  ~STestTempFolder() {
    if (owner == 0 || owner != getpid()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const STestTempFolder folder;

}  // namespace
