// The road from a clicked text to the terms and definitions of one glossary
// in a result: the clicked word and its base forms, their word records, the
// expressions around the click, each record's definitions, and, for misses
// (or when the glossary asks for it), the terms that contain the text or
// begin with it. Cross translations look a definition's words up in a second
// glossary.

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/glossary/search/expression_search.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/number_property.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/words_sequence_search.h"

using WString = TVO::BaseString<wchar_t>;

namespace {

// Glossary type flags the road reads.
constexpr uint32_t kTypeAlwaysStringMatch = 0x400000u;
constexpr uint32_t kTypeSmallDelimiters = 0x10000000u;
// Part-of-speech masks without restriction.
constexpr int32_t kAnyPartOfSpeech = 0x8000000;

// A term property's text (escaped, with charset tags) as wide text; false
// when it does not convert.
bool DecodeTextProperty(const CBufferPointer& bytes, uint8_t winCharset, WString& out) {
  // The bytes carry a length and are copied into a string of their own, since the unescaping
  // rewrites the text in place before the charset tags are converted.
  TVO::BaseString<char> narrow(reinterpret_cast<const char*>(bytes.Get()), bytes.GetLength());
  CBinaryTermPropertiesMap::UnEscapeString(narrow, winCharset);
  return CTVDTranslationRecord::ReplaceBHTMLCharsetTags(reinterpret_cast<const unsigned char*>(narrow.data()),
                                                        static_cast<uint32_t>(narrow.size()), CCharset(winCharset), 0,
                                                        out);
}

// A definition's source word, and the term shown for it: its display
// property when it has one that converts, else the word.
void SetSourceWord(const CBinaryTermPropertiesMap& properties, const WString& word, uint8_t winCharset,
                   WString& displayTerm, WString& sourceWord) {
  // Both outputs start as the word, so a missing or unconvertible display property leaves the word
  // on show. Property 8 changes only displayTerm; sourceWord stays the word itself.
  sourceWord = word;
  displayTerm = word;
  CBufferPointer value;
  if (properties.Find(8, value)) {
    WString shown;
    if (DecodeTextProperty(value, winCharset, shown)) {
      displayTerm = shown;
    }
  }
}

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// The opening parenthesis ends a token like the separators do, but GetCrossTranslations then skips
// what it encloses. A closing parenthesis is no stop.
bool IsCrossStop(wchar_t c) {
  return c == L';' || c == L',' || c == L'(';
}

}  // namespace

// Runs the whole lookup for one click. Negative codes are failures passed on at once, 1 means that
// no search term came out of the text, and 0 means the lookup ran, even if it added nothing to the
// result. With wholeText the caller's click is replaced by -1 for every later step.
int CGlossarySearch::GetTranslations(const WString& text, int click, bool wholeText, bool summary, BXMLResult& result,
                                     CGlossarySearch* cross) {
  CGlossarySearchTimer timer(m_installed);
  if (wholeText) {
    click = -1;
  }
  if (!m_attached || m_parser == nullptr || m_morphology == nullptr) {
    return GlossarySearchCodes::kFormatError;
  }
  WString word;
  int clickInWord = 0;
  int first = 0;
  int last = 0;
  int r = m_parser->GetClickedWord(text, click, word, clickInWord, nullptr, nullptr, &first, &last, wholeText,
                                   (GlossaryTypeFlags & kTypeSmallDelimiters) != 0);
  if (r < 0) {
    return r;
  }
  CSearchTermSet terms;
  r = m_morphology->ChangeToBaseForm(word, clickInWord, first, last, this, terms);
  if (r < 0) {
    return r;
  }
  // This return comes before the string match, so a click that yields no terms gets no substring
  // or prefix search either.
  if (terms.empty()) {
    return 1;
  }
  CTVDWordRecordSet records;
  for (const CSearchTerm& term : terms) {
    r = GetWordRecords(term, records);
    if (r < 0) {
      return r;
    }
  }
  CGlossaryExpressionsSearch expressions(this);
  // Expressions join the same set as the single words' records, so one pass below turns both into
  // results.
  expressions.GetExpressions(text, click, records);
  bool found = false;
  r = GetTranslations(records, summary, result, cross, found);
  if (r < 0) {
    return r;
  }
  // A record whose definitions were all filtered out or empty still counts as found and holds the
  // fallback back. The string match's own 1, for no matches, ends as 0 here.
  if (!found || (GlossaryTypeFlags & kTypeAlwaysStringMatch) != 0) {
    r = GetStringMatchTranslations(text, click, summary, result);
    if (r < 0) {
      return r;
    }
  }
  return 0;
}

