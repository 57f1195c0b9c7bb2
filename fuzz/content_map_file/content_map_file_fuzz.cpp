// "tvdmpers.dat" from outside, taken over at start beside two fixture
// glossaries, in an in-memory file environment. The first input byte picks
// the form: bit 0 clear, the rest of the input is the whole file; set, the
// content map that a scan of the two glossaries writes, with the input from
// its fourth byte written over it at the offset its second and third bytes
// give (so the fuzzer works on valid records); bit 1 takes the map over as
// after a product upgrade (every record read afresh). Whatever the file
// holds, the take-over succeeds, the map holds only the folder's two
// glossaries, nothing is created or deleted outside the content map's own
// files, and every entry attaches and looks words up.
#include "platform/files/file_environment.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/search/search_terms.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/server/content/lookup_files_reference.h"
#include "fuzz/memory_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

using WString = TVO::BaseString<wchar_t>;

constexpr char kFolder[] = "/glossaries/";
constexpr char kMapFile[] = "/glossaries/tvdmpers.dat";
const char* const kGlossaries[] = {"a.tvd", "b.tvd"};

void WriteGlossary(const std::string& name, const std::string& uri) {
  STVDFixture f;
  f.dateVersion = 20261217;
  f.properties[1] = "Glossary " + uri;
  f.properties[7] = std::string("\x06", 1);
  f.properties[8] = std::string("\x00", 1);
  f.properties[17] = std::string("\x00\x00", 2);
  f.properties[55] = uri;
  f.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 6);
    return folding.FoldBytes(bytes);
  };
  for (const char* word : {"Haus", "Baum", "Bank"}) {
    STVDFixtureTerm term;
    term.text = word;
    term.definitions.push_back({std::string(word) + " in " + uri, "", std::nullopt});
    f.terms.push_back(term);
  }
  if (!WriteTVDFixtureFile(WideFromUtf8(kFolder + name), BuildTVDFixture(f))) std::abort();
}

SLookupFilesSettings Settings(bool upgrade) {
  SLookupFilesSettings settings;
  settings.glossariesFolder = WideFromUtf8(kFolder);
  settings.initialCacheSizePerGlossary = 1 << 12;
  settings.maxCacheSize = 1 << 16;
  settings.initialVersion = BLicVersion(upgrade ? L"7.0" : L"8.0.1");
  return settings;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "rb", 0);
  if (file == nullptr) return bytes;
  char chunk[4096];
  for (int64_t got; (got = file->Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(got));
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "wb", 0644);
  if (file == nullptr || file->Write(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) std::abort();
}

// The two glossaries, made once, and the content map a scan of them writes.
struct SFixture {
  SFixture() {
    CMemoryFileEnvironment& files = FuzzMemoryFiles();
    if (files.MakeFolder("/glossaries", 0755) != 0) std::abort();
    WriteGlossary(kGlossaries[0], "test!a!x");
    WriteGlossary(kGlossaries[1], "test!b!x");
    for (const char* name : kGlossaries) sizes.push_back(ReadAll(kFolder + std::string(name)).size());
    CSimpleTransContext context;
    CLookupFilesReference map(nullptr, nullptr, Settings(false));
    if (!map.RestoreContentMap(&context) || map.GetNumberOfEntries() != 2) std::abort();
    scanned = ReadAll(kMapFile);
    if (scanned.empty()) std::abort();
  }
  std::vector<size_t> sizes;
  std::string scanned;
};

void LookUp(CLookupFilesReference& map, const TVO::BaseString<char>& uri, IBSTransContext* context) {
  CGlossarySearch search;
  if (map.InitGlossaryLookup(search, uri, context) != 0) return;
  for (const wchar_t* word : {L"Haus", L"Bank", L"zzz"}) {
    CTVDWordRecordSet records;
    search.GetWordRecords(CSearchTerm(kOriginAnyLanguage, word, static_cast<int>(std::wcslen(word))), records);
    for (const CTVDWordRecord& record : records) {
      CTVDTranslationRecordSet translations;
      search.GetTranslationRecordsForWordRecord(record, translations);
    }
  }
  search.Detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  static const SFixture fixture;
  const uint8_t mode = data[0];
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((mode & 1) != 0) {
    std::string map = fixture.scanned;
    if (bytes.size() >= 2) {
      const size_t at = ((static_cast<size_t>(static_cast<uint8_t>(bytes[0])) << 8) |
                         static_cast<uint8_t>(bytes[1])) % (map.size() + 1);
      const std::string patch = bytes.substr(2);
      if (map.size() < at + patch.size()) map.resize(at + patch.size());
      std::copy(patch.begin(), patch.end(), map.begin() + static_cast<std::ptrdiff_t>(at));
    }
    bytes = map;
  }
  CMemoryFileEnvironment& files = FuzzMemoryFiles();
  files.Remove("/glossaries/tvdmpers.xml");
  WriteAll(kMapFile, bytes);

  {
    CSimpleTransContext context;
    CLookupFilesReference map(nullptr, nullptr, Settings((mode & 2) != 0));
    if (!map.RestoreContentMap(&context)) std::abort();
    const std::set<std::string> allowed = {std::string(kFolder) + kGlossaries[0], std::string(kFolder) + kGlossaries[1]};
    if (map.GetNumberOfEntries() > 2) std::abort();
    for (const TVO::BaseString<char>& uri : map.GetInstalledURIs()) {
      CLookupFileAttributes* entry = map.GetLookupFileAttributes(uri, false);
      if (entry == nullptr) std::abort();
      const std::string path = UtfString(entry->FilePath);
      entry->DereferenceObject(nullptr);
      if (allowed.count(path) == 0) std::abort();
      LookUp(map, uri, &context);
    }
  }
  // Nothing beside the folder, and in it the two glossaries as they were
  // and the content map file.
  std::vector<std::string> names;
  if (files.ListFolder("/", names) != 0 || names != std::vector<std::string>{"glossaries"}) std::abort();
  names.clear();
  if (files.ListFolder("/glossaries", names) != 0) std::abort();
  std::sort(names.begin(), names.end());
  if (names != std::vector<std::string>{"a.tvd", "b.tvd", "tvdmpers.dat"}) std::abort();
  for (size_t i = 0; i < 2; ++i) {
    SFileInfo info;
    if (files.Stat(kFolder + std::string(kGlossaries[i]), info) != 0 || info.size != fixture.sizes[i]) std::abort();
  }
  return 0;
}
