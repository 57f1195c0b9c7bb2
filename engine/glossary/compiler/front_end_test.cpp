// The compiler's front end without the writer's work: the alternates
// decoders, the sorted-array searches, the queue of inputs, the file copy
// and the installer's result codes.

#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/compiler/compiler_test_support.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"
#include "engine/glossary/compiler/sorted_array_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The length is passed explicitly because the blocks contain zero bytes, at which a plain C string
// would end.
SCommonStringPointer Bytes(const std::string& text) {
  return SCommonStringPointer(text.data(), static_cast<int32_t>(text.size()));
}

std::vector<std::string> Strings(const MBAlternatesVector& forms) {
  return std::vector<std::string>(forms.begin(), forms.end());
}

// The text taken from whatever the step throws. The fixed text for a step that throws nothing
// makes a missing exception fail the comparison instead of passing unnoticed.
std::wstring MessageOf(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    return TakeThrownText();
  }
  return L"(nothing thrown)";
}

// A short block is a run of forms, each after a one-byte length. A long block starts with a
// four-byte big-endian count, and each form follows a four-byte length. The refused cases cut a
// block inside each of these numbers, or let a number promise more than the block holds.
TEST(AlternatesDecoders, DecodeBothFormsAndRefuseAnythingThatRunsPastTheBlock) {
  struct SCase {
    bool longForm;
    std::string block;
    std::vector<std::string> forms;  // empty with bad: refused
    bool bad;
  };
  // The three high zero bytes of a small four-byte number: L followed by 02 reads as 2. The
  // explicit length 3 is needed, as construction from the bare literal would stop at the first
  // zero.
  const std::string L = std::string("\0\0\0", 3);
  // Lengths and letters stand in separate literals because a hex escape takes every hex digit
  // after it: written as one literal, 03 and abc would become a single oversized escape.
  const std::vector<SCase> cases = {
      {false, "", {}, false},
      {false, "\x03" "abc" "\x01" "d", {"abc", "d"}, false},
      {false, std::string("\x00", 1), {""}, false},
      {false, "\x04" "abc", {}, true},
      {false, "\x01" "a" "\x02", {}, true},
      {true, "", {}, false},
      {true, std::string("\0\0\0\0", 4), {}, false},
      {true, L + "\x02" + L + "\x02" "ab" + L + "\x01" "c", {"ab", "c"}, false},
      {true, std::string("\0\0", 2), {}, true},                  // a cut count
      {true, L + "\x03" + L + "\x01" "a", {}, true},             // a count beyond the block
      {true, L + "\x01" + L + "\x05" "abc", {}, true},           // a length beyond the block
      {true, L + "\x02" + L + "\x01" "a" + std::string("\0\0", 2), {}, true},  // a cut length
      {true, std::string("\x7F\xFF\xFF\xFF", 4), {}, true},      // an absurd count allocates nothing
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.block));
    MBAlternatesVector forms;
    // A leftover entry shows that decoding replaces the vector's contents; a decoder that only
    // appended would fail even the empty block.
    forms.emplace_back("stale");
    auto decode = [&] {
      if (c.longForm) {
        GetLongRecordAlternatesVector(Bytes(c.block), forms);
      } else {
        GetShortRecordAlternatesVector(Bytes(c.block), forms);
      }
    };
    // For refused blocks only the message is checked, not what the vector holds after the throw.
    if (c.bad) {
      EXPECT_EQ(MessageOf(decode), L"Bad alternate form length");
    } else {
      decode();
      EXPECT_EQ(Strings(forms), c.forms);
    }
  }
}

