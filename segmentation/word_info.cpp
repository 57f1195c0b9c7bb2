/*
 * Parses the backslash-separated meaning lines of dictionary words into lists by part of speech,
 * and merges those lists into a sentence's inventory. Text enters through MemToWordinfo or, one
 * line at a time, through AddMeaningLine; both end in AddByPartOfSpeech. CopyWordInfo then merges
 * a word's entries into the inventory that findoneword searches. The lists have a fixed capacity,
 * so an add can fail and report it. Scans step over two-byte characters whole, because a trail
 * byte can equal a backslash or a letter. The remaining functions manage result words, whose
 * buffers are recycled through one shared spare list.
 */
#include "segmentation/word_info.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace seg::HANSEG_NS {

namespace {

bool IsHighByte(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// Finds c only where it is a character of its own. The byte after a lead byte is skipped, since
// GBK and Big5 trail bytes can be ASCII letters and a plain find would match inside a Chinese
// character.
bool HasSingleByte(const std::string& text, char c) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) >= 0x81) {
      i += 2;
    } else if (text[i] == c) {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

template <typename List>
bool AddPlain(List& list, std::string_view word, std::string_view meaning) {
  if (list.full()) {
    return false;
  }
  list[list.count].word.assign(word);
  list[list.count].meaning.assign(meaning);
  ++list.count;
  return true;
}

// kind is '0' for vi and '1' for vt; both share this list and fill it together.
bool AddVerb(SFixedList<SVerbEntry, 12>& list, char kind, std::string_view word, std::string_view meaning) {
  if (list.full()) {
    return false;
  }
  list[list.count].kind = kind;
  list[list.count].word.assign(word);
  list[list.count].meaning.assign(meaning);
  ++list.count;
  return true;
}

// The parts of speech that have a list in a word's information.
enum EPartOfSpeech : int8_t { kPosVi, kPosVt, kPosAdj, kPosAdv, kPosAux, kPosNoun, kPosConj, kPosPrep, kPosVoid };

// Gives -1 for a name that has no list, which AddByPartOfSpeech keeps apart from the 0 of a full
// list.
int8_t PartOfSpeech(std::string_view pos) {
  switch (pos.size()) {
    case 2:
      return pos == "vi" ? kPosVi : pos == "vt" ? kPosVt : -1;
    case 3:
      return pos == "adj" ? kPosAdj : pos == "adv" ? kPosAdv : pos == "aux" ? kPosAux : -1;
    case 4:
      return pos == "noun"   ? kPosNoun
             : pos == "conj" ? kPosConj
             : pos == "prep" ? kPosPrep
             : pos == "void" ? kPosVoid
                             : -1;
    default:
      return -1;
  }
}

// The list of a part of speech counted only (SENONEWORD::counts_only).
template <typename List>
int CountOnly(List& list) {
  if (list.full()) {
    return 0;
  }
  // The slot's text is not written, so in this mode only the count means anything; it stops at the
  // same capacity as a real add.
  ++list.count;
  return 1;
}

int CountByPartOfSpeech(SENONEWORD* info, int8_t pos) {
  switch (pos) {
    case kPosVi:
    case kPosVt:
      return CountOnly(info->verb);
    case kPosAdj:
      return CountOnly(info->adj);
    case kPosAdv:
      return CountOnly(info->adverb);
    case kPosAux:
      return CountOnly(info->aux);
    case kPosNoun:
      return CountOnly(info->noun);
    case kPosConj:
      return CountOnly(info->conj);
    case kPosPrep:
      return CountOnly(info->prep);
    case kPosVoid:
      return CountOnly(info->void_);
    default:
      return -1;
  }
}

// Adds an entry by part of speech: 1 added, 0 list full, -1 not a part of speech.
int AddByPartOfSpeech(SENONEWORD* info, int8_t pos, std::string_view word, std::string_view meaning) {
  if (info->counts_only) {
    return CountByPartOfSpeech(info, pos);
  }
  const auto plain = [&](auto& list) { return AddPlain(list, word, meaning) ? 1 : 0; };
  switch (pos) {
    case kPosVi:
    case kPosVt:
      return AddVerb(info->verb, pos == kPosVi ? '0' : '1', word, meaning) ? 1 : 0;
    case kPosAdj:
      return plain(info->adj);
    case kPosAdv:
      return plain(info->adverb);
    case kPosAux:
      return plain(info->aux);
    case kPosNoun:
      return plain(info->noun);
    case kPosConj:
      return plain(info->conj);
    case kPosPrep:
      return plain(info->prep);
    case kPosVoid:
      return plain(info->void_);
    default:
      return -1;
  }
}

int AddByPartOfSpeech(SENONEWORD* info, std::string_view pos, std::string_view word,
                      std::string_view meaning) {
  return AddByPartOfSpeech(info, PartOfSpeech(pos), word, meaning);
}

}  // namespace

