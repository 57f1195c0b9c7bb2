/*
 * Reads definition records from a glossary's table and turns their raw bytes into plain text and
 * result XML. Reading first tries one or two direct reads, then falls back to a cached reader. A
 * definition is answered from the installed glossary's kept replies when they hold it; otherwise
 * the record is split into text and properties, the text is scanned for markup events, and the
 * formatter walks those events, after which the result may be kept. A record has to be read before
 * its definition or source word is asked for. The conversion buffers belong to the thread, not to
 * the record.
 */
#include "engine/glossary/search/translation_records.h"
#include "engine/foundation/strings/thrown_text.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/table_readers.h"
#include "engine/glossary/search/word_records.h"
#include "engine/services/markup/xml_links_charsets.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

using WString = TVO::BaseString<wchar_t>;

// Thrown by ConvertPart from deep inside the formatting loops; FormatDefinition and
// ReplaceBHTMLCharsetTags catch it and return false, so it needs no data of its own.
struct SBadHexDigit {};

// Gives -1 for a byte that is no hex digit, which lets the caller tell a bad digit from a real
// zero.
int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

void AppendUtf16Unit(WString& out, uint32_t unit) {
  out += static_cast<wchar_t>(unit);
}

// Replaces out with the wide text of [start, end). A null start or an empty or reversed range
// gives an empty text, so callers may pass clamped positions without checking them. The tries run
// from cheapest to dearest: hex groups, pure ASCII, UTF-8, then the general converter.
void ConvertPart(const unsigned char* start, const unsigned char* end, const CCharset& charset, WString& out) {
  out.clear();
  if (start == nullptr || end <= start) {
    return;
  }
  // Here the text is groups of four hex digits, each followed by one separator byte: "0041;0042;"
  // gives "AB". The separator's value is not checked, and the last group may go without one.
  if (charset.IsUnicodeByAnsiHex()) {
    const unsigned char* p = start;
    while (p < end) {
      uint32_t unit = 0;
      int digits = 0;
      bool nonZero = false;
      while (digits < 4 && p < end) {
        const int v = HexValue(*p);
        if (v < 0) {
          throw SBadHexDigit{};
        }
        unit = unit * 16 + static_cast<uint32_t>(v);
        nonZero = nonZero || v != 0;
        ++digits;
        ++p;
      }
      // The text ended inside a group. Leftover digits that are all zero vanish, while others
      // leave a question mark: "0041;00" gives "A", but "0041;4" gives "A?".
      if (digits < 4) {
        if (nonZero) {
          out += L'?';
        }
        break;
      }
      AppendUtf16Unit(out, unit);
      if (p < end) {
        ++p;  // the separator
      }
    }
    return;
  }
  // Text without bytes above 0x7F (and without zeros) reads the same in
  // every code page that keeps ASCII: no converter is needed.
  if (IsAsciiCompatibleCodePage(charset.GetCodePage())) {
    const unsigned char* p = start;
    while (p < end && *p != 0 && *p < 0x80) {
      ++p;
    }
    // Reaching the end means no zero and no high byte was met, so each byte widens to one
    // character. A zero byte stops the scan and leaves the text to the converters below.
    if (p == end) {
      out.assign(start, end);
      return;
    }
    if (charset.GetCodePage() == kUtf8CodePage && AppendPlainUtf8(start, static_cast<size_t>(end - start), out)) {
      return;
    }
  }
  ConvertTextFormat(reinterpret_cast<const char*>(start), static_cast<uint32_t>(end - start), charset.GetCodePage(),
                    out);
}

WString Convert(const std::string& bytes, uint32_t codePage) {
  WString out;
  ConvertTextFormat(bytes.data(), static_cast<uint32_t>(bytes.size()), codePage, out);
  return out;
}

