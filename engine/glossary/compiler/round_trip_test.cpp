// Glossaries compiled by the front end and read back through the compiled
// glossary reader: a whole FreeDict glossary, update chains, an old-format
// input, a copied current one, and failures that must leave no output.

#include "platform/files/testing/file_environment_doubles.h"
#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/compiler/compiler_test_support.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/source/input_file_analysis.h"
#include "engine/glossary/source/tvg_test_support.h"
#include "engine/glossary/testing/recording_glossary_log.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"
#include "tools/tvddump/content_dump.h"
#include "tools/tvddump/tvd_dump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using TVGWriter::CTVGRecordBuffer;

// Appends the lowest `width` bytes of the value, most significant first: Be(0x8000) gives the
// bytes 00 00 80 00. Higher bytes are dropped without notice, and a width above 4 must not be
// passed, because shifting a 32-bit value by 32 or more is undefined.
std::string Be(uint32_t value, int width = 4) {
  std::string bytes;
  for (int i = width - 1; i >= 0; --i) {
    bytes += static_cast<char>(value >> (8 * i));
  }
  return bytes;
}

// Both overloads copy by length and not up to a terminator, since definition blocks contain zero
// bytes in their length fields.
std::string Text(const TVO::BaseString<char>& text) { return std::string(text.data(), text.size()); }
std::string Text(const CBufferPointer& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.Get()), bytes.GetLength());
}

// Everything a glossary source file holds, as its records give it.
struct SSourceContent : IGlossaryRecordsHandler {
  std::map<int, std::string> properties;
  // A multiset, so that a definition given twice for the same term has to come back twice.
  std::multiset<std::pair<std::string, std::string>> definitions;  // term, definition block
  std::map<std::string, std::string> files;
  bool HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length) override {
    properties[id] = std::string(reinterpret_cast<const char*>(data), length);
    return true;
  }
  // Only the term and its definition block are kept; the two numbers and the last string are left
  // out of the comparison.
  bool HandleWord(int, int, const SCommonStringPointer& term, const SCommonStringPointer& definition,
                  const SCommonStringPointer&) override {
    definitions.emplace(std::string(term.text, static_cast<size_t>(term.length)),
                        std::string(definition.text, static_cast<size_t>(definition.length)));
    return true;
  }
  bool HandleFile(const SCommonStringPointer& name, const unsigned char* data, uint32_t length) override {
    files[std::string(name.text, static_cast<size_t>(name.length))] =
        std::string(reinterpret_cast<const char*>(data), length);
    return true;
  }
};

// Everything a compiled glossary holds, as its reader gives it back.
struct SCompiledContent {
  std::map<int, std::string> properties;
  std::multiset<std::pair<std::string, std::string>> definitions;  // main term, definition block
  std::multiset<std::string> otherTerms;
  std::map<std::string, std::string> files;
  uint32_t compilerVersion = 0;
  std::string phoneticRules;
};

// Drains the reader in one pass: header values, properties, embedded files, then terms until
// ReadTerm returns false. The path is widened character by character without decoding, so it must
// be plain ASCII.
SCompiledContent ReadCompiled(const std::string& path) {
  SCompiledContent content;
  CTVDFileInterpreter reader(WString(std::wstring(path.begin(), path.end()).c_str()), nullptr);
  reader.PrepareForGlossaryExtraction(true);
  content.compilerVersion = reader.GetCompilerVersion();
  content.phoneticRules = reader.GetPhoneticRules();
  // One buffer serves properties, files and definitions in turn; Text copies the bytes out before
  // the next call refills it.
  CBufferPointer value;
  for (int id = 0; id < reader.GetNumberOfGlossaryProperties(); ++id) {
    reader.GetGlossaryPropertyBufferByIndex(id, value);
    // The loop index doubles as the property id. An empty value is left out, so in the result an
    // empty property and an absent one look the same.
    if (value.GetLength() > 0) {
      content.properties[id] = Text(value);
    }
  }
  for (uint32_t i = 0; i < reader.GetNumberOfEmbeddedFiles(); ++i) {
    reader.GetFileBufferByIndex(static_cast<int>(i), value);
    content.files[reader.GetFileNameByIndex(static_cast<int>(i))] = Text(value);
  }
  TVO::BaseString<char> term;
  std::vector<TVO::BaseString<char>> others;
  bool caseSensitive = false, longForm = false;
  while (reader.ReadTerm(term, caseSensitive, others, value, longForm)) {
    content.definitions.emplace(Text(term), Text(value));
    // The other terms go into one flat set, which no longer tells which main term they belonged
    // to.
    for (const auto& other : others) {
      content.otherTerms.insert(Text(other));
    }
  }
  return content;
}