// Compares both searches with std::binary_search on random arrays. A search that finds nothing
// returns the array's end, first + count, so comparing with the end tells whether the key was
// found.
TEST(SortedArrayFind, BothSearchesFindEveryKeyAndNothingElse) {
  // The fixed seed gives the same arrays on every run, so a round number in a failure message can
  // be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // Evenly spread, clustered and tiny arrays.
    const int count = round % 10 == 0 ? round % 4 : 1 + static_cast<int>(random() % 300);
    // Every tenth round has 0 or 2 keys (round 20 gives 20 % 4 = 0, round 30 gives 2); the others
    // have 1 to 300.
    std::vector<uint64_t> keys;
    uint64_t key = random() % 5;
    for (int i = 0; i < count; ++i) {
      // Each step is at least 1, so the keys rise strictly and no key occurs twice. Every third
      // round has gaps of 1 to 3. The others mix gaps up to 50 with jumps of 1,000,000, which
      // mislead a search that guesses a position by interpolation.
      key += round % 3 == 0 ? 1 + random() % 3 : (random() % 8 == 0 ? 1000000 : 1 + random() % 50);
      keys.push_back(key);
    }
    const uint64_t* first = keys.data();
    const uint64_t* end = first + keys.size();
    const uint64_t top = keys.empty() ? 10 : keys.back() + 3;
    // Starts at 0, which may lie below the first key, and small arrays are probed up to 3 past the
    // last one. When top exceeds 5000 only every 997th value is tried, to keep the run short.
    for (uint64_t probe = 0; probe <= top; probe += (top > 5000 ? 997 : 1)) {
      const bool present = std::binary_search(keys.begin(), keys.end(), probe);
      const uint64_t* halving = SortedArrayFind(first, count, probe, STrivialKeyExtractor<uint64_t>());
      const uint64_t* guessed = SortedArrayFindLinearGuess(first, count, probe, STrivialKeyExtractor<uint64_t>());
      ASSERT_EQ(halving != end, present) << "round " << round << " key " << probe;
      ASSERT_EQ(guessed != end, present) << "round " << round << " key " << probe;
      if (present) {
        ASSERT_EQ(*halving, probe);
        ASSERT_EQ(*guessed, probe);
      }
    }
    // The coarse probing above can step over most keys, so each one is looked up here once more.
    for (uint64_t k : keys) {
      ASSERT_EQ(*SortedArrayFind(first, count, k, STrivialKeyExtractor<uint64_t>()), k);
      ASSERT_EQ(*SortedArrayFindLinearGuess(first, count, k, STrivialKeyExtractor<uint64_t>()), k);
    }
  }
}

TEST(SortedArrayFind, SearchesConnectionsByTheirOldOffsetAndHandleTheEnds) {
  COldToNewDefinitionVector map;
  // The last member is the vector's size before the push, so entry i carries index i: offset 41
  // has index 3 and offset 900 index 4.
  for (uint64_t offset : {0u, 15u, 40u, 41u, 900u}) {
    map.push_back({offset, 7, static_cast<int32_t>(map.size())});
  }
  const auto* end = map.data() + map.size();
  EXPECT_EQ(SortedArrayFindLinearGuess(map.data(), 5, 41, SOldDefinitionOffsetKeyExtractor())->newDefinitionIndex, 3);
  EXPECT_EQ(SortedArrayFind(map.data(), 5, 0, SOldDefinitionOffsetKeyExtractor())->newDefinitionIndex, 0);
  EXPECT_EQ(SortedArrayFind(map.data(), 5, 900, SOldDefinitionOffsetKeyExtractor())->newDefinitionIndex, 4);
  // 16 falls in the gap between 15 and 40, and 901 below lies past the last key; both must give
  // the end, not a neighbour.
  EXPECT_EQ(SortedArrayFind(map.data(), 5, 16, SOldDefinitionOffsetKeyExtractor()), end);
  EXPECT_EQ(SortedArrayFindLinearGuess(map.data(), 5, 901, SOldDefinitionOffsetKeyExtractor()), end);
  EXPECT_EQ(SortedArrayFind(map.data(), 0, 0, SOldDefinitionOffsetKeyExtractor()), map.data());
  // A negative count is treated as an empty array: the result is its start, not the address one
  // entry before it.
  EXPECT_EQ(SortedArrayFind(map.data(), -1, 0, SOldDefinitionOffsetKeyExtractor()), map.data());
}