// Gathers the records of all terms before any definition is read; found is written only once that
// has succeeded. The string match enters here with the terms it collected.
int CGlossarySearch::GetTranslations(const CSearchTermSet& terms, bool summary, BXMLResult& result,
                                     CGlossarySearch* cross, bool& found) {
  CTVDWordRecordSet records;
  for (const CSearchTerm& term : terms) {
    const int r = GetWordRecords(term, records);
    if (r < 0) {
      return r;
    }
  }
  return GetTranslations(records, summary, result, cross, found);
}

// Stops at the first negative code; terms added to the result before it stay there.
int CGlossarySearch::GetTranslations(const CTVDWordRecordSet& records, bool summary, BXMLResult& result,
                                     CGlossarySearch* cross, bool& found) {
  found = false;
  for (const CTVDWordRecord& record : records) {
    CTVDTranslationRecordSet translations;
    GetTranslationRecordsForWordRecord(record, translations);
    for (const CTVDTranslationRecord& translation : translations) {
      const int r = AddResultFromTranslationRecord(translation, record, cross, summary, result);
      if (r < 0) {
        return r;
      }
      // Reached for code 1 as well: a definition that was left out still marks the word as known
      // to the glossary.
      found = true;
    }
  }
  return 0;
}

// Adds one definition to the result. Returns 0 when it was added, 1 when it has no text or a
// filter leaves it out, and a negative code when it cannot be read.
int CGlossarySearch::AddResultFromTranslationRecord(const CTVDTranslationRecord& translation,
                                                    const CTVDWordRecord& word, CGlossarySearch* cross, bool summary,
                                                    BXMLResult& result) {
  // A summary takes the short form even when a cross glossary is given.
  const CTVDTranslationRecord::DefinitionFormat format =
      summary ? CTVDTranslationRecord::kShortForCorrections
              : (cross != nullptr ? CTVDTranslationRecord::kWithCrossGlossary : CTVDTranslationRecord::kFull);
  WString plain;
  WString xml;
  CBinaryTermPropertiesMap properties;
  int r = translation.GetDefinitionAndProperties(format, plain, xml, properties);
  if (r < 0) {
    return r;
  }
  if (xml.empty()) {
    return 1;
  }
  CBufferPointer value;
  const int32_t mask = word.GetPOSMask();
  // The property holds a character code, and subtracting 48 turns it into a bit number. For "2",
  // 50 - 48 = 2 tests bit 0x4, so mask 0x4 keeps the definition and mask 0x20 drops it. The range
  // check comes before the shift. A definition without property 1 passes whatever the mask.
  if (mask != 0 && mask != kAnyPartOfSpeech && properties.Find(1, value)) {
    const int32_t v = NumberPropertyValue(value) - 48;
    if (v < 0 || v > 11 || (mask & (1 << v)) == 0) {
      return 1;
    }
  }
  if (word.GetSearchOrigins().IsFoundAsSubstring() && properties.Find(28, value)) {
    WString term;
    word.GetTermString(term);
    // Property 28 lists terms between bars, as in "|bank|banks|". Framing the term the same way
    // matches whole entries only: "|bank|" is there, "|ban|" is not. A listed term drops the
    // definition only for records found as substrings.
    const WString framed = L"|" + term + L"|";
    WString exact;
    if (value.GetLength() > 0) {
      ConvertTextFormat(reinterpret_cast<const char*>(value.Get()), value.GetLength(),
                        static_cast<uint32_t>(SourceCodePage), exact);
    }
    if (exact.find(framed) != WString::npos) {
      return 1;
    }
  }
  WString display;
  WString source;
  // A definition can name another word as its source: a click on "took" may lead to a definition
  // whose source word is "take". The offsets then differ, and that word has to be read.
  const bool ownSourceWord = translation.GetSourceOffset() == word.GetOffset();
  if (ownSourceWord) {
    // The word record in hand is the definition's source word: it is not
    // read again.
    WString term;
    if (word.GetTermString(term) == 0) {
      SetSourceWord(properties, term, SourceWinCharset, display, source);
    }
  } else {
    GetTranslationSourceWord(properties, translation, display, source);
  }
  result.AddTerm(this, cross, display, source, plain, summary ? plain : xml, properties, translation.GetOffset(),
                 word.GetFromPos(), word.GetToPos(), ownSourceWord, false, 0, -1);
  return 0;
}

// When the source word cannot be read, both outputs keep what the caller passed in; the definition
// is still added, with those strings empty.
void CGlossarySearch::GetTranslationSourceWord(const CBinaryTermPropertiesMap& properties,
                                               const CTVDTranslationRecord& translation, WString& displayTerm,
                                               WString& sourceWord) const {
  WString word;
  if (translation.GetSourceWord(word) != 0) {
    return;
  }
  SetSourceWord(properties, word, SourceWinCharset, displayTerm, sourceWord);
}

