#include "segmentation/sentence_cut.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "segmentation/dictionary.h"
#include "segmentation/longest_match.h"
#include "segmentation/named_chars.h"
#include "segmentation/seg_string.h"

namespace seg::HANSEG_NS {

namespace {

constexpr size_t kMaxEntryBytes = kWordBufferBytes - 1;

int CharLen(const char* p) {
  if (*p == '\0') {
    return 0;
  }
  return static_cast<unsigned char>(*p) >= 0x81 && p[1] != '\0' ? 2 : 1;
}

int CharCount(const char* p, int len) {
  int n = 0;
  for (int i = 0; i < len; i += CharLen(p + i)) {
    ++n;
  }
  return n;
}

// Start of the last character of the word text[0..len).
int LastCharStart(const char* text, int len) {
  int i = 0;
  int last = 0;
  while (i < len) {
    last = i;
    i += CharLen(text + i);
  }
  return last;
}

// The adjectives (and 于, 在, 不) whose two-character words may overlap the
// next word, looked up by character code.
bool IsAdjectiveOpening(const char* text) {
  static const std::vector<bool> table = [] {
    std::vector<bool> t(65536, false);
    const auto mark = [&t](const char* c) {
      if (c[0] != '\0') {
        t[(static_cast<size_t>(static_cast<unsigned char>(c[0])) << 8) | static_cast<unsigned char>(c[1])] = true;
      }
    };
#define HANSEG_MARK_ADJ(name, gb_text, gb, big5_text, big5) mark(ch::name);
    HANSEG_ADJECTIVE_CHARS(HANSEG_MARK_ADJ)
#undef HANSEG_MARK_ADJ
    mark(ch::kYu);
    mark(ch::kZai);
    mark(ch::kBu);
    return t;
  }();
  if (static_cast<unsigned char>(text[0]) < 0x81 || text[1] == '\0') {
    return false;
  }
  return table[(static_cast<size_t>(static_cast<unsigned char>(text[0])) << 8) | static_cast<unsigned char>(text[1])];
}

// Looks up the longest word at text; 0 when nothing matched. With
// counts_only, the word's information holds only how many senses it has (the
// segmenter needs its texts only to record them in an inventory).
struct SLookup {
  char word[kWordBufferBytes] = {};
  LEXICAL entry{'2', word};
  SENONEWORD info;
  uint8_t mark = 0;
  int length = 0;
  bool counts_only = true;

  int Find(const char* text) {
    Clear_OneWordInfo(&info);
    info.counts_only = counts_only;
    mark = 0;
    FindLongWord(text, &entry, &info, &length, &mark, kDicAll);
    return length;
  }
};

// Writes entries into the caller's list and records what the inventory keeps
// (nothing without an inventory).
class CEntryWriter {
 public:
  CEntryWriter(LEXICAL* list, int capacity, SENWORD* inventory)
      : list_(list), capacity_(capacity), inventory_(inventory) {}

  int count() const { return k_; }
  bool full() const { return k_ >= capacity_ - 2; }

  bool Put(const char* text, size_t len, char tag) {
    if (k_ >= capacity_ - 1) {
      return false;
    }
    LEXICAL& e = list_[k_];
    if (e.word == nullptr && alloc_lexical(&e) == nullptr) {
      throw std::bad_alloc();
    }
    const size_t n = CutToCharBoundary(text, len, kMaxEntryBytes);
    std::memcpy(e.word, text, n);
    e.word[n] = '\0';
    e.tag = tag;
    ++k_;
    return true;
  }

  // Appends a two-byte suffix to the previous entry when it fits.
  bool AppendToPrevious(const char* text) {
    if (k_ == 0) {
      return false;
    }
    char* w = list_[k_ - 1].word;
    const size_t n = std::strlen(w);
    if (n + 2 > kMaxEntryBytes) {
      return false;
    }
    std::memcpy(w + n, text, 2);
    w[n + 2] = '\0';
    return true;
  }

  const char* PreviousWord() const { return k_ > 0 ? list_[k_ - 1].word : ""; }