// Longest prefix of at most max_bytes that does not split a two-byte character. For 24 two-byte
// characters and a limit of 47, the walk reaches 46, the next step would give 48, and 46 is
// returned.
size_t CutToCharBoundary(const char* text, size_t length, size_t max_bytes) {
  if (length <= max_bytes) {
    return length;
  }
  size_t i = 0;
  while (i < max_bytes) {
    const size_t step = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
    if (i + step > max_bytes) {
      break;
    }
    i += step;
  }
  return i;
}

// Splits a line at its single-byte backslashes into views of s, which are valid only as long as
// its text. Returns -1 for an overlong line with f untouched, 0 for fewer than two backslashes,
// otherwise 1. In noun\ab\\xZ the separators are at 4, 7 and 8, which gives noun, ab, an empty
// field and xZ.
int DecodeView(std::string_view s, std::string_view* f) {
  if (s.size() > kMaxLineBytes) {
    return -1;
  }
  const auto next = [&s](size_t i) {
    while (i < s.size()) {
      if (IsHighByte(s[i])) {
        i += 2;
      } else if (s[i] == '\\') {
        return i;
      } else {
        ++i;
      }
    }
    return std::string_view::npos;
  };
  for (int k = 0; k < 4; ++k) {
    f[k] = {};
  }
  const size_t p1 = next(0);
  if (p1 == std::string_view::npos) {
    return 0;
  }
  f[0] = s.substr(0, p1);
  const size_t p2 = next(p1 + 1);
  if (p2 == std::string_view::npos) {
    return 0;
  }
  f[1] = s.substr(p1 + 1, p2 - p1 - 1);
  const size_t p3 = next(p2 + 1);
  if (p3 == std::string_view::npos) {
    f[2] = s.substr(p2 + 1);
    return 1;
  }
  f[2] = s.substr(p2 + 1, p3 - p2 - 1);
  const size_t p4 = next(p3 + 1);
  // A fourth backslash ends the meaning, and what follows it is dropped.
  f[3] = p4 == std::string_view::npos ? s.substr(p3 + 1) : s.substr(p3 + 1, p4 - p3 - 1);
  return 1;
}

int decode(const char* line, std::string* f1, std::string* f2, std::string* f3, std::string* f4) {
  std::string_view f[4];
  const int r = DecodeView(line, f);
  if (r < 0) {
    return 0;  // too long: the fields are left as they were
  }
  f1->assign(f[0]);
  // With fewer than two backslashes only the leading outputs are set: ab empties f1 and stops
  // here, while noun\ab fills f1, empties f2 and leaves f3 and f4 as they were.
  if (f[0].empty() && r == 0) {
    return 0;
  }
  f2->assign(f[1]);
  if (r == 0) {
    return 0;
  }
  f3->assign(f[2]);
  f4->assign(f[3]);
  return 1;
}

