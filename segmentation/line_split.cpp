#include "segmentation/line_split.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cpu/vector_clones.h"
#include "segmentation/dictionary.h"
#include "segmentation/longest_match.h"
#include "segmentation/named_chars.h"
#include "segmentation/punctuation.h"
#include "segmentation/seg_string.h"
#include "segmentation/sentence_cut.h"
#include "segmentation/word_info.h"

namespace seg::HANSEG_NS {

namespace {

// A piece is cut once it reaches this many bytes without a terminator.
constexpr size_t kLongPiece = 125;
// A cut piece keeps a remainder shorter than this; longer ones are segmented up
// to the first character boundary at or after kCutBoundary bytes.
constexpr size_t kKeepRemainder = 127;
constexpr size_t kCutBoundary = 126;
constexpr size_t kEntryBytes = kWordBufferBytes - 1;

#if HANSEG_BIG5
const char* const kPrefixFlushChars[] = {"\xA1\x47", "\xA1\x44", "\xA1\xD6", "\xA1\x5E",
                                         "\xA1\x72", "\xA1\x66", "\xA1\x42"};
const char* const kMiddleDot = "\xA1\x50";
const char* const kFullPeriod = "\xA1\x44";
const char* const kFullColon = "\xA1\x47";
#else
const char* const kPrefixFlushChars[] = {"\xA3\xBA", "\xA3\xAE", "\xA3\xBE", "\xA3\xA9",
                                         "\xA1\xB5", "\xA1\xB3", "\xA1\xA2"};
const char* const kMiddleDot = "\xA1\xA4";
const char* const kFullPeriod = "\xA3\xAE";
const char* const kFullColon = "\xA3\xBA";
#endif

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsAsciiAlnum(char c) {
  return isalnum_A(static_cast<unsigned char>(c)) != 0;
}

bool IsFullDigit(const char* p) {
  const auto a = static_cast<unsigned char>(p[0]);
  const auto b = static_cast<unsigned char>(p[1]);
  return a == ch::kFullDigitLead && b >= ch::kFullDigitFirst && b < ch::kFullDigitFirst + 10;
}

bool Is(const char* p, const char* code) {
  return p[0] == code[0] && p[1] == code[1];
}

// The splitter's current piece: bytes that grow one or two at a time as the
// line is scanned, always followed by a NUL so that the sentence segmenter can
// read them in place. The standard string's append and push_back are calls
// into the C++ library that cost more than the copy of a character; this
// keeps the common case to a size test and a few stores.
class CPiece {
 public:
  CPiece() : buf_(kInitialRoom, '\0') {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char back() const { return buf_[size_ - 1]; }
  char operator[](size_t i) const { return buf_[i]; }
  char& operator[](size_t i) { return buf_[i]; }
  const char* c_str() const { return buf_.data(); }
  std::string_view view() const { return {buf_.data(), size_}; }
  std::string substr(size_t pos, size_t n = std::string::npos) const { return std::string(view().substr(pos, n)); }
  bool operator==(std::string_view other) const { return view() == other; }
  void clear() {
    size_ = 0;
    buf_[0] = '\0';
  }
  void push_back(char c) {
    Room(1);
    buf_[size_++] = c;
    buf_[size_] = '\0';
  }
  void append(const char* p, size_t n) {
    Room(n);
    for (size_t i = 0; i < n; ++i) {
      buf_[size_ + i] = p[i];
    }
    size_ += n;
    buf_[size_] = '\0';
  }
  void assign(std::string_view bytes) {
    clear();
    append(bytes.data(), bytes.size());
  }

 private:
  static constexpr size_t kInitialRoom = 256;
  // Room for n more bytes and the NUL.
  void Room(size_t n) {
    if (size_ + n + 1 > buf_.size()) {
      buf_.resize(std::max(size_ + n + 1, 2 * buf_.size()));
    }
  }
  std::vector<char> buf_;
  size_t size_ = 0;
};

// The working list of the sentence segmenter: entries whose word buffers are
// one block. It is kept from call to call, so that a call allocates nothing
// for it (a large allocation on every call would also make the allocator merge
// the freed result words that it keeps for quick reuse).
struct SWorkingList {
  std::vector<LEXICAL> entries;
  std::vector<char> words;
  size_t dirty = 0;  // entries [0, dirty) may hold words of the last call
  CPiece piece;  // the splitter's current piece, its room kept between calls

