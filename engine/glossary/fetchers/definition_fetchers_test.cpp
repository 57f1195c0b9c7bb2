/*
 * Checks that parked definitions come back unchanged and in any order, with their links given as
 * file names. One test builds a small compiled glossary and parks what its reader yields, another
 * parks source definitions of both layouts, and the last writes broken records by hand. Results
 * pass through Fetch, which turns the outputs into plain strings for comparison. Caught messages
 * are heap objects, so the tests delete them.
 */
#include "engine/glossary/fetchers/definition_fetchers.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process id keeps simultaneous runs out of each other's folder. The result of mkdir is not
// looked at, so a folder that already exists is simply used.
std::string Folder() {
  const std::string folder = testing::TempDir() + "fetch_" + std::to_string(getpid()) + "/";
  mkdir(folder.c_str(), 0700);
  return folder;
}

struct SFetched {
  std::string text;
  std::string properties;
  std::string links;  // name@start-end ...
};

SFetched Fetch(IGlossDefinitionParser& fetcher) {
  // The outputs start with stale content, so that a part GetDefinition did not replace would show.
  TVO::BaseString<char> text("stale");
  CEmbeddedFilesLocation links;
  links.push_back({});
  CBufferPointer properties("stale", 5);
  fetcher.GetDefinition(text, links, properties);
  SFetched out;
  out.text.assign(text.data(), text.size());
  if (properties.GetLength() > 0) {
    out.properties.assign(reinterpret_cast<const char*>(properties.Get()), properties.GetLength());
  }
  for (const auto& link : links) {
    out.links += std::string(link.fileName.c_str()) + "@" + std::to_string(link.start) + "-" +
                 std::to_string(link.end) + " ";
  }
  return out;
}

STVDFixtureTerm Term(const std::string& text, std::vector<std::pair<std::string, std::string>> definitions) {
  STVDFixtureTerm term;
  term.text = text;
  for (auto& [body, properties] : definitions) {
    STVDFixtureDefinition d;
    d.text = body;
    d.properties = properties;
    term.definitions.push_back(d);
  }
  return term;
}

TEST(CLookupDefinitionFetcher, ParksCompiledDefinitionsAndGivesThemBackInAnyOrder) {
  const std::string folder = Folder();
  STVDFixture f;
  // Links live in attribute values (in free text the bytes are text).
  f.terms = {Term("a", {{std::string("<img src=\x1e\0\0\0\x01>", 15), std::string("\x14\x03\x00\x07", 4)},
                        {std::string("<img src=\x1e\0\0\0\x05>", 15), ""},
                        {"plain", ""}})};
  // Embedded files are stored by name: one.png is file 0, zero.gif file 1.
  f.files = {{"zero.gif", "GIF8"}, {"one.png", "PNG"}};
  const std::string path = folder + "fetch.tvd";
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromBytes(path), BuildTVDFixture(f)));
  CTVDFileInterpreter reader(WideFromBytes(path), nullptr);
  reader.PrepareForGlossaryExtraction(true);

  CEncryptedTemporaryFile scratch(WideFromBytes(folder + "defs.tmp"), true);
  CLookupDefinitionsBank bank;
  std::vector<CLookupDefinitionFetcher*> fetchers;
  TVO::BaseString<char> term;
  bool caseSensitive = false;
  std::vector<TVO::BaseString<char>> others;
  CBufferPointer definition;
  bool longForm = false;
  // One term with three definitions yields three reads. They share one definition buffer, which
  // the fetchers can bear because SetRawDefinition has already written the bytes to the scratch
  // file.
  while (reader.ReadTerm(term, caseSensitive, others, definition, longForm)) {
    CLookupDefinitionFetcher* fetcher = bank.TakeObject();
    fetcher->SetRawDefinition(&bank, reader, &scratch,
                              SCommonStringPointer(reinterpret_cast<const char*>(definition.Get()),
                                                   static_cast<int32_t>(definition.GetLength())),
                              longForm);
    fetchers.push_back(fetcher);
  }
  ASSERT_EQ(fetchers.size(), 3u);
  // Backwards, then the first again.
  const SFetched plain = Fetch(*fetchers[2]);
  EXPECT_EQ(plain.text, "plain");
  EXPECT_EQ(plain.properties, "");
  EXPECT_EQ(plain.links, "");
  // A number that names no embedded file loses its link; the bytes stay.
  const SFetched gone = Fetch(*fetchers[1]);
  EXPECT_EQ(gone.text, std::string("<img src=\x1e\0\0\0\x05>", 15));
  EXPECT_EQ(gone.links, "");
  const SFetched see = Fetch(*fetchers[0]);
  EXPECT_EQ(see.text, std::string("<img src=\x1e\0\0\0\x01>", 15));
  EXPECT_EQ(see.properties, std::string("\x14\x03\x00\x07", 4));
  // Nine bytes precede the marker 0x1E, which with its four number bytes fills 9 to 13; the end,
  // 14, is one past them.
  EXPECT_EQ(see.links, "zero.gif@9-14 ");
  EXPECT_EQ(Fetch(*fetchers[1]).text, gone.text);

  // A released fetcher is reset before the bank hands it out again.
  for (CLookupDefinitionFetcher* fetcher : fetchers) {
    fetcher->Release();
  }
  CLookupDefinitionFetcher* again = bank.TakeObject();
  // The bank is expected to hand out the first fetcher again, now with no file and a start of -1,
  // which makes GetDefinition throw instead of reading an old record.
  EXPECT_EQ(again, fetchers[0]);
  EXPECT_EQ(again->GetTemporaryFile(), nullptr);
  EXPECT_EQ(again->GetStart(), -1);
  try {
    Fetch(*again);
    ADD_FAILURE() << "nothing parked";
  } catch (BWString* text) {
    EXPECT_EQ(std::wstring(text->c_str()), L"No definition is parked for this fetcher");
    delete text;
  }
  again->Release();
}