STVDFixtureDefinition Def(const std::string& text) {
  STVDFixtureDefinition definition;
  definition.text = text;
  return definition;
}

// The definition block of a long word record: text and term properties.
std::string Block(const std::string& text, const std::string& properties = {}) {
  // Each part follows its four-byte length, and the second length is written even when there are
  // no properties. Block("Kater") is 00 00 00 05, the five letters, then 00 00 00 00: 13 bytes in
  // all.
  return Be(static_cast<uint32_t>(text.size())) + text + Be(static_cast<uint32_t>(properties.size())) + properties;
}

// Each test gets a new fixture object and thus an empty log_. Within one test the log is shared by
// all its compilations, so warnings add up across calls of Compile.
class CompilerRoundTrip : public ScratchFolderTest {
protected:
  // The key and the path of the phonetic data are held outside the fixture, so they are set once,
  // before the first test of the suite compiles anything.
  static void SetUpTestSuite() {
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    const std::string data = TVO_TEST_METAPHONE_DAT;
    CMetaphone::Get().SetDataFilePath(WString(std::wstring(data.begin(), data.end()).c_str()));
  }

  static SInputFileBasicProperties Analyse(const std::string& path) {
    SInputFileBasicProperties properties;
    // A function that returns a value cannot use the ASSERT macros, so a failed analysis is
    // recorded as a test failure while the caller still goes on with the properties it gets.
    EXPECT_TRUE(AnalyzeInputFile(properties, W(path), nullptr, nullptr, nullptr)) << path;
    properties.FilePath = W(path);
    return properties;
  }

  // Compiles the chain; the installation's result code.
  int32_t Compile(const std::vector<std::string>& inputs, const std::string& output,
                  CLookupGlossaryBuilder::OperationMode mode = CLookupGlossaryBuilder::kAutomatic,
                  const std::function<void(SInputFileBasicProperties&)>& adjust = {}) {
    CLookupGlossaryBuilder builder(W(output), &log_, progress_);
    // The order of the inputs matters: the full or installed glossary comes first and its updates
    // follow in version order.
    for (const std::string& input : inputs) {
      SInputFileBasicProperties properties = Analyse(input);
      // Lets a test falsify what the analysis found before the builder sees it, such as the number
      // of entries. An empty function changes nothing.
      if (adjust) {
        adjust(properties);
      }
      const int32_t queued = builder.AddInputFile(properties);
      // A refused input ends the attempt before anything is built; its queue result is translated
      // into an installation code, so callers compare one kind of number.
      if (queued != 0) {
        return MapAddInputFileResult(queued, W(input));
      }
    }
    // Running the build as an installation step turns its outcome into a result code that the
    // tests can compare, for example 0xC0BB001E when the disk is full.
    int32_t result = RunInstallationStep([&] {
      if (mode == CLookupGlossaryBuilder::kAutomatic) {
        builder.Build();
      } else {
        builder.Build(mode);
      }
    });
    // Close runs even after a failed build. The build's code wins, and the code from closing is
    // returned only if the build gave 0.
    const int32_t closed = RunInstallationStep([&] { builder.Close(); });
    return result != 0 ? result : closed;
  }

