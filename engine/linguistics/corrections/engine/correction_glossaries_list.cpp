/*
 * Decides which installed glossaries a correction request asks and in what order, then asks them
 * one after another. The constructor builds the entries from the request, SortByRelevancy orders
 * them, and ApplySpecialTalveroEnglishLogic prunes the sorted list, so it belongs after the sort.
 * GetCorrections then walks the entries through the replier, which adds to one shared result.
 * CMapCorrectionsReplier is the replier that attaches a fresh search to the map for each step.
 */
#include "engine/linguistics/corrections/engine/correction_glossaries_list.h"

#include "engine/glossary/search/corrections_glue.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/w2u/content_map.h"
#include "engine/glossary/w2u/search_detacher.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <sstream>
#include <utility>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr uint32_t kClientRequestFacility = 0xB5;

class GlossaryForCorrectionsIndexExtractor : public IndexExtractor<GlossaryForCorrections, GlossaryForCorrectionsIndex> {
public:
  GlossaryForCorrectionsIndex GetItemIndex(const GlossaryForCorrections& item) const override {
    return {item.m_resultReceived, item.m_relevancy};
  }
};

}  // namespace

int CMapCorrectionsReplier::GetCorrections(const NString& uri, const WString& text, int click, bool includeAll,
                                           BXMLResult& result, int relevancy) {
  std::unique_ptr<IContentMapProtector> lock = m_map.Protect(IContentMap::kShared);
  CGlossarySearch search;
  if (m_services != nullptr) {
    search.SetLinguisticServices(m_services);
  }
  // Locals are destroyed in reverse order, so the search detaches before it dies and while the
  // shared lock is still held. Because the detacher exists before the attach, a failed attach also
  // ends in Detach.
  CSearchDetacher detacher(search);
  const int attached = m_map.InitGlossaryLookup(search, uri, m_context);
  if (attached < 0) {
    return attached;
  }
  return search.GetCorrections(text, click, includeAll, result, relevancy, m_minimumTerms);
}

