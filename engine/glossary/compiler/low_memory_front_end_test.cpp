// The compiler front end in low-memory mode: glossary source files give the
// same bytes as in memory, a recompiled compiled glossary the same content,
// and running out of memory falls back from in memory to low memory to the
// estimate, leaving nothing behind.

#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/compiler/compiler_test_seams.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"
#include "engine/glossary/source/input_file_analysis.h"
#include "engine/glossary/source/tvg_test_support.h"
#include "engine/glossary/testing/recording_glossary_log.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <stdlib.h>

namespace {

using TVGWriter::CTVGRecordBuffer;
using BuildMode = CLookupGlossaryBuilder::OperationMode;

// Swallows the progress figures; the builder takes its report by reference and so always needs
// one.
class QuietProgress : public CStackBasedProgressReport {
protected:
  void SetGlobalProgress(double) override {}
};

// Both overloads copy by length, so zero bytes inside a term or definition stay in the comparison.
std::string Text(const TVO::BaseString<char>& text) { return std::string(text.data(), text.size()); }
std::string Text(const CBufferPointer& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.Get()), bytes.GetLength());
}

// Terms with their definition blocks and the other terms of each record.
std::multiset<std::string> Content(const std::string& path) {
  // A multiset ignores the order in which terms are read but still notices a term that appears
  // twice. A record becomes one line: the term, an optional case mark, the definition and then the
  // other terms, each after a bar.
  std::multiset<std::string> content;
  // The path is widened byte by byte, which is right for ASCII paths only.
  CTVDFileInterpreter reader(WString(std::wstring(path.begin(), path.end()).c_str()), nullptr);
  reader.PrepareForGlossaryExtraction(true);
  TVO::BaseString<char> term;
  std::vector<TVO::BaseString<char>> others;
  CBufferPointer value;
  bool caseSensitive = false, longForm = false;
  while (reader.ReadTerm(term, caseSensitive, others, value, longForm)) {
    std::string line = Text(term) + (caseSensitive ? " [cs]" : "") + " = " + Text(value);
    for (const auto& other : others) {
      line += " | " + Text(other);
    }
    content.insert(line);
  }
  return content;
}