  // A signed source file: the glossary's properties and then its records.
  void WriteSource(const std::string& name, uint32_t fromVersion, uint32_t toVersion,
                   const std::function<void(CTVGRecordBuffer&)>& records) {
    CTVGRecordBuffer r;
    // Version 0 stands for a full glossary, which gets no from-version record. An update from 1 to
    // 2 gets one, and it must precede the glossary information.
    if (fromVersion != 0) {
      r.FromVersion(fromVersion);
    }
    // The title and the URI are the same for every source written here, which is what lets an
    // update match the glossary before it in a chain.
    TVGTest::WordListInformation(r, "Animals", "urn:animals", toVersion);
    records(r);
    r.EndOfRecords();
    TVGTest::WriteFile(P(name), r.Bytes());
  }

  compiler_test::CSilentProgress progress_;
  CRecordingGlossaryLog log_;
};

TEST_F(CompilerRoundTrip, AFreeDictGlossaryReadsBackEntryForEntry) {
  const std::string sample = TVO_SAMPLE_GLOSSARY;
  ASSERT_EQ(Compile({sample}, P("eng-fra.tvd"), CLookupGlossaryBuilder::kInMemory), 0);
  ASSERT_TRUE(Exists("eng-fra.tvd"));
  EXPECT_TRUE(log_.Warnings().empty());

  // The sample is read a second time, directly with the source reader, and that result is the
  // reference for the compiled file.
  SSourceContent source;
  CTVGFileInterpreter tvg(W(sample));
  tvg.Read(source);
  const SCompiledContent compiled = ReadCompiled(P("eng-fra.tvd"));
  EXPECT_EQ(compiled.compilerVersion, 6000u);
  // The rules that keyed the English words sequence, for readers to check.
  std::string rules;
  ASSERT_TRUE(CMetaphone::Get().GetRulesVersion(0, rules));
  EXPECT_EQ(compiled.phoneticRules, rules);
  // Two empty strings would also satisfy the comparison above, so the rules must be shown to
  // exist.
  EXPECT_FALSE(rules.empty());
  // Guards against a source reader that delivers nothing, in which case two empty sets would
  // compare equal.
  EXPECT_GT(source.definitions.size(), 8000u);
  // Every headword with every definition and its term properties; nothing else.
  EXPECT_TRUE(compiled.definitions == source.definitions);
  // The check above compares to a plain bool, so a failure does not print thousands of entries.
  // The differences are worked out here instead, and at most five are shown for each side.
  if (compiled.definitions != source.definitions) {
    std::vector<std::pair<std::string, std::string>> missing, extra;
    // set_difference needs sorted ranges, which multisets provide, and it respects counts: an
    // entry found three times in the source and once in the compiled glossary lands in `missing`
    // twice.
    std::set_difference(source.definitions.begin(), source.definitions.end(), compiled.definitions.begin(),
                        compiled.definitions.end(), std::back_inserter(missing));
    std::set_difference(compiled.definitions.begin(), compiled.definitions.end(), source.definitions.begin(),
                        source.definitions.end(), std::back_inserter(extra));
    for (size_t i = 0; i < std::min<size_t>(5, missing.size()); ++i) {
      ADD_FAILURE() << "missing " << testing::PrintToString(missing[i]);
    }
    for (size_t i = 0; i < std::min<size_t>(5, extra.size()); ++i) {
      ADD_FAILURE() << "extra " << testing::PrintToString(extra[i]);
    }
  }
  // Checked in one direction only: the compiled glossary may hold further properties, but each one
  // from the source must be there unchanged.
  for (const auto& [id, bytes] : source.properties) {
    ASSERT_TRUE(compiled.properties.count(id)) << id;
    EXPECT_EQ(compiled.properties.at(id), bytes) << id;
  }
  EXPECT_EQ(compiled.files, source.files);

  // The dump tool reads the whole file without finding anything damaged.
  std::string dump, error;
  tvddump::SContentOptions options;
  options.properties = options.terms = true;
  ASSERT_EQ(tvddump::DumpGlossaryContent(P("eng-fra.tvd"), options, dump, error), 0) << error;
  EXPECT_EQ(dump.find("! "), std::string::npos);
  EXPECT_NE(dump.find("tvo:Title = English-French FreeDict Dictionary"), std::string::npos);
}