// Adds the lines of text to what info already holds. Returns 0 when a list is full, keeping the
// entries added so far, or when there is no complete line. A line that cannot be split is skipped
// but still counts as handled, so text made only of such lines gives 1.
int MemToWordinfo(const char* text, SENONEWORD* info, uint8_t* marker) {
  int handled = 0;
  size_t start = 0;
  const std::string_view all(text);
  std::string_view f[4];
  while (start < all.size()) {
    size_t i = start;
    while (i < all.size() && all[i] != '\r') {
      i += static_cast<unsigned char>(all[i]) >= 0x81 ? 2 : 1;
    }
    if (i >= all.size()) {
      break;  // a final line without CR is not taken
    }
    const std::string_view line = all.substr(start, i - start);
    // The byte after the CR is taken to be LF and passed over unread. When the CR is the last
    // byte, start lands past the size and the loop ends.
    start = i + 2;
    ++handled;
    if (DecodeView(line, f) != 1) {
      continue;
    }
    const std::string_view meaning = f[3];
    if (marker != nullptr && *marker != '1' && *marker != '2') {
      if (meaning.find('~') != std::string_view::npos) {
        *marker = 2;
      } else if (meaning.find('^') != std::string_view::npos) {
        *marker = 1;
      }
    }
    // The first line that splits gives the headword, before its part of speech is looked at; later
    // lines do not change it.
    if (info->headword_count == 0) {
      if (!info->counts_only) {
        info->headword.text.assign(f[1]);
      }
      info->headword.flag = 0;
      info->headword_count = 1;
    }
    // Only a full list ends the parse; the -1 of an unknown part of speech lets the next line
    // follow.
    if (AddByPartOfSpeech(info, f[0], f[1], meaning) == 0) {
      return 0;
    }
  }
  return handled > 0 ? 1 : 0;
}

int AddMeaningLine(std::string_view line, SENONEWORD* info) {
  return AddSplitMeaningLine(line, SplitMeaningLine(line), info);
}

// Stores offsets and lengths rather than views, so the result can be used with the same text at
// another address. A line that does not split, or a void line with a field over its limit, gives
// the default split. Offsets are 16 bits wide, so kMaxLineBytes must stay within that range.
SSplitMeaningLine SplitMeaningLine(std::string_view line) {
  SSplitMeaningLine split;
  std::string_view f[4];
  if (DecodeView(line, f) != 1) {
    return split;
  }
  if (f[0] == "void" && (f[1].size() > 4 || f[2].size() > 11 || f[3].size() > 15)) {
    return split;
  }
  const auto at = [&line](std::string_view field) { return static_cast<uint16_t>(field.data() - line.data()); };
  split.pos = PartOfSpeech(f[0]);
  split.word_at = at(f[1]);
  split.word_len = static_cast<uint16_t>(f[1].size());
  // A line with just two backslashes leaves f[3] a default view that does not point into line, so
  // no offset may be computed from it; 0 with length 0 reads back as an empty meaning.
  split.meaning_at = f[3].empty() ? 0 : at(f[3]);
  split.meaning_len = static_cast<uint16_t>(f[3].size());
  return split;
}

// line must hold the text the split was made from, as only offsets are kept. Returns 0 for a full
// list only; an entry without a known part of speech adds nothing and gives 1.
int AddSplitMeaningLine(std::string_view line, const SSplitMeaningLine& split, SENONEWORD* info) {
  const std::string_view word = line.substr(split.word_at, split.word_len);
  const int added =
      AddByPartOfSpeech(info, split.pos, word, line.substr(split.meaning_at, split.meaning_len));
  if (added == 0) {
    return 0;
  }
  // The headword comes from the first line that was really added, so a line of unknown part of
  // speech cannot set it here.
  if (added == 1 && info->headword_count == 0) {
    if (!info->counts_only) {
      info->headword.text.assign(word);
    }
    info->headword.flag = 0;
    info->headword_count = 1;
  }
  return 1;
}

void init_senoneword(SENONEWORD* info) {
  *info = SENONEWORD{};
}

// Leaves counts_only as it is, while init_senoneword resets the mode with everything else.
void Clear_OneWordInfo(SENONEWORD* info) {
  info->noun.clear();
  info->adj.clear();
  info->verb.clear();
  info->adverb.clear();
  info->prep.clear();
  info->conj.clear();
  info->aux.clear();
  info->void_.clear();
  info->headword = SHeadword{};
  info->headword_count = 0;
}