  // Classes of the inventory that the segmenter fills itself. A full class only
  // stops the recording; the sentence goes on, so no text is lost.
  void RecordUnmatched(const char* text, size_t len) {
    if (inventory_ == nullptr) {
      return;
    }
    const std::string w(text, len);
    auto& t = inventory_->word_is;
    for (int32_t i = 0; i < t.count; ++i) {
      if (t[i].text == w) {
        return;
      }
    }
    if (!t.full()) {
      t[t.count].text = w;
      t[t.count].flag = 0;
      ++t.count;
    }
  }
  void RecordRun(const char* text, size_t len) {
    if (inventory_ == nullptr) {
      return;
    }
    auto& t = inventory_->noun_is;
    if (!t.full()) {
      t[t.count].word.assign(text, len);
      t[t.count].meaning = isalpha_A(static_cast<unsigned char>(text[0])) != 0 ? "ln" : "bg";
      ++t.count;
    }
  }
  void RecordPiece(const char* text, size_t len) {
    if (inventory_ == nullptr) {
      return;
    }
    auto& t = inventory_->void_is;
    if (!t.full()) {
      t[t.count].word.assign(text, len);
      t[t.count].meaning.clear();
      ++t.count;
    }
  }
  // Merges a dictionary word's information; false on allocation failure.
  bool RecordWord(const SENONEWORD& info) {
    return inventory_ == nullptr || CopyWordInfo(inventory_, info, '0') != 0;
  }