TEST_F(CompilerRoundTrip, TheSearchFindsEveryFreeDictHeadword) {
  const std::string sample = TVO_SAMPLE_GLOSSARY;
  ASSERT_EQ(Compile({sample}, P("eng-fra.tvd"), CLookupGlossaryBuilder::kInMemory), 0);
  SSourceContent source;
  CTVGFileInterpreter tvg(W(sample));
  tvg.Read(source);
  // A word of a term of several words that begins with '/' carries a
  // conjugation mark, which is no part of the term a reader looks up.
  const auto asLookedUp = [](std::string term) {
    // A single word keeps its slash, as in "/off".
    if (term.find(' ') == std::string::npos) return term;
    for (size_t at = 0; at < term.size(); ++at) {
      // Only a slash at the start of a word goes: "take /off" becomes "take off", while the slash
      // in "and/or else" stays. The loop then steps past the character that moved into the gap, so
      // at most one slash is removed per word.
      if (term[at] == '/' && (at == 0 || term[at - 1] == ' ')) term.erase(at, 1);
    }
    return term;
  };
  std::set<std::string> headwords;
  size_t marked = 0;
  for (const auto& entry : source.definitions) {
    const std::string term = asLookedUp(entry.first);
    marked += term != entry.first ? 1 : 0;
    headwords.insert(term);
  }
  ASSERT_GT(headwords.size(), 8000u);
  EXPECT_GT(marked, 0u);  // the sample marks the inflected words of its expressions

  search_test::SAttached attached(P("eng-fra.tvd"));
  ASSERT_EQ(attached.result, 0);
  // Misses are collected so that a failure reports their number and the first one, not a line for
  // each headword.
  std::vector<std::string> missed;
  for (const std::string& headword : headwords) {
    if (!attached.search.DoesTermExist(WideFromUtf8(headword))) {
      missed.push_back(headword);
    }
  }
  EXPECT_TRUE(missed.empty()) << missed.size() << " of " << headwords.size() << " missed, first: \""
                              << (missed.empty() ? "" : missed.front()) << "\"";
  // A search that said yes to everything would pass the loop above; this term must not be found.
  EXPECT_FALSE(attached.search.DoesTermExist(WideFromUtf8("qzxv")));
}

TEST_F(CompilerRoundTrip, UpdatesDeleteWordsReplaceMainTermsAndDeleteFiles) {
  // "hound" is a second term of "dog" and has to vanish with it. "big cat" contains a word that
  // the update deletes and must survive as a term of its own.
  WriteSource("full.tvg", 0, 1, [](CTVGRecordBuffer& r) {
    r.LongWord(0, "cat", "Katze");
    r.LongWord(0, "dog", "Hund", "", {"hound"});
    r.LongWord(0, "big cat", "Raubkatze");
    r.LongWord(0, "owl", "Eule");
    r.File("owl.gif", "GIF89a-owl");
    r.File("cat.gif", "GIF89a-cat");
  });
  // The record order counts: "cat" is deleted and then added again with a new definition, so the
  // result must hold "Kater" and no longer "Katze".
  WriteSource("update.tvg", 1, 2, [](CTVGRecordBuffer& r) {
    r.DeletedLongWord(0, "dog");
    r.DeletedLongWord(0, "cat");
    r.LongWord(0, "cat", "Kater");
    r.DeletedFile("owl.gif");
  });
  const std::multiset<std::pair<std::string, std::string>> expected = {
      {"cat", Block("Kater")}, {"big cat", Block("Raubkatze")}, {"owl", Block("Eule")}};
  const std::map<std::string, std::string> expectedFiles = {{"cat.gif", "GIF89a-cat"}};

  // Source file after source file.
  ASSERT_EQ(Compile({P("full.tvg"), P("update.tvg")}, P("chain.tvd")), 0);
  SCompiledContent chain = ReadCompiled(P("chain.tvd"));
  EXPECT_EQ(chain.definitions, expected);
  EXPECT_EQ(chain.otherTerms.count("dog") + chain.otherTerms.count("hound"), 0u);
  EXPECT_EQ(chain.files, expectedFiles);

  // The installed glossary (compiled) and the update.
  ASSERT_EQ(Compile({P("full.tvg")}, P("installed.tvd")), 0);
  // Four main terms; "hound" is not among them, because it is read back as another term of "dog".
  EXPECT_EQ(ReadCompiled(P("installed.tvd")).definitions.size(), 4u);
  // The same update applied to a compiled base must give the same content as the chain of two
  // source files.
  ASSERT_EQ(Compile({P("installed.tvd"), P("update.tvg")}, P("reinstalled.tvd")), 0);
  SCompiledContent reinstalled = ReadCompiled(P("reinstalled.tvd"));
  EXPECT_EQ(reinstalled.definitions, expected);
  EXPECT_EQ(reinstalled.files, expectedFiles);
  EXPECT_EQ(reinstalled.otherTerms.count("hound"), 0u);

  // An update cannot come first, nor follow another glossary, nor skip a
  // version.
  EXPECT_EQ(static_cast<uint32_t>(Compile({P("update.tvg")}, P("x.tvd"))), 0xC0B6005Bu);
  // The full glossary is at version 1 and this update starts from 2, so the step from 1 to 2 is
  // missing.
  WriteSource("later.tvg", 2, 3, [](CTVGRecordBuffer& r) { r.LongWord(0, "bee", "Biene"); });
  // The codes have their top bit set and are negative as int32_t, hence the cast before comparing.
  EXPECT_EQ(static_cast<uint32_t>(Compile({P("full.tvg"), P("later.tvg")}, P("x.tvd"))), 0xC0BB000Fu);
  EXPECT_FALSE(Exists("x.tvd"));
}