std::vector<std::string> ScratchFiles() {
  std::vector<std::string> names;
  const WString& folder = TemporaryStorage::Get()->GetTemporaryFolder();
  const std::string path(folder.c_str(), folder.c_str() + folder.size());
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // The folder's lock entries are left out, as they are not scratch files of a build; rfind
      // with position 0 is a prefix test.
      if (name != "." && name != ".." && name.rfind("FolderLock_", 0) != 0) {
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  return names;
}

// Gives each test its own log and progress report, while the public key, the phonetic data and the
// temporary folder are set once for the suite.
class LowMemoryFrontEnd : public ScratchFolderTest {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    const std::string data = TVO_TEST_METAPHONE_DAT;
    CMetaphone::Get().SetDataFilePath(WString(std::wstring(data.begin(), data.end()).c_str()));
    // The static initializer makes the folder once per process. The call to mkdtemp replaces the
    // six X characters in place, which is why it gets the string's own buffer.
    static const std::string folder = [] {
      std::string pattern = testing::TempDir() + "lowfrontXXXXXX";
      EXPECT_NE(mkdtemp(pattern.data()), nullptr);
      return pattern;
    }();
    TemporaryStorage::SetTemporaryFolder(WString(std::wstring(folder.begin(), folder.end()).c_str()));
    ASSERT_TRUE(TemporaryStorage::Get()->IsReady());
  }
  void TearDown() override {
    // The tests' builders are local and already destroyed here, so a file still listed was left
    // behind by a build.
    EXPECT_TRUE(ScratchFiles().empty());
    ScratchFolderTest::TearDown();
  }

  static SInputFileBasicProperties Analyse(const std::string& path) {
    SInputFileBasicProperties properties;
    EXPECT_TRUE(AnalyzeInputFile(properties, W(path), nullptr, nullptr, nullptr)) << path;
    properties.FilePath = W(path);
    return properties;
  }

  // Compiles the chain; the installation's result code.
  int32_t Compile(const std::vector<std::string>& inputs, const std::string& output, BuildMode mode) {
    // Being local, the builder takes its scratch file with it on return, before any check of the
    // folder.
    CLookupGlossaryBuilder builder(W(output), &log_, progress_);
    for (const std::string& input : inputs) {
      const int32_t queued = builder.AddInputFile(Analyse(input));
      // A refused input ends the call with its mapped code, and nothing is built.
      if (queued != 0) {
        return MapAddInputFileResult(queued, W(input));
      }
    }
    const int32_t result = RunInstallationStep([&] {
      if (mode == CLookupGlossaryBuilder::kAutomatic) {
        builder.Build();
      } else {
        builder.Build(mode);
      }
    });
    // Close runs even after a failed build, but the build's own code takes precedence over the one
    // from closing.
    const int32_t closed = RunInstallationStep([&] { builder.Close(); });
    return result != 0 ? result : closed;
  }

  void WriteSource(const std::string& name, uint32_t fromVersion, uint32_t toVersion,
                   const std::function<void(CTVGRecordBuffer&)>& records) {
    CTVGRecordBuffer r;
    // Version 0 leaves the record out, which makes a full glossary; any other value makes an
    // update. Both kinds carry the same URI, as AddInputFile demands of a chain.
    if (fromVersion != 0) {
      r.FromVersion(fromVersion);
    }
    TVGTest::WordListInformation(r, "Animals", "urn:animals", toVersion);
    records(r);
    r.EndOfRecords();
    TVGTest::WriteFile(P(name), r.Bytes());
  }

  // A full source with expressions, marks, identifiers and case pairs, and
  // an update that deletes and replaces.
  void WriteChain() {
    // Ten records, among them a pair that differs only in case. This source ends at version 1,
    // where the update begins, so the two can be queued together.
    WriteSource("full.tvg", 0, 1, [](CTVGRecordBuffer& r) {
      r.LongWord(0, "cat", "Katze");
      r.LongWord(0, "dog", "Hund", "", {"hound"});
      r.LongWord(0, "big cat", "Raubkatze");
      r.LongWord(0, "take /off", "abheben");
      r.LongWord(0, "/take", "nehmen");
      r.LongWord(0, "bank$2$", "Ufer");
      r.LongWord(0, "river bank$2$", "Flussufer");
      r.LongWord(0, "Turkey", "T\xc3\xbcrkei");
      r.LongWord(0, "turkey", "Truthahn");
      r.LongWord(0, "owl", "Eule");
    });
    WriteSource("update.tvg", 1, 2, [](CTVGRecordBuffer& r) {
      // Deleting "cat" and adding it again is a replacement, "dog" and "big cat" go for good, and
      // "lynx" is new.
      r.DeletedLongWord(0, "dog");
      r.DeletedLongWord(0, "cat");
      r.LongWord(0, "cat", "Kater");
      r.DeletedLongWord(0, "big cat");
      r.LongWord(0, "lynx", "Luchs");
    });
  }

  // The log collects warnings over a whole test, so a test with several builds has to compare
  // counts from before and after.
  int Count9002() const {
    int count = 0;
    for (const auto& warning : log_.Warnings()) {
      count += warning.code == 9002 ? 1 : 0;
    }
    return count;
  }

  QuietProgress progress_;
  CRecordingGlossaryLog log_;
};

TEST_F(LowMemoryFrontEnd, SourceFilesGiveTheSameBytesInBothModes) {
  WriteChain();
  // The three chains are the sample glossary, a full source alone and a full source with an
  // update.
  const std::vector<std::vector<std::string>> chains = {
      {TVO_SAMPLE_GLOSSARY}, {P("full.tvg")}, {P("full.tvg"), P("update.tvg")}};
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.back());
    ASSERT_EQ(Compile(chain, P("mode0.tvd"), CLookupGlossaryBuilder::kInMemory), 0);
    ASSERT_EQ(Compile(chain, P("mode1.tvd"), CLookupGlossaryBuilder::kLowMemory), 0);
    const std::string inMemory = Get("mode0.tvd");
    // Without this check two empty files would pass as equal. The comparison below uses
    // EXPECT_TRUE so that a mismatch does not print both binary files.
    ASSERT_GT(inMemory.size(), 376u);
    EXPECT_TRUE(inMemory == Get("mode1.tvd"));
  }
}

