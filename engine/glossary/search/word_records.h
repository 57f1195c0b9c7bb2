#pragma once
// One word record of a compiled glossary's words table as the search holds
// it: the record as read, where it lies, and the match that led to it.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/search_terms.h"
#include "engine/glossary/tvd/record_forms.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CGlossarySearch;
class CSimilarCharactersMatch;

// A position-based reader over a random-access reader.
class BPositionKeepingRandomAccessReader : public BPositionBasedReader64 {
public:
  BPositionKeepingRandomAccessReader(BRandomAccessReader64* reader, int32_t category)
      : m_category(category), m_reader(reader) {}
  int ReadBytes(void* buffer, int count) override;
  void SetPosition(long long position) override { m_position = position; }
  int64_t GetPosition() override { return m_position; }

private:
  int64_t m_position = 0;
  int32_t m_category;
  BRandomAccessReader64* m_reader;
};

// What reading a word record and comparing its term take from the search.
struct SWordRecordSettings {
  explicit SWordRecordSettings(const CGlossarySearch* search);

  BRandomAccessReader64* wordsReader = nullptr;
  const CSimilarCharactersMatch* folding = nullptr;
  uint32_t codePage = 0;
  bool removeIdentifiers = false;
  SLookupOffsetSizes widths;
};

class CTVDWordRecord {
public:
  CTVDWordRecord(const CGlossarySearch* search, uint64_t offset);

  // Reads the record at offset through a fresh read-ahead window; 0, or a
  // negative code for a record that cannot be read.
  int32_t ReadWordRecord(uint64_t offset);
  // Reads from a reader over the words table; maxLength is the number of
  // bytes the record may occupy.
  int32_t ReadWordRecord(uint64_t offset, BPositionBasedReader64& reader, uint32_t maxLength);
  // Reads the record at offset as ReadWordRecord does, but keeps only what
  // its term is made of: the expression offsets and the definition offsets
  // are checked, not kept. For a record read only for its term.
  int32_t ReadWordRecordForTerm(uint64_t offset);
  int32_t GetTermString(TVO::BaseString<wchar_t>& term) const;
  bool CompareTerm(const CSearchTerm& term, const TVO::BaseString<wchar_t>& foldedTerm) const;
  bool CompareContext(const wchar_t* context) const;
  static bool isContextCaseSensitive(const TVO::BaseString<wchar_t>& text);

  void SetFromPos(int32_t from) { m_from = from; }
  void SetToPos(int32_t to) { m_to = to; }
  void SetPOSMask(int32_t mask) { m_posMask = mask; }
  void SetSearchOrigins(const CSearchOrigins& origins) { m_origins = origins; }
  int32_t GetFromPos() const { return m_from; }
  int32_t GetToPos() const { return m_to; }
  int32_t GetPOSMask() const { return m_posMask; }
  const CSearchOrigins& GetSearchOrigins() const { return m_origins; }
  uint64_t GetOffset() const { return m_offset; }
  int32_t GetRecordLength() const { return m_recordLength; }
  uint8_t GetFlags() const { return m_record.flags; }
  const STVDLongWordRecord& GetRecord() const { return m_record; }
  const std::vector<uint64_t>& GetDefinitionOffsets() const { return m_record.definitionOffsets; }
  // The expression offsets moved out: the record holds none afterwards.
  std::vector<uint64_t> TakeExpressionOffsets() { return std::move(m_record.expressionOffsets); }
  const CGlossarySearch* GetSearch() const { return m_search; }
  bool operator<(const CTVDWordRecord& other) const { return m_offset < other.m_offset; }

private:
  STVDLongWordRecord m_record;
  int32_t m_recordLength = 0;
  uint64_t m_offset;
  int32_t m_from = 0;
  int32_t m_to = 0;
  int32_t m_posMask = 0;
  CSearchOrigins m_origins;
  SWordRecordSettings m_settings;
  const CGlossarySearch* m_search;
};

// Compares the term of a word record seen where it lies (a bucket's bytes)
// with a search term, as CTVDWordRecord::CompareTerm does for the record
// once read, but without reading it into a CTVDWordRecord: a bucket scan
// reads only its matches. The text, its wide form and its folded form are
// built in buffers kept per thread from one record to the next.
class CWordRecordMatcher {
public:
  enum EMatch { kNoMatch, kMatch, kUndecided };

  explicit CWordRecordMatcher(const CGlossarySearch* search);
  // kUndecided when the term cannot be built here (a word of an expression
  // that does not read, text for the converter): then CompareTerm on the
  // record read decides, and reports what is wrong. A difference in the
  // folded text is known at the first character that differs: the words
  // after it are not read.
  EMatch Compare(const SLongWordRecordView& record, const CSearchTerm& term,
                 const TVO::BaseString<wchar_t>& foldedTerm) const;

private:
  class CFoldedPrefix;
  EMatch AppendWords(const unsigned char* words, uint32_t count, int depth, TVO::BaseString<char>& term,
                     CFoldedPrefix* prefix) const;

  SWordRecordSettings m_settings;
  uint64_t m_wordsSize = 0;
};

class CTVDWordRecordSet : public std::set<CTVDWordRecord> {
public:
  void GetWordOffsets(std::vector<uint64_t>& offsets) const;
};

// Upper case by the engine's rule up to U+00FF and by Unicode above it.
bool my_isupper(wchar_t c);
int32_t my_wcscmp(const wchar_t* left, const wchar_t* right);
int32_t my_wcsncmp(const wchar_t* left, const wchar_t* right, size_t n);
// Removes identifier marks ($...$) from [start, end) into output (room for
// end - start + 1); returns the characters written before the zero.
int32_t RemoveIDsFromString(const wchar_t* start, const wchar_t* end, wchar_t marker, wchar_t* output);

// ASCII text in a code page whose lower half is ASCII (the Windows
// single-byte pages and UTF-8), converted without the converter; false
// (out untouched) for other text or code pages.
bool IsAsciiCompatibleCodePage(uint32_t codePage);
bool WidenAscii(const TVO::BaseString<char>& bytes, uint32_t codePage, TVO::BaseString<wchar_t>& out);
bool NarrowAscii(const TVO::BaseString<wchar_t>& text, uint32_t codePage, TVO::BaseString<char>& out);
// UTF-8 text of code points from U+0001 to U+D7FF, each in its one
// well-formed encoding, appended to out without the converter (which gives
// the same); false, with out as it was, for anything else.
bool AppendPlainUtf8(const unsigned char* bytes, size_t length, TVO::BaseString<wchar_t>& out);

// Inside a catch (...) block: turns a record reader's thrown text into the
// glossary's corrupt-file code, logged with the text (TakeThrownText).
int32_t ReportRecordFailure();
