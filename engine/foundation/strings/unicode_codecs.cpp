/*
 * Converts between UTF-8, UTF-16 and UTF-32 in buffers the caller supplies, and encodes and
 * decodes Base64. The Convert functions take the addresses of the source and target pointers and
 * move both past what was converted, so after a stop the caller can see where it happened and
 * resume there. Shared loops read one code point, check it and pass it to a small writer that
 * knows the target form. The Base64 overloads for text go through UtfString and BWString, and end
 * in one byte encoder and one byte decoder built on the same alphabet.
 */
#include "engine/foundation/strings/unicode_codecs.h"

#include "engine/foundation/strings/string_classes.h"

#include <cstring>
#include <memory>

namespace {

constexpr UTF32 kReplacement = 0xFFFD;
constexpr UTF32 kMaxLegal = 0x10FFFF;

bool IsHighSurrogate(UTF32 c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(UTF32 c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Sequence length from the lead byte (0x80-0xBF count as one byte and are
// rejected by isLegalUTF8).
int SequenceLength(UTF8 lead) {
  if (lead < 0xC0) {
    return 1;
  }
  if (lead < 0xE0) {
    return 2;
  }
  if (lead < 0xF0) {
    return 3;
  }
  if (lead < 0xF8) {
    return 4;
  }
  return lead < 0xFC ? 5 : 6;
}

// Reads one UTF-16 code point under the surrogate rules. A high surrogate
// that is the last unit is sourceExhausted with nothing consumed: its low
// half may be the first unit of the caller's next buffer.
ConversionResult ReadUtf16(const UTF16*& p, const UTF16* end, ConversionFlags flags, UTF32& c) {
  c = *p;
  if (IsHighSurrogate(c)) {
    if (p + 1 == end) {
      return sourceExhausted;
    }
    const UTF32 next = p[1];
    if (IsLowSurrogate(next)) {
      // Each half carries ten bits: D83D DE00 gives (3D << 10) + 200 + 10000 = 1F600, all in hex.
      c = ((c - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
      p += 2;
      return conversionOK;
    }
    // In lenient mode the unpaired high half is returned as its own value, and the unit after it
    // is read afresh by the next call.
    if (flags == strictConversion) {
      return sourceIllegal;
    }
  } else if (IsLowSurrogate(c) && flags == strictConversion) {
    return sourceIllegal;
  }
  ++p;
  return conversionOK;
}

// What a UTF-8 writer puts for c: c itself, or U+FFFD in lenient mode for
// the values UTF-8 has no form for (surrogates, above U+10FFFF), which
// strict mode rejects. Writing them anyway would give bytes that no UTF-8
// reader, ours included, accepts.
bool Utf8Writable(UTF32& c, ConversionFlags flags) {
  if (c <= kMaxLegal && !(c >= 0xD800 && c <= 0xDFFF)) {
    return true;
  }
  if (flags == strictConversion) {
    return false;
  }
  c = kReplacement;
  return true;
}

// Expects a value Utf8Writable has let through; anything larger would also be given four bytes.
int Utf8Length(UTF32 c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Works from the last byte to the first, six bits at a time, and leaves the top bits for the lead
// byte. U+20AC with length 3 gives AC, then 82, then E2. length must be the one Utf8Length returns
// for c.
void WriteUtf8(UTF32 c, int length, UTF8* out) {
  static const UTF8 kLeadMarks[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
  for (int i = length - 1; i > 0; --i) {
    out[i] = static_cast<UTF8>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  out[0] = static_cast<UTF8>(c | kLeadMarks[length]);
}

// Decodes one sequence that isLegalUTF8 accepted.
UTF32 DecodeUtf8(const UTF8* p, int length) {
  // The mask strips the length marks from the lead byte. For E2 82 AC the value grows from 2 to 82
  // to 20AC (hex).
  static const UTF8 kLeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  UTF32 c = p[0] & kLeadMasks[length];
  for (int i = 1; i < length; ++i) {
    c = (c << 6) | (p[i] & 0x3F);
  }
  return c;
}

// Shared head of the UTF-8 readers: result 0 with the value and length, or
// the failing result.
ConversionResult ReadUtf8(const UTF8* p, const UTF8* end, UTF32& c, int& length) {
  length = SequenceLength(*p);
  // Tested before isLegalUTF8, which reads length bytes without knowing the end. E2 82 at the end
  // of the buffer needs 3 bytes and has 2, so it is sourceExhausted and can be completed by the
  // next buffer.
  if (length > end - p) {
    return sourceExhausted;
  }
  if (!isLegalUTF8(p, length)) {
    return sourceIllegal;
  }
  c = DecodeUtf8(p, length);
  return conversionOK;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct SDecodeTable {
  unsigned char values[256];
};
constexpr SDecodeTable MakeDecodeTable() {
  SDecodeTable table{};
  for (auto& v : table.values) {
    // 255 marks every byte outside the alphabet, the padding character included.
    v = 255;
  }
  for (int i = 0; i < 64; ++i) {
    table.values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
  return table;
}
constexpr SDecodeTable kDecode = MakeDecodeTable();

// Decodes into out (room for length / 4 * 3 + 3 bytes); returns the count.
size_t DecodeBase64(const char* text, size_t length, unsigned char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  size_t written = 0;
  size_t i = 0;
  // Whole groups of alphabet characters.
  while (i + 4 <= length) {
    const unsigned a = kDecode.values[in[i]];
    const unsigned b = kDecode.values[in[i + 1]];
    const unsigned c = kDecode.values[in[i + 2]];
    const unsigned d = kDecode.values[in[i + 3]];
    // Valid values use only the low six bits, so a single 255 lifts the combined value above 63
    // and one comparison checks all four.
    if ((a | b | c | d) > 63) {
      break;
    }
    const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
    out[written] = static_cast<unsigned char>(v >> 16);
    out[written + 1] = static_cast<unsigned char>(v >> 8);
    out[written + 2] = static_cast<unsigned char>(v);
    written += 3;
    i += 4;
  }
  if (i >= length) {
    return written;
  }
  // The last group: padding, a foreign character or the end of the text
  // ends the data; the characters before it give their whole bytes.
  unsigned v = 0;
  int valid = 0;
  // At most three characters are taken here, because a complete valid group would have gone
  // through the loop above. Nothing after the stopping character is read: "QUJD", a line break and
  // another "QUJD" decode to 3 bytes, not 6.
  while (valid < 4 && i + static_cast<size_t>(valid) < length && kDecode.values[in[i + valid]] <= 63) {
    v |= static_cast<unsigned>(kDecode.values[in[i + valid]]) << (18 - 6 * valid);
    ++valid;
  }
  // Two characters give one byte, three give two, and a single one gives none, as its six bits do
  // not fill a byte. For "QUI=" v is 414200 in hex and the bytes 41 42 come out.
  for (int k = 0; k + 1 < valid; ++k) {
    out[written++] = static_cast<unsigned char>(v >> (16 - 8 * k));
  }
  return written;
}

}  // namespace

ConversionResult ConvertUTF32toUTF16(const UTF32** source, const UTF32* sourceEnd, UTF16** target, UTF16* targetEnd,
                                     ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF32* p = *source;
  UTF16* out = *target;
  while (p < sourceEnd) {
    // Room is tested before the value, so a full target is reported even when the next value is
    // illegal.
    if (out >= targetEnd) {
      result = targetExhausted;
      break;
    }
    const UTF32 c = *p;
    if (c <= 0xFFFF) {
      // Lenient mode copies a surrogate value through unchanged; only values above U+10FFFF are
      // replaced.
      if (flags == strictConversion && c >= 0xD800 && c <= 0xDFFF) {
        result = sourceIllegal;
        break;
      }
      *out++ = static_cast<UTF16>(c);
    } else if (c > kMaxLegal) {
      if (flags == strictConversion) {
        result = sourceIllegal;
      } else {
        *out++ = static_cast<UTF16>(kReplacement);
      }
    } else {
      // A pair is written whole or not at all, so the target never ends on half a character.
      if (out + 1 >= targetEnd) {
        result = targetExhausted;
        break;
      }
      // U+1F600 leaves F600, whose upper ten bits give D83D and lower ten DE00.
      const UTF32 v = c - 0x10000;
      *out++ = static_cast<UTF16>(0xD800 + (v >> 10));
      *out++ = static_cast<UTF16>(0xDC00 + (v & 0x3FF));
    }
    // Reached only after the value was written, so on a stop the source pointer stays on the value
    // that caused it.
    ++p;
  }
  *source = p;
  *target = out;
  return result;
}

namespace {

// The UTF-16 readers share the surrogate rules; put writes one code point
// and returns false when the target has no room for it.
template <class Out, class Put>
ConversionResult ConvertFromUtf16(const UTF16** source, const UTF16* sourceEnd, Out** target, ConversionFlags flags,
                                  Put put) {
  ConversionResult result = conversionOK;
  const UTF16* p = *source;
  Out* out = *target;
  while (p < sourceEnd) {
    // ReadUtf16 moves p before it is known whether the result fits. Going back to start lets a
    // resumed call read the character again, both halves of a pair included.
    const UTF16* start = p;
    UTF32 c = 0;
    result = ReadUtf16(p, sourceEnd, flags, c);
    if (result != conversionOK) {
      break;
    }
    if (!put(c, out)) {
      p = start;
      result = targetExhausted;
      break;
    }
  }
  *source = p;
  *target = out;
  return result;
}

}  // namespace

// In lenient mode an unpaired surrogate arrives in the target as its own value; nothing replaces
// it here, unlike in ConvertUTF16toUTF8.
ConversionResult ConvertUTF16toUTF32(const UTF16** source, const UTF16* sourceEnd, UTF32** target, UTF32* targetEnd,
                                     ConversionFlags flags) {
  return ConvertFromUtf16(source, sourceEnd, target, flags, [targetEnd](UTF32 c, UTF32*& out) {
    if (out >= targetEnd) {
      return false;
    }
    *out++ = c;
    return true;
  });
}

ConversionResult ConvertUTF16toUTF8(const UTF16** source, const UTF16* sourceEnd, UTF8** target, UTF8* targetEnd,
                                    ConversionFlags flags) {
  return ConvertFromUtf16(source, sourceEnd, target, flags, [targetEnd, flags](UTF32 c, UTF8*& out) {
    // Strict reading has rejected lone surrogates; lenient reading keeps
    // them, and they become U+FFFD here.
    Utf8Writable(c, flags);
    const int length = Utf8Length(c);
    // Compared for the whole sequence before any byte is written, so no partial sequence is left
    // behind.
    if (length > targetEnd - out) {
      return false;
    }
    WriteUtf8(c, length, out);
    out += length;
    return true;
  });
}

ConversionResult ConvertUTF32toUTF8(const UTF32** source, const UTF32* sourceEnd, UTF8** target, UTF8* targetEnd,
                                    ConversionFlags flags) {
  ConversionResult result = conversionOK;
  const UTF32* p = *source;
  UTF8* out = *target;
  while (p < sourceEnd) {
    UTF32 c = *p;
    // Tested before the room, the reverse of ConvertUTF32toUTF16: an illegal value at a full
    // target is sourceIllegal here. c is a copy, so a replacement does not alter the source.
    if (!Utf8Writable(c, flags)) {
      result = sourceIllegal;
      break;
    }
    const int length = Utf8Length(c);
    if (length > targetEnd - out) {
      result = targetExhausted;
      break;
    }
    WriteUtf8(c, length, out);
    out += length;
    ++p;
  }
  *source = p;
  *target = out;
  return result;
}

namespace {

// The UTF-8 readers share the sequence checks and the ASCII fast path; put
// writes one code point and answers conversionOK, or why it could not.
template <class Out, class Put>
ConversionResult ConvertFromUtf8(const UTF8** source, const UTF8* sourceEnd, Out** target, Put put) {
  ConversionResult result = conversionOK;
  const UTF8* p = *source;
  Out* out = *target;
  while (p < sourceEnd) {
    UTF32 c = *p;
    int length = 1;
    // ASCII needs no sequence checks.
    if (c >= 0x80) {
      result = ReadUtf8(p, sourceEnd, c, length);
      if (result != conversionOK) {
        break;
      }
    }
    result = put(c, out);
    if (result != conversionOK) {
      break;
    }
    // Advances only once put has accepted the character, so after targetExhausted the whole
    // sequence is read again.
    p += length;
  }
  *source = p;
  *target = out;
  return result;
}

}  // namespace

// isLegalUTF8 lets neither surrogates nor values above U+10FFFF through, so
// every sequence read has a UTF-16 form and strict and lenient agree.
ConversionResult ConvertUTF8toUTF16(const UTF8** source, const UTF8* sourceEnd, UTF16** target, UTF16* targetEnd,
                                    ConversionFlags /*flags*/) {
  return ConvertFromUtf8(source, sourceEnd, target, [targetEnd](UTF32 c, UTF16*& out) {
    if (out >= targetEnd) {
      return targetExhausted;
    }
    if (c <= 0xFFFF) {
      *out++ = static_cast<UTF16>(c);
    } else {
      // The first test guarantees one free unit, but a pair needs two.
      if (out + 1 >= targetEnd) {
        return targetExhausted;
      }
      const UTF32 v = c - 0x10000;
      *out++ = static_cast<UTF16>(0xD800 + (v >> 10));
      *out++ = static_cast<UTF16>(0xDC00 + (v & 0x3FF));
    }
    return conversionOK;
  });
}

ConversionResult ConvertUTF8toUTF32(const UTF8** source, const UTF8* sourceEnd, UTF32** target, UTF32* targetEnd) {
  return ConvertFromUtf8(source, sourceEnd, target, [targetEnd](UTF32 c, UTF32*& out) {
    if (out >= targetEnd) {
      return targetExhausted;
    }
    *out++ = c;
    return conversionOK;
  });
}

// All length bytes must be readable, and length must be the one that belongs to the lead byte: the
// two are not compared here, so E2 80 with length 2 would pass. Both callers here take it from
// SequenceLength.
bool isLegalUTF8(const unsigned char* sequence, int length) {
  if (length < 1 || length > 4) {
    return false;
  }
  // Covers the third and fourth bytes; the second has narrower limits after some lead bytes and is
  // checked below.
  for (int i = length - 1; i >= 2; --i) {
    if (sequence[i] < 0x80 || sequence[i] > 0xBF) {
      return false;
    }
  }
  const unsigned char lead = sequence[0];
  if (length >= 2) {
    const unsigned char second = sequence[1];
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // The limits shut out values with a shorter form and values out of range: E0 9F BF would be
    // 7FF, which fits two bytes, F0 8F BF BF would be FFFF, which fits three, and F4 90 80 80
    // would be 110000.
    if (lead == 0xE0) {
      low = 0xA0;
    } else if (lead == 0xED) {
      high = 0x9F;  // ED A0 to ED BF would be surrogates
    } else if (lead == 0xF0) {
      low = 0x90;
    } else if (lead == 0xF4) {
      high = 0x8F;
    }
    if (second < low || second > high) {
      return false;
    }
  }
  // 80 to BF cannot start a sequence, C0 and C1 could only begin overlong forms of ASCII, and
  // leads above F4 lie beyond U+10FFFF.
  return !(lead >= 0x80 && lead < 0xC2) && lead <= 0xF4;
}

bool isLegalUTF8Sequence(const unsigned char* sequence, const unsigned char* end) {
  if (sequence >= end) {
    return false;  // an empty range holds no sequence, and its end is not to be read
  }
  const int length = SequenceLength(*sequence);
  // The length comparison has to come first, as it keeps isLegalUTF8 from reading past end.
  return length <= end - sequence && isLegalUTF8(sequence, length);
}

int WideStringToLE16(const wchar_t* text, int count, TVO::BaseString<unsigned short>& out) {
  out.resize(count > 0 ? static_cast<size_t>(count) : 0);
  // Writes one unit per wide character and makes no surrogate pairs; WideToUtf16Units is the
  // function that splits characters above U+FFFF.
  for (int i = 0; i < count; ++i) {
    out[static_cast<size_t>(i)] = WideCharToLE16(text[i]);
  }
  return count;
}

int WideStringToLE16(const TVO::BaseString<wchar_t>& text, TVO::BaseString<unsigned short>& out) {
  return WideStringToLE16(text.data(), static_cast<int>(text.size()), out);
}

void WideToUtf16Units(const TVO::BaseString<wchar_t> &text,
                      std::vector<uint16_t> &units) {
  units.clear();
  units.reserve(text.size() + 1);
  for (const wchar_t c : text) {
    // Unsigned, so a negative wchar_t counts as a huge value and becomes U+FFFD like everything
    // above U+10FFFF.
    const uint32_t v = static_cast<uint32_t>(c);
    if (v > 0xFFFF && v <= 0x10FFFF) {
      const uint32_t w = v - 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (w >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (w & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(v > 0xFFFF ? 0xFFFD : v));
    }
  }
}

TVO::BaseString<wchar_t> WideFromUtf16Units(const uint16_t *units, int length) {
  TVO::BaseString<wchar_t> out;
  out.reserve(static_cast<size_t>(length > 0 ? length : 0));
  for (int i = 0; i < length; ++i) {
    const uint32_t u = units[i];
    // The bound is tested before the next unit is read. An unpaired half is kept as its own value,
    // even as the last unit, where ReadUtf16 would stop and wait for more.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length &&
        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) +
                                         (units[i + 1] - 0xDC00)));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  return out;
}

unsigned char Base64ToByte(char c) {
  // Without the cast, bytes from 80 up could be negative and index before the table.
  return kDecode.values[static_cast<unsigned char>(c)];
}

int Base64Encode(const unsigned char* data, unsigned length, TVO::BaseString<char>& out) {
  // out is emptied before data is read, so data must not point into out.
  out.clear();
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.resize((static_cast<size_t>(length) + 2) / 3 * 4);
  char* p = out.data();
  unsigned i = 0;
  for (; i + 3 <= length; i += 3) {
    const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
    p[0] = kAlphabet[v >> 18];
    p[1] = kAlphabet[(v >> 12) & 63];
    p[2] = kAlphabet[(v >> 6) & 63];
    p[3] = kAlphabet[v & 63];
    p += 4;
  }
  if (i < length) {
    // One or two bytes remain, and the missing ones count as zero bits. The bytes 41 42 give the
    // values 16, 20 and 8, written as "QUI=".
    const bool two = length - i == 2;
    const unsigned v = (unsigned(data[i]) << 16) | (two ? unsigned(data[i + 1]) << 8 : 0u);
    p[0] = kAlphabet[v >> 18];
    p[1] = kAlphabet[(v >> 12) & 63];
    p[2] = two ? kAlphabet[(v >> 6) & 63] : '=';
    p[3] = '=';
  }
  return static_cast<int>(out.size());
}

int Base64Encode(const wchar_t* text, TVO::BaseString<char>& out) {
  const UtfString utf8(text);
  return Base64Encode(reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<unsigned>(utf8.size()), out);
}

int Base64Encode(const wchar_t* text, TVO::BaseString<wchar_t>& out) {
  TVO::BaseString<char> narrow;
  // With nothing to encode, out keeps its former content, so it holds the result only when the
  // return value is not 0.
  if (Base64Encode(text, narrow) == 0) {
    return 0;
  }
  out.assign(narrow.begin(), narrow.end());
  return static_cast<int>(out.size());
}

int Base64Decode(const char* text, unsigned char*& out, int& outLength) {
  const size_t length = text != nullptr ? strlen(text) : 0;
  // Room for the whole groups, a partial last one and the NUL added below, which outLength does
  // not count. The block is allocated even for a null text, and the caller releases it with
  // delete[].
  out = new unsigned char[length / 4 * 3 + 4];
  outLength = static_cast<int>(DecodeBase64(text, length, out));
  out[outLength] = 0;
  return outLength;
}

int Base64Decode(const char* text, TVO::BaseString<char>& out) {
  out.clear();
  const size_t length = text != nullptr ? strlen(text) : 0;
  // Grown to the most DecodeBase64 can write, then cut to what it did write.
  out.resize(length / 4 * 3 + 3);
  out.resize(DecodeBase64(text, length, reinterpret_cast<unsigned char*>(out.data())));
  return static_cast<int>(out.size());
}

int Base64Decode(const char* text, TVO::BaseString<wchar_t>& out) {
  TVO::BaseString<char> bytes;
  if (Base64Decode(text, bytes) == 0) {
    return 0;
  }
  // Passed as a C string, so the wide result ends at the first NUL among the decoded bytes, or at
  // the first invalid UTF-8 sequence.
  const BWString wide(bytes.c_str(), kUtf8CodePage);
  out = wide;
  return static_cast<int>(out.size());
}

int Base64Decode(const wchar_t* text, TVO::BaseString<wchar_t>& out) {
  // The Base64 alphabet is ASCII, which 1252 encodes unchanged. A null text becomes an empty
  // string and so returns 0.
  const BString narrow(text, kAllOnesCodePage);
  return Base64Decode(narrow.c_str(), out);
}

// Swaps the case of the ASCII letters at positions 0, step, 2 * step and so on, so a second call
// with the same step restores the text. step must be at least 1, or the loop would not move
// forward. "Hello" with step 2 becomes "heLlO" and returns 6, the first position past the end that
// the loop reached, not the length.
int EncodeCase(TVO::BaseString<char>& text, int step) {
  const int length = static_cast<int>(text.size());
  int i = 0;
  for (; i < length; i += step) {
    char& c = text[static_cast<size_t>(i)];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    }
  }
  return i;
}