TEST_F(LowMemoryFrontEnd, ARecompiledGlossaryKeepsItsExpressionsAndMarksInLowMemory) {
  WriteChain();
  ASSERT_EQ(Compile({P("full.tvg")}, P("installed.tvd"), CLookupGlossaryBuilder::kInMemory), 0);
  // The update is needed here: a compiled glossary alone can be copied without either mode's
  // writer running.
  ASSERT_EQ(Compile({P("installed.tvd"), P("update.tvg")}, P("mode0.tvd"), CLookupGlossaryBuilder::kInMemory), 0);
  ASSERT_EQ(Compile({P("installed.tvd"), P("update.tvg")}, P("mode1.tvd"), CLookupGlossaryBuilder::kLowMemory), 0);
  const std::multiset<std::string> inMemory = Content(P("mode0.tvd"));
  EXPECT_EQ(Content(P("mode1.tvd")), inMemory);
  // Equal content does not show that marks and expressions survived, as both modes could have lost
  // them. Finding them in the in-memory result settles it for both, given the comparison above.
  bool mark = false;
  bool expression = false;
  for (const std::string& line : inMemory) {
    mark = mark || line.rfind("take /off = ", 0) == 0;
    expression = expression || line.rfind("river bank$2$ = ", 0) == 0;
  }
  EXPECT_TRUE(mark);
  EXPECT_TRUE(expression);
}

TEST_F(LowMemoryFrontEnd, RunningOutOfMemoryFallsBackModeByMode) {
  WriteChain();
  ASSERT_EQ(Compile({P("full.tvg"), P("update.tvg")}, P("reference.tvd"), CLookupGlossaryBuilder::kInMemory), 0);

  {
    // In memory fails: one warning, and the low-memory build writes the
    // same glossary.
    CScopedStrategyAllocationFailures failing(1u << 0);
    // Automatic mode goes through Build(), the only route that catches the failure and tries the
    // next mode.
    ASSERT_EQ(Compile({P("full.tvg"), P("update.tvg")}, P("fallback.tvd"), CLookupGlossaryBuilder::kAutomatic), 0);
    // The reference build named its mode and succeeded, so the one warning comes from this
    // fallback.
    EXPECT_EQ(Count9002(), 1);
    EXPECT_TRUE(Get("fallback.tvd") == Get("reference.tvd"));
  }
  {
    // The low-memory build alone fails cleanly.
    CScopedStrategyAllocationFailures failing(1u << 1);
    // A mode named explicitly has no fallback, so its failure is final and no output may appear.
    EXPECT_NE(Compile({P("full.tvg")}, P("low.tvd"), CLookupGlossaryBuilder::kLowMemory), 0);
    EXPECT_FALSE(Exists("low.tvd"));
    EXPECT_TRUE(ScratchFiles().empty());
  }
  {
    // Both fail: the estimate's two figures come with the failure.
    CScopedStrategyAllocationFailures failing((1u << 0) | (1u << 1));
    // The first block already logged a warning, so only the difference counts here.
    const int before = Count9002();
    bool estimated = false;
    {
      // The builder is used directly because Compile returns only a result code, and the memory
      // figures travel in the exception. The inner block destroys it before the folder is checked.
      CLookupGlossaryBuilder builder(W(P("none.tvd")), &log_, progress_);
      ASSERT_EQ(builder.AddInputFile(Analyse(P("full.tvg"))), 0);
      ASSERT_EQ(builder.AddInputFile(Analyse(P("update.tvg"))), 0);
      try {
        builder.Build();
      } catch (const COutOfMemoryException& failure) {
        // The checks in this handler run only if the exception arrives; the flag makes a build
        // that throws nothing fail the test too.
        estimated = true;
        EXPECT_GT(failure.GetRecommendedMemory(), 0u);
        EXPECT_GT(failure.GetMinimalMemory(), 0u);
      }
      builder.Close();
    }
    EXPECT_TRUE(estimated);
    // Only the step from in-memory to low memory warns; going on to the estimate adds no second
    // warning.
    EXPECT_EQ(Count9002() - before, 1);
    EXPECT_FALSE(Exists("none.tvd"));
    EXPECT_TRUE(ScratchFiles().empty());
  }
}

}  // namespace
