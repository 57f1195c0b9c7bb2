#pragma once
// One page of a glossary's alphabetical listing: the glossary's headers,
// its initial letters, where the page lies among the letter's pages and the
// page's terms, written as a "tvo:Glossary" element of a reply; the
// glossary classifications (glossary_classifications.h) choose the target
// language a page shows.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/search/glossary_classifications.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class IBSTransContext;


class CGlossaryPageXML {
public:
  using WString = TVO::BaseString<wchar_t>;

  CGlossaryPageXML() = default;
  ~CGlossaryPageXML() = default;

  void SetDictionaryAttributes(const SCommonDictionaryAttributes& attributes) { m_attributes = attributes; }
  void SetInitialLetters(const WString& letters) { m_initialLetters = letters; }
  void SetPageLocation(wchar_t letter, uint32_t page, uint32_t pages) {
    m_currentLetter = letter;
    m_currentPage = page;
    m_numberOfPages = pages;
  }
  void SetPageSize(uint32_t size) { m_pageSize = size; }
  void SetGlossaryID(uint32_t id) { m_glossaryID = id; }
  // Not owned; must outlive the page.
  void SetGlossaryClassificationsMap(const CGlossaryClassifications* map) { m_classifications = map; }
  void AddTerm(const WString& term) { m_terms.push_back(term); }

  const std::vector<WString>& GetTerms() const { return m_terms; }
  uint32_t GetPageSize() const { return m_pageSize; }
  wchar_t GetCurrentLetter() const { return m_currentLetter; }
  uint32_t GetCurrentPageNumber() const { return m_currentPage; }
  uint32_t GetNumberOfPages() const { return m_numberOfPages; }
  const WString& GetInitialLetters() const { return m_initialLetters; }

  // Appends the page element. Every text that comes from the glossary (the
  // URI, the title, the letters and the terms) is escaped.
  void GetXML(IBSTransContext* context, WString& out) const;

  void GetFriendlyURI(WString& out) const;
  void AddDirectionTag(WString& out) const;
  void AddTargetLanguageTag(WString& out) const;
  void GetInitialsXML(WString& out) const;
  void GetIndexLocationXML(WString& out) const;
  void GetTermsXML(WString& out) const;

  // Moves the leading characters up to '@' (digits, blanks, most
  // punctuation) to the end, unless the text is made of them alone.
  static void RearrangeInitialLetters(WString& letters);
  static void ReplaceForwardSlashWithSpace(WString& text);
  // The language's ISO name in upper case; empty outside the table.
  static void CopyLangIsoNameUCase(int language, WString& out);

private:
  std::vector<WString> m_terms;
  SCommonDictionaryAttributes m_attributes;
  WString m_initialLetters;
  wchar_t m_currentLetter = 0;
  uint32_t m_currentPage = 0;
  uint32_t m_numberOfPages = 0;
  uint32_t m_pageSize = 0;
  uint32_t m_glossaryID = 0;
  const CGlossaryClassifications* m_classifications = nullptr;
};
