/*
 * Turns word records of a glossary's words table into term text and decides whether that text
 * equals a search term. One path reads a record into CTVDWordRecord, after which GetTermString
 * builds the text and CompareTerm or CompareContext judges it. The other, CWordRecordMatcher,
 * works on a record's bytes where they lie and answers kUndecided when it cannot finish. Both take
 * their settings from the search at construction and decode through the same chain: ASCII, plain
 * UTF-8, single-byte page, general converter. A record must be read before its term is asked for,
 * since construction stores only the offset.
 */
#include "engine/glossary/search/word_records.h"
#include "engine/foundation/strings/thrown_text.h"

#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/table_readers.h"
#include "engine/services/unicode/unicode_table.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_set>

namespace {

// Code points above U+00FF that are the upper-case form of another one.
const std::unordered_set<uint32_t>& UnicodeCapitals() {
  // Built on the first call and kept for the life of the program. The test is on the upper form
  // alone, so an entry whose own code is below U+0100 still contributes a capital that lies above
  // it.
  static const std::unordered_set<uint32_t> capitals = [] {
    std::unordered_set<uint32_t> set;
    for (int i = 0; i < g_iTvoUnicodeCharactersCount; ++i) {
      const STvoUnicodeCharacterEntry& e = g_uctTvoUnicodeCharactersTable[i];
      if (e.upper != e.code && e.upper > 0xFF) {
        set.insert(e.upper);
      }
    }
    return set;
  }();
  return capitals;
}

}  // namespace

bool IsAsciiCompatibleCodePage(uint32_t codePage) {
  return codePage == kUtf8CodePage || codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

bool WidenAscii(const TVO::BaseString<char>& bytes, uint32_t codePage, TVO::BaseString<wchar_t>& out) {
  if (!IsAsciiCompatibleCodePage(codePage)) {
    return false;
  }
  // The whole text is checked before out is resized. Callers pass the same string on to the next
  // decoder when this fails, so a half-written result would end up in front of the real text.
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  out.resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[i] = static_cast<wchar_t>(bytes[i]);
  }
  return true;
}

bool NarrowAscii(const TVO::BaseString<wchar_t>& text, uint32_t codePage, TVO::BaseString<char>& out) {
  if (!IsAsciiCompatibleCodePage(codePage)) {
    return false;
  }
  // The cast to unsigned also turns away negative values where wchar_t is signed.
  for (wchar_t c : text) {
    if (static_cast<uint32_t>(c) >= 0x80) {
      return false;
    }
  }
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char>(text[i]);
  }
  return true;
}

