/*
 * Binds the header's record templates to concrete readers and buffers. Each Read fills its
 * structure's fields from the reader's current position and returns the bytes consumed, so a
 * caller can step to the next record. GetTerm works on the text and words a former Read left
 * behind, and for an expression it moves the reader to each word in turn. Long records are bounded
 * by the caller's bytesLeft, short ones by the length they store.
 */
#include "engine/glossary/tvd/record_forms.h"

#include "engine/services/rtl/rtl_reorder.h"

#include <cstring>
#include <vector>

void LE16ToWideString(const uint16_t* units, size_t count, TVO::BaseString<wchar_t>& out) {
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    out[i] = LE16ToWideChar(units[i]);
  }
}

void LE16ToWideString(const std::u16string& units, TVO::BaseString<wchar_t>& out) {
  out.resize(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    out[i] = LE16ToWideChar(units[i]);
  }
}

void ReverseTerm(TVO::BaseString<char>& term, char charsetLetter) {
  // Reordering may need room beyond the text's own length.
  std::vector<char> buffer(2 * term.size() + 1, 0);
  memcpy(buffer.data(), term.data(), term.size());
  // A result other than 0 leaves the term as it was. The assignment takes the buffer as a C
  // string, so it ends at the first zero byte.
  if (invert_rtl_expr(buffer.data(), charsetLetter) == 0) {
    term = buffer.data();
  }
}

uint64_t STVDLongWordRecord::Read(BReader& reader, uint64_t bytesLeft, const SLookupOffsetSizes& widths) {
  uint64_t consumed = LongWordRecord_ReadHeaderAndTextSection(reader, widths, bytesLeft, flags, text, expressionWords,
                                                              true, expressionOffsets);
  // The subtraction can't wrap, because the header step has checked its lengths and counts against
  // bytesLeft.
  consumed += LongWordRecord_ReadDefinitionOffsets(reader, widths, bytesLeft - consumed, definitionOffsets);
  return consumed;
}

void STVDLongWordRecord::GetTerm(BPositionBasedReader64& reader, uint64_t base, uint64_t end,
                                 const SLookupOffsetSizes& widths, bool mark, TVO::BaseString<char>& term) const {
  LongWordRecord_GetTerm(reader, text, expressionWords, base, end, widths, mark, term);
}

uint64_t STVDShortWordRecord::Read(BReader& reader) {
  std::vector<uint64_t> words;
  std::vector<uint64_t> offsets;
  uint32_t count = 0;
  uint32_t rest = 0;
  uint64_t consumed = ShortWordRecord_ReadHeaderAndTextSection(w, reader, flags, text, words, count, &rest);
  consumed += ShortWordRecord_ReadDefinitionOffsets(reader, w, count, offsets);
  // Bytes after the last whole offset belong to the record too.
  const uint64_t recordEnd = 1 + uint64_t{rest};
  unsigned char skip[4];
  // With w = 3, rest = 13 and a 4-byte text, two offsets fit: consumed is 7 + 6 = 13, the record
  // ends at 14, and one byte is skipped. The remainder is always smaller than w, so four bytes of
  // room suffice.
  if (consumed < recordEnd && !TVDRecordDetail::ReadExact(reader, skip, recordEnd - consumed)) {
    TVDRecordDetail::Fail(TVDRecordMessages::W6);
  }
  consumed = recordEnd;
  // Narrowing to 32 bits loses nothing, as a value has at most four bytes.
  expressionWords.assign(words.begin(), words.end());
  definitionOffsets.assign(offsets.begin(), offsets.end());
  return consumed;
}

void STVDShortWordRecord::GetTerm(BPositionBasedReader64& reader, uint64_t base, TVO::BaseString<char>& term) const {
  // The template takes 64-bit words, so the stored ones are widened into a copy.
  const std::vector<uint64_t> words(expressionWords.begin(), expressionWords.end());
  ShortWordRecord_GetTerm(reader, text, words, base, w, true, term);
}

uint64_t STVDLongTranslationRecord::Read(BReader& reader, uint64_t bytesLeft, const SLookupOffsetSizes& widths) {
  // The typed null allocator selects the ResizeTarget overload for the shared buffer, which
  // ignores it.
  return LongTransRec_Read(reader, bytesLeft, widths, flags, sourceOffset,
                           static_cast<CBufferPointer::DummyAllocator*>(nullptr), block);
}

uint64_t STVDShortTranslationRecord::Read(BReader& reader) {
  uint64_t source = 0;
  const uint64_t consumed = ShortTransRec_Read(w, reader, flags, source,
                                               static_cast<CBufferPointer::DummyAllocator*>(nullptr), definition,
                                               prefix);
  sourceOffset = static_cast<uint32_t>(source);
  return consumed;
}