namespace {

// Appends src to dest, cutting words to word_limit bytes but keeping meanings whole. Returns 2
// when dest fills up with entries left over; those already copied stay.
template <typename List>
int CopyPlainList(List& dest, const List& src, size_t word_limit) {
  int result = 1;
  for (int32_t i = 0; i < src.count; ++i) {
    if (dest.full()) {
      return 2;
    }
    const std::string& w = src[i].word;
    dest[dest.count].word = w.substr(0, CutToCharBoundary(w.c_str(), w.size(), word_limit));
    dest[dest.count].meaning = src[i].meaning;
    ++dest.count;
  }
  return result;
}

}  // namespace

// Appends to dest without clearing it. A full list makes the result 2, yet the other lists are
// still copied. A headword in src replaces the one in dest.
int CopyOneWordInfo(SENONEWORD* dest, const SENONEWORD& src) {
  int result = 1;
  const auto note = [&result](int r) {
    if (r == 2) {
      result = 2;
    }
  };
  note(CopyPlainList(dest->noun, src.noun, 47));
  note(CopyPlainList(dest->adj, src.adj, 47));
  for (int32_t i = 0; i < src.verb.count; ++i) {
    if (dest->verb.full()) {
      result = 2;
      break;
    }
    SVerbEntry& e = dest->verb[dest->verb.count++];
    const std::string& w = src.verb[i].word;
    e.kind = src.verb[i].kind;
    e.word = w.substr(0, CutToCharBoundary(w.c_str(), w.size(), 31));
    e.meaning = src.verb[i].meaning;
  }
  note(CopyPlainList(dest->adverb, src.adverb, 31));
  note(CopyPlainList(dest->prep, src.prep, 15));
  note(CopyPlainList(dest->conj, src.conj, 15));
  note(CopyPlainList(dest->aux, src.aux, 15));
  note(CopyPlainList(dest->void_, src.void_, 4));
  if (src.headword_count == 1) {
    const std::string& t = src.headword.text;
    dest->headword.text = t.substr(0, CutToCharBoundary(t.c_str(), t.size(), 47));
    dest->headword.flag = src.headword.flag;
    dest->headword_count = 1;
  }
  return result;
}

namespace {

// Status values inside one CopyWordInfo, which starts at 1: 3 once an entry was stored, 2 when one
// found no room. The caller sees 3 as 1.
constexpr int kStatusMerged = 3;
constexpr int kStatusFull = 2;

// Equal texts; most words differ in their size or first byte.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

bool InHeadwords(const SENWORD& inv, const std::string& word) {
  for (int32_t i = 0; i < inv.word_is.count; ++i) {
    if (SameText(inv.word_is[i].text, word)) {
      return true;
    }
  }
  return false;
}

// InHeadwords during one CopyWordInfo: the headwords do not change until its
// end, and the senses of a word mostly carry the same word, so the answer for
// the last word asked about is kept.
class CHeadwordTest {
 public:
  explicit CHeadwordTest(const SENWORD& inv) : inv_(inv) {}
  bool Has(const std::string& word) {
    if (last_ == nullptr || !SameText(*last_, word)) {
      last_ = &word;
      has_ = InHeadwords(inv_, word);
    }
    return has_;
  }

