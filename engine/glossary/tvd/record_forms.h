#pragma once
// The word and definition ("translation") records of a compiled glossary,
// in their long form (sections 12 and 13) and their short form (sections 3
// and 4 of old files), read from any reader: the file reader, a reader over
// one section, or a block in memory.
//
// Every failure throws a heap BString* whose text names the failed step; a
// record is never partly returned as valid. Counts and lengths are checked
// against the bytes left in the record's extent with the real pointer
// widths before anything is read or allocated. The reading functions return
// the number of bytes they consumed, which is what a walker advances by (the
// size functions keep the format's size rule, which is 4 bytes short for a
// term with an empty text and 1 byte short for an empty prefix).

#include "engine/foundation/io/memory_streams.h"
#include "platform/files/byte_order.h"
#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/memory/predicted_array.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/blocks/blocks_list_allocator.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace TVDRecordMessages {
inline constexpr const char W1[] = "Failed to read word record (1)";
inline constexpr const char W2[] = "Failed to read word record (2)";
inline constexpr const char W3[] = "Failed to read word record (3)";
inline constexpr const char W4[] = "Failed to read word record (4)";
inline constexpr const char W5[] = "Failed to read word record (5)";
inline constexpr const char W6[] = "Failed to read word record (6)";
inline constexpr const char W11[] = "Failed to read word record (11)";
inline constexpr const char W12[] = "Failed to read word record (12)";
inline constexpr const char W13[] = "Failed to read word record (13)";
inline constexpr const char W14[] = "Failed to read word record (14)";
inline constexpr const char W15[] = "Failed to read word record (15)";
inline constexpr const char W18[] = "Failed to read word record (18)";
inline constexpr const char W19[] = "Failed to read word record (19)";
inline constexpr const char W20[] = "Failed to read word record (20)";
inline constexpr const char W21[] = "Failed to read word record (21)";
inline constexpr const char W22[] = "Failed to read word record (22)";
inline constexpr const char W23[] = "Failed to read word record (23)";
inline constexpr const char W25[] = "Failed to read word record (25)";
inline constexpr const char W26[] = "Failed to read word record (26)";
inline constexpr const char W27[] = "Failed to read word record (27)";
inline constexpr const char L1[] = "Invalid word record length (1)";
inline constexpr const char L2[] = "Invalid word record length (2)";
inline constexpr const char O1[] = "Failed to allocate memory for offsets (1)";
inline constexpr const char O2[] = "Failed to read offsets (2)";
inline constexpr const char O3[] = "Failed to allocate memory for offsets (3)";
inline constexpr const char O4[] = "Failed to read offsets (4)";
inline constexpr const char T1[] = "Failed to read translation record (1)";
inline constexpr const char T2[] = "Failed to read translation record (2)";
inline constexpr const char T3[] = "Failed to read translation record (3)";
inline constexpr const char T4[] = "Failed to read translation record (4)";
inline constexpr const char T5[] = "Failed to read translation record (5)";
inline constexpr const char T6[] = "Failed to read translation record (6)";
inline constexpr const char T11[] = "Failed to read translation record (11)";
inline constexpr const char T12[] = "Failed to read translation record (12)";
inline constexpr const char T13[] = "Failed to read translation record (13)";
inline constexpr const char T14[] = "Failed to read translation record (14)";
inline constexpr const char T15[] = "Failed to read translation record (15)";
inline constexpr const char T16[] = "Failed to read translation record (16)";
inline constexpr const char T17[] = "Failed to read translation record (17)";
inline constexpr const char T18[] = "Failed to read translation record (18)";
inline constexpr const char T19[] = "Failed to read translation record (19)";
inline constexpr const char B1[] = "Bad translation record length (1)";
inline constexpr const char B2[] = "Bad translation record length (2)";
inline constexpr const char B3[] = "Bad translation record length (3)";
inline constexpr const char NM[] = "No memory to read definition. File may be corrupt.";
// Long records need widths of 4 or 8 bytes, short records 1 to 4.
inline constexpr const char InvalidWidth[] = "Invalid pointer width for word and definition records";
// Expression words are built at most kMaxExpressionDepth levels deep; deeper
// nesting can only come from a cycle in a damaged file.
inline constexpr const char TooDeep[] = "Corrupt expression record: words nested too deep";
}  // namespace TVDRecordMessages

inline constexpr int kMaxExpressionDepth = 4;

// The inline text buffer of the walkers over records.
using TermTextArray = PredictedArray<char, 256>;

// ---- Utility functions ----------------------------------------------------

inline uint32_t FourBytesBEToUInt32(const void* bytes) {
  return GetBeU32(static_cast<const uint8_t*>(bytes));
}
inline wchar_t LE16ToWideChar(uint16_t unit) { return static_cast<wchar_t>(unit); }
// One wide character per unit; surrogate pairs are not combined.
void LE16ToWideString(const uint16_t* units, size_t count, TVO::BaseString<wchar_t>& out);
void LE16ToWideString(const std::u16string& units, TVO::BaseString<wchar_t>& out);
// Reorders the right-to-left runs of an old Hebrew or Arabic term back
// (terms of other charsets are unchanged).
void ReverseTerm(TVO::BaseString<char>& term, char charsetLetter);