// Looks for terms containing or beginning with the text and sends them through the same road as
// direct hits, but with no cross glossary. Returns 1 when neither search finds a term.
int CGlossarySearch::GetStringMatchTranslations(const WString& text, int click, bool summary, BXMLResult& result) {
  CSearchTermSet terms;
  // A search whose minimum length is 0 finds nothing: it is not built.
  if (MinSubStringMatchLength != 0) {
    CWordSubstringSearch substrings(this);
    substrings.FindWords(text, click, terms);
  }
  // Both searches fill one set. For "my houseb" clicked at 5 both find "houseboat", and the result
  // carries the substring search's span, 3-8, not the prefix search's, which reaches 9.
  if (MinPrefixMatchLength != 0) {
    CWordPrefixSearch prefixes(this);
    prefixes.FindWords(text, click, terms);
  }
  if (terms.empty()) {
    return 1;
  }
  bool found = false;
  return GetTranslations(terms, summary, result, nullptr, found);
}

// Runs on the second glossary; source is the one the definition came from. The text is cut at
// stops and each token is looked up alone: "house (building); home" looks up "house" and "home". A
// token whose lookup fails is passed over, and the return is 0 in any case.
int CGlossarySearch::GetCrossTranslations(CGlossarySearch* source, const CBinaryTermPropertiesMap& properties,
                                          const WString& term, const WString& crossSource, const WString& definition,
                                          int32_t partOfSpeech, BXMLResult& result) {
  const size_t n = crossSource.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && IsBlank(crossSource[i])) {
      ++i;
    }
    const size_t start = i;
    while (i < n && !IsCrossStop(crossSource[i])) {
      ++i;
    }
    WString token = crossSource.substr(start, i - start);
    bool atEnd = i >= n;
    if (!atEnd && crossSource[i] == L'(') {
      while (!token.empty() && IsBlank(token.back())) {
        token.pop_back();
      }
      // Skip the parenthesised part(s); what follows the last ')' up to the
      // next stop stands in for an empty token.
      WString after;
      // Each further parenthesis replaces what was kept: "(a) b (c) d" sets after to " b " and
      // then to " d". An unclosed one runs to the end of the text and leaves after empty.
      while (i < n && crossSource[i] == L'(') {
        ++i;
        while (i < n && crossSource[i] != L')') {
          ++i;
        }
        if (i < n) {
          ++i;
        }
        const size_t from = i;
        while (i < n && !IsCrossStop(crossSource[i])) {
          ++i;
        }
        after = crossSource.substr(from, i - from);
      }
      if (token.empty()) {
        token = after;
      }
      // The skipping moved i, so the end has to be tested again before stepping past a stop.
      atEnd = i >= n;
    }
    if (!atEnd) {
      ++i;  // past the stop
    }
    if (!token.empty()) {
      BXMLResult crossResult(result.GetContext(), kResultTranslation);
      // The token is looked up as whole text in summary form, into a result of its own so that its
      // hits can be attached to this definition. The null cross glossary keeps the lookup from
      // going on to a third one.
      if (GetTranslations(token, 0, true, true, crossResult, nullptr) >= 0) {
        result.AddCrossTranslations(source, this, properties, term, definition, partOfSpeech, crossResult);
      }
    }
    if (atEnd) {
      break;
    }
  }
  return 0;
}

// Writes a reference to a term in one of two forms, replacing what out held. The URI is converted
// from UTF-8 first, and an empty one stays empty. In the HTML form the URI and the term share one
// attribute, joined by a comma, as in "en!de,house"; the other form gives each its own attribute.
void CGlossarySearch::CreateTvWordXML(const WString& term, const WString& text, const TVO::BaseString<char>& uri,
                                      bool asHTML, WString& out) {
  WString wideURI;
  if (!uri.empty()) {
    ConvertTextFormat(uri.data(), static_cast<uint32_t>(uri.size()), kUtf8CodePage, wideURI);
  }
  out.clear();
  if (asHTML) {
    out += L"<a href='tvword://";
    AppendXML(out, wideURI);
    out += L",";
    AppendXML(out, term);
    out += L"'>";
    AppendXML(out, text);
    out += L"</a>";
    return;
  }
  out += L"<tvo:TvWord tvo:TermText='";
  AppendXML(out, term);
  out += L"' tvo:URI='";
  AppendXML(out, wideURI);
  out += L"'>";
  AppendXML(out, text);
  out += L"</tvo:TvWord>";
}