// Tells whether the text between the ampersand and the semicolon names something XML knows without
// a DTD: one of its five named entities, or a number that stands for a legal character. "&#x41;"
// passes as 0x41, while "&#0;", "&#xD800;" and "&nbsp;" do not.
bool IsXmlEntity(const WString& text, size_t amp, size_t semicolon) {
  const WString name(text.substr(amp + 1, semicolon - amp - 1));
  if (name == L"lt" || name == L"gt" || name == L"amp" || name == L"quot" || name == L"apos") {
    return true;
  }
  if (name.size() >= 2 && name[0] == L'#') {
    const bool hex = name[1] == L'x' || name[1] == L'X';
    const size_t from = hex ? 2 : 1;
    // Eight digits are the limit so that the value cannot overflow 32 bits: eight hex digits reach
    // at most 0xFFFFFFFF. A bare "#x" has no digits and is refused here too.
    if (from >= name.size() || name.size() - from > 8) {
      return false;
    }
    uint32_t value = 0;
    for (size_t i = from; i < name.size(); ++i) {
      const wchar_t c = name[i];
      int v = -1;
      if (c >= L'0' && c <= L'9') {
        v = c - L'0';
      } else if (hex && c >= L'a' && c <= L'f') {
        v = c - L'a' + 10;
      } else if (hex && c >= L'A' && c <= L'F') {
        v = c - L'A' + 10;
      }
      if (v < 0) {
        return false;
      }
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(v);
    }
    // The same ranges as in IsXmlCharacter; a change to one has to be made in the other, or a
    // character refused as itself could still get in as a number.
    return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
           (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
  }
  return false;
}

// The characters XML 1.0 allows. Surrogates, 0xD800 to 0xDFFF, fall between the ranges and are
// refused, as are 0xFFFE and 0xFFFF.
bool IsXmlCharacter(wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ||
         (u >= 0x10000 && u <= 0x10FFFF);
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// A phonetic tag copied into the XML output as it stands: only the plain
// forms, so that what is copied is always well-formed.
enum class EIpaTag { kNone, kOpen, kClose, kEmpty };
// The tag is judged as converted, so that what is written is what was
// judged.
EIpaTag ClassifyIpaTag(const WString& tag) {
  // The match is exact, including case and the lack of inner spaces. A tag such as "<TVO:IPA>"
  // gives kNone and therefore ends up as escaped text, not as an element.
  if (tag == L"<tvo:ipa>") {
    return EIpaTag::kOpen;
  }
  if (tag == L"</tvo:ipa>") {
    return EIpaTag::kClose;
  }
  if (tag == L"<tvo:ipa/>") {
    return EIpaTag::kEmpty;
  }
  return EIpaTag::kNone;
}

}  // namespace

void UnescapeSpaceMacros(WString& text) {
  size_t at = 0;
  while ((at = text.find(L"&nbsp;", at)) != WString::npos) {
    text.replace(at, 6, L" ");
    // Steps past the space just written, so each macro is replaced once and the search moves on.
    ++at;
  }
}

// Turns each white space character at either end into the macro "&nbsp;" and leaves the inner ones
// alone: " a b" and a line feed become "&nbsp;a b&nbsp;". Tabs and line breaks become the same
// macro, so their kind is lost. UnescapeSpaceMacros turns the macros into plain spaces.
void EscapeFirstAndLastSpaces(WString& text) {
  auto isSpace = [](wchar_t c) { return c == L' ' || c == L'\r' || c == L'\n' || c == L'\t'; };
  size_t lead = 0;
  while (lead < text.size() && isSpace(text[lead])) {
    ++lead;
  }
  // Text made only of spaces is handled apart, because the two counts below would each cover the
  // whole of it and double its length. An empty text comes through here as well and stays empty.
  if (lead == text.size()) {
    WString all;
    for (size_t i = 0; i < lead; ++i) {
      all += L"&nbsp;";
    }
    text = all;
    return;
  }
  size_t trail = 0;
  while (trail < text.size() && isSpace(text[text.size() - 1 - trail])) {
    ++trail;
  }
  if (lead == 0 && trail == 0) {
    return;
  }
  WString out;
  for (size_t i = 0; i < lead; ++i) {
    out += L"&nbsp;";
  }
  out += text.substr(lead, text.size() - lead - trail);
  for (size_t i = 0; i < trail; ++i) {
    out += L"&nbsp;";
  }
  text = out;
}

// Entities that XML defines are kept and other ampersands are escaped, so text already escaped is
// not escaped twice: "a&amp;b & c" becomes "a&amp;b &amp; c". Characters XML forbids turn into
// spaces. Only the quote passed in is escaped, so the caller has to surround the value with that
// same character.
void EscapeAttributeValue(WString& text, wchar_t quote) {
  // Most values (a linked word, a glossary address) hold nothing to escape.
  if (std::all_of(text.begin(), text.end(),
                  [quote](wchar_t c) { return c != L'&' && c != L'<' && c != quote && IsXmlCharacter(c); })) {
    return;
  }
  WString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'&') {
      // Stopping at a space or another ampersand keeps a stray one from reaching for a later
      // semicolon: in "R&D &lt;" the first becomes "&amp;" and the entity after it is copied
      // whole.
      const size_t semicolon = text.find_first_of(L"&; ", i + 1);
      if (semicolon != WString::npos && text[semicolon] == L';' && IsXmlEntity(text, i, semicolon)) {
        out += text.substr(i, semicolon - i + 1);
        // The loop's own increment then moves past the semicolon.
        i = semicolon;
      } else {
        out += L"&amp;";
      }
    } else if (c == L'<') {
      out += L"&lt;";
    } else if (c == quote) {
      out += quote == L'\'' ? L"&apos;" : L"&quot;";
    } else if (!IsXmlCharacter(c)) {
      out += L' ';
    } else {
      out += c;
    }
  }
  text = out;
}