  // At least max entries, all free with empty words.
  LEXICAL* Take(size_t max) {
    if (entries.size() < max) {
      std::vector<char> new_words(max * kWordBufferBytes, '\0');
      std::vector<LEXICAL> new_entries(max, LEXICAL{'2', nullptr});
      for (size_t i = 0; i < max; ++i) {
        new_entries[i].word = new_words.data() + i * kWordBufferBytes;
      }
      words.swap(new_words);
      entries.swap(new_entries);
      dirty = 0;
    }
    seg::HANSEG_NS::init_lex(entries.data(), static_cast<int>(std::min(dirty, entries.size())));
    dirty = 0;
    return entries.data();
  }
};

SWorkingList& WorkingList() {
  static SWorkingList list;
  return list;
}

class CLineSplitter {
 public:
  CLineSplitter(const char* text, LEXICAL* out, int max)
      : text_(text), n_(std::strlen(text)), out_(out), max_(max),
        temp_(WorkingList().Take(static_cast<size_t>(max))), piece_(WorkingList().piece) {
    piece_.clear();
  }
  ~CLineSplitter() { WorkingList().dirty = static_cast<size_t>(temp_used_) + 1; }
  CLineSplitter(const CLineSplitter&) = delete;
  CLineSplitter& operator=(const CLineSplitter&) = delete;

  void Run() {
    size_t i = 0;
    while (i < n_ && !full_) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c >= 0x80 || (c == '\r' && text_[i + 1] == '\n')) {
        if (text_[i + 1] == '\0') {
          ++i;  // a lead byte without its trail byte is not a character
          continue;
        }
        Double(i);
        i += 2;
      } else {
        Single(i);
        ++i;
      }
      if (!full_ && piece_.size() >= kLongPiece) {
        CutLongPiece();
      }
    }
    if (!full_) {
      FinalFlush();
    }
  }

  // Entries written so far; out_[used_] is always the end marker, so this is
  // what lex_len counts.
  int WordCount() const { return used_; }

 private:
  void ResetPiece() {
    piece_.clear();
    chinese_ = false;
    depth_ = 0;
    last_bracket_ = -1;
  }

  // Appends the first count entries of the working list, as lex_append does
  // (cut to the list's capacity; an allocation failure ends the copy).
  void AppendWords(int count) {
    int d = used_;
    for (int s = 0; s < count && d < max_ - 1; ++s, ++d) {
      LEXICAL& e = out_[d];
      if (e.word == nullptr && alloc_lexical(&e) == nullptr) {
        break;
      }
      const char* w = temp_[s].word != nullptr ? temp_[s].word : "";
      const size_t n = CutToCharBoundary(w, std::strlen(w), kEntryBytes);
      std::memcpy(e.word, w, n);
      e.word[n] = '\0';
      e.tag = temp_[s].tag;
    }
    out_[d].tag = '2';
    used_ = d;
  }

  void AddSingleByteEntries(std::string_view s) {
    for (size_t at = 0; at < s.size() && !full_; at += kEntryBytes) {
      const int k = WordCount();
      if (k >= max_ - 1) {
        full_ = true;
        return;
      }
      LEXICAL& e = out_[k];
      if (e.word == nullptr && alloc_lexical(&e) == nullptr) {
        throw std::bad_alloc();
      }
      const size_t len = std::min(kEntryBytes, s.size() - at);
      std::memcpy(e.word, s.data() + at, len);
      e.word[len] = '\0';
      e.tag = '0';
      out_[k + 1].tag = '2';
      used_ = k + 1;
    }
  }