GlossaryForCorrections::GlossaryForCorrections(const SCorrectionRequestGlossary& request, IContentMap& map)
    : m_uri(request.uri),
      m_relevancy(std::max(request.relevancy, 0)),
      m_userOrder(request.userOrder),
      m_resultReceived(request.resultReceived ? 1 : 0) {
  SInstalledGlossaryCopy installed;
  if (!map.GetLookupFileAttributes(m_uri, true, installed)) {
    // The entry stays marked as not installed, and the list's constructor drops it.
    return;
  }
  m_installed = true;
  m_numberOfEntries = installed.attributes.NumberOfTerms;
  m_sourceLanguage = installed.attributes.SourceLanguageIndex;
  m_ownGlossary = CLookupFileAttributes::IsTalveroGlossary(installed.attributes.GlossaryURI,
                                                           installed.attributes.GlossaryTypeFlags);
  m_title = installed.attributes.WideTitle;
  if (m_title.empty()) {
    for (const char c : installed.attributes.Title) {
      // The narrow title is a fallback, widened byte by byte. Going through unsigned char keeps a
      // byte such as 0xE4 at 0x00E4 instead of sign-extending it.
      m_title.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
  }
}

void GlossaryForCorrections::Dump(std::wostream& out) const {
  wchar_t numbers[256];
  std::swprintf(numbers, sizeof numbers / sizeof numbers[0],
                L": Result? = %d, Relevancy = %d; User order = %d; Number of entries = %d; Is Talvero? = %d; "
                L"Is source English? = %d",
                m_resultReceived, m_relevancy, m_userOrder, static_cast<int>(m_numberOfEntries),
                m_ownGlossary ? 1 : 0, IsSourceEnglish() ? 1 : 0);
  // The title goes straight to the stream, so its length has no bearing on the fixed buffer, which
  // holds just the labels and six numbers.
  out << m_title.c_str() << numbers;
}

CorrectionsGlossariesList::CorrectionsGlossariesList(const std::vector<SCorrectionRequestGlossary>& request,
                                                     ICorrectionsReplier& replier, IContentMap& map,
                                                     ICorrectionsTrace* trace)
    : m_replier(replier), m_trace(trace) {
  for (const SCorrectionRequestGlossary& glossary : request) {
    GlossaryForCorrections entry(glossary, map);
    if (entry.Installed()) {
      m_entries.push_back(std::move(entry));
    }
  }
}

void CorrectionsGlossariesList::SortByRelevancy() {
  const GlossaryForCorrectionsIndexExtractor extractor;
  // std::list::sort is stable: a tie keeps the request's order.
  m_entries.sort([&extractor](const GlossaryForCorrections& a, const GlossaryForCorrections& b) {
    // The swapped operands put the greatest key first. An unanswered entry of relevancy 50 comes
    // before an answered one of 90, since the relevancy counts only between entries with the same
    // answer state.
    return extractor.GetItemIndex(b) < extractor.GetItemIndex(a);
  });
}

// Finds the own English entry with the highest user order and the one with the most terms, then
// removes the other own English entries. Both comparisons are strict, so a tie goes to the entry
// that comes first in the list. With user orders 1, 5, 3 and sizes 900, 100, 400, the second stays
// in place, the first moves to the end and the third is erased. When one entry wins both, it stays
// where it is.
void CorrectionsGlossariesList::ApplySpecialTalveroEnglishLogic() {
  auto highestOrder = m_entries.end();
  auto largest = m_entries.end();
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (!it->IsTalveroEnglish()) {
      continue;
    }
    if (highestOrder == m_entries.end() || it->m_userOrder > highestOrder->m_userOrder) {
      highestOrder = it;
    }
    if (largest == m_entries.end() || it->m_numberOfEntries > largest->m_numberOfEntries) {
      largest = it;
    }
  }
  if (highestOrder == m_entries.end()) {
    return;
  }
  std::list<GlossaryForCorrections> setAside;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    // The successor is taken first because the current node may be erased or moved to the other
    // list.
    const auto next = std::next(it);
    if (it->IsTalveroEnglish() && it != highestOrder) {
      if (it == largest) {
        setAside.splice(setAside.end(), m_entries, it);
      } else {
        m_entries.erase(it);
      }
    }
    it = next;
  }
  m_entries.splice(m_entries.end(), setAside);
}

void CorrectionsGlossariesList::Dump() const {
  if (!TraceActive(CorrectionsTraceCodes::kGlossariesList, m_trace)) {
    return;
  }
  std::wostringstream text;
  text << L"\nGlossaries list for corrections:\n-------------------------------\n";
  for (const GlossaryForCorrections& entry : m_entries) {
    entry.Dump(text);
    text << L'\n';
  }
  text << L"----------------\n\n";
  CorrectionsReport(m_trace, CorrectionsTraceCodes::kGlossariesList, text.str().c_str());
}

bool CorrectionsGlossariesList::IsStopCode(int code) {
  // Bits 16 to 28 hold the facility: 0xC0B50010 gives 0xB5 and stops the walk, whatever its low
  // bits say.
  const uint32_t facility = (static_cast<uint32_t>(code) >> 16) & 0x1FFFu;
  return facility == kClientRequestFacility || code == CorrectionsCodes::kAborted;
}

int CorrectionsGlossariesList::GetCorrections(const WString& text, int click, bool includeAll,
                                              BXMLResult& result) const {
  int code = 0;
  for (const GlossaryForCorrections& entry : m_entries) {
    // Each step overwrites the code, so a failure that is not a stop code is forgotten once a
    // later glossary answers.
    code = m_replier.GetCorrections(entry.m_uri, text, click, includeAll, result, entry.m_relevancy);
    if (IsStopCode(code)) {
      break;
    }
  }
  return code;
}