// Shortens to at most 40 characters plus three dots, cutting at the last space found at index 40
// or below. With spaces at 35 and 43, a text of 50 keeps 35 characters and ends up 38 long.
// Without such a space it is cut at 40 exactly, in the middle of a word.
void CTVDTranslationRecord::ReduceDefinitionForCorrections(WString& text) {
  if (text.size() <= 40) {
    return;
  }
  size_t cut = 40;
  // Index 40 is looked at too, so a word that ends exactly at the fortieth character is kept
  // whole. It exists because shorter texts have returned above.
  for (size_t i = 41; i-- > 0;) {
    if (text[i] == L' ') {
      cut = i;
      break;
    }
  }
  text.resize(cut);
  text += L"...";
}

CTVDTranslationRecord::CTVDTranslationRecord(const CGlossarySearch* search) : m_search(search) {
  // A record without a search keeps the default charset. Such a record cannot be read or formatted
  // through its members, which use the search's offset sizes and names.
  if (search != nullptr) {
    m_targetCharset = CCharset(static_cast<unsigned char>(search->TargetWinCharset));
  }
}

int32_t CTVDTranslationRecord::ReadTranslationRecord(uint64_t offset, BPositionBasedReader64& reader,
                                                     uint64_t maxLength) {
  m_offset = offset;
  try {
    reader.SetPosition(static_cast<long long>(offset));
    m_record.Read(reader, maxLength, m_search->GetLookupOffsetSizes());
  } catch (...) {
    // A failed read may leave part of a record behind; clearing the block makes
    // DoesDefinitionExist answer false.
    m_record.block.Clear();
    return ReportRecordFailure();
  }
  return 0;
}

int32_t CTVDTranslationRecord::ReadTranslationRecord(uint64_t offset, BRandomAccessReader64* table) {
  if (table == nullptr) {
    return GlossarySearchCodes::kFormatError;
  }
  const uint64_t size = table->GetSize();
  // The size is checked against the signed limit because the cached reader takes signed positions.
  // The offset is stored even on failure, so GetOffset still names the record that was asked for.
  if (offset >= size || size > static_cast<uint64_t>(LLONG_MAX)) {
    m_offset = offset;
    return ReportLog(GlossarySearchCodes::kCorrupt, L"RTR-1");
  }
  const uint64_t left = size - offset;
  // The quick way reports nothing when it fails; the cached reader below then reads the same
  // record again and its failure is the one reported.
  if (ReadWholeTranslationRecord(offset, table, left)) {
    return 0;
  }
  CReadAheadCacheReader reader(table, static_cast<long long>(offset), static_cast<long long>(left), 100,
                               kReadDefinition);
  return ReadTranslationRecord(offset, reader, left);
}