namespace TVDRecordDetail {

[[noreturn]] inline void Fail(const char* text) { throw new BString(text); }

// Reads exactly n bytes (in pieces a reader can take); false on a short read.
template <class Reader>
bool ReadExact(Reader& reader, void* buffer, uint64_t n) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (n > 0) {
    const int part = static_cast<int>(std::min<uint64_t>(n, 1u << 30));
    if (reader.ReadBytes(out, part) != part) {
      return false;
    }
    out += part;
    n -= static_cast<uint64_t>(part);
  }
  return true;
}

template <class Reader>
uint64_t ReadBE(Reader& reader, uint32_t width, const char* failure) {
  unsigned char bytes[8];
  if (width > 8 || reader.ReadBytes(bytes, static_cast<int>(width)) != static_cast<int>(width)) {
    Fail(failure);
  }
  return GetBeN(bytes, static_cast<int>(width));
}

inline void CheckLongWidths(const SLookupOffsetSizes& widths) {
  const auto ok = [](uint32_t w) { return w == 4 || w == 8; };
  if (!ok(widths.WordRecordOffsetSize) || !ok(widths.DefinitionOffsetSize)) {
    Fail(TVDRecordMessages::InvalidWidth);
  }
}
inline void CheckShortWidth(uint32_t w) {
  if (w < 1 || w > TVDFormat::kMaxBytesPerPointer) {
    Fail(TVDRecordMessages::InvalidWidth);
  }
}

// Text buffers: the shared buffer and the inline array.
inline unsigned char* AllocateText(CBufferPointer& text, uint32_t n) {
  if (n == 0) {
    text.Clear();
    return nullptr;
  }
  return text.Allocate(n);
}
inline unsigned char* AllocateText(TermTextArray& text, uint32_t n) {
  return reinterpret_cast<unsigned char*>(text.Reallocate(static_cast<int>(n)));
}
inline const unsigned char* TextData(const CBufferPointer& text) { return text.Get(); }
inline uint32_t TextLength(const CBufferPointer& text) { return text.GetLength(); }
inline const unsigned char* TextData(const TermTextArray& text) {
  return reinterpret_cast<const unsigned char*>(text.Get());
}
inline uint32_t TextLength(const TermTextArray& text) { return static_cast<uint32_t>(text.GetLength()); }

// Definition targets: the shared buffer (no allocator) and a memory section
// from a block allocator.
inline unsigned char* ResizeTarget(CBufferPointer& target, CBufferPointer::DummyAllocator*, uint32_t n) {
  return target.Reallocate(n);
}
inline unsigned char* ResizeTarget(CMemorySectionPointer& target, CBlocksListAllocator* allocator, uint32_t n) {
  return target.Reallocate(allocator, static_cast<int32_t>(n));
}
inline void ClearTarget(CBufferPointer& target) { target.Clear(); }
inline void ClearTarget(CMemorySectionPointer& target) { target.Clear(); }

// Resizes a target for a definition, turning a failed allocation into the
// corrupt-definition message.
template <class Target, class Allocator>
unsigned char* ResizeDefinition(Target& target, Allocator* allocator, uint32_t n) {
  unsigned char* data = nullptr;
  try {
    data = ResizeTarget(target, allocator, n);
  } catch (const COutOfMemoryException&) {
    data = nullptr;
  } catch (const std::bad_alloc&) {
    data = nullptr;
  }
  if (data == nullptr && n > 0) {
    Fail(TVDRecordMessages::NM);
  }
  return data;
}

}  // namespace TVDRecordDetail

// ---- Offsets --------------------------------------------------------------

// count big-endian offsets of 4 (ReadOffsets32) or 8 (ReadOffsets64) bytes.
template <class Reader>
void ReadOffsetsOfWidth(Reader& reader, uint32_t count, uint32_t width, std::vector<uint64_t>& out) {
  const bool narrow = width == 4;
  constexpr uint32_t kChunk = 4096;
  try {
    out.resize(count);
  } catch (...) {
    TVDRecordDetail::Fail(narrow ? TVDRecordMessages::O1 : TVDRecordMessages::O3);
  }
  if (count == 0) {
    return;
  }
  // A list the reader holds in memory is converted where it lies.
  const unsigned char* held = nullptr;
  if (static_cast<uint64_t>(reader.PeekBuffered(&held)) >= uint64_t{count} * width) {
    uint64_t* to = out.data();
    if (narrow) {
      for (uint32_t i = 0; i < count; ++i) {
        to[i] = FourBytesBEToUInt32(held + uint64_t{i} * 4);
      }
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        to[i] = EightBytesBEToQWord(held + uint64_t{i} * 8);
      }
    }
    reader.SkipBuffered(static_cast<int>(uint64_t{count} * width));
    return;
  }
  // Up to 20 offsets (the usual case) are read through a buffer on the
  // stack; longer lists in chunks through a heap buffer.
  constexpr uint32_t kInline = 20;
  unsigned char local[kInline * 8];
  std::vector<unsigned char> heap;
  unsigned char* buffer = local;
  if (count > kInline) {
    try {
      heap.resize(std::min(count, kChunk) * width);
    } catch (...) {
      TVDRecordDetail::Fail(narrow ? TVDRecordMessages::O1 : TVDRecordMessages::O3);
    }
    buffer = heap.data();
  }
  for (uint32_t done = 0; done < count;) {
    const uint32_t part = std::min(count - done, count > kInline ? kChunk : kInline);
    const int bytes = static_cast<int>(part * width);
    if (reader.ReadBytes(buffer, bytes) != bytes) {
      TVDRecordDetail::Fail(narrow ? TVDRecordMessages::O2 : TVDRecordMessages::O4);
    }
    const unsigned char* p = buffer;
    for (uint32_t i = 0; i < part; ++i, p += width) {
      out[done + i] = narrow ? FourBytesBEToUInt32(p) : EightBytesBEToQWord(p);
    }
    done += part;
  }
}
template <class Reader>
void ReadOffsets32(Reader& reader, uint32_t count, std::vector<uint64_t>& out) {
  ReadOffsetsOfWidth(reader, count, 4, out);
}
template <class Reader>
void ReadOffsets64(Reader& reader, uint32_t count, std::vector<uint64_t>& out) {
  ReadOffsetsOfWidth(reader, count, 8, out);
}