  void SegmentChinese(const std::string& s) { SegmentChinese(s.c_str()); }
  void SegmentChinese(const CPiece& s) { SegmentChinese(s.c_str()); }
  // s is NUL-terminated.
  void SegmentChinese(const char* s) {
    if (*s == '\0') {
      return;
    }
    // Only the entries that an earlier piece used need emptying.
    seg::HANSEG_NS::init_lex(temp_, std::min(temp_used_ + 1, max_));
    int count = 0;
    CutSentence(s, temp_, max_, &count);
    temp_used_ = std::max(temp_used_, count);
    const int before = WordCount();
    if (before >= max_ - 1 && count > 0) {
      full_ = true;
      return;
    }
    AppendWords(count);
    if (before + count > max_ - 1) {
      full_ = true;
    }
  }

  void Flush() {
    if (!piece_.empty()) {
      if (chinese_) {
        SegmentChinese(piece_);
      } else {
        AddSingleByteEntries(piece_.view());
      }
    }
    ResetPiece();
  }

  void AppendSpace() {
    if (!piece_.empty() && piece_.back() != ' ') {
      piece_.push_back(' ');
    }
  }

  void AppendSingle(char c) {
    switch (c) {
      case ' ':
      case '\t':
        AppendSpace();
        return;
      case '\r':
      case '\n':
        return;
      case '(':
      case '[':
      case '{':
        ++depth_;
        last_bracket_ = static_cast<int>(piece_.size());
        break;
      case ')':
      case ']':
      case '}':
        --depth_;
        last_bracket_ = static_cast<int>(piece_.size());
        break;
      default:
        break;
    }
    piece_.push_back(c);
  }

  bool Terminates(size_t i) const {
    const char c = text_[i];
    switch (c) {
      case '?':
      case '!':
      case ';':
      case ',':
      case '"':
      case '\'':
        return true;
      case '.':
        return (i + 1 < n_ && !IsAsciiAlnum(text_[i + 1])) || (i >= 2 && !IsAsciiAlnum(text_[i - 1])) ||
               i + 1 == n_;
      case ':':
        if (!chinese_) {
          return IsTime(piece_.c_str(), static_cast<int>(piece_.size()), text_, static_cast<int>(i)) == 0;
        }
        return !(!piece_.empty() && IsAsciiDigit(piece_.back()) &&
                 (IsAsciiDigit(text_[i + 1]) || (text_[i + 1] != '\0' && IsFullDigit(text_ + i + 1))));
      default:
        return false;
    }
  }

  void Single(size_t i) {
    const char c = text_[i];
    const bool last = i + 1 == n_;
    if (!Terminates(i) && !last) {
      AppendSingle(c);
      return;
    }
    if (last && (c == '\r' || c == '\n')) {
      piece_.push_back(chinese_ ? '#' : ' ');
    } else {
      AppendSingle(c);
    }
    // The scan goes on with the byte after the terminator, whatever follows it.
    Flush();
  }

  bool DigitBefore() const {
    if (piece_.empty()) {
      return false;
    }
    if (IsAsciiDigit(piece_.back())) {
      return true;
    }
    return piece_.size() >= 2 && IsFullDigit(piece_.c_str() + piece_.size() - 2);
  }

  bool DigitAfter(size_t i) const {
    const char* p = text_ + i + 2;
    return IsAsciiDigit(p[0]) || (p[0] != '\0' && IsFullDigit(p));
  }

  void EndPieceOnDouble() {
    if (piece_ == "#") {
      ResetPiece();
    } else {
      Flush();
    }
  }

