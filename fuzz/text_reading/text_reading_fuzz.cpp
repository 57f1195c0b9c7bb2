// Reads bytes as text: lines and tokens through memory and read-ahead
// readers, UTF-8, UTF-16 and UTF-32 decoding, Base64, URL and XML
// unescaping. The first byte picks a charset and a read-ahead capacity.
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/foundation/strings/xml_url_escaping.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A null guide picks the overload without one. The body is at most 65535 bytes, so a reader that
// consumes something on each call finishes well under 100000 rounds; the cap ends the loop if one
// keeps answering true without advancing.
void ReadLines(BReader& reader, const IMultiByteGuide* guide) {
  TVO::BaseString<char> line;
  for (int i = 0; i < 100000; ++i) {
    bool more = guide != nullptr ? reader.ReadTextLine(line, *guide) : reader.ReadTextLine(line);
    if (!more) break;
  }
}

// Copying into vectors gives aligned units, which the raw bytes need not be. The spare element
// keeps the buffer allocated when there is no whole unit to copy, and pop_back then drops it.
// Leftover bytes are ignored: 7 bytes give three UTF-16 units and one UTF-32 unit.
void ReadUnicode(const uint8_t* data, size_t size) {
  std::vector<UTF16> utf16(size / 2 + 1);
  std::memcpy(utf16.data(), data, size / 2 * 2);
  utf16.pop_back();
  std::vector<UTF32> utf32(size / 4 + 1);
  std::memcpy(utf32.data(), data, size / 4 * 4);
  utf32.pop_back();
  for (ConversionFlags flags : {strictConversion, lenientConversion}) {
    {
      // Three bytes per unit is the worst case, since a surrogate pair needs four bytes for its
      // two units.
      std::vector<UTF8> out(utf16.size() * 3 + 1);
      const UTF16* from = utf16.data();
      UTF8* to = out.data();
      ConvertUTF16toUTF8(&from, utf16.data() + utf16.size(), &to, out.data() + out.size(), flags);
    }
    {
      std::vector<UTF32> out(utf16.size() + 1);
      const UTF16* from = utf16.data();
      UTF32* to = out.data();
      ConvertUTF16toUTF32(&from, utf16.data() + utf16.size(), &to, out.data() + out.size(), flags);
    }
    {
      // A code point above 0xFFFF becomes two UTF-16 units, hence twice the source length.
      std::vector<UTF16> out(utf32.size() * 2 + 1);
      const UTF32* from = utf32.data();
      UTF16* to = out.data();
      ConvertUTF32toUTF16(&from, utf32.data() + utf32.size(), &to, out.data() + out.size(), flags);
    }
    {
      std::vector<UTF8> out(utf32.size() * 4 + 1);
      const UTF32* from = utf32.data();
      UTF8* to = out.data();
      ConvertUTF32toUTF8(&from, utf32.data() + utf32.size(), &to, out.data() + out.size(), flags);
    }
    {
      // A target one unit short, to reach the exhausted-target paths.
      std::vector<UTF16> out(size / 2 + 1);
      const UTF8* from = data;
      UTF16* to = out.data();
      // The end passed is half the vector. For 8 input bytes the vector holds 5 units and the
      // limit is 2, so eight ASCII bytes cannot fit.
      ConvertUTF8toUTF16(&from, data + size, &to, out.data() + out.size() / 2, flags);
    }
  }
  // Each code point takes at least one byte, so size units are enough. This call has no flags
  // argument and so stays outside the loop.
  std::vector<UTF32> out32(size + 1);
  const UTF8* from = data;
  UTF32* to = out32.data();
  ConvertUTF8toUTF32(&from, data + size, &to, out32.data() + out32.size());
  isLegalUTF8Sequence(data, data + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const unsigned char charset = data[0];
  // The same byte sets charset and capacity, so the two vary together: 128 gives charset 128 and
  // capacity 1 + 9 = 10. The range is 1 to 17.
  const int capacity = 1 + data[0] % 17;
  const uint8_t* body = data + 1;
  const size_t len = size - 1;
  const int ilen = static_cast<int>(len);
  CWinCSMultiByteGuide guide(charset);

  {
    BufferReader reader(body, ilen);
    ReadLines(reader, nullptr);
  }
  {
    BufferReader reader(body, ilen);
    ReadLines(reader, &guide);
  }
  {
    // Each pass builds a new reader, because the one before has already consumed the body.
    CReadAheadBReader reader(new BufferReader(body, ilen), true, capacity);
    ReadLines(reader, nullptr);
  }
  {
    CReadAheadBReader reader(new BufferReader(body, ilen), true, capacity);
    ReadLines(reader, &guide);
  }
  {
    BufferReader reader(body, ilen);
    TVO::BaseString<char> token;
    for (int i = 0; i < 100000 && reader.ReadUntilDelimiter(" \t", token, ",;\n", guide) != 0; ++i) {
    }
  }
  {
    BufferReader reader(body, ilen);
    TVO::BaseString<wchar_t> token;
    for (int i = 0; i < 100000 && reader.ReadUntilDelimiter(L" ", token, L",\n") != 0; ++i) {
    }
  }
  {
    BufferReader reader(body, ilen);
    reader.ExpectReadingString(" ", "<?xml");
  }

  ReadUnicode(body, len);

  // The copy supplies the terminating NUL that the raw body lacks and the C string functions below
  // depend on.
  const std::string text(reinterpret_cast<const char*>(body), len);
  const char* z = text.c_str();  // up to the first zero byte
  {
    std::vector<unsigned char> padded(body, body + len);
    // utf8toInt gets no length, so the zeros give a lead byte at the very end something to be
    // followed by.
    padded.resize(len + 4, 0);
    int count = 0;
    // A count of zero or less still moves on one byte, so the loop ends.
    for (size_t at = 0; at < len; at += count > 0 ? static_cast<size_t>(count) : 1) {
      utf8toInt(padded.data() + at, &count);
    }
    // Room for one wide character per byte plus the terminator.
    std::vector<wchar_t> wide(len + 1);
    UTF8toWide(z, wide.data(), static_cast<int>(wide.size()));
  }
  {
    unsigned char* bytes = nullptr;
    int out_len = 0;
    Base64Decode(z, bytes, out_len);
    // The array belongs to the caller; if the pointer is still null, delete[] does nothing.
    delete[] bytes;
    TVO::BaseString<char> narrow;
    Base64Decode(z, narrow);
    TVO::BaseString<wchar_t> wide;
    Base64Decode(z, wide);
    TVO::BaseString<wchar_t> wtext;
    // Going through unsigned char avoids sign extension: byte 0xE9 becomes 0x00E9.
    for (const char* p = z; *p != 0; ++p) wtext.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    TVO::BaseString<wchar_t> wout;
    Base64Decode(wtext.c_str(), wout);
  }
  {
    // The copy includes the terminator and is writable, as unescaping happens in place.
    std::vector<char> in_place(z, z + std::strlen(z) + 1);
    UnEscapeURL(in_place.data());
    TVO::BaseString<char> narrow(z);
    UnEscapeURL(narrow);
    TVO::BaseString<char> tvo_narrow(z);
    TvoUnEscapeUrl(tvo_narrow);
    TVO::BaseString<wchar_t> wide;
    for (const char* p = z; *p != 0; ++p) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    // Calls that change their argument get a copy, so wide stays intact for the later ones.
    TVO::BaseString<wchar_t> w1 = wide;
    UnEscapeURL(w1);
    TVO::BaseString<wchar_t> w2 = wide;
    TvoUnEscapeUrl(w2);
    TVO::BaseString<wchar_t> w3;
    UnEscapeXML(wide, w3);
    TVO::BaseString<wchar_t> w4 = wide;
    CorrectEscapeSequences(w4);
  }
  return 0;
}