class FrontEndTest : public ScratchFolderTest {
protected:
  // The path is the same for every input, so the differing results in the test below come from the
  // kind, the URI and the versions.
  static SInputFileBasicProperties Input(int kind, const char* uri, int from, int to) {
    SInputFileBasicProperties input;
    input.InputFileType = kind;
    input.GlossaryURI = uri;
    input.FromVersionID = from;
    input.ToVersionID = to;
    input.FilePath = L"/nowhere/x.tvg";
    return input;
  }
  compiler_test::CSilentProgress progress_;
};

// The calls build on each other. The one accepted first input sets the queue to glossary u at
// version 4, and the refusals after it are judged against that state.
TEST_F(FrontEndTest, RefusedInputsGiveTheirCodeAndLeaveTheQueueUnchanged) {
  CLookupGlossaryBuilder builder(W(P("out.tvd")), nullptr, progress_);
  // The queue is empty and the input starts from version 3; the same kind starting from 0 is
  // accepted below.
  EXPECT_EQ(builder.AddInputFile(Input(1, "u", 3, 4)), 2);  // an update cannot come first
  EXPECT_EQ(builder.AddInputFile(Input(0, "u", 0, 4)), 4);  // not a glossary
  EXPECT_TRUE(builder.GetInputs().empty());
  EXPECT_EQ(builder.AddInputFile(Input(1, "u", 0, 4)), 0);
  // The versions would continue, 4 to 5, so only the different URI can be the cause of the
  // refusal.
  EXPECT_EQ(builder.AddInputFile(Input(1, "v", 4, 5)), 1);  // another glossary
  EXPECT_EQ(builder.AddInputFile(Input(1, "u", 5, 6)), 3);  // versions do not continue
  // URI and versions both fit here, which shows that the kind is checked before them.
  EXPECT_EQ(builder.AddInputFile(Input(0, "u", 4, 5)), 4);  // file kind first
  EXPECT_EQ(builder.GetInputs().size(), 1u);
  // Continues exactly where the queue ends, at version 4, and kind 2 is accepted as well as kind
  // 1.
  EXPECT_EQ(builder.AddInputFile(Input(2, "u", 4, 5)), 0);
  EXPECT_EQ(builder.GetInputs().size(), 2u);
}

