/*
 * Translates between the bytes of a dictionary and wide text. Open picks one of two modes: UTF-8,
 * where Decode and Encode hand over to the codec, or a single-byte set, where iconv is asked about
 * each of the 256 bytes and the answers fill a decode table and its reverse map. Decode and Encode
 * then work from those tables without iconv. In the tables 0 means no character, so a NUL byte is
 * refused like an undefined one.
 */
#include "tools/inflect/dictionary_charset.h"

#include "engine/foundation/strings/utf8_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Inflect {

namespace {

// Hunspell's names that iconv spells otherwise.
std::string IconvName(const std::string& name) {
  // microsoft-cp1251 becomes cp1251; a name shorter than the prefix compares unequal and passes on
  // unchanged.
  const std::string microsoft = "microsoft-";
  if (name.compare(0, microsoft.size(), microsoft) == 0) return name.substr(microsoft.size());
  if (name == "TIS620-2533") return "TIS-620";
  return name;
}

bool IsUtf8Name(const std::string& name) {
  std::string lower;
  for (const char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return lower == "utf-8" || lower == "utf8";
}

// Owns one iconv descriptor; copying is deleted because two owners would close it twice.
class CIconv {
public:
  CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~CIconv() {
    if (Valid()) iconv_close(m_cd);
  }
  CIconv(const CIconv&) = delete;
  CIconv& operator=(const CIconv&) = delete;
  bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  // One byte to UTF-32LE; the code point, or 0 when the byte has none.
  uint32_t ByteToCodePoint(unsigned char byte) {
    // Back to the initial state, so that a byte that failed or left a shift state behind cannot
    // affect the next one.
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[16] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    if (iconv(m_cd, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
    // A flush that writes more (a state-dependent set) means the set is not
    // a plain table.
    if (iconv(m_cd, nullptr, nullptr, &outPointer, &outLeft) == static_cast<size_t>(-1)) return 0;
    if (sizeof out - outLeft != 4) return 0;
    // Assembled by hand so that the host's byte order does not matter: AC 20 00 00 gives 0x20AC.
    return static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 | static_cast<uint32_t>(out[2]) << 16 |
           static_cast<uint32_t>(out[3]) << 24;
  }

private:
  iconv_t m_cd;
};

}  // namespace

bool CDictionaryCharset::Open(const std::string& name, std::string& error) {
  m_name = name;
  m_encode.clear();
  if (IsUtf8Name(name)) {
    m_utf8 = true;
    return true;
  }
  // From here a failure leaves the object changed: the new name and single-byte mode stay, and the
  // earlier set is not restored.
  m_utf8 = false;
  CIconv converter("UTF-32LE", IconvName(name).c_str());
  if (!converter.Valid()) {
    error = "unknown character set " + name;
    return false;
  }
  for (int byte = 0; byte < 256; ++byte) {
    const uint32_t codePoint = converter.ByteToCodePoint(static_cast<unsigned char>(byte));
    m_decode[byte] = static_cast<wchar_t>(codePoint);
    // emplace keeps the first entry, so when two bytes decode to one character, Encode writes the
    // lower byte.
    if (codePoint != 0) m_encode.emplace(static_cast<wchar_t>(codePoint), static_cast<unsigned char>(byte));
  }
  // Every single-byte set hunspell knows writes ASCII letters as ASCII.
  if (m_decode[static_cast<unsigned char>('a')] != L'a' || m_decode[static_cast<unsigned char>('Z')] != L'Z') {
    error = "character set " + name + " is not a single-byte set";
    return false;
  }
  return true;
}

bool CDictionaryCharset::Decode(std::string_view bytes, std::wstring& text) const {
  if (m_utf8) return Utf8ToWideText(bytes, text);
  text.clear();
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // The cast matters where char is signed: byte 0xE9 would otherwise be a negative index.
    const wchar_t w = m_decode[static_cast<unsigned char>(c)];
    if (w == 0) {
      text.clear();
      return false;
    }
    text += w;
  }
  return true;
}

bool CDictionaryCharset::Encode(const std::wstring& text, std::string& bytes) const {
  if (m_utf8) return WideToUtf8(text, bytes);
  bytes.clear();
  bytes.reserve(text.size());
  for (const wchar_t w : text) {
    const auto found = m_encode.find(w);
    if (found == m_encode.end()) {
      bytes.clear();
      return false;
    }
    bytes += static_cast<char>(found->second);
  }
  return true;
}

bool WideToUtf8(const std::wstring& text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size());
  for (const wchar_t w : text) {
    unsigned char out[4];
    const int n = int2utf8(static_cast<uint32_t>(w), out);
    // NUL is refused even though UTF-8 has a form for it, in line with the single-byte tables.
    if (n == 0 || w == 0) {
      bytes.clear();
      return false;
    }
    bytes.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
  }
  return true;
}

}  // namespace Inflect