TEST_F(CompilerRoundTrip, AnOldFormatGlossaryIsRecompiledAndACurrentOneCopied) {
  STVDFixture fixture;
  fixture.compilerVersion = 5000;  // short records
  fixture.bytesPerPointer = 3;
  fixture.properties = {{kPropTitle, "Old"}, {kPropGlossaryType, Be(0)}, {kPropSourceCharset, "B"},
                        {kPropTargetCharset, "B"}, {kPropURI, "urn:old"}};
  // "Bank" carries two definitions under one term, and "off" occurs only inside an expression,
  // without an entry of its own.
  fixture.terms = {{"take", 0x40, {Def("nehmen")}},
                   {"take /off", 0x40, {Def("abheben")}},
                   {"Bank", 0x20, {Def("Geldinstitut"), Def("Sitzbank")}}};
  ASSERT_TRUE(WriteTVDFixtureFile(W(P("old.tvd")), BuildTVDFixture(fixture)));
  // The checks below are about short records, so the analysis must first have recognised the input
  // as having them.
  ASSERT_TRUE(Analyse(P("old.tvd")).ShortRecordForms);

  ASSERT_EQ(Compile({P("old.tvd")}, P("new.tvd")), 0);
  const SCompiledContent recompiled = ReadCompiled(P("new.tvd"));
  EXPECT_EQ(recompiled.compilerVersion, 6000u);
  // The two definitions of "Bank" come back as two entries with the same main term.
  const std::multiset<std::pair<std::string, std::string>> expected = {{"take", Block("nehmen")},
                                                                       {"take /off", Block("abheben")},
                                                                       {"Bank", Block("Geldinstitut")},
                                                                       {"Bank", Block("Sitzbank")}};
  EXPECT_EQ(recompiled.definitions, expected);
  EXPECT_EQ(recompiled.properties.at(kPropTitle), "Old");
  // The short records list a word's expressions only on the expression's
  // side; the recompiled words list them themselves.
  std::string words, error;
  tvddump::SDumpOptions section12;
  section12.section = 12;
  ASSERT_EQ(tvddump::DumpTVDFile(P("new.tvd"), section12, words, error), 0) << error;
  // The pattern allows exactly one number in the brackets, as "take" belongs to a single
  // expression. In the expression's own list the slash stays in front of the second word's number.
  EXPECT_THAT(words, testing::ContainsRegex("term \"take\" expressions \\[[0-9]+\\]"));
  EXPECT_THAT(words, testing::ContainsRegex("term \"off\" expressions \\[[0-9]+\\]"));
  EXPECT_THAT(words, testing::ContainsRegex("term \"take /off\" words \\[[0-9]+ /[0-9]+\\]"));

  // The memory estimate reads the old file record by record.
  {
    CLookupGlossaryBuilder builder(W(P("estimate.tvd")), &log_, progress_);
    ASSERT_EQ(builder.AddInputFile(Analyse(P("old.tvd"))), 0);
    builder.Build(CLookupGlossaryBuilder::kMemoryCalculation);
    // The sizes depend on the implementation, so only their relation is checked: something is
    // needed, and the recommendation is not below the minimum.
    uint64_t minimal = 0, recommended = 0;
    builder.GetWriter()->GetRequestedMemorySizes(minimal, recommended);
    EXPECT_GT(minimal, 0u);
    EXPECT_GE(recommended, minimal);
  }
  EXPECT_FALSE(Exists("estimate.tvd"));

  // A current compiled glossary is copied byte for byte with its time.
  SetModified("new.tvd", 1600000000);
  ASSERT_EQ(Compile({P("new.tvd")}, P("copy.tvd")), 0);
  EXPECT_EQ(Get("copy.tvd"), Get("new.tvd"));
  // A newly written file would carry the current time, so this fixed time in the past tells a copy
  // from a rebuild.
  EXPECT_EQ(Modified("copy.tvd"), 1600000000);
}

