// A damaged compiled glossary through the search: installed (header check,
// attributes, cache), attached, words looked up by hash and by record
// offset, every definition formatted, the translations index walked and
// every embedded file read and written out, a line translated whole and at
// three clicks (expressions and the substring and prefix fallback
// included, with the result XML written), the words-sequence finders run
// and corrections asked of words it may lack. The first input byte chooses
// whether sections are cached (bit 0) and the clicks (the other bits); the
// rest is the file. A file that records no phonetic rules is taken as made
// with the loaded rules of its source language, so that its words sequence
// is compared by key rather than refused; a record the input sets stays as
// it is, and a differing one is refused as in use. The file and the
// embedded files written out live in an in-memory file environment.
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/words_sequence_search.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"
#include "fuzz/lookup_glossary/walks.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Exercise(CGlossarySearch& search, int clickChoice) {
  const wchar_t* words[] = {L"take", L"Bank", L"STRASSE", L"take off", L"x"};
  for (const wchar_t* word : words) {
    CTVDWordRecordSet records;
    search.GetWordRecords(CSearchTerm(kOriginAnyLanguage, word, static_cast<int>(wcslen(word))), records);
    search.DoesTermExist(CSearchTerm(kOriginAnyLanguage, word, static_cast<int>(wcslen(word))));
    for (const CTVDWordRecord& record : records) {
      CTVDTranslationRecordSet translations;
      search.GetTranslationRecordsForWordRecord(record, translations);
      for (const CTVDTranslationRecord& t : translations) {
        TVO::BaseString<wchar_t> plain;
        TVO::BaseString<wchar_t> xml;
        t.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, xml);
        t.GetSourceWord(plain);
      }
    }
  }
  // Records by offset: the first bytes of the words table.
  for (uint32_t offset = 0; offset < 64; offset += 7) {
    CSearchTerm term(kOriginAnyLanguage, L"x", 1);
    term.m_wordRecordOffset = offset;
    CTVDWordRecordSet records;
    search.GetWordRecords(term, records);
  }
  CTVDTranslationsIndexTableReader index(&search);
  DWordVector pointers;
  index.GetTranslationPointers(kBrowseFirst, 0, 0, 1, pointers);
  index.GetTranslationPointers(kBrowseLast, 0, 0, 1, pointers);
  for (uint32_t p : pointers) {
    DWordVector more;
    index.GetTranslationPointers(kBrowseNext, p, p, 4, more);
    index.GetTranslationPointers(kBrowsePrevious, p, p, 4, more);
  }
  // The text road at every click and for the whole line; the string-match
  // fallback needs minimum lengths, which most inputs do not set.
  if (search.MinSubStringMatchLength == 0) {
    search.MinSubStringMatchLength = 3;
  }
  if (search.MinPrefixMatchLength == 0) {
    search.MinPrefixMatchLength = 2;
  }
  const TVO::BaseString<wchar_t> line(L"he took care of Bank, take off x");
  // The whole line and three clicks a third of the line apart, from the
  // input's choice: every click is reached over the inputs, and an input
  // costs a tenth of translating at all of them.
  const int positions = static_cast<int>(line.size()) + 1;
  const int first = clickChoice % positions;
  for (int click : {-1, first, (first + positions / 3) % positions, (first + 2 * positions / 3) % positions}) {
    BXMLResult result(search.GetContext(), kResultTranslation);
    search.GetTranslations(line, click, click < 0, (click & 1) != 0, result, nullptr);
    result.SortResults();
    TVO::BaseString<wchar_t> xml;
    result.GetXML(xml);
  }
  for (int click : {-1, 0, 5, 17}) {
    CSearchTermSet terms;
    CWordSubstringSearch(&search).FindWords(line, click, terms);
    CWordPrefixSearch(&search).FindWords(line, click, terms);
  }
  CNonBrokenWordsFinder finder(&search, true);
  for (const wchar_t* prefix : {L"t", L"ta", L"B", L"x"}) {
    std::vector<SNonBrokenWordContent> found;
    uint32_t position = 0;
    finder.FindAutoCompleteWords(prefix, position, found, nullptr);
    finder.FindAutoCompleteWords(prefix, position, found, nullptr);
    finder.FindBrokenWords(L"takeoff", 1, 7, false, found);
    finder.FindBrokenWords(L"takeoff", 2, 7, true, found);
  }
  CTVDEmbeddedFileExtractor files(&search);
  for (int32_t entry = 0; entry < 4 && files.ReadFileEntry(entry); ++entry) {
    CBufferPointer bytes;
    files.ReadFileToBuffer(bytes);
    TVO::BaseString<wchar_t> link;
    files.DispatchFile(link);
  }
  ExerciseWalks(search);
  for (const wchar_t* word : {L"hause", L"takeoff", L"Bnak"}) {
    BXMLResult result(search.GetContext(), kResultCorrections);
    search.GetCorrections(word, 0, false, result, 50, 0);
    result.SortCorrections();
    result.ReduceCorrectionsByThreshold();
    TVO::BaseString<wchar_t> xml;
    result.GetXML(xml);
  }
}

// The seed files were written before glossaries recorded the rules that
// made their keys.
void RecordLoadedRulesIfNone(CLookupFileAttributes& installed, int language) {
  std::string loaded;
  if (installed.GetPhoneticRules().empty() && CMetaphone::Get().GetRulesVersion(language, loaded)) {
    installed.SetPhoneticRules(loaded);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  static const bool linguistics = [] {
    // The test data is stamped with the test key.
    TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey);
    CMetaphone::Get().SetDataFilePath(WideFromBytes(TVO_TEST_METAPHONE_DAT));
    UseMorphologyLanguageServices();
    return true;
  }();
  (void)linguistics;
  const std::string path = "/glossary.tvd";
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open(path, "wb", 0644);
    if (!file || file->Write(data + 1, size - 1) != static_cast<int64_t>(size - 1)) std::abort();
  }
  SGlossaryLoadOptions options;
  options.cacheBudget = (data[0] & 1) != 0 ? UINT64_MAX : 0;
  CLookupFileAttributes* installed = nullptr;
  if (LoadInstalledGlossary(WideFromBytes(path), options, installed) == 0) {
    EmptyFuzzMemoryFolder("/files");
    CDefaultFileCallback callback(WideFromBytes("/files/"), L"http://files/");
    CSimpleTransContext context(&callback);
    CGlossarySearch search;
    if (AttachGlossarySearch(installed, search, &context) == 0) {
      RecordLoadedRulesIfNone(*installed, search.SourceLanguageIndex);
      Exercise(search, data[0] >> 1);
    }
    search.Detach();
    installed->DereferenceObject(nullptr);
  }
  return 0;
}