// ---- Long word records ----------------------------------------------------

// The rest of the expression list once its count E is read; bytesLeft
// counts from the E field.
template <class Reader>
uint64_t LongWordRecord_ReadExpressionOffsetsAfterCount(Reader& reader, uint32_t count, uint64_t bytesLeft,
                                                        const SLookupOffsetSizes& widths,
                                                        std::vector<uint64_t>& offsets) {
  namespace M = TVDRecordMessages;
  if (count > TVDFormat::kMaxRecordCount) {
    TVDRecordDetail::Fail(M::W22);
  }
  const uint32_t w = widths.WordRecordOffsetSize;
  if (bytesLeft < uint64_t{w} * count + 4) {
    TVDRecordDetail::Fail(M::W23);
  }
  ReadOffsetsOfWidth(reader, count, w, offsets);
  return 4 + uint64_t{w} * count;
}

// The expressions a term belongs to; bytesLeft counts from the E field to
// the end of the record's extent.
template <class Reader>
uint64_t LongWordRecord_ReadExpressionOffsets(Reader& reader, uint64_t bytesLeft, const SLookupOffsetSizes& widths,
                                              std::vector<uint64_t>& offsets) {
  namespace M = TVDRecordMessages;
  TVDRecordDetail::CheckLongWidths(widths);
  if (bytesLeft < 4) {
    TVDRecordDetail::Fail(M::W21);
  }
  const uint32_t count = static_cast<uint32_t>(TVDRecordDetail::ReadBE(reader, 4, M::W21));
  return LongWordRecord_ReadExpressionOffsetsAfterCount(reader, count, bytesLeft, widths, offsets);
}

// Flags, then the words of an expression or the text of a term (as stored,
// scrambled), and for a term, when asked, its expression offsets. bytesLeft
// counts from the record's first byte to the end of its extent.
template <class Reader, class Text>
uint64_t LongWordRecord_ReadHeaderAndTextSection(Reader& reader, const SLookupOffsetSizes& widths, uint64_t bytesLeft,
                                                 uint8_t& flags, Text& text, std::vector<uint64_t>& expressionWords,
                                                 bool readExpressionOffsets,
                                                 std::vector<uint64_t>& expressionOffsets) {
  namespace M = TVDRecordMessages;
  TVDRecordDetail::CheckLongWidths(widths);
  if (bytesLeft <= 4) {
    TVDRecordDetail::Fail(M::W11);
  }
  // The flags and the count or length that follows them come in one read.
  unsigned char head[5];
  const int got = reader.ReadBytes(head, 5);
  if (got < 1) {
    TVDRecordDetail::Fail(M::W12);
  }
  flags = head[0];
  const bool expression = (flags & TVDFormat::kWordExpression) != 0;
  if (got < 5) {
    TVDRecordDetail::Fail(expression ? M::W13 : M::W18);
  }
  if (expression) {
    TVDRecordDetail::AllocateText(text, 0);
    expressionOffsets.clear();
    const uint32_t count = FourBytesBEToUInt32(head + 1);
    if (count > TVDFormat::kMaxRecordCount) {
      TVDRecordDetail::Fail(M::W14);
    }
    const uint32_t w = widths.WordRecordOffsetSize;
    if (bytesLeft < uint64_t{w} * count + 5) {
      TVDRecordDetail::Fail(M::W15);
    }
    ReadOffsetsOfWidth(reader, count, w, expressionWords);
    return 5 + uint64_t{w} * count;
  }
  expressionWords.clear();
  const uint32_t length = FourBytesBEToUInt32(head + 1);
  if (bytesLeft < uint64_t{length} + 5) {
    TVDRecordDetail::Fail(M::W19);
  }
  if (length > static_cast<uint32_t>(INT32_MAX)) {
    TVDRecordDetail::Fail(M::W20);
  }
  unsigned char* data = nullptr;
  try {
    data = TVDRecordDetail::AllocateText(text, length);
  } catch (...) {
    TVDRecordDetail::Fail(M::W20);
  }
  if (length > 0 && data == nullptr) {
    TVDRecordDetail::Fail(M::W20);
  }
  uint64_t consumed = 5 + uint64_t{length};
  // A short text and the expression count that follows it come in one read.
  constexpr uint32_t kTogether = 252;
  if (readExpressionOffsets && length <= kTogether && bytesLeft - consumed >= 4) {
    unsigned char together[kTogether + 4];
    if (!TVDRecordDetail::ReadExact(reader, together, length + 4)) {
      TVDRecordDetail::Fail(M::W21);
    }
    if (length > 0) {
      memcpy(data, together, length);
    }
    return consumed + LongWordRecord_ReadExpressionOffsetsAfterCount(reader, FourBytesBEToUInt32(together + length),
                                                                     bytesLeft - consumed, widths, expressionOffsets);
  }
  if (length > 0 && !TVDRecordDetail::ReadExact(reader, data, length)) {
    TVDRecordDetail::Fail(M::W21);
  }
  if (readExpressionOffsets) {
    consumed += LongWordRecord_ReadExpressionOffsets(reader, bytesLeft - consumed, widths, expressionOffsets);
  } else {
    expressionOffsets.clear();
  }
  return consumed;
}