TEST_F(CompilerRoundTrip, ADefinitionOffsetMissingFromTheInputWarnsAndIsSkipped) {
  STVDFixture fixture;
  // The URI and version 1 are those that update.tvg expects of its predecessor.
  fixture.properties = {{kPropTitle, "Animals"}, {kPropGlossaryType, Be(0x8000)}, {kPropSourceCharset, "U"},
                        {kPropTargetCharset, "U"}, {kPropVersionId, Be(1)}, {kPropURI, "urn:animals"}};
  fixture.terms = {{"cat", 0x40, {Def("Katze")}}, {"dog", 0x40, {Def("Hund")}}};
  STVDFixtureImage image = BuildTVDFixture(fixture);
  // dog's one definition offset (the record's last four bytes) now points
  // into the middle of a definition record.
  const uint64_t record = image.WordRecordPosition("dog");
  // The sum is 16, so bytes 16 to 19 of this record are overwritten and the offset becomes 1. It
  // fits the layout of this one record and must be worked out anew for another term.
  image.Patch(record + 1 + 4 + 3 + 4 + 4, {0, 0, 0, 1});
  ASSERT_TRUE(WriteTVDFixtureFile(W(P("installed.tvd")), image));
  // The update is needed for the damaged offset to be met at all: a current compiled glossary on
  // its own would be copied without being compiled again.
  WriteSource("update.tvg", 1, 2, [](CTVGRecordBuffer& r) { r.LongWord(0, "owl", "Eule"); });

  ASSERT_EQ(Compile({P("installed.tvd"), P("update.tvg")}, P("out.tvd")), 0);
  const SCompiledContent compiled = ReadCompiled(P("out.tvd"));
  // The entries from before and after the damage show that skipping is confined to the one
  // definition, and that the update is still applied.
  EXPECT_EQ(compiled.definitions.count({"cat", Block("Katze")}), 1u);
  EXPECT_EQ(compiled.definitions.count({"owl", Block("Eule")}), 1u);
  bool warned = false;
  for (const auto& warning : log_.Warnings()) {
    // Code and term must occur in the same warning; once one has matched, later warnings cannot
    // reset the result.
    warned = warned || (warning.code == 9012 && warning.text.find(L"dog") != std::wstring::npos);
  }
  EXPECT_TRUE(warned);
}

