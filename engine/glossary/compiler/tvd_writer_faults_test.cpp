// What the writer refuses, what it warns about, and that a failed build
// leaves no output behind.
#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/compiler/compiler_test_support.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

namespace {

using namespace compiler_test;

// Runs f and hands back the text of whatever it threw, or an empty string when it returned
// normally, so comparing the result with L"" tells a refusal from a success.
template <class F>
std::wstring Refusal(F f) {
  try {
    f();
  } catch (...) {
    // TakeThrownText gets no argument, so it has to be called here, while the exception is still
    // being handled.
    return TakeThrownText();
  }
  return L"";
}

class TVDWriterFaults : public CompilerTest {
protected:
  // Names in the scratch folder.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    FileEnvironment().ListFolder(P(""), names);
    // Sorted so that comparisons with an expected list don't depend on the order in which the
    // folder is listed.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(TVDWriterFaults, OperationModesOutsideTheStrategiesAreRefusedBeforeAnyFile) {
  for (const int mode : {-1, 3}) {
    SCOPED_TRACE(mode);
    EXPECT_NE(Refusal([&] { NewBuilder("out.tvd", mode); }), L"");
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(TVDWriterFaults, PublicKeyOverThirtySevenBytesIsRefused) {
  {
    // The inner scope destroys the refused builder before the folder is looked at, so the check
    // covers what remains after its destructor too.
    auto builder = NewBuilder();
    EXPECT_NE(Refusal([&] { builder->SetPublicKey(std::string(38, 'k')); }), L"");
  }
  EXPECT_TRUE(Files().empty());
  auto builder = NewBuilder();
  builder->SetPublicKey(std::string(37, 'k'));
  builder->Complete();
  CTVDFileInterpreter reader(WideFromBytes(P("out.tvd")), nullptr);
  EXPECT_EQ(BufferBytes(reader.GetPublicKey()), std::string(37, 'k'));
}

TEST_F(TVDWriterFaults, TermWithoutEntryIsReportedWithTheTerm) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  // The term is turned down with -1 in place of a definition number, but only as a warning: the
  // build below still completes, with no definitions in it.
  EXPECT_EQ(Add(*builder, "/", "lost"), -1);
  ASSERT_EQ(m_log.Warnings().size(), 1u);
  EXPECT_EQ(m_log.Warnings()[0].code, kCompilerWarningTermWithoutEntry);
  EXPECT_NE(m_log.Warnings()[0].text.find(L"\"/\""), std::wstring::npos);
  builder->Complete();
  EXPECT_TRUE(ReadDefinitions(P("out.tvd")).empty());
}

TEST_F(TVDWriterFaults, FormatLimitsAreRefusedAndLeaveNoOutput) {
  const struct {
    const char* name;
    int property;  // a property of 40 bytes, or none
    const char* definition;
    const wchar_t* message;
  } cases[] = {
      {"word records", -1, "d", L"word records"},
      {"definition", -1, "a definition text of forty bytes or so..", L"Definition 0"},
      {"properties", 1, "d", L"properties"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto builder = NewBuilder();
      SetWestern(*builder);
      SLookupBuilderLimits limits;
      // The records for "one" and "two" take 20 bytes each, 40 together, so a total that just
      // reaches the limit is already refused. The long definition text and the property value are
      // 40 bytes each as well.
      limits.formatLimit = 40;
      builder->SetLimitsForTesting(limits);
      if (c.property >= 0) {
        const std::string value(40, 'v');
        builder->SetGlossaryProperty(c.property, value.data(), 40);
      }
      if (std::string(c.name) == "word records") {
        Add(*builder, "one", "d");
        Add(*builder, "two", "d");
      } else {
        Add(*builder, "one", c.definition);
      }
      // Only Complete is wrapped: the limits must not make the earlier calls throw, since an
      // exception from those would end the test.
      const std::wstring message = Refusal([&] { builder->Complete(); });
      EXPECT_NE(message.find(c.message), std::wstring::npos) << std::string(message.begin(), message.end());
    }
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(TVDWriterFaults, PointerWidthsWidenAtTheirThresholds) {
  // "cat" makes a 20-byte word record and a definition section of 20 bytes.
  const struct {
    // Size of the word records from which offsets into them take 8 bytes. The records here are 20
    // bytes, so 21 keeps the definition's source offset at 4 bytes and 20 widens it.
    uint64_t wordsWide;
    // The same kind of threshold for the definition section: at 20, the definition offsets in the
    // word record and in section 5 grow to 8 bytes, while the source offset inside the definition
    // stays at 4.
    uint64_t otherWide;
    std::string records;
    std::string definitions;
    std::string translations;
  } cases[] = {
      {21, 21, "\x44" + Be(3, 4) + Scrambled("cat", 0) + Be(0, 4) + Be(1, 4) + Be(0, 4),
       std::string(1, '\0') + Be(0, 4) + Be(7, 4) + Scrambled("le chat", 0) + Be(0, 4), Be(0, 4)},
      {20, 100, "\x44" + Be(3, 4) + Scrambled("cat", 0) + Be(0, 4) + Be(1, 4) + Be(0, 4),
       std::string(1, '\0') + Be(0, 8) + Be(7, 4) + Scrambled("le chat", 0) + Be(0, 4), Be(0, 4)},
      {100, 20, "\x44" + Be(3, 4) + Scrambled("cat", 0) + Be(0, 4) + Be(1, 4) + Be(0, 8),
       std::string(1, '\0') + Be(0, 4) + Be(7, 4) + Scrambled("le chat", 0) + Be(0, 4), Be(0, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wordsWide);
    auto builder = NewBuilder();
    SetWestern(*builder);
    SLookupBuilderLimits limits;
    limits.wordRecordsWide = c.wordsWide;
    limits.otherWide = c.otherWide;
    builder->SetLimitsForTesting(limits);
    Add(*builder, "cat", "le chat");
    builder->Complete();
    const std::string file = Get("out.tvd");
    EXPECT_EQ(Section(file, 12), c.records);
    EXPECT_EQ(Section(file, 13), c.definitions);
    EXPECT_EQ(Section(file, 5), c.translations);
  }
}

TEST_F(TVDWriterFaults, FailedWriteDeletesTheOutputAndKeepsThePreviousFile) {
  for (const bool previous : {false, true}) {
    SCOPED_TRACE(previous);
    if (previous) {
      Put("out.tvd", "previous glossary");
    }
    // Declared outside the builder's scope, so the builder is destroyed, and does its cleaning up,
    // while the faulty environment is still in place. The earlier file was put there before the
    // faults could reach it.
    CFaultyFileEnvironment faulty(SystemFileEnvironment());
    CScopedFileEnvironment scope(faulty);
    {
      auto builder = NewBuilder();
      SetWestern(*builder);
      Add(*builder, "cat", "le chat");
      faulty.FailWrite(1);
      EXPECT_THROW(builder->Complete(), CWriteFailureException);
    }
    // A failed build may neither touch an earlier out.tvd nor leave a partial file beside it.
    EXPECT_EQ(Files(), previous ? std::vector<std::string>{"out.tvd"} : std::vector<std::string>{});
    if (previous) {
      EXPECT_EQ(Get("out.tvd"), "previous glossary");
    }
  }
}

// The definitions are written by a second writer on a thread of its own
// while the word records are written: a failure of any write, on either
// thread, fails the build the same way and leaves nothing behind, and a
// build that the fault misses writes what a build without faults writes.
TEST_F(TVDWriterFaults, AWriteFailingOnEitherWriterFailsTheBuildAndLeavesNoOutput) {
  auto build = [&] {
    auto builder = NewBuilder();
    SetWestern(*builder);
    // 200 texts of 2000 bytes make 400,000 bytes of definitions before any framing, which is why
    // the whole file must come out larger than that.
    for (int i = 0; i < 200; ++i) {
      Add(*builder, "word" + std::to_string(i), std::string(2000, static_cast<char>('a' + i % 26)));
    }
    builder->Complete();
  };
  build();
  const std::string whole = Get("out.tvd");
  ASSERT_GT(whole.size(), 400000u);
  bool missed = false;
  // Fails the first write, then the second, and so on, until a build finishes because it makes
  // fewer than nth writes. By then each write has failed once; the bound of 20 ends the test
  // should the fault never be missed.
  for (int nth = 1; !missed; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, 20);
    // The file of the fault-free build has to go before the first round, or the empty-folder check
    // below could not hold.
    FileEnvironment().Remove(P("out.tvd"));
    CFaultyFileEnvironment faulty(SystemFileEnvironment());
    CScopedFileEnvironment scope(faulty);
    faulty.FailWrite(nth);
    try {
      build();
      missed = true;
      EXPECT_TRUE(Get("out.tvd") == whole);
    } catch (const CWriteFailureException&) {
      // The builder inside build() was destroyed during unwinding, before this handler runs. An
      // exception of another type is not caught and fails the test.
      EXPECT_TRUE(Files().empty());
    }
  }
}

}  // namespace
