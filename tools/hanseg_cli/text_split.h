#pragma once
// The work of tvo-hanseg-cli apart from its command line: reading a text in
// its own encoding, handing each line to a segmenter in the segmenter's code
// page, and laying the words it gives back over the line, so that the whole
// line is shown split, the characters the segmenter leaves out included.
//
// Positions are characters of the decoded text; each character keeps the
// byte offset where it starts in the input, so every piece is printed as the
// input's own bytes.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <iconv.h>

namespace HansegCli {

// The encodings the tool reads: the name the user gives and iconv's name.
struct SEncoding {
  const char* name;
  const char* iconvName;
};
const std::vector<SEncoding>& Encodings();
const SEncoding* FindEncoding(const std::string& name);
// The encoding of a locale's character set (nl_langinfo(CODESET)): "utf-8",
// "gbk", "gb18030" or "big5"; empty when it is none of them.
std::string EncodingOfCharset(const std::string& codeset);

// The characters that only separate pieces and belong to none: the spaces
// of ASCII and Unicode, CR, and the byte-order mark.
bool IsSpace(char32_t c);

// A text as characters (UTF-32) with the byte offset of each in the input;
// offsets has one more entry, the input's size.
struct SDecodedText {
  std::u32string chars;
  std::vector<size_t> offsets;
};

// Decodes bytes from the encoding named by iconvName. False when a byte
// sequence is not valid there (or ends cut off): *badOffset receives the
// offset of its first byte.
bool DecodeText(const std::string& bytes, const char* iconvName, SDecodedText& out, size_t* badOffset);

// One piece of a line: characters [begin, end); word when the segmenter gave
// it as a word, false for what it left out (punctuation, particles, the rest
// of a word cut at its length limit).
struct SPiece {
  size_t begin;
  size_t end;
  bool word;
};

// Segments one line given in the segmenter's code page (NUL-free) into words
// in that code page; false when the segmenter failed.
using FSegment = std::function<bool(const std::string& text, std::vector<std::string>& words)>;

// The segmenter's code pages.
enum class ESegmenterPage { gbk, big5 };

class CLineSegmenter {
public:
  CLineSegmenter(ESegmenterPage page, FSegment segment);
  ~CLineSegmenter();
  CLineSegmenter(const CLineSegmenter&) = delete;
  CLineSegmenter& operator=(const CLineSegmenter&) = delete;

  // False when this machine's iconv lacks the code page.
  bool Ok() const { return m_toPage != kNoConverter && m_fromPage != kNoConverter; }

  // Splits characters [begin, end) of chars (one line, without its line
  // end) into pieces in order. Together the pieces hold every character of
  // the line but the spaces between them. False when the segmenter failed.
  bool Split(const std::u32string& chars, size_t begin, size_t end, std::vector<SPiece>& pieces);

private:
  static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
  // The character in the segmenter's code page, as one ASCII byte or one
  // double-byte character; empty when the code page has no such form.
  std::string Encode(char32_t c);
  // Characters of text in the segmenter's code page; false when it does not
  // decode.
  bool DecodeWord(const std::string& text, std::u32string& out);

  FSegment m_segment;
  iconv_t m_toPage = kNoConverter;
  iconv_t m_fromPage = kNoConverter;
};

// Splits the whole text, one output line for each line of the input, the
// pieces separated by " / " and written in the input's bytes. With wordsOnly
// the pieces the segmenter left out are not written. False when the
// segmenter failed.
bool SplitText(const std::string& bytes, const SDecodedText& text, CLineSegmenter& segmenter, bool wordsOnly,
               std::string& out);

}  // namespace HansegCli