TEST_F(CompilerRoundTrip, FailuresLeaveNoOutput) {
  WriteSource("full.tvg", 0, 1, [](CTVGRecordBuffer& r) {
    // The definition texts alone come to 2000 times 100, or 200,000 bytes, more than the limit of
    // 150,000 set below.
    for (int i = 0; i < 2000; ++i) {
      r.LongWord(0, "word" + std::to_string(i), std::string(100, 'x'));
    }
  });
  // A disk that fills up while the output is written.
  {
    // The source file is written before the faulty environment takes over. Declared first,
    // `faulty` is destroyed after the scope object that refers to it.
    CFaultyFileEnvironment faulty(FileEnvironment());
    CScopedFileEnvironment scope(faulty);
    faulty.NoSpaceAfter(150000);
    EXPECT_EQ(static_cast<uint32_t>(Compile({P("full.tvg")}, P("out.tvd"), CLookupGlossaryBuilder::kInMemory)),
              0xC0BB001Eu);
  }
  EXPECT_FALSE(Exists("out.tvd"));

  // The memory estimate counts and leaves no file, and a glossary already
  // at its target stays byte for byte.
  {
    CLookupGlossaryBuilder builder(W(P("estimate.tvd")), &log_, progress_);
    ASSERT_EQ(builder.AddInputFile(Analyse(P("full.tvg"))), 0);
    builder.Build(CLookupGlossaryBuilder::kMemoryCalculation);
    uint64_t minimal = 0, recommended = 0;
    // The writer is dereferenced on the next line, so a null pointer has to end the test here.
    ASSERT_NE(builder.GetWriter(), nullptr);
    builder.GetWriter()->GetRequestedMemorySizes(minimal, recommended);
    // Lower bounds that grow with the 2000 entries, 16,000 and 40,000 bytes, not exact sizes.
    EXPECT_GT(minimal, 2000u * 8);
    EXPECT_GT(recommended, 2000u * 20);
  }
  EXPECT_FALSE(Exists("estimate.tvd"));
  ASSERT_EQ(Compile({P("full.tvg")}, P("installed.tvd"), CLookupGlossaryBuilder::kInMemory), 0);
  const std::string installed = Get("installed.tvd");
  {
    // This estimate names an existing glossary as its output. The builder is gone before the file
    // is read again, so its destruction is covered too.
    CLookupGlossaryBuilder builder(W(P("installed.tvd")), &log_, progress_);
    ASSERT_EQ(builder.AddInputFile(Analyse(P("full.tvg"))), 0);
    builder.Build(CLookupGlossaryBuilder::kMemoryCalculation);
  }
  EXPECT_EQ(Get("installed.tvd"), installed);

  // An input that announces more entries than memory holds: the automatic
  // build warns at most once that it switches to the low-memory build, and
  // whatever the outcome no partial file is left.
  const int32_t result = Compile({P("full.tvg")}, P("big.tvd"), CLookupGlossaryBuilder::kAutomatic,
                                 [](SInputFileBasicProperties& input) { input.NumberOfWordEntries = 200000000; });
  // The log still holds the warnings of the whole test, but the earlier compilations all named
  // their mode, so a switch can only come from the automatic build.
  int switched = 0;
  for (const auto& warning : log_.Warnings()) {
    switched += warning.code == 9002 ? 1 : 0;
  }
  EXPECT_LE(switched, 1);
  // Whether the build succeeds may depend on the machine's memory. Both outcomes are accepted,
  // provided that the file exists exactly when the result is 0.
  EXPECT_EQ(Exists("big.tvd"), result == 0);
}

