// The walking operations of the search on a damaged glossary: browsing in
// every direction, auto-complete, words pages (their page XML must parse),
// context analysis, parts of speech, the context score, a dump bounded to
// 1,500 entries and every embedded file and property extracted to a buffer.
#include "fuzz/lookup_glossary/walks.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_files.h"
#include "engine/glossary/search/glossary_page_xml.h"
#include "engine/glossary/search/result_model.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using WString = TVO::BaseString<wchar_t>;

void RequireParses(const WString& page) {
  TVO::BaseString<char> utf8;
  ConvertTextFormat(page.data(), static_cast<uint32_t>(page.size()), kUtf8CodePage, utf8);
  const std::string document = "<r xmlns:tvo='urn:schemas-talvero-com:tvo'>" + utf8 + "</r>";
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "page.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    std::abort();
  }
  xmlFreeDoc(doc);
}

// Stops the dump after a few thousand entries.
class CBoundedController : public IBGlossaryInstallationController {
public:
  int InitProgressBar(int) override { return 0; }
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider*, GlossaryVersionRelation, int, bool&) override {
    return 0;
  }
  int NotifyProgress(int) override { return ++m_reports > 1500 ? -1 : 0; }
  int TerminateInstallation(int) override { return 0; }

private:
  int m_reports = 0;
};

}  // namespace

void ExerciseWalks(CGlossarySearch& search) {
  uint32_t first = 0;
  uint32_t last = 0;
  for (const BrowseDirection d : {kBrowseFirst, kBrowseNext, kBrowseNext, kBrowsePrevious, kBrowseLast, kBrowseNext}) {
    BXMLResult result(search.GetContext(), kResultNothing);
    search.GetBrowseRequest(first, last, d, 3, result);
  }
  // Every finder and browser holds a 1 MiB chunk buffer: few of them, so
  // that inputs run quickly.
  for (const wchar_t* prefix : {L"TA", L"B", L""}) {
    std::vector<WString> words;
    uint32_t start = 0;
    search.GetAutoComplete(prefix, 5, words, start);
  }
  std::vector<WString> words;
  WString letters;
  search.GetWordsPage(L"", words, letters);
  letters += L"\x0001";
  struct SPage {
    uint32_t page;
    uint32_t size;
    bool autoComplete;
  };
  const SPage pages[] = {{0, 3, false}, {2, 0, false}, {0xFFFFFFFFu, 3, false}, {1, 3, true}};
  for (size_t i = 0; i < letters.size() && i < 2; ++i) {
    for (const SPage& p : pages) {
      CGlossaryPageXML xml;
      xml.SetGlossaryID(7);
      search.GetWordsPage(WString(&letters[i], 1), p.page, p.size, xml, p.autoComplete);
      WString text;
      xml.GetXML(search.GetContext(), text);
      RequireParses(text);
    }
  }
  for (const bool whole : {false, true}) {
    BXMLResult result(search.GetContext(), kResultNothing);
    search.AnalyzeContext(L"take off the Bank  x", result, whole);
  }
  int mask = 0;
  search.GetPOSForTerm(L"take", 4, mask);
  double score = 0;
  search.GuessContextMatch(L"take off the Bank", 5, score);
  {
    BXMLResult result(search.GetContext(), kResultNothing);
    CBoundedController controller;
    search.Dump(&controller, result);
  }
  for (int index = -1; index < 8; ++index) {
    CBufferPointer bytes;
    TVO::BaseString<char> extension;
    search.ExtractFileToBuffer(IBSInternalFileCallback::kExtractedEmbeddedFile, index, bytes, extension);
  }
  for (int id = 0; id < 80; ++id) {
    CBufferPointer bytes;
    TVO::BaseString<char> extension;
    search.ExtractFileToBuffer(IBSInternalFileCallback::kExtractedPropertyFile, id, bytes, extension);
  }
}