// Guesses how long the record is, fetches that many bytes and parses them in memory. False means
// only that this did not work out, not that the record is damaged: a record too long for the guess
// ends here as well.
bool CTVDTranslationRecord::ReadWholeTranslationRecord(uint64_t offset, BRandomAccessReader64* table, uint64_t left) {
  // The first read takes what most records need; a longer record's size
  // follows from its text and property lengths, read then in one more go.
  constexpr uint64_t kFirstRead = 512;
  constexpr uint64_t kLargestRead = 1 << 20;
  // One buffer per thread serves all records. A second fetch may overwrite the first, which is why
  // bytes is taken anew after it.
  thread_local CReadScratch scratch;
  const SLookupOffsetSizes& widths = m_search->GetLookupOffsetSizes();
  // The bytes a record has besides its text and properties: the source offset, two four-byte
  // lengths and one more byte. With four-byte offsets this is 13, and the text length stands at
  // byte 5.
  const uint64_t fixed = 9 + uint64_t{widths.WordRecordOffsetSize};
  uint64_t want = std::min(left, kFirstRead);
  // A table in memory is parsed where it lies.
  const auto fetch = [&](uint64_t count) -> const unsigned char* {
    if (const unsigned char* seen = table->View(offset, count)) {
      return seen;
    }
    unsigned char* copy = scratch.Reserve(count);
    return table->Read(offset, copy, static_cast<unsigned>(count), kReadDefinition) == count ? copy : nullptr;
  };
  const unsigned char* bytes = fetch(want);
  if (bytes == nullptr) {
    return false;
  }
  // The lengths are looked at only if the fixed part was fetched whole and the offset width is one
  // of the two known here. Otherwise the first read is parsed as it is.
  if (want >= fixed && (widths.WordRecordOffsetSize == 4 || widths.WordRecordOffsetSize == 8)) {
    const uint64_t length = FourBytesBEToUInt32(bytes + fixed - 8);
    // Counted in 64 bits, so a damaged length near 4 GB cannot wrap around to a small one. With
    // four-byte offsets and a text of 100 bytes, need is 113 and the property length is read from
    // bytes 109 to 112. A text of 600 gives 613, past the 512 fetched, so 256 is added and 869
    // bytes are asked for.
    uint64_t need = fixed + length;
    // Without the property length, a guess at it.
    need += need <= want ? FourBytesBEToUInt32(bytes + need - 4) : 256;
    need = std::min(need, left);
    // A need above the limit is not fetched, so a damaged length cannot ask for a huge buffer; the
    // parse then has only the first bytes to work with.
    if (need > want && need <= kLargestRead) {
      want = need;
      bytes = fetch(want);
      if (bytes == nullptr) {
        return false;
      }
    }
  }
  // The record parsed from memory as from the table: a record that does not
  // lie whole in the bytes read fails here and is read again from the table,
  // which reports what is wrong.
  m_offset = offset;
  BufferReader reader(bytes, static_cast<int>(want));
  try {
    // The length limit given is what the table has left, not what was fetched, so the record is
    // judged by the same bound as in the cached read.
    m_record.Read(reader, left, widths);
  } catch (...) {
    TakeThrownText();
    return false;
  }
  return true;
}

// Follows the record's source offset to the word record and takes its term from there. If that
// record cannot be read, its error code is returned and word is left untouched.
int32_t CTVDTranslationRecord::GetSourceWord(WString& word) const {
  CTVDWordRecord record(m_search, m_record.sourceOffset);
  const int32_t result = record.ReadWordRecordForTerm(m_record.sourceOffset);
  if (result != 0) {
    return result;
  }
  return record.GetTermString(word);
}

int32_t CTVDTranslationRecord::GetDefinitionAndProperties(DefinitionFormat format, WString& plain, WString& xml) const {
  CBinaryTermPropertiesMap termProperties;
  return GetDefinitionAndProperties(format, plain, xml, termProperties);
}

int32_t CTVDTranslationRecord::GetDefinitionAndProperties(DefinitionFormat format, WString& plain, WString& xml,
                                                          CBinaryTermPropertiesMap& termProperties) const {
  return GetDefinitionAndProperties(format, plain, &xml, termProperties);
}

int32_t CTVDTranslationRecord::GetPlainDefinition(DefinitionFormat format, WString& plain) const {
  CBinaryTermPropertiesMap termProperties;
  return GetDefinitionAndProperties(format, plain, nullptr, termProperties);
}

CDefinitionReplies* CTVDTranslationRecord::KeptReplies() const {
  const CLookupFileAttributes* installed = m_search != nullptr ? m_search->GetInstalledGlossary() : nullptr;
  // A search that reads the file as another glossary (its own address,
  // type or charset) formats differently: it keeps nothing.
  if (installed == nullptr || installed->GlossaryURI != m_search->GlossaryURI ||
      installed->GlossaryTypeFlags != m_search->GlossaryTypeFlags ||
      installed->TargetWinCharset != m_search->TargetWinCharset) {
    return nullptr;
  }
  CDefinitionReplies& replies = installed->GetDefinitionReplies();
  // A budget of zero means that keeping replies is switched off.
  return replies.GetBudget() > 0 ? &replies : nullptr;
}