  void Double(size_t i) {
    const char* p = text_ + i;
    if (!chinese_ && !piece_.empty()) {
      bool flush = false;
      for (const char* code : kPrefixFlushChars) {
        flush = flush || Is(p, code);
      }
      if (i > 0) {
        const char before = text_[i - 1];
        flush = flush || before == ':' || before == '.';
        if (before == ' ' || before == ')' || before == '>') {
          const int len = static_cast<int>(piece_.size());
          flush = flush || IsStrNum(piece_.c_str(), len) != 0 || IsCnNum(piece_.c_str(), len) != 0 || len == 2;
        }
      }
      if (flush) {
        AddSingleByteEntries(piece_.view());
        ResetPiece();
        if (full_) {
          return;
        }
      }
    }
    chinese_ = true;
    // Most characters are appended as they are; the three that numbers may
    // take in are looked at below.
    if (KeptAsItIs(p) && !Is(p, kFullPeriod) && !Is(p, kFullColon) && !Is(p, kMiddleDot)) {
      piece_.append(p, 2);
      return;
    }
    char rep[3] = {};
    // changepunct reads the two bytes of the character only.
    unsigned cls = changepunct(p, rep);
    if ((Is(p, kFullPeriod) || Is(p, kFullColon)) && DigitBefore() && DigitAfter(i)) {
      cls = kPunctKeep;
      rep[0] = Is(p, kFullPeriod) ? '.' : ':';
      rep[1] = '\0';
    } else if (Is(p, kMiddleDot) && cls == kPunctKeep && !piece_.empty() && IsAsciiDigit(piece_.back()) &&
               DigitAfter(i)) {
      rep[0] = '.';
      rep[1] = '\0';
    }
    // rep holds at most two bytes before its NUL.
    const size_t rep_len = rep[0] == '\0' ? 0 : rep[1] == '\0' ? 1 : 2;
    switch (cls) {
      case kPunctKeep:
        piece_.append(rep, rep_len);
        return;
      case kPunctControl:
      case kPunctSpace:
        if (p[0] == '\r') {
          EndPieceOnDouble();
        }
        return;
      case kPunctEnumComma:
        piece_.append(rep, rep_len);
        EndPieceOnDouble();
        return;
      default:
        EndPieceOnDouble();
        return;
    }
  }

  static bool HasDoubleByte(std::string_view s) {
    for (const char c : s) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        return true;
      }
    }
    return false;
  }

  void CutLongPiece() {
    if (!chinese_) {
      AddSingleByteEntries(piece_.view());
      ResetPiece();
      return;
    }
    std::string rest;
    size_t start = 0;
    while (start < piece_.size() && IsMiniChar(piece_[start]) != 0) {
      ++start;  // signs at the start of the piece are dropped
    }
    size_t cut = std::string::npos;
    for (size_t j = start; j < piece_.size();) {
      const auto c = static_cast<unsigned char>(piece_[j]);
      if (c >= 0x80) {
        j += 2;
      } else if (IsMiniChar(piece_[j]) != 0) {
        cut = j;
        break;
      } else {
        ++j;
      }
    }
    if (cut != std::string::npos) {
      SegmentChinese(piece_.substr(start, cut - start));
      rest = piece_.substr(cut + 1);
    } else {
      rest = piece_.substr(start);
    }
    depth_ = 0;
    last_bracket_ = -1;
    if (!HasDoubleByte(rest)) {
      AddSingleByteEntries(rest);
      ResetPiece();
      return;
    }
    if (rest.size() < kKeepRemainder) {
      piece_.assign(rest);
      return;
    }
    size_t boundary = 0;
    while (boundary < kCutBoundary) {
      boundary += static_cast<unsigned char>(rest[boundary]) >= 0x80 ? 2 : 1;
    }
    SegmentChinese(rest.substr(0, boundary));
    piece_.assign(std::string_view(rest).substr(boundary));
    chinese_ = HasDoubleByte(piece_.view());
  }

  void FinalFlush() {
    if (piece_.empty()) {
      return;
    }
    if (depth_ > 0 && last_bracket_ >= 0 && static_cast<size_t>(last_bracket_) < piece_.size()) {
      piece_[static_cast<size_t>(last_bracket_)] = ' ';
    }
    if (chinese_) {
      piece_.push_back('#');  // marks the end of the line for the sentence segmenter
      SegmentChinese(piece_);
    } else {
      AddSingleByteEntries(piece_.view());
    }
    ResetPiece();
  }

  const char* text_;
  size_t n_;
  LEXICAL* out_;
  int max_;
  LEXICAL* temp_;  // the working list
  int temp_used_ = 0;
  int used_ = 0;  // entries of out_ written
  CPiece& piece_;
  bool chinese_ = false;
  int depth_ = 0;
  int last_bracket_ = -1;
  bool full_ = false;
};

