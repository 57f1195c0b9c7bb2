#include "tools/hanseg_cli/text_split.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace HansegCli {

namespace {

// Stands in the segmenter's text for a character its code page lacks (and
// for NUL, which would end the text): a white square, in both code pages,
// that the segmenter keeps as a word of its own.
constexpr char32_t kPlaceholder = 0x25A1;

// How far past the end of the last word the next one is looked for, in
// characters other than spaces. The segmenter never leaves out more than a
// piece of about 128 bytes at once; the limit keeps a word that cannot be
// found from costing a walk over the rest of a long line.
constexpr size_t kSearchWindow = 256;

const std::vector<SEncoding> kEncodings = {
    {"utf-8", "UTF-8"}, {"gbk", "GBK"}, {"gb18030", "GB18030"}, {"big5", "BIG5"}};

bool IsAsciiAlnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBracket(char32_t c) {
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

// The segmenter gives some characters in another form: full-width letters,
// digits and the backslash as ASCII, a middle dot, full stop or colon inside
// a number as '.' or ':', the small enumeration comma as the ordinary one.
bool SameCharacter(char32_t inWord, char32_t inText) {
  if (inWord == inText) return true;
  const bool fullWidthAscii = (inText >= 0xFF10 && inText <= 0xFF19) || (inText >= 0xFF21 && inText <= 0xFF3A) ||
                              (inText >= 0xFF41 && inText <= 0xFF5A) || inText == 0xFF3C;
  if (fullWidthAscii && inWord == inText - 0xFEE0) return true;
  if (inWord == '.') return inText == 0x00B7 || inText == 0x2027 || inText == 0x30FB || inText == 0xFF0E;
  if (inWord == ':') return inText == 0xFF1A;
  if (inWord == 0x3001) return inText == 0xFE51;
  return false;
}

// The end of word when it starts at text[at], or at when it does not. The
// segmenter collapses runs of spaces to one, drops spaces between Chinese
// characters, turns the unclosed bracket that ends a line into a space and
// marks the end of a line with '#'.
size_t MatchAt(const std::u32string& word, const std::u32string& text, size_t at, size_t end) {
  if (at >= end || IsSpace(text[at])) return at;
  size_t j = at;
  for (size_t k = 0; k < word.size(); ++k) {
    const char32_t c = word[k];
    if (c == ' ') {
      if (j < end && IsSpace(text[j])) {
        while (j < end && IsSpace(text[j])) ++j;
      } else if (j < end && IsBracket(text[j])) {
        ++j;
      }
      continue;
    }
    size_t next = j;
    if (k > 0) {
      while (next < end && IsSpace(text[next])) ++next;
    }
    if (next < end && SameCharacter(c, text[next])) {
      j = next + 1;
    } else if (c != '#') {
      return at;
    }
  }
  return j;
}

void AppendUtf32(std::string& out, char32_t c) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((c >> (8 * i)) & 0xFF);
}

char32_t ReadUtf32(const char* p) {
  char32_t c = 0;
  for (int i = 0; i < 4; ++i) c |= static_cast<char32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return c;
}

// Converts all of in; false on any invalid or unconvertible sequence.
bool ConvertAll(iconv_t cd, const std::string& in, std::string& out) {
  out.clear();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    if (done == static_cast<size_t>(-1) && errno != E2BIG) return false;
    // glibc counts a character it could only approximate; the tool takes none.
    if (done != static_cast<size_t>(-1) && done > 0) return false;
  }
  return true;
}

}  // namespace

bool IsSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

const std::vector<SEncoding>& Encodings() { return kEncodings; }

const SEncoding* FindEncoding(const std::string& name) {
  for (const SEncoding& e : kEncodings)
    if (name == e.name) return &e;
  return nullptr;
}

std::string EncodingOfCharset(const std::string& codeset) {
  std::string upper;
  for (const char c : codeset) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (upper == "UTF-8" || upper == "UTF8") return "utf-8";
  if (upper == "GBK" || upper == "GB2312" || upper == "EUC-CN" || upper == "CP936") return "gbk";
  if (upper == "GB18030") return "gb18030";
  if (upper == "BIG5" || upper == "BIG5-HKSCS" || upper == "CP950") return "big5";
  return "";
}

bool DecodeText(const std::string& bytes, const char* iconvName, SDecodedText& out, size_t* badOffset) {
  out.chars.clear();
  out.offsets.clear();
  const iconv_t cd = iconv_open("UTF-32LE", iconvName);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *badOffset = 0;
    return false;
  }
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  bool ok = true;
  // One character at a time (room for one in the output), so that each
  // gets the offset where its bytes start.
  while (inLeft > 0) {
    const size_t offset = bytes.size() - inLeft;
    char unit[4];
    char* outPtr = unit;
    size_t outLeft = sizeof unit;
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // A call that converted its one character may report the bad sequence
    // after it; the next call stops there without converting anything.
    if (bytes.size() - inLeft == offset || outLeft != 0) {
      *badOffset = offset;
      ok = false;
      break;
    }
    out.chars += ReadUtf32(unit);
    out.offsets.push_back(offset);
  }
  iconv_close(cd);
  out.offsets.push_back(bytes.size());
  return ok;
}