int32_t CTVDTranslationRecord::GetDefinitionAndProperties(DefinitionFormat format, WString& plain, WString* xml,
                                                          CBinaryTermPropertiesMap& termProperties) const {
  termProperties.clear();
  // Nothing is looked up or kept for a properties-only request, which makes no text, or for a
  // record without a definition.
  CDefinitionReplies* replies = format != kPropertiesOnly && m_record.block.GetLength() > 0 ? KeptReplies() : nullptr;
  if (replies != nullptr) {
    thread_local std::string keptProperties;
    thread_local WString keptPlain;
    if (replies->Find(m_offset, format, keptPlain, xml, keptProperties)) {
      // The kept properties have to decode again before the reply counts. If they do not, the
      // half-filled map is cleared and the definition is formatted from the record as if nothing
      // had been kept.
      if (keptProperties.empty() ||
          termProperties.FromBinaryEncoding(reinterpret_cast<const unsigned char*>(keptProperties.data()),
                                            static_cast<uint32_t>(keptProperties.size()))) {
        // Formatting appends to the plain text (and starts the XML anew).
        plain += keptPlain;
        return 0;
      }
      termProperties.clear();
    }
  }
  return FormatDefinitionAndProperties(format, plain, xml, termProperties, replies);
}

int32_t CTVDTranslationRecord::FormatDefinitionAndProperties(DefinitionFormat format, WString& plain, WString* xml,
                                                             CBinaryTermPropertiesMap& termProperties,
                                                             CDefinitionReplies* replies) const {
  // Text the caller already had in plain must not get into the kept reply; this remembers where
  // the new text begins.
  const size_t plainBefore = plain.size();
  // The definition table holds long-layout definitions; embedded files
  // are linked by four-byte numbers.
  const CBinaryTranslationDecoder decoder(4);
  const CWinCSMultiByteGuide guide(m_targetCharset.ToByte());
  SCommonStringPointer text;
  SCommonStringPointer properties;
  XMLLookupEventsList events;
  if (!decoder.SplitLongTranslation(kSplitOnly, m_record.block.Get(), m_record.block.GetLength(), guide, text,
                                    properties, events)) {
    return ReportLog(GlossarySearchCodes::kCorrupt, m_search->FilePath.c_str());
  }
  // The markup scan stops only at a tag's opening bracket and at the
  // properties separator: a text with neither has no events, and most
  // definitions are such plain text.
  if (format != kPropertiesOnly && text.length > 0 &&
      (std::memchr(text.text, '<', static_cast<size_t>(text.length)) != nullptr ||
       std::memchr(text.text, DefinitionBytes::kTermProperties, static_cast<size_t>(text.length)) != nullptr)) {
    CXMLLookupEventsBuilder::Scan(text.text, text.length, guide, decoder.GetLinkNumberWidth(), events);
  }
  // The property block's lead byte is not part of its entries.
  if (properties.length > 0 &&
      !termProperties.FromBinaryEncoding(reinterpret_cast<const unsigned char*>(properties.text) + 1,
                                         static_cast<uint32_t>(properties.length - 1))) {
    return ReportLog(GlossarySearchCodes::kCorrupt, m_search->FilePath.c_str());
  }
  // The cast is needed because the formatter takes a search it may change, which it hands on to
  // the embedded file extractor.
  if (!FormatDefinition(reinterpret_cast<const unsigned char*>(text.text), static_cast<uint32_t>(text.length), events,
                        const_cast<CGlossarySearch*>(m_search), m_targetCharset, format, plain, xml)) {
    return ReportLog(GlossarySearchCodes::kDefinitionParse, m_search->WideTitle.c_str(),
                     m_search->GlossaryURI.c_str());
  }
  // A link to an embedded file is dispatched (written out) each time its
  // definition is formatted: such definitions are not kept.
  const bool fileLinks = std::any_of(events.begin(), events.end(), [](const SLookupXMLEvent& e) {
    return e.type != kLookupEventCharset && e.type != kLookupEventOversizedImage && e.type != kLookupEventTag &&
           e.type != kLookupEventLinkStart && e.type != kLookupEventLinkEnd;
  });
  if (replies != nullptr && !fileLinks) {
    CDefinitionReplies::SReply reply;
    const bool packed = plainBefore == 0 ? CDefinitionReplies::Pack(plain, xml, reply)
                                         : CDefinitionReplies::Pack(WString(plain.substr(plainBefore)), xml, reply);
    if (packed) {
      // Kept without the lead byte, since GetDefinitionAndProperties decodes kept properties from
      // their first byte.
      if (properties.length > 1) {
        reply.properties.assign(properties.text + 1, static_cast<size_t>(properties.length - 1));
      }
      replies->Keep(m_offset, format, reply);
    }
  }
  return 0;
}