TEST_F(CompilerRoundTrip, SourceRecordsGetTheirCaseSensitivityByTypeAndFlag) {
  struct SCase {
    uint32_t typeFlags;
    std::string term;
    bool caseSensitive;
  };
  const std::vector<SCase> cases = {
      // In a case-sensitive glossary type 11 is case-sensitive unless flag 0 is set.
      {0x9000, "Paris", true}, {0x9000, "paris", false}, {0x9000, "Rome", true}, {0x9000, "Lima", false},
      // Elsewhere only type 11 with flag 0 set is; type 7 always is.
      {0x8000, "Paris", true}, {0x8000, "paris", false}, {0x8000, "Rome", true}, {0x8000, "Lima", false},
  };
  for (uint32_t typeFlags : {0x9000u, 0x8000u}) {
    CTVGRecordBuffer r;
    // The information is written by hand, because the glossary type has to vary between the two
    // rounds.
    r.NumberProperty(kPropGlossaryType, typeFlags);
    r.Property(kPropSourceCharset, "U");
    r.Property(kPropTargetCharset, "U");
    r.EndOfInformation();
    // The capitalised form gets the flag value that should make it case-sensitive: 0 under type
    // 0x9000 and 1 under 0x8000. "Paris" is thus expected to be sensitive in both rounds and
    // "paris" in neither.
    r.LongWord(0, typeFlags == 0x9000 ? "Paris" : "paris", "a");
    r.LongWord(1, typeFlags == 0x9000 ? "paris" : "Paris", "b");
    r.ShortWord(7, "Rome", "c");
    r.ShortWord(10, "Lima", "d");
    r.EndOfRecords();
    TVGTest::WriteFile(P("case.tvg"), r.Bytes());
    ASSERT_EQ(Compile({P("case.tvg")}, P("case.tvd")), 0);
    CTVDFileInterpreter reader(W(P("case.tvd")), nullptr);
    reader.PrepareForGlossaryExtraction(true);
    // The keys compare byte by byte, so "Paris" and "paris" remain separate entries.
    std::map<std::string, bool> found;
    TVO::BaseString<char> term;
    std::vector<TVO::BaseString<char>> others;
    CBufferPointer definition;
    bool caseSensitive = false, longForm = false;
    while (reader.ReadTerm(term, caseSensitive, others, definition, longForm)) {
      found[Text(term)] = caseSensitive;
    }
    for (const SCase& c : cases) {
      if (c.typeFlags == typeFlags) {
        // Looking up an absent term with [] would insert false, which would pass for the terms
        // expected to be insensitive; hence the check that it was read at all.
        ASSERT_TRUE(found.count(c.term)) << c.term;
        EXPECT_EQ(found[c.term], c.caseSensitive) << std::hex << typeFlags << " " << c.term;
      }
    }
  }
}

TEST_F(CompilerRoundTrip, AnEmptyQueueGivesTheEmptyGlossaryAndEveryAttemptStartsAFreshScratchFile) {
  {
    CLookupGlossaryBuilder builder(W(P("empty.tvd")), &log_, progress_);
    builder.Build(CLookupGlossaryBuilder::kInMemory);
  }
  // With no input queued the build still writes a file, and its size is fixed.
  EXPECT_EQ(Get("empty.tvd").size(), 376u);

  WriteSource("full.tvg", 0, 1, [](CTVGRecordBuffer& r) {
    for (int i = 0; i < 300; ++i) {
      r.LongWord(0, "word" + std::to_string(i), std::string(200, 'x'));
    }
    r.File("picture.gif", std::string(5000, 'p'));
  });
  CLookupGlossaryBuilder builder(W(P("out.tvd")), &log_, progress_);
  ASSERT_EQ(builder.AddInputFile(Analyse(P("full.tvg"))), 0);
  std::vector<long long> sizes;
  // One builder and one queued input serve all three attempts, so anything left over from an
  // earlier attempt would show in the next.
  for (int attempt = 0; attempt < 3; ++attempt) {
    builder.Build(CLookupGlossaryBuilder::kInMemory);
    sizes.push_back(builder.GetTemporaryFile().GetSize());
    EXPECT_EQ(ReadCompiled(P("out.tvd")).definitions.size(), 300u);
  }
  // The texts and the picture amount to 65,000 bytes, and the scratch file must be larger. If a
  // later attempt appended to the earlier file, the sizes would grow instead of staying equal.
  EXPECT_GT(sizes[0], 300 * 200 + 5000);
  EXPECT_EQ(sizes[1], sizes[0]);
  EXPECT_EQ(sizes[2], sizes[0]);
}

}  // namespace
