#pragma once
// The character set of a hunspell dictionary (the affix file's SET line):
// UTF-8, or one of the single-byte sets hunspell supports (ISO8859-x,
// KOI8-R, microsoft-cp125x ...). A single-byte set is turned into a table of
// its 256 bytes through iconv once, so that decoding a word is a table look-up
// and a byte the set leaves undefined is an error rather than a guess.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Inflect {

class CDictionaryCharset {
public:
  // UTF-8 until Open says otherwise.
  CDictionaryCharset() = default;

  // name as the SET line gives it. False with the cause in error for a
  // name iconv does not know or a set that is not single-byte.
  bool Open(const std::string& name, std::string& error);

  const std::string& Name() const { return m_name; }
  bool IsUtf8() const { return m_utf8; }

  // False for bytes that are not text in this set.
  bool Decode(std::string_view bytes, std::wstring& text) const;
  // False for a character the set cannot write.
  bool Encode(const std::wstring& text, std::string& bytes) const;

private:
  std::string m_name = "UTF-8";
  bool m_utf8 = true;
  wchar_t m_decode[256] = {};  // 0 for a byte without a character
  std::unordered_map<wchar_t, unsigned char> m_encode;
};

// UTF-8 of wide text; false when it holds a value that has no UTF-8 form.
bool WideToUtf8(const std::wstring& text, std::string& bytes);

}  // namespace Inflect