void CTVDTranslationRecord::AppendDefinitionPartAsUnicodeXML(const unsigned char* start, const unsigned char* end,
                                                             const CCharset& charset, WString* plain, WString* xml) {
  // Definitions are formatted part by part: the part's text reuses one
  // buffer per thread.
  thread_local WString converted;
  ConvertPart(start, end, charset, converted);
  // The plain text has to be taken first: the XML step below rewrites the same buffer with space
  // macros, which plain text must not contain.
  if (plain != nullptr) {
    *plain += converted;
  }
  if (xml != nullptr) {
    auto isSpace = [](wchar_t c) { return c == L' ' || c == L'\r' || c == L'\n' || c == L'\t'; };
    if (!converted.empty() && (isSpace(converted.front()) || isSpace(converted.back()))) {
      EscapeFirstAndLastSpaces(converted);
    }
    AppendXML(*xml, converted);
  }
  // A very long part does not keep its room with the thread.
  if (converted.capacity() > (1u << 16)) {
    WString().swap(converted);
  }
}

bool CTVDTranslationRecord::ReplaceBHTMLCharsetTags(const unsigned char* text, uint32_t length, const CCharset& charset,
                                                    uint32_t, WString& out) {
  out.clear();
  if (length == 0) {
    return true;
  }
  // The reader takes its length as a signed int, so longer texts are refused.
  if (text == nullptr || length > static_cast<uint32_t>(INT32_MAX)) {
    return false;
  }
  out.reserve(length);
  BufferReader reader(text, static_cast<int>(length));
  CWinCSMultiByteGuide guide(charset.ToByte());
  CXMLTextCharsetsList runs(reader, guide);
  {
    // The list is dropped as soon as it is built; what the code below uses is runs, which was
    // handed to it. The charset list is completed only after this pass.
    const CBasicXMLTagMarksList<char> tags(reader, runs);
  }
  runs.CompleteCharsetList();
  try {
    for (auto run = runs.m_runs.begin(); run != runs.m_runs.end(); ++run) {
      // Positions are signed and may be negative or lie past the text; they are brought into 0 to
      // length before any pointer is formed. A region that ends up empty or reversed adds nothing.
      const uint32_t start = run->start < 0 ? 0u : std::min(static_cast<uint32_t>(run->start), length);
      // The last region runs to the end of the text, also when the scan
      // stopped early at damaged markup, so that no byte is lost.
      const bool last = std::next(run) == runs.m_runs.end();
      const uint32_t end = last || run->end < 0 ? length : std::min(static_cast<uint32_t>(run->end), length);
      AppendDefinitionPartAsUnicodeXML(text + start, text + end, CCharset(run->charset), &out, nullptr);
    }
  } catch (const SBadHexDigit&) {
    // The regions converted before the bad digit are thrown away, so a failure leaves no partial
    // text.
    out.clear();
    return false;
  }
  return true;
}

bool CTVDTranslationRecord::FormatDefinition(const unsigned char* text, uint32_t length, const XMLLookupEventsList& events,
                                             CGlossarySearch* search, const CCharset& charset,
                                             DefinitionFormat format, WString& plain, WString& xml) {
  return FormatDefinition(text, length, events, search, charset, format, plain, &xml);
}