// The definition offsets; bytesLeft counts from the D field to the end of
// the record's extent.
template <class Reader>
uint64_t LongWordRecord_ReadDefinitionOffsets(Reader& reader, const SLookupOffsetSizes& widths, uint64_t bytesLeft,
                                              std::vector<uint64_t>& offsets) {
  namespace M = TVDRecordMessages;
  TVDRecordDetail::CheckLongWidths(widths);
  if (bytesLeft < 4) {
    TVDRecordDetail::Fail(M::W25);
  }
  const uint32_t count = static_cast<uint32_t>(TVDRecordDetail::ReadBE(reader, 4, M::W25));
  if (count > TVDFormat::kMaxRecordCount) {
    TVDRecordDetail::Fail(M::W26);
  }
  const uint32_t w = widths.DefinitionOffsetSize;
  if (bytesLeft < uint64_t{w} * count + 4) {
    TVDRecordDetail::Fail(M::W27);
  }
  ReadOffsetsOfWidth(reader, count, w, offsets);
  return 4 + uint64_t{w} * count;
}

// A whole long word record: flags, the term's text or the expression's
// words, the expression offsets and the definition offsets. A record that
// lies whole among the bytes a reader holds in memory (PeekBuffered) is
// parsed where it lies; readers that can seek back get the record in one
// read of up to kWholeRecordRead bytes, parsed in place, after which the
// reader is put just past the record; a
// record that does not fit (or any record of a reader that cannot seek)
// goes the field-by-field way, which also reports every damaged field.
// Returns the bytes consumed.
inline constexpr uint32_t kWholeRecordRead = 128;

namespace TVDRecordDetail {

// Parses a term record (not an expression) that lies whole in bytes[0, n);
// false when it does not, or when a count is out of range.
template <class Text>
bool ParseLongTermRecord(const unsigned char* bytes, uint64_t n, const SLookupOffsetSizes& widths, uint8_t& flags,
                         Text& text, std::vector<uint64_t>& expressionWords, std::vector<uint64_t>& expressionOffsets,
                         std::vector<uint64_t>& definitions, uint64_t& consumed) {
  if (n < 5 || (bytes[0] & TVDFormat::kWordExpression) != 0) {
    return false;
  }
  const uint64_t length = FourBytesBEToUInt32(bytes + 1);
  uint64_t at = 5 + length;
  if (at + 4 > n) {
    return false;
  }
  const uint32_t ww = widths.WordRecordOffsetSize;
  const uint32_t wd = widths.DefinitionOffsetSize;
  const uint64_t expressions = FourBytesBEToUInt32(bytes + at);
  at += 4;
  if (expressions > TVDFormat::kMaxRecordCount || at + expressions * ww + 4 > n) {
    return false;
  }
  const uint64_t expressionsAt = at;
  at += expressions * ww;
  const uint64_t count = FourBytesBEToUInt32(bytes + at);
  at += 4;
  if (count > TVDFormat::kMaxRecordCount || at + count * wd > n) {
    return false;
  }
  flags = bytes[0];
  expressionWords.clear();
  unsigned char* data = AllocateText(text, static_cast<uint32_t>(length));
  if (length > 0) {
    memcpy(data, bytes + 5, length);
  }
  expressionOffsets.resize(expressions);
  for (uint64_t i = 0; i < expressions; ++i) {
    expressionOffsets[i] = GetBeN(bytes + expressionsAt + i * ww, static_cast<int>(ww));
  }
  definitions.resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    definitions[i] = GetBeN(bytes + at + i * wd, static_cast<int>(wd));
  }
  consumed = at + count * wd;
  return true;
}

}  // namespace TVDRecordDetail