TEST(CCompressedDefinitionFetcher, KeepsNamedLinksAndBothLayouts) {
  const std::string folder = Folder();
  CEncryptedTemporaryFile scratch(WideFromBytes(folder + "src.tmp"), true);
  CCompressedDefinitionsBank bank;
  // These are 22 text bytes and 4 of properties. The link runs from 0x1E at 12 through 0x1F at 20,
  // so its end is 21.
  const std::string shortDefinition = std::string("abc<img src=\x1epic.gif\x1f>\x14\x03\x00\x07", 26);
  // A text length of 11, the text and a zero property length make 19 bytes. The link has no name
  // between its marks and is still kept, at 8 to 10.
  const std::string longDefinition = std::string("\0\0\0\x0b<a href=\x1e\x1f>\0\0\0\0", 19);
  const struct {
    std::string raw;
    bool longForm;
    SFetched expected;
  } cases[] = {
      {shortDefinition, false,
       {"abc<img src=\x1epic.gif\x1f>", std::string("\x14\x03\x00\x07", 4), "pic.gif@12-21 "}},
      {"no markup", false, {"no markup", "", ""}},
      {longDefinition, true, {"<a href=\x1e\x1f>", "", "@8-10 "}},
  };
  std::vector<CCompressedDefinitionFetcher*> fetchers;
  for (const auto& c : cases) {
    CCompressedDefinitionFetcher* fetcher = bank.TakeObject();
    fetcher->SetRawDefinition(&bank, &scratch,
                              SCommonStringPointer(c.raw.data(), static_cast<int32_t>(c.raw.size())), c.longForm,
                              CWinCSMultiByteGuide(1));
    fetchers.push_back(fetcher);
  }
  // The index is tested before it is lowered, so the body sees 2, 1, 0 although it is unsigned.
  // Reading backwards shows that each fetcher finds its own start.
  for (size_t i = fetchers.size(); i-- > 0;) {
    const SFetched got = Fetch(*fetchers[i]);
    EXPECT_EQ(got.text, cases[i].expected.text) << i;
    EXPECT_EQ(got.properties, cases[i].expected.properties) << i;
    EXPECT_EQ(got.links, cases[i].expected.links) << i;
  }
  // A long definition whose lengths overrun it is refused.
  CCompressedDefinitionFetcher* bad = bank.TakeObject();
  try {
    // Five bytes are fewer than the eight that two lengths take, so this is refused before the
    // stated 9 is compared with anything.
    bad->SetRawDefinition(&bank, &scratch, SCommonStringPointer("\0\0\0\x09x", 5), true, CWinCSMultiByteGuide(1));
    ADD_FAILURE() << "overrun accepted";
  } catch (BWString* text) {
    delete text;
  }
}

TEST(CTemporaryFileDefinitionFetcher, ChecksTheParkedCountsAgainstTheFile) {
  const std::string folder = Folder();
  CEncryptedTemporaryFile scratch(WideFromBytes(folder + "counts.tmp"), true);
  // In the link name case the count of 1 passes because exactly 12 bytes follow it (12 / 12 = 1);
  // then the name length 0x50, which is 80, exceeds the 8 bytes left. In the link count case
  // nothing follows, so even a count of 1 would fail.
  const struct {
    std::string record;
    int step;
  } cases[] = {
      {std::string("\xFF\xFF\xFF\x00", 4), 1},                               // text longer than the file
      {std::string("\x01\0\0\0x\x09\0\0\0", 9), 3},                         // property block too
      {std::string("\0\0\0\0\0\0\0\0\xFF\xFF\xFF\x0F", 12), 5},              // link count
      {std::string("\0\0\0\0\0\0\0\0\x01\0\0\0\x50\0\0\0xxxxxxxx", 24), 6},  // link name
      {std::string("\0\0\0", 3), 1},                                         // cut
  };
  for (const auto& c : cases) {
    CTemporaryFileDefinitionFetcher* fetcher = nullptr;
    // A derived fetcher is needed because Release leaves the base class abstract; no bank is
    // involved.
    CCompressedDefinitionFetcher holder;
    fetcher = &holder;
    // Fetch moves the position, so each record is put at the end, where its counts are measured
    // against its own bytes alone. SetTemporaryFile has to run before the write, as it notes the
    // start.
    scratch.SetEndPosition();
    fetcher->SetTemporaryFile(&scratch);
    scratch.WriteBytesThrow(c.record.data(), static_cast<int>(c.record.size()));
    try {
      Fetch(*fetcher);
      ADD_FAILURE() << c.step;
    } catch (BWString* text) {
      EXPECT_EQ(std::wstring(text->c_str()), L"Failed to read parked definition (" + std::to_wstring(c.step) + L")");
      delete text;
    }
  }
}

}  // namespace