bool AppendPlainUtf8(const unsigned char* bytes, size_t length, TVO::BaseString<wchar_t>& out) {
  const size_t before = out.size();
  // A sequence of one to three bytes gives one character, so length is the most room needed; the
  // surplus is cut off at the end. The write pointer is taken after the resize because growing may
  // move the buffer.
  out.resize(before + length);
  wchar_t* o = out.data() + before;
  const unsigned char* p = bytes;
  const unsigned char* const end = bytes + length;
  while (p < end) {
    const unsigned c = *p;
    // Unsigned arithmetic makes this one test for 0x01 to 0x7F: a zero byte wraps to the largest
    // value, fails here and in the branches below, and so ends in the refusal.
    if (c - 1 < 0x7F) {
      *o++ = static_cast<wchar_t>(c);
      ++p;
    } else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      *o++ = static_cast<wchar_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
      // For example C3 A9 gives (0x03 << 6) | 0x29 = U+00E9. Lead bytes C0 and C1 are left out
      // because they could only encode ASCII in an overlong form.
      p += 2;
    } else if (c >= 0xE0 && c <= 0xED && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
               (c != 0xE0 || p[1] >= 0xA0) && (c != 0xED || p[1] < 0xA0)) {
      *o++ = static_cast<wchar_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC. The extra tests on the second
      // byte refuse overlong forms after E0 and surrogates after ED. Lead bytes from EE up are not
      // taken, so such text goes to the other decoders.
      p += 3;
    } else {
      out.resize(before);
      return false;
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

int32_t ReportRecordFailure() { return ReportLog(GlossarySearchCodes::kCorrupt, TakeThrownText().c_str()); }

int BPositionKeepingRandomAccessReader::ReadBytes(void* buffer, int count) {
  // A negative position would become a huge offset in the unsigned cast below, so it reads as
  // nothing.
  if (count <= 0 || m_position < 0) {
    return 0;
  }
  const unsigned n = m_reader->Read(static_cast<uint64_t>(m_position), buffer, static_cast<unsigned>(count), m_category);
  // Moves by what was delivered, not by what was asked for, so after a short read GetPosition
  // still tells how far the data went.
  m_position += n;
  return static_cast<int>(n);
}

bool my_isupper(wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  if (u <= 0xFF) {
    // A character is upper case here when lowering it changes it, so digits and punctuation are
    // not.
    return u != my_tolower(static_cast<unsigned char>(u));
  }
  return UnicodeCapitals().count(u) != 0;
}

int32_t my_wcscmp(const wchar_t* left, const wchar_t* right) {
  for (size_t i = 0;; ++i) {
    // Testing one side for zero is enough: if only the other side ends here, the two already
    // differ. The result is the difference of the characters, not just a sign: "a" against "c"
    // gives -2.
    if (left[i] != right[i] || left[i] == 0) {
      return static_cast<int32_t>(left[i]) - static_cast<int32_t>(right[i]);
    }
  }
}

int32_t my_wcsncmp(const wchar_t* left, const wchar_t* right, size_t n) {
  // Unlike the standard wcsncmp this does not stop at a zero, so both sides must have n readable
  // characters unless they differ earlier.
  for (size_t i = 0; i < n; ++i) {
    if (left[i] != right[i]) {
      return static_cast<int32_t>(left[i]) - static_cast<int32_t>(right[i]);
    }
  }
  return 0;
}

// Marks work in pairs, and each pair goes together with what it encloses: "ab$12$c" becomes "abc".
// A last mark without a partner removes nothing: "a$1$b$2" becomes "ab$2".
int32_t RemoveIDsFromString(const wchar_t* start, const wchar_t* end, wchar_t marker, wchar_t* output) {
  int32_t o = 0;
  const wchar_t* open = nullptr;
  for (const wchar_t* p = start; p < end; ++p) {
    if (*p == marker) {
      open = open == nullptr ? p : nullptr;
    } else if (open == nullptr) {
      output[o++] = *p;
    }
  }
  // The first loop skipped everything from the unpaired mark on; it is put back here, mark
  // included. The output therefore never grows longer than the input, plus the closing zero.
  if (open != nullptr) {
    for (const wchar_t* p = open; p < end; ++p) {
      output[o++] = *p;
    }
  }
  output[o] = 0;
  return o;
}

SWordRecordSettings::SWordRecordSettings(const CGlossarySearch* search) {
  // Without a search the defaults stay, and the null wordsReader makes the read methods fail and
  // the matcher undecided. The pointers are borrowed and taken once: a reader replaced on the
  // search later is not noticed here.
  if (search != nullptr) {
    codePage = static_cast<uint32_t>(search->SourceCodePage);
    wordsReader = search->GetWordsTableReader();
    folding = search->GetSourceSimilarCharactersMatch();
    // The flag is inverted: marks are removed when bit 20 is clear.
    removeIdentifiers = (search->GlossaryTypeFlags & (1u << 20)) == 0;
    widths = search->GetLookupOffsetSizes();
  }
}

// The offset is also the sort key of operator<, and the read methods overwrite it, so a record's
// offset must be settled before it goes into a CTVDWordRecordSet.
CTVDWordRecord::CTVDWordRecord(const CGlossarySearch* search, uint64_t offset)
    : m_offset(offset), m_settings(search), m_search(search) {}

int32_t CTVDWordRecord::ReadWordRecord(uint64_t offset) {
  if (m_settings.wordsReader == nullptr) {
    return GlossarySearchCodes::kFormatError;
  }
  const uint64_t size = m_settings.wordsReader->GetSize();
  // Positions are signed further down, hence the limit on the size. The first test also keeps size
  // - offset from wrapping.
  if (offset >= size || size > static_cast<uint64_t>(LLONG_MAX)) {
    m_offset = offset;
    return ReportLog(GlossarySearchCodes::kCorrupt, L"RWR-1");
  }
  CReadAheadCacheReader reader(m_settings.wordsReader, static_cast<long long>(offset), static_cast<long long>(size - offset),
                               100, kReadWordRecord);
  const uint64_t left = size - offset;
  // Capped rather than cut to 32 bits: with 0x100000010 bytes left, a plain cast would allow the
  // record only 16.
  return ReadWordRecord(offset, reader, left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left));
}

int32_t CTVDWordRecord::ReadWordRecord(uint64_t offset, BPositionBasedReader64& reader, uint32_t maxLength) {
  m_offset = offset;
  // Reset first, so that a failed read does not leave the length of an earlier record behind.
  m_recordLength = 0;
  try {
    reader.SetPosition(static_cast<long long>(offset));
    m_record.Read(reader, maxLength, m_settings.widths);
  } catch (...) {
    return ReportRecordFailure();
  }
  const int64_t consumed = reader.GetPosition() - static_cast<int64_t>(offset);
  // The length is how far the reader moved. One that does not fit is stored as 0, and the read
  // still counts as successful.
  m_recordLength = consumed > 0 && consumed <= INT32_MAX ? static_cast<int32_t>(consumed) : 0;
  return 0;
}

int32_t CTVDWordRecord::ReadWordRecordForTerm(uint64_t offset) {
  // The record is read in one piece (a larger one when it does not fit) and
  // seen where it lies; a record that is not whole and sound there is read
  // field by field, which reports what is wrong.
  constexpr uint64_t kFirstRead = 512;
  constexpr uint64_t kLargestRead = 1 << 20;
  BRandomAccessReader64* table = m_settings.wordsReader;
  const uint64_t size = table != nullptr ? table->GetSize() : 0;
  // The limit on the table size keeps the lengths below within the 32-bit casts. A missing reader,
  // a bad offset or a larger table goes straight to the full read at the end, which reports the
  // error where there is one.
  if (offset < size && size <= static_cast<uint64_t>(INT32_MAX)) {
    thread_local CReadScratch scratch;
    const uint64_t left = size - offset;
    for (uint64_t want = std::min(left, kFirstRead);; want = std::min(left, want * 8)) {
      // A table in memory is seen where it lies.
      const unsigned char* bytes = table->View(offset, want);
      if (bytes == nullptr) {
        unsigned char* copy = scratch.Reserve(want);
        if (table->Read(offset, copy, static_cast<unsigned>(want), kReadWordRecord) != want) {
          break;
        }
        bytes = copy;
      }
      SLongWordRecordView view;
      // Failure may mean that the record is damaged or merely that it is longer than the bytes at
      // hand, so a larger piece is tried before giving up.
      if (ViewLongWordRecord(bytes, want, m_settings.widths, view)) {
        m_offset = offset;
        m_record.flags = view.flags;
        unsigned char* text = TVDRecordDetail::AllocateText(m_record.text, view.textLength);
        if (view.textLength > 0) {
          std::memcpy(text, view.text, view.textLength);
        }
        const uint32_t w = m_settings.widths.WordRecordOffsetSize;
        m_record.expressionWords.resize(view.wordCount);
        for (uint32_t i = 0; i < view.wordCount; ++i) {
          // Stored as read, without the masking of the top bit that AppendWords does when it
          // follows such an offset.
          m_record.expressionWords[i] = GetBeN(view.words + uint64_t{i} * w, static_cast<int>(w));
        }
        // This object may have been read before; offsets of the earlier record must not pass for
        // this one's.
        m_record.expressionOffsets.clear();
        m_record.definitionOffsets.clear();
        m_recordLength = static_cast<int32_t>(view.consumed);
        return 0;
      }
      // With enough bytes left the pieces are 512, 4096, 32768, 262144 and 2097152 bytes. The
      // limit is tested after the attempt, so the last piece is larger than kLargestRead.
      if (want == left || want >= kLargestRead) {
        break;
      }
    }
  }
  return ReadWordRecord(offset);
}

int32_t CTVDWordRecord::GetTermString(TVO::BaseString<wchar_t>& term) const {
  // Cleared before anything can fail, so a caller that ignores the result sees an empty term.
  term.clear();
  if (m_settings.wordsReader == nullptr) {
    return GlossarySearchCodes::kFormatError;
  }
  TVO::BaseString<char> bytes;
  try {
    BPositionKeepingRandomAccessReader reader(m_settings.wordsReader, kReadWordRecord);
    m_record.GetTerm(reader, 0, m_settings.wordsReader->GetSize(), m_settings.widths, false, bytes);
  } catch (...) {
    return ReportRecordFailure();
  }
  TVO::BaseString<wchar_t> wide;
  // Goes from the cheapest decoder to the general one. AppendPlainUtf8 adds to what is there, so
  // it relies on wide still being empty after WidenAscii has refused.
  if (!WidenAscii(bytes, m_settings.codePage, wide) &&
      !(m_settings.codePage == kUtf8CodePage &&
        AppendPlainUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), wide)) &&
      !WidenSingleByte(bytes.data(), bytes.size(), m_settings.codePage, wide)) {
    ConvertTextFormat(bytes.data(), static_cast<uint32_t>(bytes.size()), m_settings.codePage, wide);
  }
  if (!m_settings.removeIdentifiers || wide.find(L'$') == TVO::BaseString<wchar_t>::npos) {
    term.swap(wide);
    return 0;
  }
  std::vector<wchar_t> out(wide.size() + 1);
  const int32_t n = RemoveIDsFromString(wide.data(), wide.data() + wide.size(), L'$', out.data());
  term.assign(out.data(), static_cast<size_t>(n));
  return 0;
}