 private:
  const SENWORD& inv_;
  // Points at the caller's string, not a copy, so the entries asked about must stay alive and
  // unchanged between calls.
  const std::string* last_ = nullptr;
  bool has_ = false;
};

template <typename Table>
bool InTable(const Table& table, const std::string& word) {
  for (int32_t i = 0; i < table.count; ++i) {
    if (SameText(table[i].word, word)) {
      return true;
    }
  }
  return false;
}

// The meaning "Z", which marks an entry that may be replaced.
bool IsReplaceable(const std::string& meaning) {
  return meaning.size() == 1 && meaning[0] == 'Z';
}

// Slot to replace in a full table: the one nearest the end, from `high` down
// to `low`, whose meaning is "Z"; -1 when there is none.
template <typename Table>
int32_t ReplaceSlot(const Table& table, int32_t high, int32_t low) {
  for (int32_t s = high; s >= low; --s) {
    if (IsReplaceable(table[s].meaning)) {
      return s;
    }
  }
  return -1;
}

// Merges one plain list; low < 0 means no replacement. Returns false when the
// merge must stop (void table full with status 2).
template <typename Table, typename List>
void MergePlain(Table& table, const List& list, int32_t low, bool always_full_status, int* status,
                CHeadwordTest& headwords, bool void_dup) {
  for (int32_t i = 0; i < list.count; ++i) {
    const SPlainEntry& e = list[i];
    // Most tables skip a word whose headword is recorded, so several senses of a new word can
    // enter in one merge. Void entries are compared with their own table instead, so a second void
    // sense of the same word is skipped.
    if (void_dup ? InTable(table, e.word) : headwords.Has(e.word)) {
      continue;
    }
    if (!table.full()) {
      table[table.count].word = e.word;
      table[table.count].meaning = e.meaning;
      ++table.count;
      *status = kStatusMerged;
      continue;
    }
    const int32_t slot = low < 0 ? -1 : ReplaceSlot(table, table.capacity - 1, low);
    if (slot >= 0) {
      table[slot].word = e.word;
      table[slot].meaning = e.meaning;
      *status = kStatusMerged;
      continue;
    }
    // Once this call has stored something, a full table does not turn the status back to full
    // unless always_full_status is set, as it is for nouns.
    if (always_full_status || *status != kStatusMerged) {
      *status = kStatusFull;
    }
    return;
  }
}

// filter '0' accepts each list. A zero byte does so too, because strchr also matches the
// terminator of accepted.
bool Filtered(char filter, const char* accepted) {
  return filter == '0' || std::strchr(accepted, filter) != nullptr;
}

}  // namespace

// Merges one word's entries into the inventory; filter picks a part of speech by its digit, or by
// letter for nouns, adjectives and verbs. The headword goes in last because it marks the word as
// recorded: added first, it would make the headword test reject the word's own entries. Returns 2
// if the status ends as full, otherwise 1, even when nothing was new.
int CopyWordInfo(SENWORD* inv, const SENONEWORD& src, char filter) {
  int status = 1;
  CHeadwordTest headwords(*inv);
  if (Filtered(filter, "3n")) {
    // The low bound shields the first slots from replacement: slot 0 for nouns, slots 0 and 1 for
    // adjectives.
    MergePlain(inv->noun_is, src.noun, 1, true, &status, headwords, false);
  }
  if (Filtered(filter, "4a")) {
    MergePlain(inv->adj_is, src.adj, 2, false, &status, headwords, false);
  }
  if (Filtered(filter, "1v")) {
    for (int32_t i = 0; i < src.verb.count; ++i) {
      const SVerbEntry& e = src.verb[i];
      if (headwords.Has(e.word)) {
        continue;
      }
      auto& table = inv->verb_is;
      if (!table.full()) {
        table[table.count++] = e;
        status = kStatusMerged;
        continue;
      }
      int32_t slot = -1;
      for (int32_t s = table.capacity - 1; s >= 1; --s) {
        // Besides a Z entry, a verb with the same word as the slot after it may give way, as that
        // word keeps another entry. With a, b, b in slots 4 to 6, c in slot 7 and nothing
        // replaceable above, slot 6 differs from 7, slot 5 equals 6, and 5 is replaced. Slots
        // above 17 qualify by Z alone.
        if (IsReplaceable(table[s].meaning) || (s <= 17 && table[s].word == table[s + 1].word)) {
          slot = s;
          break;
        }
      }
      if (slot >= 0) {
        table[slot].word = e.word;
        table[slot].meaning = e.meaning;
        status = kStatusMerged;
        continue;
      }
      if (status != kStatusMerged) {
        status = kStatusFull;
      }
      break;
    }
  }
  if (Filtered(filter, "5")) {
    MergePlain(inv->adverb_is, src.adverb, 1, false, &status, headwords, false);
  }
  if (Filtered(filter, "7")) {
    MergePlain(inv->prep_is, src.prep, 1, false, &status, headwords, false);
  }
  if (Filtered(filter, "6")) {
    MergePlain(inv->conj_is, src.conj, -1, false, &status, headwords, false);
  }
  if (Filtered(filter, "9")) {
    MergePlain(inv->aux_is, src.aux, -1, false, &status, headwords, false);
  }
  if (Filtered(filter, "8")) {
    MergePlain(inv->void_is, src.void_, -1, false, &status, headwords, true);
    if (status == kStatusFull && inv->void_is.full()) {
      return 2;
    }
  }
  // When the status ends as full the headword stays out, so a later merge does not take the word
  // for recorded.
  if (status != kStatusFull && src.headword_count == 1 && !headwords.Has(src.headword.text)) {
    if (inv->word_is.full()) {
      status = kStatusFull;
    } else {
      inv->word_is[inv->word_is.count++] = src.headword;
    }
  }
  return status == kStatusFull ? 2 : 1;
}