// Walks the events once with a separate read position for each output. An event writes the text
// before it and moves a position past its markup to drop that markup; a position left alone lets
// the markup go out later as ordinary text. False comes from a bad hex digit, and the outputs may
// then hold the parts written so far.
bool CTVDTranslationRecord::FormatDefinition(const unsigned char* text, uint32_t length, const XMLLookupEventsList& events,
                                             CGlossarySearch* search, const CCharset& charset,
                                             DefinitionFormat format, WString& plain, WString* xmlOut) {
  // Without an XML output only the plain text is made: no markup is
  // converted, escaped or looked up (file links are not dispatched).
  WString unused;
  WString& xml = xmlOut != nullptr ? *xmlOut : unused;
  const bool wantXml = xmlOut != nullptr;
  // The XML starts empty even when only properties are wanted, while the plain text is left as the
  // caller gave it.
  xml.clear();
  if (format == kPropertiesOnly) {
    return true;
  }
  try {
    CCharset current = charset;
    // The first byte not yet written to each output. They drift apart because some events drop
    // markup from one output only, and they meet again at charset tags and written links.
    uint32_t xmlPos = 0;
    uint32_t plainPos = 0;
    const std::string uri = search != nullptr ? std::string(search->GlossaryURI) : std::string("TVO!Preview!");
    // With bit 0x100 set in the type flags, links give no elements: the XML position stays before
    // the link's markup, so that goes out as escaped text, while plain text still drops it.
    const bool links = search == nullptr || (search->GlossaryTypeFlags & 0x100u) == 0;
    bool skipNextLink = false;
    // Names of the elements written and not yet closed, innermost last. The pointers are to string
    // literals, so they stay valid without copies.
    std::vector<const wchar_t*> open;
    auto clamp = [length](uint32_t p) { return p > length ? length : p; };
    // Writes up to a position but does not move xmlPos; the caller has to do that, or the same
    // text would be written twice. The plain counterpart works the same way.
    auto appendXml = [&](uint32_t to) {
      if (!wantXml) {
        return;
      }
      to = clamp(to);
      if (xmlPos < to) {
        AppendDefinitionPartAsUnicodeXML(text + xmlPos, text + to, current, nullptr, &xml);
      }
    };
    auto appendPlain = [&](uint32_t to) {
      to = clamp(to);
      if (plainPos < to) {
        AppendDefinitionPartAsUnicodeXML(text + plainPos, text + to, current, &plain, nullptr);
      }
    };
    for (size_t k = 0; k < events.size(); ++k) {
      const SLookupXMLEvent& e = events[k];
      switch (e.type) {
        case kLookupEventCharset:
          // Text before the tag belongs to the old charset, so both outputs are brought up to it
          // before current changes.
          appendXml(e.start);
          appendPlain(e.start);
          current = CCharset(static_cast<unsigned char>(e.charset));
          xmlPos = plainPos = clamp(e.end);
          break;
        // Taken out of the XML only; the plain position is not moved by this event.
        case kLookupEventOversizedImage:
          if (xmlPos < e.start) {
            appendXml(e.start);
            xmlPos = clamp(e.end);
          }
          break;
        case kLookupEventTag: {
          appendPlain(e.start);
          // The space keeps words on both sides of a tag apart: "one<br>two" reads "one two" in
          // plain text. The XML position does not move here, so a tag that is not copied below
          // appears there as escaped text.
          plain += L' ';
          plainPos = clamp(e.end);
          if (wantXml && strcasecmp(e.title.c_str(), "tvo:ipa") == 0) {
            const uint32_t start = clamp(e.start);
            const uint32_t end = clamp(e.end);
            WString tag;
            ConvertTextFormat(reinterpret_cast<const char*>(text + start), end - start, current.GetCodePage(), tag);
            const EIpaTag kind = ClassifyIpaTag(tag);
            // Copied as it stands only while the elements written stay
            // properly nested; otherwise it goes out as escaped text.
            const bool copy = kind == EIpaTag::kOpen || kind == EIpaTag::kEmpty ||
                              (kind == EIpaTag::kClose && !open.empty() && std::wcscmp(open.back(), L"tvo:ipa") == 0);
            if (copy) {
              appendXml(start);
              xml += tag;
              xmlPos = end;
              if (kind == EIpaTag::kOpen) {
                open.push_back(L"tvo:ipa");
              } else if (kind == EIpaTag::kClose) {
                open.pop_back();
              }
            }
          }
          break;
        }
        case kLookupEventLinkStart: {
          appendPlain(e.start);
          plainPos = clamp(e.end);
          // The flag is set when a file link has already written the element for this link start
          // and moved the XML position past it. It is good for one link start only, so it is
          // cleared here.
          if (skipNextLink || !links) {
            skipNextLink = false;
            break;
          }
          if (!wantXml) {
            break;
          }
          appendXml(e.start);
          xmlPos = clamp(e.end);
          constexpr const char kWordPrefix[] = "tvword://";
          if (e.text.size() > std::strlen(kWordPrefix) && StartsWithNoCase(e.text, kWordPrefix)) {
            WString term = Convert(e.text.substr(std::strlen(kWordPrefix)), current.GetCodePage());
            CorrectEscapeSequences(term);
            // A link that names no glossary points into the one being formatted, and tvo:BoostURI
            // is then 1; a link with its own address gets 0.
            WString glossary = Convert(e.glossaryURI.empty() ? uri : static_cast<const std::string&>(e.glossaryURI), 0);
            // Choosing the quote by content avoids most escaping: a term like o'clock stands in
            // double quotes unchanged. A term with both kinds also gets double quotes, and its own
            // double quotes become "&quot;".
            const wchar_t termQuote = term.find(L'\'') != WString::npos ? L'"' : L'\'';
            EscapeAttributeValue(term, termQuote);
            EscapeAttributeValue(glossary, L'\'');
            xml += L"<tvo:TvWord tvo:TermText=";
            xml += termQuote;
            xml += term;
            xml += termQuote;
            xml += L" tvo:URI='";
            xml += glossary;
            xml += L"' tvo:BoostURI='";
            xml += e.glossaryURI.empty() ? L"1'" : L"0'";
            if (!e.title.empty()) {
              WString title = Convert(e.title, current.GetCodePage());
              const wchar_t titleQuote = title.find(L'\'') != WString::npos ? L'"' : L'\'';
              EscapeAttributeValue(title, titleQuote);
              xml += L" tvo:Title=";
              xml += titleQuote;
              xml += title;
              xml += titleQuote;
            }
            xml += L">";
            open.push_back(L"tvo:TvWord");
          } else {
            WString target = Convert(e.text, kUtf8CodePage);
            EscapeXML(target);
            xml += L"<tvo:InternetLink tvo:URL='";
            xml += target;
            xml += L"'>";
            open.push_back(L"tvo:InternetLink");
          }
          break;
        }
        case kLookupEventLinkEnd:
          appendPlain(e.start);
          plainPos = clamp(e.end);
          if (links && wantXml) {
            appendXml(e.start);
            xmlPos = clamp(e.end);
            if (open.empty()) {
              // No element of ours is open: a closing tag here would break
              // the document, so the markup stays text.
              xml += L"&lt;/a&gt;";
            } else {
              // Closes the innermost open element whatever its name, because a word, internet or
              // file link all end with the same event. This keeps the output properly nested.
              xml += L"</";
              xml += open.back();
              xml += L">";
              open.pop_back();
            }
          }
          break;
        default: {
          // A file link: plain text keeps only the link's words.
          if (!wantXml) {
            break;
          }
          std::string fileName;
          WString target;
          // With a search, the file is looked up by number and written out if its entry is valid.
          // When that gives no address, the file's name serves as the target. A preview has no
          // files and uses the name carried by the event.
          if (search != nullptr) {
            CTVDEmbeddedFileExtractor extractor(search);
            extractor.ReadFileEntry(static_cast<int32_t>(e.fileNumber));
            fileName = extractor.GetFileName();
            if (extractor.IsValid()) {
              WString link;
              extractor.DispatchFile(link);
              target = link;
            }
            if (target.empty()) {
              target = Convert(fileName, kUtf8CodePage);
            }
          } else {
            fileName = e.text;
            target = Convert(fileName, kUtf8CodePage);
          }
          WString linkText = target;
          EscapeXML(linkText);
          const SLookupXMLEvent* next = k + 1 < events.size() ? &events[k + 1] : nullptr;
          // A link start that comes next in the list but begins earlier in the text is the tag
          // this file reference sits in. With the tag at 10 to 40 and the file at 20, text up to
          // 10 is written, a file link element opens, and the XML goes on from 40 with the link's
          // words. Otherwise the target itself is written as text.
          if (links && next != nullptr && next->type == kLookupEventLinkStart && next->start < e.start) {
            appendXml(next->start);
            WString name = Convert(fileName, kUtf8CodePage);
            EscapeAttributeValue(name, L'\'');
            xml += L"<tvo:FileLink tvo:URL='";
            xml += linkText;
            xml += L"' tvo:FileName='";
            xml += name;
            xml += L"'>";
            open.push_back(L"tvo:FileLink");
            // The larger value is taken so that the position never moves back over text already
            // written.
            xmlPos = std::max(xmlPos, clamp(next->end));
            skipNextLink = true;
          } else {
            appendXml(e.start);
            xml += linkText;
            xmlPos = clamp(e.end);
          }
          break;
        }
      }
    }
    // Elements the markup left open are closed from the innermost outward. Without XML output
    // nothing is ever pushed, so the loop does not run.
    while (!open.empty()) {
      xml += L"</";
      xml += open.back();
      xml += L">";
      open.pop_back();
    }
    if (!wantXml) {
      appendPlain(length);
    } else if (plainPos == xmlPos && plainPos < clamp(length)) {
      // Both outputs stand at the same place: the rest is converted once.
      AppendDefinitionPartAsUnicodeXML(text + plainPos, text + clamp(length), current, &plain, &xml);
    } else {
      appendPlain(length);
      appendXml(length);
    }
    // Macros are turned into spaces before the cut, so that each counts as one character and none
    // is cut in half. The XML is not shortened.
    if (format == kShortForCorrections) {
      UnescapeSpaceMacros(plain);
      ReduceDefinitionForCorrections(plain);
      CorrectEscapeSequences(plain);
    }
  } catch (const SBadHexDigit&) {
    return false;
  }
  return true;
}