// A long word record (term or expression) as it lies in memory: its fields
// point into the bytes it was found in.
struct SLongWordRecordView {
  uint8_t flags = 0;
  const unsigned char* text = nullptr;  // as stored, scrambled
  uint32_t textLength = 0;
  const unsigned char* words = nullptr;  // an expression's words, big-endian
  uint32_t wordCount = 0;
  const unsigned char* definitions = nullptr;  // big-endian
  uint32_t definitionCount = 0;
  uint64_t consumed = 0;
};

// Views the record at the start of bytes[0, n): true when the whole record
// lies there with every count in range, as the field-by-field reading
// (LongWordRecord_ReadHeaderAndTextSection with the expression offsets,
// then LongWordRecord_ReadDefinitionOffsets) would accept it; false
// otherwise, and then only that reading tells what is wrong.
inline bool ViewLongWordRecord(const unsigned char* bytes, uint64_t n, const SLookupOffsetSizes& widths,
                               SLongWordRecordView& view) {
  const uint32_t ww = widths.WordRecordOffsetSize;
  const uint32_t wd = widths.DefinitionOffsetSize;
  if ((ww != 4 && ww != 8) || (wd != 4 && wd != 8) || n < 5) {
    return false;
  }
  view.flags = bytes[0];
  const uint64_t count = FourBytesBEToUInt32(bytes + 1);
  uint64_t at = 5;
  if ((view.flags & TVDFormat::kWordExpression) != 0) {
    if (count > TVDFormat::kMaxRecordCount || at + count * ww > n) {
      return false;
    }
    view.text = nullptr;
    view.textLength = 0;
    view.words = bytes + at;
    view.wordCount = static_cast<uint32_t>(count);
    at += count * ww;
  } else {
    if (count > static_cast<uint32_t>(INT32_MAX) || at + count + 4 > n) {
      return false;
    }
    view.text = bytes + at;
    view.textLength = static_cast<uint32_t>(count);
    view.words = nullptr;
    view.wordCount = 0;
    at += count;
    const uint64_t expressions = FourBytesBEToUInt32(bytes + at);
    at += 4;
    if (expressions > TVDFormat::kMaxRecordCount || at + expressions * ww > n) {
      return false;
    }
    at += expressions * ww;
  }
  if (at + 4 > n) {
    return false;
  }
  const uint64_t definitions = FourBytesBEToUInt32(bytes + at);
  at += 4;
  if (definitions > TVDFormat::kMaxRecordCount || at + definitions * wd > n) {
    return false;
  }
  view.definitions = bytes + at;
  view.definitionCount = static_cast<uint32_t>(definitions);
  view.consumed = at + definitions * wd;
  return true;
}

template <class Reader, class Text>
uint64_t LongWordRecord_Read(Reader& reader, const SLookupOffsetSizes& widths, uint64_t bytesLeft, uint8_t& flags,
                             Text& text, std::vector<uint64_t>& expressionWords,
                             std::vector<uint64_t>& expressionOffsets, std::vector<uint64_t>& definitions) {
  TVDRecordDetail::CheckLongWidths(widths);
  // Bytes the reader holds in memory are parsed where they lie.
  const unsigned char* held = nullptr;
  const int heldCount = reader.PeekBuffered(&held);
  if (heldCount > 0) {
    uint64_t consumed = 0;
    if (TVDRecordDetail::ParseLongTermRecord(held, std::min<uint64_t>(static_cast<uint64_t>(heldCount), bytesLeft),
                                             widths, flags, text, expressionWords, expressionOffsets, definitions,
                                             consumed)) {
      reader.SkipBuffered(static_cast<int>(consumed));
      return consumed;
    }
  }
  constexpr bool kCanSeekBack = requires(Reader& r) {
    r.SetPosition(r.GetPosition());
  };
  if constexpr (kCanSeekBack) {
    const auto start = reader.GetPosition();
    const int want = static_cast<int>(std::min<uint64_t>(bytesLeft, kWholeRecordRead));
    unsigned char bytes[kWholeRecordRead];
    const int got = want > 4 ? reader.ReadBytes(bytes, want) : 0;
    uint64_t consumed = 0;
    if (got == want && TVDRecordDetail::ParseLongTermRecord(bytes, static_cast<uint64_t>(got), widths, flags, text,
                                                            expressionWords, expressionOffsets, definitions,
                                                            consumed)) {
      if (consumed != static_cast<uint64_t>(got)) {
        reader.SetPosition(start + static_cast<decltype(start)>(consumed));
      }
      return consumed;
    }
    reader.SetPosition(start);
  }
  uint64_t consumed = LongWordRecord_ReadHeaderAndTextSection(reader, widths, bytesLeft, flags, text,
                                                              expressionWords, true, expressionOffsets);
  consumed += LongWordRecord_ReadDefinitionOffsets(reader, widths, bytesLeft - consumed, definitions);
  return consumed;
}

// The size rule: 13 + L + wW (N + E) + wD D, less 4 when the text is empty.
inline uint64_t LongWordRecord_GetSize(uint32_t textLength, size_t expressionWords, size_t expressionOffsets,
                                       size_t definitions, const SLookupOffsetSizes& widths) {
  const uint64_t size = 13 + uint64_t{textLength} +
                        uint64_t{widths.WordRecordOffsetSize} * (expressionWords + expressionOffsets) +
                        uint64_t{widths.DefinitionOffsetSize} * definitions;
  return textLength == 0 ? size - 4 : size;
}