void init_senword(SENWORD* inv) {
  inv->noun_is.clear();
  inv->adj_is.clear();
  inv->verb_is.clear();
  inv->adverb_is.clear();
  inv->prep_is.clear();
  inv->conj_is.clear();
  inv->aux_is.clear();
  inv->void_is.clear();
  inv->word_is.clear();
  inv->change_a.clear();
}

// name selects the table: "verb" covers vi and vt, and "word" searches the headwords. An unknown
// name gives 0, just like a word that is absent.
int findoneword(const char* word, const char* name, const SENWORD& inv) {
  const std::string w(word);
  const std::string n(name);
  if (n == "noun") return InTable(inv.noun_is, w) ? 1 : 0;
  if (n == "adj") return InTable(inv.adj_is, w) ? 1 : 0;
  if (n == "verb") return InTable(inv.verb_is, w) ? 1 : 0;
  if (n == "adv") return InTable(inv.adverb_is, w) ? 1 : 0;
  if (n == "prep") return InTable(inv.prep_is, w) ? 1 : 0;
  if (n == "conj") return InTable(inv.conj_is, w) ? 1 : 0;
  if (n == "aux") return InTable(inv.aux_is, w) ? 1 : 0;
  if (n == "void") return InTable(inv.void_is, w) ? 1 : 0;
  if (n == "word") return InHeadwords(inv, w) ? 1 : 0;
  return 0;
}

// Writes lines that MemToWordinfo can read back, each closed by CR LF because it ignores a last
// line without CR. Entries come out grouped by part of speech, not in the order they were read; a
// vt entry ab with meaning Z becomes vt\ab\\Z.
void WordinfoToString(const SENONEWORD& info, std::string* out) {
  out->clear();
  const auto line = [out](const char* pos, const std::string& word, const std::string& meaning) {
    *out += pos;
    *out += '\\';
    *out += word;
    *out += "\\\\";
    *out += meaning;
    *out += "\r\n";
  };
  const auto plain = [&line](const char* pos, const auto& list) {
    for (int32_t i = 0; i < list.count; ++i) {
      line(pos, list[i].word, list[i].meaning);
    }
  };
  plain("noun", info.noun);
  plain("adj", info.adj);
  for (int32_t i = 0; i < info.verb.count; ++i) {
    line(info.verb[i].kind == '0' ? "vi" : "vt", info.verb[i].word, info.verb[i].meaning);
  }
  plain("adv", info.adverb);
  plain("conj", info.conj);
  plain("prep", info.prep);
  plain("aux", info.aux);
  plain("void", info.void_);
}

// A word counts as a name when a noun or void meaning holds N as a single-byte character; the
// other lists are not consulted.
int is_name_wordinfo(const SENONEWORD& info) {
  for (int32_t i = 0; i < info.noun.count; ++i) {
    if (HasSingleByte(info.noun[i].meaning, 'N')) {
      return 1;
    }
  }
  for (int32_t i = 0; i < info.void_.count; ++i) {
    if (HasSingleByte(info.void_[i].meaning, 'N')) {
      return 1;
    }
  }
  return 0;
}

namespace {

// Word buffers given back through free_wl, kept for the next words: every
// result word is a buffer that the caller gives back after the call, so a
// call takes its words from the last call's instead of the allocator. Each
// kept buffer holds the link to the next one in its first bytes. Like the
// rest of the library's state, used by one thread at a time.
struct SSpareWords {
  char* head = nullptr;
  size_t count = 0;
};
SSpareWords g_spare_words;
// More than a call can return (the scanner application passes 256 entries).
constexpr size_t kMaxSpareWords = 1024;
// A kept buffer must have room for the link stored in it.
static_assert(kWordBufferBytes >= sizeof(char*));

}  // namespace