TEST_F(FrontEndTest, CopiesAFileWholeWithItsTimeAndLeavesNothingWhenItCannot) {
  CLookupGlossaryBuilder builder(W(P("out.tvd")), nullptr, progress_);
  // 17 bytes past 3 MiB, so that a copy made in power-of-two chunks has to handle a short last
  // one.
  std::string content(3 * 1048576 + 17, '\0');
  for (size_t i = 0; i < content.size(); ++i) {
    // The pattern repeats every 251 bytes, which does not divide a power-of-two chunk size, so a
    // chunk that is repeated or misplaced changes the content.
    content[i] = static_cast<char>(i * 131 % 251);
  }
  Put("source.tvd", content);
  // Set after the file is written, since writing would move the time again.
  SetModified("source.tvd", 1500000000);
  builder.CopyFileByPath(W(P("source.tvd")), W(P("copy.tvd")));
  EXPECT_EQ(Get("copy.tvd"), content);
  EXPECT_EQ(Modified("copy.tvd"), 1500000000);

  // The same path: untouched.
  builder.CopyFileByPath(W(P("source.tvd")), W(P("source.tvd")));
  EXPECT_EQ(Get("source.tvd"), content);
  // The same file under another name is read whole before it is replaced.
  builder.CopyFileByPath(W(P("source.tvd")), W(root_ + "./source.tvd"));
  EXPECT_EQ(Get("source.tvd"), content);

  // A source that cannot be opened is a failure, not a success.
  int code = 0;
  // This failure is thrown as a plain int. Any other type would escape the handler and fail the
  // test.
  try {
    builder.CopyFileByPath(W(P("missing.tvd")), W(P("new.tvd")));
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(static_cast<uint32_t>(code), 0xC0BB001Du);
  // The source has to be opened before the target is created, or an empty file would be left
  // behind here.
  EXPECT_FALSE(Exists("new.tvd"));
  // So is a target that cannot be made.
  bool writeFailure = false;
  try {
    builder.CopyFileByPath(W(P("source.tvd")), W(P("no-folder/new.tvd")));
  } catch (const CWriteFailureException& failure) {
    writeFailure = failure.GetWriterType() == BWriter::file;
  }
  EXPECT_TRUE(writeFailure);
}

// Runs 4000 random calls on the file and on a plain string that models its contents, and compares
// results and positions after each. About half are writes, three in ten reads, and the rest moves
// to the end or elsewhere.
TEST_F(FrontEndTest, TheScratchFileReadsBackWhatWasWrittenWhateverTheOrderOfCalls) {
  CBufferedScratchFile file(W(P("scratch.tmp")));
  std::string model;
  std::mt19937 random(11);
  int64_t position = 0;
  for (int step = 0; step < 4000; ++step) {
    const int what = static_cast<int>(random() % 10);
    if (what < 5) {  // a write, mostly appended, now and then over earlier bytes
      // Mostly 0 to 39 bytes, so that many writes gather before one goes out; every 500th step may
      // write up to 299,999. A length of 0 is drawn too and must return 0.
      const int length = static_cast<int>(random() % (step % 500 == 0 ? 300000 : 40));
      std::string bytes(static_cast<size_t>(length), '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      ASSERT_EQ(file.WriteBytes(bytes.data(), length), length);
      // The position never lies past the model's end, so growing it here leaves no gap between old
      // and new bytes.
      if (model.size() < static_cast<size_t>(position) + bytes.size()) model.resize(position + bytes.size());
      model.replace(static_cast<size_t>(position), bytes.size(), bytes);
      position += length;
    } else if (what < 8) {  // a read somewhere
      position = model.empty() ? 0 : static_cast<int64_t>(random() % model.size());
      file.SetPosition(position);
      // Mostly under 60 bytes, which a 65,536-byte window can answer; every 700th step may ask for
      // more than the window and so take the direct path.
      const int want = static_cast<int>(random() % (step % 700 == 0 ? 100000 : 60));
      std::string got(static_cast<size_t>(want), '\0');
      const int read = file.ReadBytes(got.data(), want);
      // A read that crosses the end returns what is there: with 100 bytes in the file, 30 asked
      // for at 90 gives 10.
      const int expected = static_cast<int>(std::min<int64_t>(want, static_cast<int64_t>(model.size()) - position));
      ASSERT_EQ(read, expected) << step;
      ASSERT_EQ(got.substr(0, static_cast<size_t>(read)), model.substr(static_cast<size_t>(position), static_cast<size_t>(read))) << step;
      position += read;
    } else if (what == 8) {
      position = file.SeekToEnd();
      ASSERT_EQ(position, static_cast<int64_t>(model.size()));
    } else {
      position = model.empty() ? 0 : static_cast<int64_t>(random() % model.size());
      // A move with no read after it lets the next write land in the middle of the file, away from
      // the bytes still kept.
      file.SetPosition(position);
    }
    ASSERT_EQ(file.GetPosition(), position);
  }
  // The size comes from the base class, which does not see kept bytes, so they have to be written
  // first.
  file.Flush();
  EXPECT_EQ(file.GetSize(), static_cast<long long>(model.size()));
  // On disk the bytes are masked.
  EXPECT_NE(Get("scratch.tmp"), model);
}

// Each result of AddInputFile has one code and at most one message. Results 1 and 4 share both, so
// the installer's report does not tell them apart.
TEST(InstallationReport, MapsQueueRefusalsToTheInstallersCodes) {
  struct SCase {
    int32_t result;
    uint32_t code;
    std::vector<std::wstring> messages;
  };
  const std::vector<SCase> cases = {
      {0, 0, {}},
      {1, 0xC0BB000C, {L"Unidentified file: \"/g/x.tvg\"."}},
      {2, 0xC0B6005B, {L"Differential glossary installation is not allowed: \"/g/x.tvg\"."}},
      {3, 0xC0BB000F, {L"Differential glossary version does not match existing version: ( file: /g/x.tvg )"}},
      {4, 0xC0BB000C, {L"Unidentified file: \"/g/x.tvg\"."}},
  };
  for (const SCase& c : cases) {
    std::vector<std::wstring> messages;
    const int32_t code = MapAddInputFileResult(c.result, L"/g/x.tvg", [&](int32_t, const TVO::BaseString<wchar_t>& text) {
      messages.emplace_back(text.c_str());
    });
    EXPECT_EQ(static_cast<uint32_t>(code), c.code) << c.result;
    EXPECT_EQ(messages, c.messages) << c.result;
  }
}

// Each case throws one kind of failure from a step and expects the code and the messages in order.
// A memory writer's failure gets the same code as an allocation failure, while a file writer's has
// its own and adds the disk space message. The two-number exception takes the recommended size
// first, but the minimal one is reported first.
TEST(InstallationReport, MapsEveryKindOfCompilerFailure) {
  struct SCase {
    std::function<void()> fail;
    uint32_t code;
    std::vector<std::wstring> messages;
  };
  const std::vector<SCase> cases = {
      {[] {}, 0, {}},
      {[] { throw new BString("Bad tvg record"); }, 0xC0BB0017,
       {L"General glossary installation failure: Bad tvg record."}},
      {[] { throw new BWString(L"Bad alternate form length"); }, 0xC0BB0017,
       {L"General glossary installation failure: Bad alternate form length."}},
      {[] { throw static_cast<int>(0xC0BB001Du); }, 0xC0BB001D, {L"Failed to read file."}},
      {[] { throw COutOfMemoryException(); }, 0xC0B60042, {L"Memory allocation error."}},
      {[] { throw COutOfMemoryException(2000000, 1234567); }, 0xC0B60042,
       {L"Memory allocation error.", L"Minimal memory requirements for installing this glossary: 1,234,567 bytes.",
        L"Recommended available memory for installing this glossary: 2,000,000 bytes."}},
      {[] { throw CWriteFailureException(BWriter::file, L"/g/out.tvd"); }, 0xC0BB001E,
       {L"Writing failed to object: type=file ; id=/g/out.tvd", L"Not enough disk space for file output."}},
      {[] { throw CWriteFailureException(BWriter::memory, L"buffer"); }, 0xC0B60042,
       {L"Writing failed to object: type=memory ; id=buffer"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // A fresh list for each case, so that messages cannot carry over from the one before.
    std::vector<std::wstring> messages;
    const int32_t code = RunInstallationStep(cases[i].fail, [&](int32_t, const TVO::BaseString<wchar_t>& text) {
      messages.emplace_back(text.c_str());
    });
    EXPECT_EQ(static_cast<uint32_t>(code), cases[i].code) << i;
    EXPECT_EQ(messages, cases[i].messages) << i;
  }
}

TEST(InstallationReport, TheBuilderLogWritesWarningsWithTheirNumber) {
  std::vector<std::wstring> messages;
  // Made with new and ended by Release, so it must not be deleted or used after that call. The
  // callback fills messages by reference, which therefore has to outlive the log.
  auto* log = new CBuilderLogReport([&](int32_t code, const TVO::BaseString<wchar_t>& text) {
    EXPECT_EQ(static_cast<uint32_t>(code), 0x80BB0005u);
    messages.emplace_back(text.c_str());
  });
  BSTRKeeper text(AllocateBSTR(TVO::BaseString<wchar_t>(L"Memory allocation failed")));
  log->AddWarning(9002, text.Get());
  // Read before Release, which gives up the last reference and returns 0.
  EXPECT_EQ(log->GetWarningCount(), 1);
  EXPECT_EQ(log->Release(), 0u);
  EXPECT_EQ(messages, std::vector<std::wstring>{L"Warning 9002: Memory allocation failed."});
}

}  // namespace