namespace TVDRecordDetail {

inline void AppendDecoded(const unsigned char* text, uint32_t length, TVO::BaseString<char>& term) {
  const size_t at = term.size();
  term.resize(at + length);
  if (length > 0) {
    CTVDScramble::Decode(text, &term[at], length, 0);
  }
}

inline void AppendWordSeparator(bool marked, bool mark, TVO::BaseString<char>& term, bool first) {
  if (!first) {
    term += ' ';
  }
  if (marked && mark) {
    term += '/';
  }
}

}  // namespace TVDRecordDetail

// The text of a term, or the words of an expression joined by spaces (with
// '/' before each marked word when mark is set). Word values are offsets
// from base, the reader position of the section's start; end is the
// section's end in the same positions.
template <class Reader, class Text>
void LongWordRecord_GetTerm(Reader& reader, const Text& text, const std::vector<uint64_t>& expressionWords,
                            uint64_t base, uint64_t end, const SLookupOffsetSizes& widths, bool mark,
                            TVO::BaseString<char>& term, int depth = 0) {
  namespace M = TVDRecordMessages;
  if (depth == 0) {
    term.clear();
  }
  if (expressionWords.empty()) {
    TVDRecordDetail::AppendDecoded(TVDRecordDetail::TextData(text), TVDRecordDetail::TextLength(text), term);
    return;
  }
  if (depth >= kMaxExpressionDepth) {
    TVDRecordDetail::Fail(M::TooDeep);
  }
  TVDRecordDetail::CheckLongWidths(widths);
  const uint64_t markBit = uint64_t{1} << (widths.WordRecordOffsetSize * 8 - 1);
  bool first = true;
  for (uint64_t word : expressionWords) {
    TVDRecordDetail::AppendWordSeparator((word & markBit) != 0, mark, term, first);
    first = false;
    const uint64_t offset = word & ~markBit;
    const uint64_t position = base + offset;
    const uint64_t left = position < base || position >= end ? 0 : end - position;
    if (left <= 4 || position > static_cast<uint64_t>(LLONG_MAX)) {
      TVDRecordDetail::Fail(M::W11);
    }
    reader.SetPosition(static_cast<long long>(position));
    uint8_t flags = 0;
    CBufferPointer wordText;
    std::vector<uint64_t> words;
    std::vector<uint64_t> none;
    LongWordRecord_ReadHeaderAndTextSection(reader, widths, left, flags, wordText, words, false, none);
    LongWordRecord_GetTerm(reader, wordText, words, base, end, widths, mark, term, depth + 1);
  }
}

// ---- Short word records ---------------------------------------------------

// R, flags, T and the text part; the definition count follows from R
// (given back in restLength when asked, so that a walker can step over
// bytes that make no whole offset). Returns the bytes consumed (the
// definition offsets not included).
template <class Reader, class Text>
uint64_t ShortWordRecord_ReadHeaderAndTextSection(uint32_t w, Reader& reader, uint8_t& flags, Text& text,
                                                  std::vector<uint64_t>& expressionWords, uint32_t& definitions,
                                                  uint32_t* restLength = nullptr) {
  namespace M = TVDRecordMessages;
  TVDRecordDetail::CheckShortWidth(w);
  const uint32_t rest = static_cast<uint32_t>(TVDRecordDetail::ReadBE(reader, 1, M::W1));
  if (rest <= 1) {
    TVDRecordDetail::Fail(M::L1);
  }
  if (restLength != nullptr) {
    *restLength = rest;
  }
  flags = static_cast<uint8_t>(TVDRecordDetail::ReadBE(reader, 1, M::W2));
  const uint32_t textLength = static_cast<uint32_t>(TVDRecordDetail::ReadBE(reader, 1, M::W3));
  if (rest < textLength + 2) {
    TVDRecordDetail::Fail(M::L2);
  }
  if ((flags & TVDFormat::kWordExpression) != 0) {
    TVDRecordDetail::AllocateText(text, 0);
    expressionWords.resize(textLength / w);
    for (auto& word : expressionWords) {
      word = TVDRecordDetail::ReadBE(reader, w, M::W4);
    }
    // Bytes of the text part that make no whole word are skipped, so that
    // the definition offsets are read from their own place.
    unsigned char skip[4];
    if (textLength % w != 0 && !TVDRecordDetail::ReadExact(reader, skip, textLength % w)) {
      TVDRecordDetail::Fail(M::W4);
    }
  } else {
    expressionWords.clear();
    unsigned char* data = TVDRecordDetail::AllocateText(text, textLength);
    if (textLength > 0 && !TVDRecordDetail::ReadExact(reader, data, textLength)) {
      TVDRecordDetail::Fail(M::W5);
    }
  }
  definitions = (rest - textLength - 2) / w;
  return 3 + textLength;
}