bool CTVDWordRecord::CompareTerm(const CSearchTerm& term, const TVO::BaseString<wchar_t>& foldedTerm) const {
  // Decided from the flag alone, before any term text is read.
  if ((m_record.flags & TVDFormat::kWordExpression) != 0 && term.m_text.find(L' ') == TVO::BaseString<wchar_t>::npos) {
    return false;
  }
  TVO::BaseString<wchar_t> text;
  if (GetTermString(text) != 0) {
    return false;
  }
  if ((m_record.flags & TVDFormat::kWordCaseSensitive) != 0) {
    return my_wcscmp(text.c_str(), term.m_text.c_str()) == 0;
  }
  // Checked only now because a case-sensitive record is compared as it stands and needs no
  // folding. foldedTerm must come from the same folding as the one used below.
  if (m_settings.folding == nullptr) {
    return false;
  }
  TVO::BaseString<wchar_t> folded;
  m_settings.folding->TranslateSimilarCharacters(text, folded);
  return folded == foldedTerm;
}

bool CTVDWordRecord::isContextCaseSensitive(const TVO::BaseString<wchar_t>& text) {
  if (text.size() >= 4 && TVO::BaseString<wchar_t>(text.substr(0, 4)).Compare(L"THE ", true) == 0) {
    return true;
  }
  // Looks for a capital inside a word. "NATO" has one at index 2, while the Y of "New York"
  // follows a blank and does not count. The first two characters are not looked at, so "US" gives
  // false.
  for (size_t i = 2; i < text.size(); ++i) {
    if (my_isupper(text[i]) && text[i - 1] != L' ') {
      return true;
    }
  }
  return false;
}

