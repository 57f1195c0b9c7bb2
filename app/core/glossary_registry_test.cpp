/*
 * Checks CGlossaryRegistry by changing it through Update and judging the outcome through Read,
 * mostly on real files under the test's temporary directory. One test forks two processes that
 * write to the same file; the last swaps in a memory file environment whose operations can be made
 * to fail. Tests that provoke log lines install a log sink of their own and put the previous one
 * back at the end.
 */
#include "app/core/glossary_registry.h"

#include "app/core/app_log.h"
#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace talvero {
namespace {

using platform::CPlistValue;

// Only builds the path and creates nothing. The process id keeps parallel test runs apart, the
// name keeps the tests of one run apart.
std::string RegistryFolder(const char* name) {
  return ::testing::TempDir() + "/glossary_registry_" + std::to_string(getpid()) + "_" + name;
}

TEST(GlossaryRegistry, TheFirstInstallationCreatesTheFileReadableByTheGroup) {
  // Neither "first" folder nor "shared" below it is made here, so the first Update has to create
  // the folders as well as the file.
  CGlossaryRegistry registry(RegistryFolder("first") + "/shared");
  EXPECT_FALSE(registry.Read().has_value());
  std::vector<std::string> seen;
  registry.Observe([&seen](const CPlistValue& value) {
    for (const auto& [key, entry] : value.Entries()) seen.push_back(key);
  });
  ASSERT_TRUE(registry.Update([](CPlistValue& value) { value.Set("a!1!x", CPlistValue::Dict()); }));
  const std::optional<CPlistValue> read = registry.Read();
  ASSERT_TRUE(read.has_value());
  EXPECT_NE(read->Find("a!1!x"), nullptr);
  // One key in the list also means one announcement: a second call of the observer would add the
  // key again.
  EXPECT_EQ(seen, std::vector<std::string>{"a!1!x"});
  struct stat info {};
  ASSERT_EQ(stat(registry.Path().c_str(), &info), 0);
  // The mask removes the file type bits. The comparison is exact, so a file created under a umask
  // of 022 and left at 0644 would fail.
  EXPECT_EQ(info.st_mode & 0777, 0664u);
}

TEST(GlossaryRegistry, AnUnparsableFileIsMovedAsideBeforeANewOneIsWritten) {
  std::vector<std::string> log;
  LogSink previous = SetAppLogSink([&log](const std::string& line) { log.push_back(line); });
  const std::string folder = RegistryFolder("damaged");
  mkdir(folder.c_str(), 0775);
  CGlossaryRegistry registry(folder);
  // Cut off inside the key element, so it is not well-formed XML.
  const std::string junk = "<plist><dict><key>Glossaries";
  ASSERT_TRUE(ReplaceFileAtomically(registry.Path(), junk.data(), junk.size()));
  EXPECT_FALSE(registry.Read().has_value());
  ASSERT_TRUE(registry.Update([](CPlistValue& value) { value.Set("b", CPlistValue::Dict()); }));
  const std::optional<CPlistValue> read = registry.Read();
  ASSERT_TRUE(read.has_value());
  EXPECT_NE(read->Find("b"), nullptr);
  struct stat info {};
  EXPECT_EQ(stat((registry.Path() + ".damaged").c_str(), &info), 0);
  EXPECT_FALSE(log.empty());
  // The sink installed above refers to the local log, so the previous one goes back before log is
  // destroyed.
  SetAppLogSink(previous);
}

// Two front ends adding glossaries at once lose none of each other's.
TEST(GlossaryRegistry, ConcurrentFrontEndsKeepEveryEntry) {
  // The folder is made before the fork, so both children start from the same empty one.
  const std::string folder = RegistryFolder("concurrent");
  mkdir(folder.c_str(), 0775);
  constexpr int kEach = 25;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    // Separate processes, not threads, so the lock has to hold between programs.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      CGlossaryRegistry registry(folder);
      for (int i = 0; i < kEach; ++i) {
        // The keys run from "g0-0" to "g1-24" without a duplicate, so a lost update shows as a
        // count below 50.
        const std::string key = "g" + std::to_string(child) + "-" + std::to_string(i);
        if (!registry.Update([&key](CPlistValue& value) { value.Set(key, CPlistValue::Dict()); })) _exit(1);
      }
      // _exit skips the exit handlers and stream flushing that the child inherited from the test
      // program.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  CGlossaryRegistry registry(folder);
  const std::optional<CPlistValue> read = registry.Read();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Entries().size(), 2u * kEach);
}

}  // namespace
}  // namespace talvero

#include "platform/files/testing/file_environment_doubles.h"

namespace talvero {
namespace {

// A write that fails at any step keeps the registry as it was, whole.
TEST(GlossaryRegistry, AFailedWriteKeepsTheOldRegistry) {
  LogSink previous = SetAppLogSink([](const std::string&) {});
  const struct {
    const char* name;
    void (*arm)(CFaultyFileEnvironment&, int);
  } faults[] = {
      {"write", [](CFaultyFileEnvironment& f, int n) { f.FailWrite(n); }},
      {"sync", [](CFaultyFileEnvironment& f, int n) { f.FailSync(n); }},
      {"rename", [](CFaultyFileEnvironment& f, int n) { f.FailRename(n); }},
  };
  for (const auto& fault : faults) {
    bool through = false;
    int failed = 0;
    // n selects the call that fails. Raising it moves the fault through the steps of one Update
    // until n lies past the last such call and Update succeeds; 20 only bounds the search.
    for (int n = 1; n <= 20 && !through; ++n) {
      CMemoryFileEnvironment memory;
      CFaultyFileEnvironment faulty(memory);
      // Declared last and so destroyed first, before the two environments it depends on.
      CScopedFileEnvironment scope(faulty);
      CGlossaryRegistry registry("/shared");
      ASSERT_TRUE(registry.Update([](CPlistValue& value) { value.Set("old!1!x", CPlistValue::Dict()); }));
      // Armed only after the first Update, so "old!1!x" is stored without a fault.
      fault.arm(faulty, n);
      through = registry.Update([](CPlistValue& value) { value.Set("new!2!y", CPlistValue::Dict()); });
      // Disarmed before Read, so the check itself cannot run into the fault.
      faulty.Reset();
      const std::optional<CPlistValue> read = registry.Read();
      ASSERT_TRUE(read.has_value()) << fault.name << " " << n;
      EXPECT_NE(read->Find("old!1!x"), nullptr) << fault.name << " " << n;
      if (!through) {
        ++failed;
        // A sync of the folder after the new file is in place may fail too.
        if (read->Find("new!2!y") != nullptr) continue;
        EXPECT_EQ(read->Entries().size(), 1u) << fault.name << " " << n;
      }
    }
    EXPECT_TRUE(through) << fault.name;
    // Without one failed round the fault never struck and the checks above proved nothing.
    EXPECT_GE(failed, 1) << fault.name;
  }
  SetAppLogSink(previous);
}

}  // namespace
}  // namespace talvero