template <class Reader>
uint64_t ShortWordRecord_ReadDefinitionOffsets(Reader& reader, uint32_t w, uint32_t count,
                                               std::vector<uint64_t>& offsets) {
  TVDRecordDetail::CheckShortWidth(w);
  offsets.resize(count);
  for (auto& offset : offsets) {
    offset = TVDRecordDetail::ReadBE(reader, w, TVDRecordMessages::W6);
  }
  return uint64_t{w} * count;
}

// The size rule: 3 + text length + w (expression words + definitions).
inline uint64_t ShortWordRecord_GetSize(uint32_t w, uint32_t textLength, size_t expressionWords,
                                        size_t definitions) {
  return 3 + uint64_t{textLength} + uint64_t{w} * (expressionWords + definitions);
}

template <class Reader, class Text>
void ShortWordRecord_GetTerm(Reader& reader, const Text& text, const std::vector<uint64_t>& expressionWords,
                             uint64_t base, uint32_t w, bool mark, TVO::BaseString<char>& term, int depth = 0) {
  namespace M = TVDRecordMessages;
  if (depth == 0) {
    term.clear();
  }
  if (expressionWords.empty()) {
    TVDRecordDetail::AppendDecoded(TVDRecordDetail::TextData(text), TVDRecordDetail::TextLength(text), term);
    return;
  }
  if (depth >= kMaxExpressionDepth) {
    TVDRecordDetail::Fail(M::TooDeep);
  }
  TVDRecordDetail::CheckShortWidth(w);
  const uint64_t markBit = uint64_t{1} << (w * 8 - 1);
  bool first = true;
  for (uint64_t word : expressionWords) {
    TVDRecordDetail::AppendWordSeparator((word & markBit) != 0, mark, term, first);
    first = false;
    reader.SetPosition(static_cast<long long>(base + (word & ~markBit)));
    uint8_t flags = 0;
    CBufferPointer wordText;
    std::vector<uint64_t> words;
    uint32_t definitions = 0;
    ShortWordRecord_ReadHeaderAndTextSection(w, reader, flags, wordText, words, definitions);
    ShortWordRecord_GetTerm(reader, wordText, words, base, w, mark, term, depth + 1);
  }
}

// ---- Translation records --------------------------------------------------

// A long definition record into target as the block u32 L, text, u32 P,
// properties (both restored). bytesLeft counts from the record's first byte.
template <class Reader, class Target, class Allocator>
uint64_t LongTransRec_Read(Reader& reader, uint64_t bytesLeft, const SLookupOffsetSizes& widths, uint8_t& flags,
                           uint64_t& sourceOffset, Allocator* allocator, Target& target) {
  namespace M = TVDRecordMessages;
  using TVDRecordDetail::Fail;
  TVDRecordDetail::CheckLongWidths(widths);
  const uint32_t w = widths.WordRecordOffsetSize;
  const uint64_t fixed = 9 + uint64_t{w};  // flags, source, L, P
  if (bytesLeft < fixed) {
    Fail(M::T11);
  }
  flags = static_cast<uint8_t>(TVDRecordDetail::ReadBE(reader, 1, M::T12));
  sourceOffset = TVDRecordDetail::ReadBE(reader, w, M::T13);
  const uint32_t length = static_cast<uint32_t>(TVDRecordDetail::ReadBE(reader, 4, M::T14));
  if (bytesLeft < fixed + length) {
    Fail(M::T15);
  }
  // The block (L + P + 8 bytes) must stay a 32-bit length.
  constexpr uint64_t kMaxBlock = INT32_MAX;
  if (uint64_t{length} + 8 > kMaxBlock) {
    Fail(M::NM);
  }
  unsigned char* block = TVDRecordDetail::ResizeDefinition(target, allocator, length + 8);
  if (length > 0) {
    if (!TVDRecordDetail::ReadExact(reader, block + 4, length)) {
      TVDRecordDetail::ClearTarget(target);
      Fail(M::T16);
    }
    CTVDScramble::Decode(block + 4, block + 4, length, 0);
  }
  uint32_t properties = 0;
  try {
    properties = static_cast<uint32_t>(TVDRecordDetail::ReadBE(reader, 4, M::T17));
    if (bytesLeft < fixed + length + properties) {
      Fail(M::T18);
    }
    if (uint64_t{length} + properties + 8 > kMaxBlock) {
      Fail(M::NM);
    }
  } catch (BString*) {
    TVDRecordDetail::ClearTarget(target);
    throw;
  }
  block = TVDRecordDetail::ResizeDefinition(target, allocator, length + properties + 8);
  UInt32ToFourBytesBE(length, block);
  UInt32ToFourBytesBE(properties, block + 4 + length);
  if (properties > 0) {
    unsigned char* at = block + 8 + length;
    if (!TVDRecordDetail::ReadExact(reader, at, properties)) {
      TVDRecordDetail::ClearTarget(target);
      Fail(M::T19);
    }
    // The scramble position runs on from the text.
    CTVDScramble::Decode(at, at, properties, length);
  }
  return fixed + length + properties;
}

// The size rule: block length + wW + 1.
inline uint64_t LongTransRec_GetSize(uint32_t blockLength, const SLookupOffsetSizes& widths) {
  return uint64_t{blockLength} + widths.WordRecordOffsetSize + 1;
}