bool CTVDWordRecord::CompareContext(const wchar_t* context) const {
  TVO::BaseString<wchar_t> term;
  // The result is not looked at: a term that cannot be read is empty, is not case-sensitive, and
  // so accepts the context.
  GetTermString(term);
  if (!isContextCaseSensitive(term)) {
    return true;
  }
  // A context shorter than the term differs at its terminating zero.
  for (size_t i = 0; i < term.size(); ++i) {
    if (context[i] != term[i]) {
      return false;
    }
    // Reached when the term itself holds a zero; stopping here keeps the loop from reading past
    // the end of the context. Otherwise the context need only begin with the term: "NATO summit"
    // passes for "NATO", "Nato summit" does not.
    if (context[i] == 0) {
      return false;
    }
  }
  return true;
}

namespace {

// The buffers of CWordRecordMatcher, one set per thread.
struct SMatchBuffers {
  TVO::BaseString<char> narrow;
  TVO::BaseString<wchar_t> wide;
  TVO::BaseString<wchar_t> plain;
  TVO::BaseString<wchar_t> folded;
  std::vector<unsigned char> word;
};

// Shared by all matchers on a thread, so the contents last only until the next Compare there.
SMatchBuffers& MatchBuffers() {
  thread_local SMatchBuffers buffers;
  return buffers;
}

}  // namespace

CWordRecordMatcher::CWordRecordMatcher(const CGlossarySearch* search) : m_settings(search) {
  m_wordsSize = m_settings.wordsReader != nullptr ? m_settings.wordsReader->GetSize() : 0;
}

// Compares the folded form of a term with the folded search term while the
// term's bytes are still being gathered. While they are ASCII (no zero, no
// identifier mark where marks are removed) in a code page that keeps ASCII,
// each byte is one wide character that folds on its own, and what is folded
// stays as it is whatever follows (later bytes, converted or folded in any
// way, only add after it): a difference there is final.
class CWordRecordMatcher::CFoldedPrefix {
public:
  CFoldedPrefix(const CSimilarCharactersMatch& folding, const TVO::BaseString<wchar_t>& target, bool marks)
      : m_folding(folding), m_target(target), m_marks(marks) {}