 private:
  LEXICAL* list_;
  int capacity_;
  SENWORD* inventory_;
  int k_ = 0;
};

// Emits text[0..len) word by word (longest matches, unmatched characters on
// their own). False when the list filled up.
bool EmitWordByWord(const char* text, int len, CEntryWriter* out, SLookup* lookup) {
  const std::string segment(text, static_cast<size_t>(len));
  int j = 0;
  while (j < len) {
    if (out->full()) {
      return false;
    }
    const char* sub = segment.c_str() + j;
    const int found = lookup->Find(sub);
    if (found > 0) {
      if (!out->RecordWord(lookup->info)) {
        throw std::bad_alloc();
      }
      out->Put(lookup->entry.word, std::strlen(lookup->entry.word), lookup->entry.tag);
      j += found;
    } else {
      const int n = CharLen(sub);
      out->Put(sub, static_cast<size_t>(n), '0');
      j += n;
    }
  }
  return true;
}

// Emits the resolved overlap chain of text (whose first word's last character
// starts at `last`); *i advances by the text covered. 2 when the list filled up.
int TreateWaveWord(const char* text, int last, CEntryWriter* out, SLookup* lookup, int* i) {
  SWaveSegment segments[kMaxWaveSegments];
  const int n = GetWaveInfo(text, last, segments);
  int cursor = 0;
  for (int s = 0; s < n; ++s) {
    const int seg_end = segments[s].pos + segments[s].len;
    if (seg_end <= cursor) {
      continue;
    }
    // Any text between segments is segmented word by word, so nothing is lost.
    if (segments[s].pos > cursor && !EmitWordByWord(text + cursor, segments[s].pos - cursor, out, lookup)) {
      *i += segments[s].pos;
      return 2;
    }
    const int from = std::max(cursor, segments[s].pos);
    if (!EmitWordByWord(text + from, seg_end - from, out, lookup)) {
      *i += seg_end;
      return 2;
    }
    cursor = seg_end;
  }
  *i += cursor;
  return 1;
}

// Walks one chain and adds its segments (right to left) to `right`.
void WalkWave(const std::string& text, int start, std::vector<SWaveSegment>* right, SLookup* lookup) {
  if (static_cast<int>(right->size()) >= kMaxWaveSegments) {
    return;
  }
  SWaveSegment prev{0, start + CharLen(text.c_str() + start)};
  SWaveSegment last = prev;
  int pos = start;
  int steps = 0;
  for (;;) {
    if (steps >= kMaxWaveSegments || pos >= static_cast<int>(text.size())) {
      last = prev;
      break;
    }
    const char* at = text.c_str() + pos;
    const int len = lookup->Find(at);
    const int chars = len > 0 ? CharCount(at, len) : 1;
    if (chars >= 2 && (lookup->mark == kMarkOverlap || (chars == 2 && IsAdjectiveOpening(at)))) {
      prev = SWaveSegment{pos, len};
      pos += LastCharStart(at, len);
      ++steps;
      continue;
    }
    last = chars >= 2 ? SWaveSegment{pos, len} : prev;
    break;
  }
  right->push_back(last);
  if (last.pos == start) {
    if (last.pos > 0 && static_cast<int>(right->size()) < kMaxWaveSegments) {
      right->push_back(SWaveSegment{0, last.pos});
    }
  } else if (last.pos > start) {
    WalkWave(text.substr(0, static_cast<size_t>(last.pos)), 0, right, lookup);
  }
}

bool IsSentencePunct(const char* p) {
  const char c = *p;
  if (c == '\\') {
    return p[1] == '\0' || p[1] == '\\';
  }
  return c != '\0' && std::strchr(".,;!?\"#@()[^]:", c) != nullptr;
}

}  // namespace

int GetWaveInfo(const char* text, int start, SWaveSegment* segments) {
  // The chain walk needs the length and mark of each word only. The lookup
  // and the segment list keep their room from call to call.
  static SLookup lookup;
  static std::vector<SWaveSegment> right;
  right.clear();
  WalkWave(text, start, &right, &lookup);
  const int n = static_cast<int>(right.size());
  for (int s = 0; s < n; ++s) {
    segments[s] = right[static_cast<size_t>(n - 1 - s)];
  }
  return n;
}

int FindAllWordSimple(const char* sentence, LEXICAL* list, int capacity, int* count, SENWORD* inventory) {
  *count = 0;
  // The working copy keeps its room from sentence to sentence.
  static std::string s;
  s.assign(sentence);
  int n = static_cast<int>(s.size());
  DeleteBlank(s.data(), &n);
  s.resize(static_cast<size_t>(n));
  CEntryWriter out(list, capacity, inventory);
  // Every lookup starts afresh, so one kept from sentence to sentence only
  // saves making the strings of its word information again.
  static SLookup lookup;
  lookup.counts_only = inventory == nullptr;
  int i = 0;
  int result = 1;
  while (i < n && !out.full()) {
    const char* rest = s.c_str() + i;
    int cut[2] = {0, 0};
    if (FindFixSegString(rest, cut) != 0) {
      const int rest_len = n - i;
      const int second_end = cut[1] - cut[0] < 2 ? rest_len - 1 : cut[1];
      const SWaveSegment pieces[2] = {{0, cut[0] + 1}, {cut[0] + 1, second_end - cut[0]}};
      int advanced = 0;
      for (const SWaveSegment& piece : pieces) {
        if (out.full()) {
          break;
        }
        const std::string text(rest + piece.pos, static_cast<size_t>(piece.len));
        const int found = lookup.Find(text.c_str());
        if (found < piece.len) {
          out.Put(text.c_str(), text.size(), '0');
          out.RecordPiece(text.c_str(), text.size());
          advanced = piece.pos + piece.len;
        } else {
          if (!out.RecordWord(lookup.info)) {
            result = 0;
            break;
          }
          out.Put(lookup.entry.word, std::strlen(lookup.entry.word), lookup.entry.tag);
          advanced = piece.pos + found;
        }
      }
      i += advanced;
      if (result == 0) {
        break;
      }
      continue;
    }
    const int found = lookup.Find(rest);
    if (found == 0 && out.count() > 0 && i > 2 && !ch::starts(s.c_str() + i - 2, ch::kDe) &&
        !ch::starts(s.c_str() + i - 2, ch::kLe) &&
        (ch::starts(rest, ch::kMen) || ch::starts(rest, ch::kZhe) || ch::starts(rest, ch::kXing)) &&
        out.AppendToPrevious(rest)) {
      i += 2;
      continue;
    }
    if (found > 0) {
      uint8_t mark = lookup.mark;
      if (ch::starts(rest, ch::kJia) && ch::starts(rest + 2, ch::kZhu) && ch::starts(rest + 4, ch::kZai)) {
        mark = kMarkOverlap;
      }
      if (found == 4 && mark != kMarkOverlap && IsAdjectiveOpening(rest)) {
        mark = kMarkOverlap;
      }
      if (mark == kMarkOverlap &&
          !(ch::starts(rest, ch::kJi) && ch::starts(rest + 2, ch::kGe) && ch::starts(rest + 4, ch::kRen))) {
        if (TreateWaveWord(rest, LastCharStart(rest, found), &out, &lookup, &i) == 2) {
          break;
        }
        continue;
      }
      if (!out.RecordWord(lookup.info)) {
        result = 0;
        break;
      }
      out.Put(lookup.entry.word, std::strlen(lookup.entry.word), lookup.entry.tag);
      i += found;
      continue;
    }
    const auto c = static_cast<unsigned char>(*rest);
    if (c < 0x81 || rest[1] == '\0') {
      if (IsSentencePunct(rest)) {
        if (i == n - 1 && c != '"' && c != ')' && c != ']') {
          ++i;  // a closing sign at the end of the sentence gives no entry
          continue;
        }
        out.Put(rest, 1, '0');
        out.RecordUnmatched(rest, 1);
        ++i;
        continue;
      }
      if (c >= 0x80 || isalpha_B(c) == 0) {
        out.Put(rest, 1, '0');
        ++i;
        continue;
      }
      int j = i;
      while (j < n && static_cast<unsigned char>(s[j]) < 0x80 && isalpha_B(static_cast<unsigned char>(s[j])) != 0) {
        ++j;
      }
      // The '#' that ends the last piece of a line is the splitter's, not the text's.
      if (j == n && j - 1 > i && s[j - 1] == '#') {
        --j;
      }
      int run = j - i;
      if (s.find_first_not_of('-', static_cast<size_t>(i)) >= static_cast<size_t>(j)) {
        out.Put("-", 1, '0');
        out.RecordUnmatched("-", 1);
        i = j;
        continue;
      }
      while (run > static_cast<int>(kMaxEntryBytes) && !out.full()) {
        out.Put(rest, kMaxEntryBytes, '0');
        out.RecordRun(rest, kMaxEntryBytes);
        rest += kMaxEntryBytes;
        i += static_cast<int>(kMaxEntryBytes);
        run -= static_cast<int>(kMaxEntryBytes);
      }
      if (out.full()) {
        break;
      }
      out.Put(rest, static_cast<size_t>(run), '0');
      out.RecordRun(rest, static_cast<size_t>(run));
      i += run;
      continue;
    }
    if (ch::starts(rest, ch::kDe) || ch::starts(rest, ch::kLe)) {
      i += 2;  // the particles 的 and 了 on their own give no entry
      continue;
    }
    out.Put(rest, 2, '0');
    out.RecordUnmatched(rest, 2);
    i += 2;
  }
  *count = out.count();
  return result;
}

int CutSentence(const char* sentence, LEXICAL* list, int capacity, int* count) {
  *count = 0;
  int result = 0;
  // Nothing reads a sentence's inventory, and a full class does not end the
  // sentence, so none is kept.
  try {
    result = FindAllWordSimple(sentence, list, capacity, count, nullptr);
  } catch (const std::bad_alloc&) {
    *count = lex_len(list, capacity);
    result = 0;
  }
  return result;
}

int IsAlorNum(unsigned char c) {
  return isalnum_A(c);
}

int IsNum(const char* s, int length) {
  if (length == 1) {
    return isdigit_A(static_cast<unsigned char>(s[0]));
  }
  if (length == 2) {
    const auto a = static_cast<unsigned char>(s[0]);
    const auto b = static_cast<unsigned char>(s[1]);
    return a == 0xA3 && b >= 0xB0 && b <= 0xB9 ? 1 : 0;
  }
  return 0;
}

int IsAscString(const char* s) {
  for (; *s != '\0'; ++s) {
    if (static_cast<unsigned char>(*s) >= 0x80) {
      return 0;
    }
  }
  return 1;
}

}  // namespace seg::HANSEG_NS