// A short definition record: the definition text into target (restored) and
// for flags 0 the prefix. Returns the bytes consumed (2 + R).
template <class Reader, class Target, class Allocator>
uint64_t ShortTransRec_Read(uint32_t w, Reader& reader, uint8_t& flags, uint64_t& sourceOffset, Allocator* allocator,
                            Target& target, TVO::BaseString<char>& prefix) {
  namespace M = TVDRecordMessages;
  using TVDRecordDetail::Fail;
  TVDRecordDetail::CheckShortWidth(w);
  const uint32_t length = static_cast<uint32_t>(TVDRecordDetail::ReadBE(reader, 2, M::T1));
  if (length < w + 1) {
    Fail(M::B1);
  }
  flags = static_cast<uint8_t>(TVDRecordDetail::ReadBE(reader, 1, M::T2));
  sourceOffset = TVDRecordDetail::ReadBE(reader, w, M::T3);
  int64_t rest = int64_t{length} - w - 1;
  prefix.clear();
  if (flags == 0) {
    if (rest <= 0) {
      Fail(M::B2);
    }
    const uint32_t prefixLength = static_cast<uint32_t>(TVDRecordDetail::ReadBE(reader, 1, M::T4));
    if (rest - 1 < int64_t{prefixLength}) {
      Fail(M::B3);
    }
    prefix.resize(prefixLength);
    if (prefixLength > 0) {
      if (!TVDRecordDetail::ReadExact(reader, &prefix[0], prefixLength)) {
        Fail(M::T5);
      }
      CTVDScramble::Decode(&prefix[0], &prefix[0], prefixLength, 0);
    }
    rest -= prefixLength + 1;
  }
  if (rest == 0) {
    TVDRecordDetail::ClearTarget(target);
  } else {
    unsigned char* data = TVDRecordDetail::ResizeDefinition(target, allocator, static_cast<uint32_t>(rest));
    if (!TVDRecordDetail::ReadExact(reader, data, static_cast<uint64_t>(rest))) {
      TVDRecordDetail::ClearTarget(target);
      Fail(M::T6);
    }
    CTVDScramble::Decode(data, data, static_cast<uint64_t>(rest), 0);
  }
  return 2 + uint64_t{length};
}

// The size rule: w + 3 + definition length, plus K + 1 for a non-empty prefix.
inline uint64_t ShortTransRec_GetSize(uint32_t w, uint32_t definitionLength, uint32_t prefixLength) {
  return uint64_t{w} + 3 + definitionLength + (prefixLength > 0 ? uint64_t{prefixLength} + 1 : 0);
}

// ---- Record structures ----------------------------------------------------

struct STVDLongWordRecord {
  uint8_t flags = 0;
  CBufferPointer text;  // as stored, scrambled
  std::vector<uint64_t> expressionWords;
  std::vector<uint64_t> expressionOffsets;
  std::vector<uint64_t> definitionOffsets;

  // The whole record; returns the bytes consumed.
  uint64_t Read(BReader& reader, uint64_t bytesLeft, const SLookupOffsetSizes& widths);
  void GetTerm(BPositionBasedReader64& reader, uint64_t base, uint64_t end, const SLookupOffsetSizes& widths,
               bool mark, TVO::BaseString<char>& term) const;
  uint64_t GetSize(const SLookupOffsetSizes& widths) const {
    return LongWordRecord_GetSize(text.GetLength(), expressionWords.size(), expressionOffsets.size(),
                                  definitionOffsets.size(), widths);
  }
};

struct STVDShortWordRecord {
  explicit STVDShortWordRecord(uint32_t bytesPerPointer) : w(bytesPerPointer) {}

  uint8_t flags = 0;
  CBufferPointer text;
  std::vector<uint32_t> expressionWords;
  std::vector<uint32_t> definitionOffsets;
  uint32_t w;

  uint64_t Read(BReader& reader);
  // With marks.
  void GetTerm(BPositionBasedReader64& reader, uint64_t base, TVO::BaseString<char>& term) const;
  uint64_t GetSize() const {
    return ShortWordRecord_GetSize(w, text.GetLength(), expressionWords.size(), definitionOffsets.size());
  }
};

struct STVDLongTranslationRecord {
  uint8_t flags = 0;
  uint64_t sourceOffset = 0;
  CBufferPointer block;  // u32 L, text, u32 P, properties

  uint64_t Read(BReader& reader, uint64_t bytesLeft, const SLookupOffsetSizes& widths);
  uint64_t GetSize(const SLookupOffsetSizes& widths) const { return LongTransRec_GetSize(block.GetLength(), widths); }
};

struct STVDShortTranslationRecord {
  explicit STVDShortTranslationRecord(uint32_t bytesPerPointer) : w(bytesPerPointer) {}

  uint8_t flags = 0;
  uint32_t sourceOffset = 0;
  CBufferPointer definition;
  TVO::BaseString<char> prefix;
  uint32_t w;

  uint64_t Read(BReader& reader);
  uint64_t GetSize() const {
    return ShortTransRec_GetSize(w, definition.GetLength(), static_cast<uint32_t>(prefix.size()));
  }
};