// Sets n entries to tag '2' with no word. The scanner application passes 256
// entries for every line, so this runs four whole entries (64 bytes, the
// padding zeroed like the null word) at a time; the clones for wider vector
// units store them in fewer, wider moves (chosen once, when the library
// loads).
TVO_VECTOR_CLONES("avx512f", "avx2", "default") void FreeEntries(LEXICAL* out, int n) {
  static_assert(sizeof(LEXICAL) == 16, "a LEXICAL is a tag and a pointer");
  alignas(64) static constexpr unsigned char kFree[64] = {'2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          '2'};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    std::memcpy(static_cast<void*>(out + i), kFree, sizeof kFree);
  }
  for (; i < n; ++i) {
    std::memcpy(static_cast<void*>(out + i), kFree, sizeof(LEXICAL));
  }
}

// Folder of the module that holds this code, with a trailing '/'; empty when
// the loader cannot tell.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  const std::string path(info.dli_fname);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {};
  }
  return path.substr(0, slash + 1);
}

}  // namespace

int IsTime(const char* piece, int length, const char* text, int colon_pos) {
  if (length < 1 || length > 2 || CE_atoi(piece) >= 24) {
    return 0;
  }
  const char* m = text + colon_pos + 1;
  if (!IsAsciiDigit(m[0]) || !IsAsciiDigit(m[1]) || IsAsciiDigit(m[2]) || m[0] > '5') {
    return 0;
  }
  const char* after = m + 2;
  if (ch::starts(after, ch::kNian) || ch::starts(after, ch::kYue) || ch::starts(after, ch::kRi) ||
      ch::starts(after, ch::kMiao)) {
    return 0;
  }
  return 1;
}

int IsStrNum(const char* s, int n) {
  while (n > 0 && s[n - 1] == ' ') {
    --n;
  }
  if (n <= 0) {
    return 0;
  }
  for (int i = 0; i < n - 1; ++i) {
    if (IsAsciiDigit(s[i])) {
      continue;
    }
    if (s[i] == '.' && i != 0 && i != n - 2) {
      continue;
    }
    return 0;
  }
  return 1;
}

int TransHanseg(const char* text, LEXICAL* out, int max, int* count) {
  if (text == nullptr || out == nullptr || count == nullptr || max < 1) {
    return 0;
  }
  *count = 0;
  FreeEntries(out, max);
  try {
    CLineSplitter splitter(text, out, max);
    splitter.Run();
    *count = splitter.WordCount();
  } catch (const std::bad_alloc&) {
    for (int i = 0; i < max; ++i) {
      std::free(out[i].word);
      out[i].word = nullptr;
      out[i].tag = '2';
    }
    return 0;
  }
  return 1;
}

int OpenDict(const char* folder) {
  const std::string own = folder != nullptr ? std::string() : OwnFolder();
  if (folder == nullptr && own.empty()) {
    CloseDictFiles();
    return 0;  // without a known folder the dictionaries count as absent
  }
  const int open = OpenDictFiles(folder != nullptr ? folder : own.c_str());
  PrepareSpecialWordStarts();
  return open;
}

void CloseDict() {
  CloseDictFiles();
  ReleaseSpareWords();
}

void free_lexical(LEXICAL* entry) {
  if (entry != nullptr && entry->word != nullptr) {
    free_wl(entry->word);
  }
}

}  // namespace seg::HANSEG_NS
