/*
 * Tests the content map by letting one CLookupFilesReference write tvdmpers.dat and another take
 * it over from the same folder. Small fixture glossaries are written to a temporary folder that
 * each test empties first, then installed, and the two maps are compared through plain copies of
 * their entries. The count of glossary files read shows whether a record was trusted as stored or
 * its glossary was opened again. Further tests change the glossary, the record or the map file
 * between the write and the read. One test needs the map to be given a names tree, which must
 * outlive it.
 */
#include "engine/glossary/search/search_terms.h"
#include "engine/glossary/search/word_records.h"
#include "engine/registry/accessors/dom_persist.h"
#include "engine/registry/server_reg.h"
#include "engine/server/content/lookup_files_reference.h"

#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace search_test;

namespace {

using NString = TVO::BaseString<char>;

constexpr int kReadFailed = static_cast<int>(0xC0BB002Fu);
constexpr int kReadFailedPath = static_cast<int>(0xC0BB002Eu);

// A fresh glossaries folder per test.
std::string Folder(const std::string& name) {
  // The trailing slash is needed: the tests, like the map itself, append file names directly to
  // the folder. Without it the files would land beside the folder.
  const std::string folder = TempPath(name) + "/";
  // A tvdmpers.dat or glossary left by an earlier run would otherwise be found by the map under
  // test.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A German fixture glossary with its own URI and terms, in the folder.
// Without charsets, the glossary records none (its charsets stay unset).
std::string WriteGlossary(const std::string& folder, const std::string& name, const std::string& uri,
                          std::initializer_list<const char*> words, bool charsets = true) {
  STVDFixture fixture = GermanFixture();
  fixture.properties[kPropURI] = uri;
  if (!charsets) {
    fixture.properties.erase(26);
    fixture.properties.erase(27);
  }
  // Each word becomes one term with the single translation "x", so more words make a larger file;
  // the size check test relies on this.
  for (const char* word : words) fixture.terms.push_back(Term(word, {"x"}));
  const STVDFixtureImage image = BuildTVDFixture(fixture);
  // EXPECT rather than ASSERT, because a fatal assertion can only return from a function without a
  // result.
  EXPECT_TRUE(WriteTVDFixtureFile(WideFromUtf8(folder + name), image));
  return folder + name;
}

// saveNames is left as it is, so maps with these settings write no XML form. With the default
// cache size of 0, no tables are loaded ahead.
SLookupFilesSettings Settings(const std::string& folder, uint64_t initialCache = 0) {
  SLookupFilesSettings settings;
  settings.glossariesFolder = WideFromUtf8(folder);
  settings.initialCacheSizePerGlossary = initialCache;
  return settings;
}

int Install(CLookupFilesReference& map, const std::string& path, uint32_t counter = 1) {
  CSimpleTransContext context;
  CLookupFileAttributes* entry = nullptr;
  return map.CreateLookupFileReference(&context, WideFromUtf8(path), counter, entry);
}

// Sets a file's modification time back to a known second.
void SetTime(const std::string& path, time_t when) {
  // utime works in whole seconds, the same step in which the map compares a record's time with its
  // file. A failed assertion here leaves this helper but does not stop the calling test.
  const utimbuf times{when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// A copy of what a map says about one glossary, free of the entry and its reference count, so two
// maps can be compared with one ==. A member added here joins the comparison by itself.
struct SEntry {
  std::wstring path;
  std::string title;
  int version;
  int counter;
  uint64_t size;
  BTimeVariables time;
  std::vector<std::pair<uint64_t, uint64_t>> tables;
  std::wstring xml;
  std::wstring sourceCharacters;
  bool operator==(const SEntry&) const = default;
};

// Copies one entry out of the map. A missing entry is reported as a failure and gives an empty
// SEntry, so the caller goes on instead of using a null pointer.
SEntry Describe(CLookupFilesReference& map, const NString& uri) {
  CLookupFileAttributes* entry = map.GetLookupFileAttributes(uri, false);
  EXPECT_NE(entry, nullptr) << uri.c_str();
  if (entry == nullptr) return {};
  // The members are filled in the order of declaration; the empty braces stand for tables, which
  // the loop below fills one location at a time.
  SEntry out{entry->FilePath.c_str(), entry->Title.c_str(), entry->ToVersionID, entry->GetInstallationCounter(),
             entry->FileSize, entry->FileTime, {}, entry->GetAttributesXML().c_str(),
             entry->GetSourceCharacters().c_str()};
  for (uint32_t i = 0; i < entry->GetSections().GetNumberOfTables(); ++i) {
    uint64_t offset = 0;
    uint64_t size = 0;
    entry->GetSections().GetTableLocation(i, offset, size);
    out.tables.emplace_back(offset, size);
  }
  // Given back after the last read from the entry, as every value in out is a copy by then.
  entry->DereferenceObject(nullptr);
  return out;
}

TEST(ContentMapFile, AMapWrittenAndReadIntoAFreshMapIsEqualRecordForRecordWithoutOpeningAGlossary) {
  const std::string folder = Folder("cmap_roundtrip");
  WriteGlossary(folder, "a.tvd", "test!a!x", {"Haus", "Baum"});
  WriteGlossary(folder, "b.tvd", "test!b!x", {"Hund"});
  WriteGlossary(folder, "c.tvd", "test!c!x", {"Katze"}, false);
  // This map has an initial cache of 1 MiB per glossary and the reading one has none. The records
  // have to come out the same either way, although SetDOMContentMap may take the sections from
  // cached tables here.
  CLookupFilesReference written(nullptr, nullptr, Settings(folder, 1 << 20));
  // A counter of 3 instead of the usual 1 matters: 1 is also what a record without a counter gets,
  // so only another number shows that the stored value was read.
  ASSERT_EQ(Install(written, folder + "a.tvd", 3), 0);
  ASSERT_EQ(Install(written, folder + "b.tvd"), 0);
  ASSERT_EQ(Install(written, folder + "c.tvd"), 0);
  ASSERT_EQ(written.WriteContentMapToFile(), 0);

  CLookupFilesReference read(nullptr, nullptr, Settings(folder));
  CSimpleTransContext context;
  ASSERT_EQ(read.ReadContentMapFromFile(&context), 0);
  // Checked before the searches further down, which need the tables from the files.
  EXPECT_EQ(read.GetGlossaryFilesRead(), 0u);
  ASSERT_EQ(read.GetInstalledURIs(), written.GetInstalledURIs());
  for (const NString& uri : written.GetInstalledURIs()) {
    EXPECT_EQ(Describe(read, uri), Describe(written, uri)) << uri.c_str();
  }
  EXPECT_EQ(Describe(read, "test!a!x").counter, 3);
  EXPECT_FALSE(std::filesystem::exists(folder + "tvdmpers.xml"));
  // Taken over without an initial cache, every glossary is still searched,
  // its tables read from the file.
  for (const NString& uri : read.GetInstalledURIs()) {
    CGlossarySearch search;
    ASSERT_EQ(read.InitGlossaryLookup(search, uri, &context), 0) << uri.c_str();
  }
  CGlossarySearch search;
  // The 4 is the length of "Haus". One record is expected, since the word occurs once in a.tvd.
  ASSERT_EQ(read.InitGlossaryLookup(search, "test!a!x", &context), 0);
  CTVDWordRecordSet records;
  search.GetWordRecords(CSearchTerm(kOriginAnyLanguage, L"Haus", 4), records);
  EXPECT_EQ(records.size(), 1u);
}

// Each case writes a map for one glossary, changes the file, and reads the map back. A mismatch in
// size or time must lead to the file being opened once, and a missing file to no entry; none of
// them makes the read fail.
TEST(ContentMapFile, ARecordIsCheckedAgainstItsFileByTimeAndSize) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    bool installed;
    uint64_t filesRead;
  };
  const Case cases[] = {
      {"unchanged", [](const std::string&) {}, true, 0},
      // Another glossary of the same URI put in its place, the time kept.
      {"replaced",
       [](const std::string& path) {
         const std::string folder = path.substr(0, path.rfind('/') + 1);
         // Four words instead of one make the file larger while the time is set back to the
         // recorded second, so this case is caught by size alone. The touched case is the reverse:
         // same size, other time.
         WriteGlossary(folder, "g.tvd", "test!g!x", {"Haus", "Baum", "Hund", "Katze"});
         SetTime(path, 1700000000);
       },
       true, 1},
      {"touched", [](const std::string& path) { SetTime(path, 1600000000); }, true, 1},
      {"deleted", [](const std::string& path) { std::filesystem::remove(path); }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Folder(std::string("cmap_check_") + c.name);
    const std::string path = WriteGlossary(folder, "g.tvd", "test!g!x", {"Haus"});
    // Set before the install, so that this exact time goes into the record and the replaced case
    // can restore it.
    SetTime(path, 1700000000);
    {
      CLookupFilesReference written(nullptr, nullptr, Settings(folder));
      ASSERT_EQ(Install(written, path), 0);
      ASSERT_EQ(written.WriteContentMapToFile(), 0);
    }
    c.change(path);
    CLookupFilesReference read(nullptr, nullptr, Settings(folder));
    CSimpleTransContext context;
    // 0 in the deleted case too: a missing glossary is logged and passed over.
    EXPECT_EQ(read.ReadContentMapFromFile(&context), 0);
    EXPECT_EQ(read.GetGlossaryFilesRead(), c.filesRead);
    ASSERT_EQ(read.GetNumberOfEntries(), c.installed ? 1u : 0u);
    if (c.installed) {
      // The entry's tables are those of the file on disk.
      CLookupFilesReference fresh(nullptr, nullptr, Settings(folder));
      // A map that installs the file directly gives the expected table locations. In the replaced
      // case the record's old locations would belong to the smaller file.
      ASSERT_EQ(Install(fresh, path), 0);
      EXPECT_EQ(Describe(read, "test!g!x").tables, Describe(fresh, "test!g!x").tables);
      EXPECT_EQ(Describe(read, "test!g!x").size, std::filesystem::file_size(path));
    }
  }
}

// Each case spoils one field of an otherwise good record and expects the whole take-over to be
// refused with kReadFailed, with no entry made and no glossary opened.
TEST(ContentMapFile, UnsafeOrIncompleteRecordsAreRefusedAndNothingOutsideTheFolderIsTouched) {
  struct Case {
    const char* name;
    std::function<void(BDomSaveTVDDetails&)> change;
  };
  // Makes a change that sets the record's file name. The lambda keeps only the pointer, which is
  // enough for the string literals used below.
  const auto name = [](const char* text) {
    return [text](BDomSaveTVDDetails& record) { record.SetSaveFileName(text); };
  };
  const Case cases[] = {
      {"parent folder", name("../outside.tvd")},
      {"sub-folder", name("sub/outside.tvd")},
      {"absolute", name("/tmp/outside.tvd")},
      {"dot dot", name("..")},
      {"empty name", name("")},
      {"control byte", name("g\x01.tvd")},
      {"negative counter", [](BDomSaveTVDDetails& r) { r.SetSaveInstallationCounter(-2); }},
      {"no users", [](BDomSaveTVDDetails& r) { r.SetSaveInstallationCounter(0); }},
      {"negative terms", [](BDomSaveTVDDetails& r) { r.SetSaveNumberOfTerms(-1); }},
      {"file size below the tables", [](BDomSaveTVDDetails& r) { r.SetSaveFileSize(16); }},
      {"negative file size", [](BDomSaveTVDDetails& r) { r.SetSaveFileSize(-1); }},
      {"table past the end",
       [](BDomSaveTVDDetails& r) {
         BDomSaveTables* table = r.OpenSaveTVDTables()->OpenSaveTablesList()->GetNext();
         // The size becomes that of the whole file, so with an offset above 0 the table would end
         // past the end of the file.
         table->SetSaveTableSize(r.GetSaveFileSize(0));
       }},
      {"negative offset",
       [](BDomSaveTVDDetails& r) { r.OpenSaveTVDTables()->OpenSaveTablesList()->GetNext()->SetSaveTableOffset(-8); }},
      {"no tables", [](BDomSaveTVDDetails& r) { r.OpenSaveTVDTables()->Detach()->Release(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Folder("cmap_unsafe");
    const std::string path = WriteGlossary(folder, "g.tvd", "test!g!x", {"Haus"});
    // A glossary outside the folder that an unsafe name could reach.
    const std::string outside = WriteGlossary(TempPath("cmap_outside_"), "outside.tvd", "test!o!x", {"Haus"});
    BDomPersist root;
    // The list belongs to root, so it outlives the map that fills it in the block below.
    BDomList<BDomSaveTVDDetails>* list = root.NewContentServerData()->NewSaveTVDDetailsList();
    {
      CLookupFilesReference written(nullptr, nullptr, Settings(folder));
      ASSERT_EQ(Install(written, path), 0);
      written.SetDOMContentMap(*list);
    }
    // Brings the list to its first record, so that GetNext below gives the one to change.
    // SetContentMapFromDOM resets it again, without which the read would start after that record
    // and find nothing to refuse.
    list->Reset();
    c.change(*list->GetNext());
    CLookupFilesReference read(nullptr, nullptr, Settings(folder));
    CSimpleTransContext context;
    EXPECT_EQ(read.SetContentMapFromDOM(list, &context), kReadFailed);
    EXPECT_EQ(read.GetNumberOfEntries(), 0u);
    EXPECT_EQ(read.GetGlossaryFilesRead(), 0u);
    EXPECT_TRUE(std::filesystem::exists(outside));
  }
}

// Three states of the file in turn: absent, not a tree at all, and a valid tree without records.
// The first two fail in read_file and give kReadFailedPath; the last gets as far as the list
// lookup and gives kReadFailed.
TEST(ContentMapFile, AMissingOrDamagedFileIsAFailedRead) {
  const std::string folder = Folder("cmap_damaged");
  CLookupFilesReference map(nullptr, nullptr, Settings(folder));
  CSimpleTransContext context;
  EXPECT_EQ(map.ReadContentMapFromFile(&context), kReadFailedPath);
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(folder + "tvdmpers.dat"), {}));
  // Opening with "wb" empties the file just created, so it holds nothing but this text.
  std::FILE* file = std::fopen((folder + "tvdmpers.dat").c_str(), "wb");
  std::fputs("not a content map", file);
  std::fclose(file);
  EXPECT_EQ(map.ReadContentMapFromFile(&context), kReadFailedPath);
  // A well-formed tree without the record list.
  BDomPersist root;
  // root never had its content server data made, so the saved tree is valid but has no record list
  // to find.
  ASSERT_EQ(root.SaveAsFile(WideFromUtf8(folder + "tvdmpers.dat").c_str()), 0);
  EXPECT_EQ(map.ReadContentMapFromFile(&context), kReadFailed);
}

TEST(ContentMapFile, TheXMLFormIsWrittenOnlyWithANamesTreeAndItsFailureIsOnlyLogged) {
  const std::string folder = Folder("cmap_xml");
  const std::string path = WriteGlossary(folder, "g.tvd", "test!g!x", {"Haus"});
  // The settings pass this on as a plain pointer. The map therefore lives in an inner block and is
  // gone before the tree is released at the end.
  IBServerReg* names = BuildEmbeddedNamesTree();
  SLookupFilesSettings settings = Settings(folder);
  settings.saveNames = names;
  {
    CLookupFilesReference map(nullptr, nullptr, settings);
    ASSERT_EQ(Install(map, path), 0);
    ASSERT_EQ(map.WriteContentMapToFile(), 0);
    std::string xml;
    {
      std::FILE* file = std::fopen((folder + "tvdmpers.xml").c_str(), "rb");
      ASSERT_NE(file, nullptr);
      char buffer[4096];
      // Reads in blocks until fread gives 0, so the file may be longer than the buffer.
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) xml.append(buffer, n);
      std::fclose(file);
    }
    // The URI shows that the records' values were written, the element name that the names tree
    // was used for the tags.
    EXPECT_NE(xml.find("test!g!x"), std::string::npos);
    EXPECT_NE(xml.find("CSI_SaveTVDDetails"), std::string::npos);

    // The XML form cannot be written where a folder has its name; the
    // binary file still is, and the write succeeds.
    std::filesystem::remove(folder + "tvdmpers.xml");
    // The earlier binary file is removed as well, so finding one afterwards proves that the second
    // write made it.
    std::filesystem::remove(folder + "tvdmpers.dat");
    // Creating the inner folder x also makes a folder named tvdmpers.xml, which a file cannot be
    // written over.
    std::filesystem::create_directories(folder + "tvdmpers.xml/x");
    EXPECT_EQ(map.WriteContentMapToFile(), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "tvdmpers.dat"));
  }
  names->Release();
}

// Two maps on one folder stand in for two processes: other changes the file, and map has to follow
// it.
TEST(ContentMapFile, AReloadWhenModifiedTakesTheFileAsItNowStands) {
  const std::string folder = Folder("cmap_reload");
  const std::string a = WriteGlossary(folder, "a.tvd", "test!a!x", {"Haus"});
  const std::string b = WriteGlossary(folder, "b.tvd", "test!b!x", {"Hund"});
  const std::string c = WriteGlossary(folder, "c.tvd", "test!c!x", {"Baum"});
  CLookupFilesReference other(nullptr, nullptr, Settings(folder));
  ASSERT_EQ(Install(other, a), 0);
  ASSERT_EQ(Install(other, b), 0);
  ASSERT_EQ(other.WriteContentMapToFile(), 0);

  CLookupFilesReference map(nullptr, nullptr, Settings(folder));
  CSimpleTransContext context;
  ASSERT_EQ(map.ReadContentMapFromFile(&context), 0);
  // 1 means unchanged: the read just before remembered the file's time and size.
  EXPECT_EQ(map.ReadContentMapFromFileIfModified(&context), 1);

  // The other process removes one glossary and adds another.
  other.DeleteGlossaryForCurrentUser("test!a!x", &context);
  ASSERT_EQ(Install(other, c), 0);
  ASSERT_EQ(other.WriteContentMapToFile(), 0);
  EXPECT_EQ(map.ReadContentMapFromFileIfModified(&context), 0);
  // The reload has to do both halves: c comes from its new record, and a goes because the file no
  // longer lists it, while b is already known and stays.
  EXPECT_EQ(map.GetInstalledURIs(), (std::vector<NString>{"test!b!x", "test!c!x"}));
  // The reload has stored the new state of the file, so a second check finds nothing to do.
  EXPECT_EQ(map.ReadContentMapFromFileIfModified(&context), 1);
}

}  // namespace