  // false when the term can no longer equal the search term.
  bool Check(const TVO::BaseString<char>& term) {
    // Goes on from where the last call stopped, so the caller may only append to term between
    // calls: after "red", a call with "red car" starts at index 3.
    while (m_plain && m_checked < term.size()) {
      const unsigned char b = static_cast<unsigned char>(term[m_checked]);
      wchar_t folded = 0;
      if (b == 0 || b >= 0x80 || (m_marks && b == '$') || !m_folding.FoldLatin1Alone(b, folded)) {
        // Final for this term: later calls return true without looking, and the decision falls to
        // the full comparison in Compare.
        m_plain = false;
        break;
      }
      if (m_checked >= m_target.size() || m_target[m_checked] != folded) {
        return false;
      }
      ++m_checked;
    }
    return true;
  }
  // Every byte so far checked: the term equals the search term when it is
  // as long.
  bool IsPlain() const { return m_plain; }
  bool IsWhole() const { return m_checked == m_target.size(); }

private:
  const CSimilarCharactersMatch& m_folding;
  const TVO::BaseString<wchar_t>& m_target;
  bool m_marks;
  bool m_plain = true;
  // Serves as index into both the term's bytes and the target, which holds because each byte
  // checked folds to exactly one character.
  size_t m_checked = 0;
};

// The words of an expression joined by blanks, each word's record read
// from the words table as LongWordRecord_GetTerm reads it: kUndecided where
// that reading would fail, kNoMatch as soon as prefix shows a difference.
CWordRecordMatcher::EMatch CWordRecordMatcher::AppendWords(const unsigned char* words, uint32_t count, int depth,
                                                           TVO::BaseString<char>& term,
                                                           CFoldedPrefix* prefix) const {
  // Ends the recursion when expressions name each other in a circle.
  if (depth >= kMaxExpressionDepth) {
    return kUndecided;
  }
  const uint32_t w = m_settings.widths.WordRecordOffsetSize;
  const uint64_t markBit = uint64_t{1} << (w * 8 - 1);
  std::vector<unsigned char>& bytes = MatchBuffers().word;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) {
      term += ' ';
    }
    // The top bit of a stored offset is a mark, not part of the position: with four-byte offsets
    // 0x80000010 leads to 0x10.
    const uint64_t position = GetBeN(words + uint64_t{i} * w, static_cast<int>(w)) & ~markBit;
    const uint64_t left = position >= m_wordsSize ? 0 : m_wordsSize - position;
    if (left <= 4 || position > static_cast<uint64_t>(LLONG_MAX)) {
      return kUndecided;
    }
    unsigned char head[5];
    if (m_settings.wordsReader->Read(position, head, 5, kReadWordRecord) != 5) {
      return kUndecided;
    }
    // The head is a flag byte and a big-endian count, which means words in an expression and bytes
    // of text otherwise. 00 00 00 00 05 is a word whose five bytes of text start at position + 5.
    const uint32_t n = FourBytesBEToUInt32(head + 1);
    if ((head[0] & TVDFormat::kWordExpression) != 0) {
      // Computed in 64 bits so that a damaged count cannot wrap. Three words of four bytes need 17
      // bytes with the head.
      if (n > TVDFormat::kMaxRecordCount || left < uint64_t{w} * n + 5) {
        return kUndecided;
      }
      if (n == 0) {
        continue;
      }
      // The words of a nested expression are read into their own buffer:
      // the shared one is in use further up.
      std::vector<unsigned char> nested(uint64_t{w} * n);
      if (m_settings.wordsReader->Read(position + 5, nested.data(), static_cast<unsigned>(nested.size()),
                                       kReadWordRecord) != nested.size()) {
        return kUndecided;
      }
      // Term and prefix are passed on as they are, so the nested words continue the same text and
      // the same check.
      const EMatch inner = AppendWords(nested.data(), n, depth + 1, term, prefix);
      if (inner != kMatch) {
        return inner;
      }
      continue;
    }
    if (left < uint64_t{n} + 5 || n > static_cast<uint32_t>(INT32_MAX)) {
      return kUndecided;
    }
    if (n > 0) {
      // The shared buffer will do here because its bytes are decoded into term before another word
      // is read.
      bytes.resize(n);
      if (m_settings.wordsReader->Read(position + 5, bytes.data(), n, kReadWordRecord) != n) {
        return kUndecided;
      }
      TVDRecordDetail::AppendDecoded(bytes.data(), n, term);
    }
    if (prefix != nullptr && !prefix->Check(term)) {
      return kNoMatch;
    }
  }
  return kMatch;
}

