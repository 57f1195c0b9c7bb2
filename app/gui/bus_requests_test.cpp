#include "app/gui/bus_requests.h"

#include "app/ipc/talvero_bus.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace talvero {
namespace {

TEST(BusOpenRequest, TakesTextUpToTheLimitAndAnIndexWithinIt) {
  struct SCase {
    const char* name;
    std::string text;
    int32_t index;
    bool accepted;
  };
  const std::string most(ipc::kMaxOpenTextBytes, 'a');
  const SCase cases[] = {
      {"no index", "house, garden!", -1, true},
      {"the first character", "house", 0, true},
      {"after the last character", "house", 5, true},
      {"past the end", "house", 6, false},
      {"below -1", "house", -2, false},
      {"code points, not bytes", "\xC3\xA9t\xC3\xA9", 3, true},
      {"code points past the end", "\xC3\xA9t\xC3\xA9", 4, false},
      {"empty text", "", 0, true},
      {"at the limit", most, 0, true},
      {"one byte above the limit", most + "a", 0, false},
      {"a cut sequence", "ab\xC3", 0, false},
      {"an overlong form", "\xC0\xAF", 0, false},
      {"a surrogate", "\xED\xA0\x80", 0, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, false},
  };
  for (const SCase& item : cases) {
    const std::optional<std::string> error = CheckOpenRequest(item.text, item.index);
    EXPECT_EQ(!error.has_value(), item.accepted) << item.name << ": " << error.value_or("");
  }
}

TEST(BusOpenFilesRequest, TakesAbsolutePathsOfRegularFilesOnly) {
  const std::string file = ::testing::TempDir() + "/bus-glossary.tvd";
  std::ofstream(file) << "x";
  const std::string link = ::testing::TempDir() + "/bus-link.tvd";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  struct SCase {
    const char* name;
    std::vector<std::string> paths;
    bool accepted;
  };
  const SCase cases[] = {
      {"a file", {file}, true},
      {"a link to a file", {link}, true},
      {"two files", {file, link}, true},
      {"none", {}, false},
      {"relative", {"bus-glossary.tvd"}, false},
      {"a folder", {::testing::TempDir()}, false},
      {"missing", {file + ".gone"}, false},
      {"a device", {"/dev/null"}, false},
      {"one bad among good", {file, "/dev/null"}, false},
  };
  for (const SCase& item : cases) {
    const std::optional<std::string> error = CheckOpenFilesRequest(item.paths);
    EXPECT_EQ(!error.has_value(), item.accepted) << item.name << ": " << error.value_or("");
  }
}

}  // namespace
}  // namespace talvero