CLineSegmenter::CLineSegmenter(ESegmenterPage page, FSegment segment) : m_segment(std::move(segment)) {
  const char* name = page == ESegmenterPage::gbk ? "GBK" : "BIG5";
  m_toPage = iconv_open(name, "UTF-32LE");
  m_fromPage = iconv_open("UTF-32LE", name);
}

CLineSegmenter::~CLineSegmenter() {
  if (m_toPage != kNoConverter) iconv_close(m_toPage);
  if (m_fromPage != kNoConverter) iconv_close(m_fromPage);
}

std::string CLineSegmenter::Encode(char32_t c) {
  std::string in;
  AppendUtf32(in, c);
  std::string out;
  if (!ConvertAll(m_toPage, in, out)) return "";
  // The segmenter reads a byte of 0x80 or more as the lead of a two-byte
  // character; GBK's single-byte euro sign would swallow the next byte.
  const bool ascii = out.size() == 1 && static_cast<unsigned char>(out[0]) < 0x80;
  const bool doubleByte = out.size() == 2 && static_cast<unsigned char>(out[0]) >= 0x81;
  return ascii || doubleByte ? out : "";
}

bool CLineSegmenter::DecodeWord(const std::string& text, std::u32string& out) {
  std::string utf32;
  if (!ConvertAll(m_fromPage, text, utf32)) return false;
  out.clear();
  for (size_t i = 0; i + 4 <= utf32.size(); i += 4) out += ReadUtf32(utf32.data() + i);
  return true;
}

bool CLineSegmenter::Split(const std::u32string& chars, size_t begin, size_t end, std::vector<SPiece>& pieces) {
  pieces.clear();
  // The line as the segmenter sees it, and each character as it sees it.
  std::string text;
  std::u32string seen;
  const std::string placeholder = Encode(kPlaceholder);
  for (size_t i = begin; i < end; ++i) {
    char32_t c = chars[i];
    // Spaces the segmenter does not know as spaces are given to it as one.
    if (IsSpace(c) && c != ' ' && c != '\t' && c != 0x3000) c = ' ';
    std::string bytes = c == 0 ? "" : Encode(c);
    std::u32string back;
    if (bytes.empty() || !DecodeWord(bytes, back) || back.size() != 1) {
      bytes = placeholder;
      back = std::u32string(1, kPlaceholder);
    }
    text += bytes;
    seen += back[0];
  }
  std::vector<std::string> words;
  if (!m_segment(text, words)) return false;

  const size_t n = seen.size();
  size_t at = 0;
  auto addLeftOut = [&](size_t from, size_t to) {
    // What lies between two words: a run of ASCII letters and digits is one
    // piece, every other character one of its own, spaces none.
    size_t i = from;
    while (i < to) {
      if (IsSpace(seen[i])) {
        ++i;
        continue;
      }
      const size_t start = i++;
      if (IsAsciiAlnum(seen[start])) {
        while (i < to && IsAsciiAlnum(seen[i])) ++i;
      }
      pieces.push_back({begin + start, begin + i, false});
    }
  };
  std::u32string word;
  for (const std::string& bytes : words) {
    if (!DecodeWord(bytes, word) || word.empty()) continue;
    size_t skipped = 0;
    for (size_t q = at; q < n && skipped <= kSearchWindow; ++q) {
      const size_t wordEnd = MatchAt(word, seen, q, n);
      if (wordEnd > q) {
        addLeftOut(at, q);
        pieces.push_back({begin + q, begin + wordEnd, true});
        at = wordEnd;
        break;
      }
      if (!IsSpace(seen[q])) ++skipped;
    }
  }
  addLeftOut(at, n);
  return true;
}

bool SplitText(const std::string& bytes, const SDecodedText& text, CLineSegmenter& segmenter, bool wordsOnly,
               std::string& out) {
  out.clear();
  std::vector<SPiece> pieces;
  const size_t n = text.chars.size();
  size_t start = 0;
  while (start < n) {
    size_t end = start;
    while (end < n && text.chars[end] != '\n') ++end;
    const size_t next = end + 1;
    if (end > start && text.chars[end - 1] == '\r') --end;
    if (!segmenter.Split(text.chars, start, end, pieces)) return false;
    bool first = true;
    for (const SPiece& piece : pieces) {
      if (wordsOnly && !piece.word) continue;
      if (!first) out += " / ";
      first = false;
      out.append(bytes, text.offsets[piece.begin], text.offsets[piece.end] - text.offsets[piece.begin]);
    }
    out += '\n';
    start = next;
  }
  return true;
}

}  // namespace HansegCli