CWordRecordMatcher::EMatch CWordRecordMatcher::Compare(const SLongWordRecordView& record, const CSearchTerm& term,
                                                       const TVO::BaseString<wchar_t>& foldedTerm) const {
  // Two or more words joined by blanks never equal a term without one.
  if ((record.flags & TVDFormat::kWordExpression) != 0 && record.wordCount >= 2 &&
      term.m_text.find(L' ') == TVO::BaseString<wchar_t>::npos) {
    return kNoMatch;
  }
  const SWordRecordSettings& settings = m_settings;
  if (settings.wordsReader == nullptr || settings.folding == nullptr) {
    return kUndecided;
  }
  SMatchBuffers& buffers = MatchBuffers();
  TVO::BaseString<char>& narrow = buffers.narrow;
  narrow.clear();
  const bool caseSensitive = (record.flags & TVDFormat::kWordCaseSensitive) != 0;
  CFoldedPrefix prefix(*settings.folding, foldedTerm, settings.removeIdentifiers);
  // Folded text says nothing about a case-sensitive record, and in other code pages a byte need
  // not be a character, so both go without the early check.
  CFoldedPrefix* probe = !caseSensitive && IsAsciiCompatibleCodePage(settings.codePage) ? &prefix : nullptr;
  if (record.wordCount == 0) {
    TVDRecordDetail::AppendDecoded(record.text, record.textLength, narrow);
    if (probe != nullptr && !probe->Check(narrow)) {
      return kNoMatch;
    }
  } else {
    const EMatch built = AppendWords(record.words, record.wordCount, 0, narrow, probe);
    if (built != kMatch) {
      return built;
    }
  }
  // Nothing checked so far differed, so only the length is left to decide: "red" against "red car"
  // stops at 3 of 7 characters and does not match.
  if (probe != nullptr && probe->IsPlain()) {
    return probe->IsWhole() ? kMatch : kNoMatch;
  }
  TVO::BaseString<wchar_t>& wide = buffers.wide;
  // The buffer still holds the previous record's text, and AppendPlainUtf8 would add to it.
  wide.clear();
  // Decoded as the record's own term is (GetTermString): other text than
  // ASCII (a Hebrew or Cyrillic glossary's every term) is compared here too,
  // rather than read again as a whole record.
  if (!WidenAscii(narrow, settings.codePage, wide) &&
      !(settings.codePage == kUtf8CodePage &&
        AppendPlainUtf8(reinterpret_cast<const unsigned char*>(narrow.data()), narrow.size(), wide)) &&
      !WidenSingleByte(narrow.data(), narrow.size(), settings.codePage, wide)) {
    ConvertTextFormat(narrow.data(), static_cast<uint32_t>(narrow.size()), settings.codePage, wide);
  }
  const TVO::BaseString<wchar_t>* text = &wide;
  if (settings.removeIdentifiers && wide.find(L'$') != TVO::BaseString<wchar_t>::npos) {
    buffers.plain.resize(wide.size() + 1);
    const int32_t n = RemoveIDsFromString(wide.data(), wide.data() + wide.size(), L'$', buffers.plain.data());
    // Drops the closing zero as well, which would otherwise count as a character in the folded
    // comparison.
    buffers.plain.resize(static_cast<size_t>(n));
    text = &buffers.plain;
  }
  if (caseSensitive) {
    return my_wcscmp(text->c_str(), term.m_text.c_str()) == 0 ? kMatch : kNoMatch;
  }
  // Tries to compare without writing out the folded text; only an undecided answer pays for
  // building it.
  const auto compared = settings.folding->CompareFolded(text->data(), text->size(), foldedTerm);
  if (compared != CSimilarCharactersMatch::kFoldedUndecided) {
    return compared == CSimilarCharactersMatch::kFoldedEqual ? kMatch : kNoMatch;
  }
  settings.folding->TranslateSimilarCharacters(text->data(), text->size(), buffers.folded);
  return buffers.folded == foldedTerm ? kMatch : kNoMatch;
}

void CTVDWordRecordSet::GetWordOffsets(std::vector<uint64_t>& offsets) const {
  // Adds to what offsets already holds. The set is ordered by offset and keeps one record for
  // each, so the added part is ascending and free of duplicates.
  offsets.reserve(offsets.size() + size());
  for (const CTVDWordRecord& r : *this) {
    offsets.push_back(r.GetOffset());
  }
}
