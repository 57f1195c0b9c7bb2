// Word-information records (the senses of one word, read from dictionary
// lines "part of speech\word\attribute field\meaning"), the per-sentence word
// inventory and the operations on the result list.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "segmentation/hanseg.h"
#include "segmentation/seg_build.h"

namespace seg::HANSEG_NS {

// Longest dictionary line that decode accepts.
inline constexpr size_t kMaxLineBytes = 510;
// Word buffer of a result entry: 47 bytes and the NUL.
inline constexpr size_t kWordBufferBytes = 48;

struct SPlainEntry {
  std::string word;
  std::string meaning;
};

struct SVerbEntry {
  char kind = '0';  // '0' intransitive ("vi"), '1' transitive ("vt")
  std::string word;
  std::string meaning;
};

struct SHeadword {
  std::string text;
  char flag = 0;
};

// A list with a fixed capacity, as the record and inventory tables have. The
// entries live inside the list and are made when first written, so an empty
// list costs nothing and a list never touches the heap itself. Emptying keeps
// the made entries for reuse; every writer sets all their fields.
template <typename T, size_t N>
class SFixedList {
 public:
  int32_t count = 0;
  static constexpr int32_t capacity = static_cast<int32_t>(N);

  SFixedList() = default;
  SFixedList(const SFixedList& other) { CopyFrom(other); }
  SFixedList& operator=(const SFixedList& other) {
    if (this != &other) {
      CopyFrom(other);
    }
    return *this;
  }
  ~SFixedList() {
    for (int32_t i = 0; i < made_; ++i) {
      Slot(i)->~T();
    }
  }

  bool full() const { return count >= capacity; }
  // Writes may go to any index below the capacity; the entries up to it are made.
  T& operator[](int32_t i) {
    while (made_ <= i) {
      new (Slot(made_)) T();
      ++made_;
    }
    return *Slot(i);
  }
  const T& operator[](int32_t i) const { return *Slot(i); }
  void clear() { count = 0; }

 private:
  void CopyFrom(const SFixedList& other) {
    for (int32_t i = 0; i < other.count; ++i) {
      (*this)[i] = other[i];
    }
    count = other.count;
  }
  T* Slot(int32_t i) { return std::launder(reinterpret_cast<T*>(storage_ + sizeof(T) * static_cast<size_t>(i))); }
  const T* Slot(int32_t i) const {
    return std::launder(reinterpret_cast<const T*>(storage_ + sizeof(T) * static_cast<size_t>(i)));
  }
  int32_t made_ = 0;
  alignas(T) unsigned char storage_[sizeof(T) * N];
};

// The information of one word.
struct SENONEWORD {
  SFixedList<SPlainEntry, 6> noun;
  SFixedList<SPlainEntry, 6> adj;
  SFixedList<SVerbEntry, 12> verb;
  SFixedList<SPlainEntry, 5> adverb;
  SFixedList<SPlainEntry, 16> prep;
  SFixedList<SPlainEntry, 5> conj;
  SFixedList<SPlainEntry, 5> aux;
  SFixedList<SPlainEntry, 5> void_;
  SHeadword headword;
  int32_t headword_count = 0;
  // Set by a caller that reads nothing of the information, only the length
  // and the mark that a lookup gives: the lists then count their entries
  // without making them, and a lookup in the main dictionary's index may
  // leave them empty where that cannot change the mark. Clearing keeps the
  // setting.
  bool counts_only = false;
};

// The word inventory of one sentence.
struct SENWORD {
  SFixedList<SPlainEntry, 30> noun_is;
  SFixedList<SPlainEntry, 30> adj_is;
  SFixedList<SVerbEntry, 20> verb_is;
  SFixedList<SPlainEntry, 20> adverb_is;
  SFixedList<SPlainEntry, 16> prep_is;
  SFixedList<SPlainEntry, 16> conj_is;
  SFixedList<SPlainEntry, 16> aux_is;
  SFixedList<SPlainEntry, 20> void_is;
  SFixedList<SHeadword, 40> word_is;
  SFixedList<SPlainEntry, 30> change_a;
};

// Splits a dictionary line into its four fields.
int decode(const char* line, std::string* f1, std::string* f2, std::string* f3, std::string* f4);
// Takes CR LF terminated lines into info; marker (may be null) receives 2 for
// a meaning with '~', 1 for one with '^'.
int MemToWordinfo(const char* text, SENONEWORD* info, uint8_t* marker);
// Adds one meaning line as read from the dictionary; 0 when a list is full.
int AddMeaningLine(std::string_view line, SENONEWORD* info);
// A meaning line split once, for AddSplitMeaningLine: the list it goes to and
// where its word and meaning fields are in the line (a line that decode
// accepts is shorter than 64 KB).
struct SSplitMeaningLine {
  int8_t pos = -1;  // -1: the line adds nothing
  uint16_t word_at = 0;
  uint16_t word_len = 0;
  uint16_t meaning_at = 0;
  uint16_t meaning_len = 0;
  bool known = false;  // set by the caller that keeps split lines once split
};
SSplitMeaningLine SplitMeaningLine(std::string_view line);
// AddMeaningLine on a line and what SplitMeaningLine made of it.
int AddSplitMeaningLine(std::string_view line, const SSplitMeaningLine& split, SENONEWORD* info);
// The fields of a line as views into it: 1 all four (the fourth may be empty),
// 0 fewer than three, -1 a line too long.
int DecodeView(std::string_view line, std::string_view* fields);
void init_senoneword(SENONEWORD* info);
void Clear_OneWordInfo(SENONEWORD* info);
int CopyOneWordInfo(SENONEWORD* dest, const SENONEWORD& src);
int CopyWordInfo(SENWORD* inventory, const SENONEWORD& src, char filter);
void init_senword(SENWORD* inventory);
int findoneword(const char* word, const char* name, const SENWORD& inventory);
void WordinfoToString(const SENONEWORD& info, std::string* out);
int is_name_wordinfo(const SENONEWORD& info);

// Result-list operations. capacity is the list capacity of the current call.
// A zero-filled word buffer of kWordBufferBytes, taken from those given back
// through free_wl when there are any; null when memory is exhausted.
char* alloc_wl();
void init_wl(char* word);
// Gives a buffer of alloc_wl (or any malloc'd one of kWordBufferBytes) back;
// a bounded number are kept for alloc_wl, the others freed.
void free_wl(char* word);
// Frees the buffers kept by free_wl.
void ReleaseSpareWords();
char* alloc_lexical(LEXICAL* entry);
void init_lex(LEXICAL* list, int n);
int lex_len(const LEXICAL* list, int capacity);
int lex_append(LEXICAL* dest, const LEXICAL* src, int capacity);

// Cuts text to at most max_bytes without splitting a double-byte character.
size_t CutToCharBoundary(const char* text, size_t length, size_t max_bytes);

}  // namespace seg::HANSEG_NS