// Takes the newest spare buffer or allocates one, and zeroes it in full, since a reused buffer
// still holds a link and old text. Null only when malloc fails.
char* alloc_wl() {
  static constexpr char kZeros[kWordBufferBytes] = {};
  char* word = g_spare_words.head;
  if (word != nullptr) {
    // The link must be read before the buffer is zeroed below, or the rest of the spare list would
    // be lost.
    std::memcpy(&g_spare_words.head, word, sizeof(char*));
    --g_spare_words.count;
  } else {
    // malloc and a copy of zeros rather than calloc, which bypasses glibc's
    // per-thread cache of small blocks.
    word = static_cast<char*>(std::malloc(kWordBufferBytes));
  }
  if (word != nullptr) {
    std::memcpy(word, kZeros, kWordBufferBytes);
  }
  return word;
}

void init_wl(char* word) {
  std::memset(word, 0, kWordBufferBytes);
}

// word must be a malloc block of kWordBufferBytes, because it is either handed out again at that
// size or passed to free. Its first bytes are overwritten at once, so the text is gone after the
// call. Giving back a buffer that is already kept would corrupt the list.
void free_wl(char* word) {
  if (word == nullptr) {
    return;
  }
  if (g_spare_words.count >= kMaxSpareWords) {
    std::free(word);
    return;
  }
  std::memcpy(word, &g_spare_words.head, sizeof(char*));
  g_spare_words.head = word;
  ++g_spare_words.count;
}

void ReleaseSpareWords() {
  while (g_spare_words.head != nullptr) {
    char* word = g_spare_words.head;
    // The link lies inside the block, so it has to be read before the block is freed.
    std::memcpy(&g_spare_words.head, word, sizeof(char*));
    std::free(word);
  }
  g_spare_words.count = 0;
}

// The entry must not own a buffer, as its pointer is overwritten. Tag '2' marks it free, so it
// still ends the list until the tag is changed.
char* alloc_lexical(LEXICAL* entry) {
  entry->tag = '2';
  entry->word = alloc_wl();
  return entry->word;
}

// Marks the entries free but keeps their buffers for reuse, so each word must be null or a valid
// buffer.
void init_lex(LEXICAL* list, int n) {
  for (int i = 0; i < n; ++i) {
    list[i].tag = '2';
    if (list[i].word != nullptr) {
      list[i].word[0] = '\0';
    }
  }
}

int lex_len(const LEXICAL* list, int capacity) {
  for (int i = 0; i < capacity; ++i) {
    if (list[i].tag == '2') {
      return i;
    }
  }
  // Without an end marker the last index is returned, not the capacity: 5 used entries give 4.
  return capacity - 1;
}

// Copies the entries of src, up to its end marker, behind those of dest; src keeps its own
// buffers. The last slot is reserved for the marker: with capacity 5 and three entries in dest,
// one more is copied and slot 4 gets '2'. The result is 1 even when entries did not fit.
int lex_append(LEXICAL* dest, const LEXICAL* src, int capacity) {
  int d = 0;
  while (d < capacity - 1 && dest[d].tag != '2') {
    ++d;
  }
  if (d >= capacity - 1) {
    return 1;
  }
  for (int s = 0; s < capacity && src[s].tag != '2' && d < capacity - 1; ++s, ++d) {
    // A buffer already in dest is reused. If a new one cannot be had, copying stops and this entry
    // becomes the end marker.
    if (dest[d].word == nullptr && alloc_lexical(&dest[d]) == nullptr) {
      break;
    }
    const char* w = src[s].word != nullptr ? src[s].word : "";
    const size_t n = CutToCharBoundary(w, std::strlen(w), kWordBufferBytes - 1);
    std::memcpy(dest[d].word, w, n);
    dest[d].word[n] = '\0';
    dest[d].tag = src[s].tag;
  }
  dest[d].tag = '2';
  return 1;
}

}  // namespace seg::HANSEG_NS
