/*
 * Recognises Hebrew words by taking prefixes and endings off, looking the remainder up in a
 * dictionary and accepting it when the bits of a record agree with the bits of what was removed.
 * check_word takes a whole token and hands pieces of it to check_sub_word, which works out the
 * prefix splits once and passes them to the initials, noun or verb search. These searches reach
 * the dictionary through DictSearch, whose cache lives in the object and is shared between them.
 * The noun and verb searches expect the last letter in its regular, non-final shape. With collect
 * unset a search stops at the first hit and findings may be null; with it set the search goes on
 * and writes to findings.
 */
#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"

#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/search_context.h"
#include "engine/linguistics/morphology/hebrew/hebrew_letters.h"
#include "engine/linguistics/morphology/hebrew/hebrew_tables.h"

#include <algorithm>
#include <cstring>

using namespace HebrewLetters;

namespace {

constexpr size_t kMaximumRecordBytes = 199;
// Counts decoded analyses for one word and one kind of lookup; records that the decoder skips do
// not use up room.
constexpr size_t kMaximumAnalyses = 50;
// Measured before spaces are taken out, so a word spelled with a space between its letters may
// have 15 letters: 15 letters and 14 spaces make 29 bytes.
constexpr size_t kMaximumCheckedLength = 29;
constexpr int kMaximumPrefixCandidates = 11;

// The letter at i, or none beyond the word.
uint8_t At(const std::string& w, long i) {
  // The index is signed because the ending tests count back from the last letter and may run below
  // zero in a short word. The 0 returned there is no letter, so comparisons with letters simply
  // fail.
  return i >= 0 && static_cast<size_t>(i) < w.size() ? static_cast<uint8_t>(w[static_cast<size_t>(i)]) : 0;
}

bool EndsWithLetters(const std::string& w, const uint8_t* letters, size_t length) {
  return w.size() >= length && std::memcmp(w.data() + w.size() - length, letters, length) == 0;
}

void MakeLastRegular(std::string& w) {
  if (!w.empty()) {
    // Inside a word a letter has its regular shape, so a last letter must be changed before
    // endings are compared or further letters are appended. A final form sits one below its
    // regular form: 0x8D becomes 0x8E. Letters without a final form stay as they are.
    w.back() = static_cast<char>(nivra::to_ragil(static_cast<uint8_t>(w.back())));
  }
}

std::string WithFinalLast(std::string w) {
  if (!w.empty()) {
    w.back() = static_cast<char>(nivra::to_sofit(static_cast<uint8_t>(w.back())));
  }
  return w;
}

// Three equal vavs or yods in a row.
bool HasTripleVI(const std::string& w) {
  for (size_t i = 0; i + 2 < w.size(); ++i) {
    const auto c = static_cast<uint8_t>(w[i]);
    if (nivra::is_VI(c) && w[i + 1] == w[i] && w[i + 2] == w[i]) {
      return true;
    }
  }
  return false;
}

}  // namespace

int CGlossaryHebrewWordSource::GetHebrewWordsForSearch(const char* word, CHebrewSearchTermSet& terms) {
  // Without a search object the answer is negative, which DictSearch remembers as a failed lookup,
  // so the word gets no analyses.
  return m_search != nullptr ? m_search->GetHebrewWordsForSearch(word, terms) : -1;
}

std::string ToAnalyserLetters(const std::string& cp1255) {
  std::string out(cp1255);
  for (char& ch : out) {
    const auto c = static_cast<uint8_t>(ch);
    // The punctuation tests must come before the range test below: 0x93, 0x94 and 0x96 lie within
    // 0x80 to 0x9A and would otherwise turn into spaces.
    if (c == 0x93 || c == 0x94 || c == 0xD4) {
      ch = '"';
    } else if (c == 0xD3) {
      ch = '\'';
    } else if (c == 0x96) {
      ch = '-';
    } else if (c >= 0x80 && c <= 0x9A) {
      ch = ' ';
    } else if (c >= 0xE0 && c <= 0xFA) {
      // The letters keep their order, so 0xE0 becomes 0x80 and 0xFA becomes 0x9A. The bytes that
      // stood in this range before have been replaced by now, so a result from 0x80 to 0x9A is
      // always a letter.
      ch = static_cast<char>(c - 0x60);
    }
  }
  return out;
}

std::string FromAnalyserLetters(const std::string& letters) {
  std::string out(letters);
  for (char& ch : out) {
    const auto c = static_cast<uint8_t>(ch);
    // Moves just the letters back. Quotes and dashes that were turned into ASCII stay ASCII, so a
    // round trip does not restore the typographic marks.
    if (c >= 0x80 && c <= 0x9A) {
      ch = static_cast<char>(c + 0x60);
    }
  }
  return out;
}

bool DecodeHebrewRecord(const uint8_t* data, size_t size, EHebrewLookup type, SHebrewAnalysis& out) {
  if (size == 0 || size > kMaximumRecordBytes) {
    return false;
  }
  // The first byte decides which lookups may use the record: a root lookup refuses 1, the other
  // kinds refuse 0, and any other value is open to both. The codes start at byte 1 for a root
  // lookup and at byte 2 otherwise.
  const uint8_t kind = data[0];
  size_t start = 0;
  if (type == EHebrewLookup::kRoot) {
    if (kind == 1) {
      return false;
    }
    start = 1;
  } else {
    if (kind == 0) {
      return false;
    }
    start = 2;
  }
  // The bits are combined with OR below, so whatever the caller left in the words has to go first.
  // The offset and the base form are not touched here; DictSearch fills them in.
  for (int i = 0; i < 4; ++i) {
    out.features[i] = 0;
  }
  for (size_t i = start; i + 1 < size; i += 2) {
    // Codes are two bytes, low byte first. A code below 128 is a bit number across the four words:
    // 37 sets bit 5 of features[1]. A code from 128 to 255 carries several bits at once in its low
    // seven: 133 leaves 5, which sets bits 0 and 2 of features[1], the ones is_prefix_legal reads
    // as refusing bet and lamed.
    const unsigned code = data[i] | (static_cast<unsigned>(data[i + 1]) << 8);
    if (code < 128) {
      out.features[code / 32] |= 1u << (code % 32);
    } else if (code < 256) {
      out.features[1] |= code & 0x7Fu;
    }
  }
  return true;
}

void SHebrewFindings::Add(SHebrewFinding finding) {
  // A finding beyond the capacity is counted and discarded, so the earliest findings are the ones
  // kept.
  if (entries.size() >= kCapacity) {
    ++dropped;
    return;
  }
  entries.push_back(std::move(finding));
}

int nivra::char_to_num(uint8_t c) { return HebrewTables::kLetterNumbers[c]; }

bool nivra::gimatria(const std::string& s) {
  const uint8_t a = At(s, 0);
  const uint8_t b = At(s, 1);
  // Fifteen and sixteen are written as 9+6 and 9+7, tet with vav or zayin, and not as 10+5 and
  // 10+6, yod with he or vav. Both exceptions must be settled before the general rule of a tens
  // letter followed by a units letter, which would accept the yod spellings.
  if (s.size() == 2 && a == kTet && (b == kVav || b == kZayin)) {
    return true;
  }
  if (s.size() == 2 && a == kYod && (b == kHe || b == kVav)) {
    return false;
  }
  return s.size() == 2 && gimatria_tens(a) && gimatria_units(b);
}

// Without a context there is nothing to poll and the work is never asked to stop.
bool nivra::TimeToStop() const { return m_context != nullptr && m_context->IsTimeToStop(); }

const std::vector<SHebrewAnalysis>& nivra::DictSearch(const std::string& word, EHebrewLookup type) {
  // The three kinds of lookup share one entry, so the source is asked once for each word even if
  // noun, root and initials searches all try it. References to map elements survive a rehash,
  // which lets callers keep the returned list while they look up other words.
  const auto [entry, added] = m_lookups.try_emplace(word);
  SLookedUp& looked = entry->second;
  if (added) {
    // A failure is stored like a result, so a word that failed is not asked for again during the
    // life of the object. A missing source and an empty word count as failures too.
    looked.failed = m_source == nullptr || word.empty() ||
                    m_source->GetHebrewWordsForSearch(FromAnalyserLetters(word).c_str(), looked.terms) < 0;
  }
  const int kind = type == EHebrewLookup::kNoun ? 0 : type == EHebrewLookup::kRoot ? 1 : 2;
  std::vector<SHebrewAnalysis>& analyses = looked.analyses[kind];
  if (looked.decoded[kind]) {
    return analyses;
  }
  // The flag is needed beside the list because an empty list is a valid result. It is set before
  // the failure test, so failed words also take the short way next time.
  looked.decoded[kind] = true;
  if (looked.failed) {
    return analyses;
  }
  for (const CHebrewSearchTerm& term : looked.terms) {
    if (analyses.size() >= kMaximumAnalyses) {
      break;
    }
    SHebrewAnalysis analysis;
    if (!DecodeHebrewRecord(term.m_morphologicalData.Get(), term.m_morphologicalData.GetLength(), type, analysis)) {
      continue;
    }
    analysis.offset = term.m_wordRecordOffset;
    analysis.baseForm.assign(term.m_word.data(), term.m_word.size());
    analyses.push_back(std::move(analysis));
  }
  return analyses;
}

// ---- Prefixes ----------------------------------------------------------------

SHebrewSplits nivra::FindPrefixes(const std::string& word) {
  SHebrewSplits splits;
  size_t start = 0;
  // A leading vav is a split of its own, and further particles are looked for after it. If no
  // particle row matches, the word keeps split 1 next to split 0, which is legal by default.
  if (At(word, 0) == kVav) {
    splits.nounLegal[1] = 1;
    splits.verbMask[1] = 31;
    splits.count = 1;
    start = 1;
  }
  const HebrewTables::SParticleRow* best = nullptr;
  for (const HebrewTables::SParticleRow& row : HebrewTables::kParticleRows) {
    // The longest matching row wins, and of two equally long ones the earlier. The length test
    // comes first so that memcmp does not read past the end of a short word.
    if (start + row.length <= word.size() &&
        std::memcmp(word.data() + start, row.letters, row.length) == 0 &&
        (best == nullptr || row.length > best->length)) {
      best = &row;
    }
  }
  if (best != nullptr) {
    for (int j = 0; j < best->splits; ++j) {
      // Positions are counted from the start of the word. With a vav in front and a row of two
      // splits, positions 2 and 3 are filled and count becomes 3. The arrays have seven places, so
      // a table row may have at most five splits.
      splits.nounLegal[start + static_cast<size_t>(j) + 1] = best->nounLegal[j];
      splits.verbMask[start + static_cast<size_t>(j) + 1] = best->verbMask[j];
    }
    splits.count = static_cast<int>(start) + best->splits;
  }
  return splits;
}

// Tells whether a dictionary record tolerates the first split letters of the word as its prefix.
// The low ten bits of features[1] hold the refusals; the suffix code matters just when the letter
// right before the stem is he.
bool nivra::is_prefix_legal(const SHebrewAnalysis& analysis, const std::string& word, int split, int suffix) {
  if (split <= 0) {
    return true;
  }
  const uint32_t r = analysis.features[1];
  // After he a suffix must be listed in the table and share at least one bit with the record. A
  // code without a row is refused.
  if (suffix != 0 && At(word, split - 1) == kHe) {
    bool allowed = false;
    for (const HebrewTables::SArticleSuffix& row : HebrewTables::kArticleSuffixes) {
      if (row.code == suffix) {
        allowed = (analysis.features[0] & row.masks[0]) != 0 || (r & row.masks[1]) != 0 ||
                  (analysis.features[2] & row.masks[2]) != 0;
        break;
      }
    }
    if (!allowed) {
      return false;
    }
  }
  // A record without restriction bits takes any prefix that got this far.
  if ((r & 0x3FFu) == 0) {
    return true;
  }
  int p = 0;
  if (At(word, 0) == kVav) {
    if ((r & 0x20u) != 0) {
      return false;
    }
    p = 1;
  }
  // Kaf followed by shin is accepted as a pair when bit 0x80 is set, even if the record refuses
  // kaf or shin by itself. This must precede the letter loop. A leading vav is not counted: in
  // vav, kaf, shin the split is 3, p is 1 and the pair is still found.
  if (split - p == 2 && At(word, p) == kKaf && At(word, p + 1) == kShin && (r & 0x80u) != 0) {
    return true;
  }
  for (int i = p; i < split; ++i) {
    uint32_t bit = 0;
    switch (At(word, i)) {
      case kBet: bit = 0x01; break;
      case kKaf: bit = 0x02; break;
      case kLamed: bit = 0x04; break;
      case kMem: bit = 0x08; break;
      case kHe: bit = 0x10; break;
      case kShin: bit = 0x40; break;
      // A letter without a bit of its own leaves bit at 0 and so cannot cause a refusal.
      default: break;
    }
    if ((r & bit) != 0) {
      return false;
    }
  }
  return true;
}

// Tests for a tav at position p that stands directly before the root. Before the listed sibilants,
// tet or another tav the plain form does not occur, so those are refused. At the end of the word
// next is 0 and the test passes.
bool nivra::hitpael(const std::string& w, size_t p) {
  const uint8_t next = At(w, static_cast<long>(p) + 1);
  return At(w, static_cast<long>(p)) == kTav && next != kZayin && next != kTet && next != kSamekh &&
         next != kTsadi && next != kShin && next != kTav;
}

// The counterpart of hitpael for roots that begin with a sibilant: there the tav changes places
// with the root letter, and it becomes tet after tsadi and dalet after zayin. The pair therefore
// starts with the root letter.
bool nivra::hiptael(const std::string& w, size_t p) {
  const uint8_t a = At(w, static_cast<long>(p));
  const uint8_t b = At(w, static_cast<long>(p) + 1);
  return (a == kTsadi && b == kTet) || (a == kShin && b == kTav) || (a == kSamekh && b == kTav) ||
         (a == kZayin && b == kDalet);
}

// Lists the ways to read the start of a form as a pattern number and a prefix length. The readings
// compete, so one form yields several: he, vav and then another letter than vav gives (5,2),
// (6,1), (51,1) and (53,0). The numbers index kPrefixPatternStarts, so they must stay in step with
// the conjugation tables.
HebrewPrefixCandidates nivra::findpref(const std::string& w) {
  HebrewPrefixCandidates out;
  const uint8_t w1 = At(w, 0), w2 = At(w, 1), w3 = At(w, 2), w4 = At(w, 3), w5 = At(w, 4);
  auto add = [&out](int pattern, int length) { out.emplace_back(pattern, length); };
  // The tense prefixes alef, tav, yod and nun share one shape.
  auto future = [&](int base) {
    // The eight patterns from base to base+7 have the same meaning for each letter that uses this
    // helper: tav takes 27 to 34 and yod 35 to 42. A new pattern here would shift into the next
    // letter's range.
    if (hitpael(w, 1)) {
      add(base, 2);
    } else if (hiptael(w, 1)) {
      add(base + 1, 2);
    } else if (w2 == kYod) {
      if (w3 == kVav && w4 == kVav) {
        add(base + 3, 4);
      }
      add(base + 2, 2);
    } else if (w2 == kVav) {
      if (w3 == kVav) {
        add(base + 4, 3);
      }
      add(base + 5, 2);
    }
    if (w3 == kVav) {
      add(base + 6, 2);
    }
    add(base + 7, 1);
  };
  switch (w1) {
    case kHe:
      if (hitpael(w, 1)) {
        add(0, 2);
      } else if (hiptael(w, 1)) {
        add(1, 2);
      } else if (w2 == kYod) {
        if (w3 == kVav && w4 == kVav) {
          add(3, 4);
        }
        add(2, 2);
      }
      if (w2 == kVav) {
        if (w3 == kVav) {
          add(4, 3);
        }
        add(5, 2);
      }
      add(6, 1);
      break;
    case kMem:
      if (hitpael(w, 1)) {
        add(7, 2);
      } else if (hiptael(w, 1)) {
        add(8, 2);
      } else if (w2 == kVav) {
        add(9, 2);
      } else if (w2 == kYod) {
        add(56, 2);
      }
      if (w3 == kVav) {
        add(10, 2);
      }
      add(11, 1);
      break;
    case kBet:
    case kLamed:
      if (w2 == kHe) {
        // The he is the second letter here, so the tests look at position 2 and the lengths
        // include both letters. A length of 3 covers the bet or lamed, the he and one more letter.
        if (hitpael(w, 2)) {
          add(12, 3);
        } else if (hiptael(w, 2)) {
          add(13, 3);
        } else if (w3 == kYod) {
          if (w4 == kVav && w5 == kVav) {
            add(14, 5);
          }
          add(16, 3);
          if (w4 == kVav) {
            add(55, 4);
          }
        } else if (w3 == kVav) {
          if (w4 == kVav) {
            add(15, 4);
          }
          add(54, 3);
        }
        add(17, 2);
      }
      add(18, 1);
      break;
    case kAlef:
      if (hitpael(w, 1)) {
        add(19, 2);
      } else if (hiptael(w, 1)) {
        add(20, 2);
      } else if (w2 == kYod) {
        if (w3 == kVav && w4 == kVav) {
          add(22, 4);
        }
        // Unlike the shared helper, alef followed by yod gives a two-letter prefix no pattern; a
        // vav has to follow. That is why alef is written out.
        if (w3 == kVav) {
          add(21, 3);
        }
      } else if (w2 == kVav) {
        if (w3 == kVav) {
          add(23, 3);
        }
        add(24, 2);
      }
      if (w3 == kVav) {
        add(25, 2);
      }
      add(26, 1);
      break;
    case kTav:
      future(27);
      break;
    case kYod:
      future(35);
      break;
    case kNun:
      if (hitpael(w, 1)) {
        add(43, 2);
        // Nun also offers the patterns that he uses for the same shape, 0 and 1, so such a form is
        // tried against both groups of rows.
        add(0, 2);
      } else if (hiptael(w, 1)) {
        add(44, 2);
        add(1, 2);
      } else if (w2 == kYod) {
        if (w3 == kVav && w4 == kVav) {
          add(46, 4);
        }
        add(45, 2);
      } else if (w2 == kVav) {
        if (w3 == kVav) {
          add(47, 3);
        }
        add(48, 2);
      }
      if (w3 == kVav) {
        add(49, 2);
      }
      add(50, 1);
      break;
    default:
      break;
  }
  // These readings do not depend on the first letter, so they are added to whatever the switch
  // found.
  if (w2 == kVav) {
    add(51, 1);
  } else if (w2 == kYod) {
    add(52, 1);
  }
  // The reading without a prefix is always present, so the list is never empty.
  add(53, 0);
  return out;
}

// ---- Initials and numbers -----------------------------------------------------

int nivra::init(bool collect, const std::string& word, const SHebrewSplits& splits, SHebrewFindings* findings) {
  const size_t n = word.size();
  if (n == 2 && is_postroph(At(word, 1)) && is_ot(At(word, 0))) {
    return 1;
  }
  // Matches when everything before the hyphen is prefix letters: with two of them the word has
  // three characters.
  if (n == static_cast<size_t>(splits.count) + 1 && At(word, static_cast<long>(n) - 1) == '-') {
    return 1;
  }
  if (n == 3 && At(word, 1) == '"' && gimatria(std::string{word[0], word[2]})) {
    return 1;
  }
  // Skips a he, with or without an apostrophe, that may stand before a year number.
  size_t start = 0;
  if (At(word, 0) == kHe) {
    start = 1;
    if (At(word, 1) == '\'') {
      start = 2;
    }
  }
  if (n >= 2 && At(word, static_cast<long>(n) - 2) == '"' && At(word, static_cast<long>(start)) == kTav) {
    const uint8_t second = At(word, static_cast<long>(start) + 1);
    const size_t rest = n - start;
    if (second == kResh || second == kShin) {
      const uint8_t c2 = At(word, static_cast<long>(start) + 2);
      const uint8_t c3 = At(word, static_cast<long>(start) + 3);
      const uint8_t c4 = At(word, static_cast<long>(start) + 4);
      // A number from 400 up with resh or shin as its second letter, the quote mark standing
      // before the last letter. Tav, shin, nun, quote, tet has five characters and reads
      // 400+300+50+9 = 759. In the four-character form the quote comes directly after the second
      // letter, and a units letter or a tens letter fit for the end of a word follows.
      if ((rest == 5 && gimatria_tens(c2) && c3 == '"' && gimatria_units(c4)) ||
          (rest == 4 && c2 == '"' && (gimatria_units(c3) || gimatria_tens_sofit(c3)))) {
        return 1;
      }
    }
  }
  bool found = false;
  // The longest prefix is tried first. The size test leaves out a split that would consume the
  // whole word.
  for (int i = splits.count; i >= 0; --i) {
    if (splits.nounLegal[i] == 0 || static_cast<size_t>(i) >= n) {
      continue;
    }
    const std::string rest = word.substr(static_cast<size_t>(i));
    const std::vector<SHebrewAnalysis>& analyses = DictSearch(rest, EHebrewLookup::kInitials);
    if (analyses.empty()) {
      continue;
    }
    if (!collect) {
      return 1;
    }
    found = true;
    for (const SHebrewAnalysis& a : analyses) {
      findings->Add({rest, a.baseForm, a.offset, {a.features[0], a.features[1], a.features[2]}});
    }
  }
  return found ? 1 : 0;
}

// ---- Nouns -------------------------------------------------------------------

void nivra::ShemNetiot(const std::string& word, int codes[9]) {
  codes[0] = HebrewTables::kNoSuffixCode;
  for (size_t k = 1; k <= 8; ++k) {
    codes[k] = 0;
    if (k > word.size()) {
      continue;
    }
    for (int code = 1; code < HebrewTables::kNoSuffixCode; ++code) {
      const HebrewTables::SNounSuffix& suffix = HebrewTables::kNounSuffixes[code];
      if (suffix.length == k && EndsWithLetters(word, suffix.letters, k)) {
        codes[k] = code;
        break;
      }
    }
  }
}

// Looks up a noun candidate with the spelling rules for an initial vav. The list is a copy, so
// changing it does not alter the cached analyses.
int nivra::find_shem(const std::string& candidate, std::vector<SHebrewAnalysis>& analyses) {
  if (At(candidate, 0) == kVav && At(candidate, 1) != kVav) {
    analyses = DictSearch(candidate, EHebrewLookup::kNoun);
    for (SHebrewAnalysis& a : analyses) {
      // A noun written with one vav at its start refuses every prefix letter that has a bit, vav
      // included, because behind a prefix that vav is written twice. In effect it is accepted at
      // split 0.
      a.features[1] |= 0x7Fu;
    }
    return analyses.empty() ? 0 : 1;
  }
  if (At(candidate, 0) == kVav) {
    analyses = DictSearch(candidate, EHebrewLookup::kNoun);
    if (!analyses.empty()) {
      return 1;
    }
    // A double vav may be such a doubled spelling of a noun that the dictionary has with one. The
    // result 2 tells the caller to drop the extra letter from the text it reports.
    analyses = DictSearch(candidate.substr(1), EHebrewLookup::kNoun);
    return analyses.empty() ? 0 : 2;
  }
  analyses = DictSearch(candidate, EHebrewLookup::kNoun);
  return analyses.empty() ? 0 : 1;
}

// Rebuilds a possible base form from a stem and checks it against the suffix. The builder letter
// names what is put back: H adds he, T adds tav, M adds yod and mem, Y adds yod and he, and R
// leaves the stem alone.
bool nivra::TryNounBuilder(bool collect, char builder, const std::string& word, const std::string& stem, int split,
                           int suffix, SHebrewFindings* findings) {
  const uint32_t* t = HebrewTables::kNounSuffixes[suffix].masks;
  std::string candidate = stem;
  switch (builder) {
    case 'H': candidate.push_back(static_cast<char>(kHe)); break;
    case 'T': candidate.push_back(static_cast<char>(kTav)); break;
    case 'M': candidate += {static_cast<char>(kYod), static_cast<char>(kMem)}; break;
    case 'Y': candidate += {static_cast<char>(kYod), static_cast<char>(kHe)}; break;
    default: break;
  }
  std::vector<SHebrewAnalysis> analyses;
  const int found = find_shem(candidate, analyses);
  if (found == 0) {
    return false;
  }
  bool accepted = false;
  for (const SHebrewAnalysis& a : analyses) {
    // A match needs a bit shared by the record, the suffix row and the range that belongs to the
    // builder. The ranges do not overlap, so a record meant for one way of rebuilding cannot
    // confirm another. They also leave out the low ten bits of features[1], which hold prefix
    // restrictions. The same constants choose the builders in shem and must be changed in both
    // places.
    uint32_t matched[3] = {0, 0, 0};
    switch (builder) {
      case 'R':
        matched[1] = a.features[1] & t[1] & 0x0F0FFC00u;
        matched[2] = a.features[2] & t[2] & 0x9EFFFFFFu;
        break;
      case 'H': matched[0] = a.features[0] & t[0] & 0x01FFFBFFu; break;
      case 'T': matched[0] = a.features[0] & t[0] & 0x3E000000u; break;
      case 'M': matched[1] = a.features[1] & t[1] & 0x10000000u; break;
      default: matched[1] = a.features[1] & t[1] & 0xE0000000u; break;
    }
    if ((matched[0] | matched[1] | matched[2]) == 0 || !is_prefix_legal(a, word, split, suffix)) {
      continue;
    }
    if (!collect) {
      return true;
    }
    accepted = true;
    // The stem is in regular shape for the lookup, so the reported text needs its final letter
    // back. The other builders end in he or tav, which have no final form.
    std::string text = builder == 'R' ? WithFinalLast(candidate) : builder == 'M' ? WithFinalLast(candidate) : candidate;
    if (found == 2) {
      text.erase(0, 1);
    }
    findings->Add({text, a.baseForm, a.offset, {matched[0], matched[1], matched[2]}});
  }
  return accepted;
}

// Tries each legal prefix split with each ending length, the longest of both first, and lets the
// builders restore the base form. In a word of six letters, split 1 and an ending of two leave a
// stem of three.
bool nivra::shem(bool collect, const std::string& word, const SHebrewSplits& splits, SHebrewFindings* findings) {
  int codes[9];
  ShemNetiot(word, codes);
  const long n = static_cast<long>(word.size());
  bool any = false;
  for (int i = splits.count; i >= 0; --i) {
    if (splits.nounLegal[i] == 0) {
      continue;
    }
    for (int k = 7; k >= 0; --k) {
      const int c = codes[k];
      if (c == 0) {
        continue;
      }
      const long stemLength = n - i - k;
      // The endings were matched against the whole word and know nothing of the prefix, so in a
      // short word the two can overlap. That shows up as a stem length of zero or less.
      if (stemLength <= 0 || stemLength > 49) {
        continue;
      }
      const std::string stem = word.substr(static_cast<size_t>(i), static_cast<size_t>(stemLength));
      const uint32_t* t = HebrewTables::kNounSuffixes[c].masks;
      const bool yodYod = stem.size() >= 2 && At(stem, static_cast<long>(stem.size()) - 1) == kYod &&
                          At(stem, static_cast<long>(stem.size()) - 2) == kYod;
      const bool suffixVav = HebrewTables::kNounSuffixes[c].length > 0 && HebrewTables::kNounSuffixes[c].letters[0] == kVav;
      const struct {
        char builder;
        bool when;
      } builders[] = {
          {'R', (t[1] & 0x0F0FFC00u) != 0 || (t[2] & 0x9EFFFFFFu) != 0},
          {'H', (t[0] & 0x01FFFBFFu) != 0 && !(stem.size() > 2 && yodYod && suffixVav)},
          {'T', (t[0] & 0x3E000000u) != 0},
          {'M', (t[1] & 0x10000000u) != 0},
          {'Y', (t[1] & 0xE0000000u) != 0},
      };
      for (const auto& b : builders) {
        if (b.when && TryNounBuilder(collect, b.builder, word, stem, i, c, findings)) {
          if (!collect) {
            return true;
          }
          any = true;
        }
      }
    }
  }
  return any;
}

// ---- Verbs -------------------------------------------------------------------

void nivra::PoalFindSuffix(const std::string& w, uint32_t s[7]) {
  const long last = static_cast<long>(w.size()) - 1;
  const uint8_t w1 = At(w, last), w2 = At(w, last - 1), w3 = At(w, last - 2), w4 = At(w, last - 3);
  for (int i = 0; i < 7; ++i) {
    s[i] = 0;
  }
  s[0] = 0x4000;
  switch (w1) {
    case kHe:
      if (w2 == kNun) {
        if (w3 == kYod) {
          s[3] |= 0x10;
          s[2] |= 0x200;
        } else if (w3 == kNun) {
          s[3] |= 0x100000;
        } else {
          s[2] |= 0x200;
          if (w4 == kVav) {
            s[3] |= 0x40000000;
          }
          if (w3 == kVav) {
            s[3] |= 0x80000000;
          }
        }
      } else {
        if (w2 == kTav) {
          s[2] |= 0x8;
        }
        if (w3 == kYod) {
          s[2] |= 0x800000;
        }
      }
      s[1] |= 0x1000;
      break;
    case kVav:
      if (w2 == kNun) {
        if (w3 == kYod) {
          s[3] |= 0x4;
        } else if (w3 == kNun) {
          s[3] |= 0x80000;
        } else {
          s[2] |= 0x100;
        }
      }
      if (w3 == kYod) {
        s[2] |= 0x2000000;
      } else if (w3 == kVav) {
        s[2] |= 0x20000000;
      }
      s[1] |= 0x2000;
      break;
    case kYod:
      if (w2 == kTav) {
        if (w3 == kYod) {
          s[3] |= 0x1;
        } else if (w3 == kTav) {
          s[3] |= 0x20000;
        } else {
          s[2] |= 0x40;
        }
      }
      if (w3 == kYod) {
        s[2] |= 0x1000000;
      } else if (w3 == kVav) {
        s[2] |= 0x20000000;
      }
      s[1] |= 0x400;
      // A form that ends in yod may not be read as having no ending, so the bit set above is taken
      // back.
      s[0] = 0;
      break;
    case kMem:
    case kNun:
      if (w1 == kMem && w2 == kYod) {
        s[2] |= 0x8000;
        if (w4 == kYod) {
          s[3] |= 0x4000000;
        }
      }
      if (w2 == kTav) {
        if (w3 == kYod) {
          s[3] |= 0x2;
        } else if (w3 == kTav) {
          s[3] |= 0x40000;
        } else {
          s[2] |= 0x80;
        }
      }
      break;
    case kTav:
      if (w2 == kYod) {
        s[2] |= 0x20;
      } else if (w2 == kTav) {
        s[2] |= 0x200000;
      } else {
        s[1] |= 0x800;
        if (w2 == kVav) {
          s[2] |= 0x10000;
          if (w4 == kYod) {
            s[3] |= 0x8000000;
          }
        }
      }
      break;
    default:
      break;
  }
  // Depends on the letter before the last alone, so it applies to whatever last letter the switch
  // has seen.
  if (w2 == kYod) {
    s[1] |= 0x400000;
  } else if (w2 == kVav) {
    s[1] |= 0x10000000;
  }
}

// The same scheme for the object pass, with a bit assignment of its own that is compared with
// row.object. Index 0 stays empty, so this pass always needs an ending, and the longest has four
// letters. Vav, tav, vav at the end sets bits for the lengths one, two and three.
void nivra::PoalFindYozeSuffix(const std::string& w, uint32_t o[7]) {
  const long last = static_cast<long>(w.size()) - 1;
  const uint8_t w1 = At(w, last), w2 = At(w, last - 1), w3 = At(w, last - 2), w4 = At(w, last - 3),
                w5 = At(w, last - 4);
  for (int i = 0; i < 7; ++i) {
    o[i] = 0;
  }
  switch (w1) {
    case kHe:
      o[1] = 0x2;
      if (w2 == kYod) {
        o[2] = 0x10;
        if (w4 == kYod) {
          o[3] = 0x100;
        }
      } else if (w2 == kTav) {
        if (w3 == kVav) {
          o[3] = 0x100000;
        }
      } else if (w2 == kVav) {
        o[2] = 0x20000;
        if (w4 == kYod) {
          o[3] = 0x800000;
        }
      } else if (w3 == kYod) {
        o[2] = 0x40;
      }
      break;
    case kVav:
      o[1] = 0x400;
      if (w2 == kYod) {
        o[2] = 0x10;
        if (w4 == kYod) {
          o[3] = 0x100;
        }
      } else if (w2 == kNun) {
        o[2] = 0x1000;
        if (w3 == kTav) {
          o[3] = 0x8000;
          if (w4 == kVav) {
            o[4] = 0x400000;
          }
        } else if (w4 == kYod) {
          o[3] = 0x200;
        }
      } else if (w2 == kTav) {
        o[2] = 0x10000;
        if (w3 == kVav) {
          o[3] = 0x100000;
        }
      } else if (w2 == kHe) {
        o[2] = 0x4;
        if (w3 == kVav) {
          o[3] = 0x40000;
          if (w5 == kYod) {
            o[4] = 0x800000;
          }
        } else if (w4 == kYod) {
          o[3] = 0x80;
        }
      } else if (w3 == kYod) {
        o[2] = 0x40;
      }
      break;
    case kYod:
      o[1] = 0x8;
      if (w2 == kNun) {
        o[2] = 0x1000;
        if (w3 == kTav) {
          if (w4 == kVav) {
            o[4] = 0x200000;
          }
        } else if (w4 == kYod) {
          o[3] = 0x200;
        }
      } else if (w2 == kTav) {
        o[2] = 0x2000;
        if (w3 == kVav) {
          o[3] = 0x80000;
        }
      }
      break;
    case kKaf:
      o[1] = 0x1;
      if (w2 == kTav) {
        o[2] = 0x2000;
        if (w3 == kVav) {
          o[3] = 0x80000;
        }
      } else if (w3 == kYod) {
        o[2] = 0x20;
      }
      break;
    case kMem:
    case kNun:
      o[1] = 0x800;
      if (w2 == kKaf) {
        o[2] = 0x1;
        if (w3 == kYod) {
          o[3] = 0x1000000;
        } else if (w3 == kTav) {
          o[3] = 0x2000;
          if (w4 == kVav) {
            o[4] = 0x80000;
          }
        } else if (w4 == kYod) {
          o[3] = 0x20;
        }
      } else if (w2 == kTav) {
        o[2] = 0x4000;
        if (w3 == kVav) {
          o[3] = 0x100000;
        }
      } else if (w2 == kHe) {
        if (w3 == kYod) {
          o[3] = 0x10;
          if (w5 == kYod) {
            o[4] = 0x100;
          }
        } else if (w3 == kVav && w5 == kYod) {
          o[4] = 0x800000;
        }
      } else if (w3 == kYod) {
        o[2] = 0x40;
      }
      break;
    default:
      break;
  }
}

// Bit i of the mask takes letter i of the form: 0x15 picks the first, third and fifth letters.
// Bits beyond the end of the form are ignored, so the root of a short form can have fewer letters
// than the mask has bits.
std::string nivra::extroot(const std::string& word, uint32_t mask) {
  std::string root;
  const size_t n = std::min<size_t>(word.size(), 8);
  for (size_t i = 0; i < n; ++i) {
    if ((mask & (1u << i)) != 0) {
      root.push_back(word[i]);
    }
  }
  return root;
}

std::vector<SHebrewVerbPattern> nivra::VerbPatterns(const std::string& w) {
  std::vector<SHebrewVerbPattern> out;
  const long n = static_cast<long>(w.size());
  if (n <= 0 || n > 50) {
    return out;
  }
  HebrewPrefixCandidates candidates = findpref(w);
  if (candidates.size() > kMaximumPrefixCandidates) {
    candidates.resize(kMaximumPrefixCandidates);
  }
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t masks[7];
    if (pass == 0) {
      PoalFindSuffix(w, masks);
    } else {
      PoalFindYozeSuffix(w, masks);
    }
    for (const auto& [pattern, length] : candidates) {
      // The rows of a pattern lie together, from its own start up to the start of the next. The
      // starts table therefore needs one closing entry after the last pattern.
      for (int e = HebrewTables::kPrefixPatternStarts[pattern]; e < HebrewTables::kPrefixPatternStarts[pattern + 1]; ++e) {
        const HebrewTables::SConjugation& row = HebrewTables::kConjugations[e];
        // What prefix and body leave over must be the ending. A form of six letters with a prefix
        // of one and a body of three leaves k = 2, so the row has to share a bit with masks[2]. A
        // negative k means that the form is too short for the row.
        const long k = n - length - static_cast<long>(row.body & 0xFFu);
        if (k < 0 || k > 5) {
          continue;
        }
        if (((pass == 0 ? row.subject : row.object) & masks[k]) == 0) {
          continue;
        }
        // The mask is applied to the whole form and not to the part after the prefix, so its bit
        // positions count from the first letter.
        std::string root = extroot(w, row.root & 0xFFu);
        if (!root.empty()) {
          out.push_back({e, std::move(root)});
        }
      }
    }
  }
  return out;
}

bool nivra::isverb(bool collect, const std::string& w, int verbMask, SHebrewFindings* findings) {
  bool any = false;
  for (const SHebrewVerbPattern& pattern : VerbPatterns(w)) {
    const HebrewTables::SConjugation& row = HebrewTables::kConjugations[pattern.row];
    const std::string& root = pattern.root;
    // The classes allowed by the removed particles are tested before the dictionary is asked.
    // Without a prefix the mask is 31, which allows the five lowest classes.
    if ((static_cast<uint32_t>(verbMask) & row.verbClass & 0xFFu) == 0) {
      continue;
    }
    const std::vector<SHebrewAnalysis>& analyses = DictSearch(root, EHebrewLookup::kRoot);
    uint32_t all[4] = {0, 0, 0, 0};
    for (const SHebrewAnalysis& a : analyses) {
      for (int j = 0; j < 4; ++j) {
        all[j] |= a.features[j];
      }
    }
    // Testing the union of the records is enough to know that at least one of them shares a bit
    // with the row. The collecting part below tests them again one by one, to report just those
    // that agree.
    const bool matches = !analyses.empty() && ((row.features[0] & all[0]) | (row.features[1] & all[1]) |
                                               (row.features[2] & all[2]) | (row.features[3] & all[3])) != 0;
    if (!matches) {
      continue;
    }
    if (!collect) {
      return true;
    }
    any = true;
    for (const SHebrewAnalysis& a : analyses) {
      if (((row.features[0] & a.features[0]) | (row.features[1] & a.features[1]) |
           (row.features[2] & a.features[2]) | (row.features[3] & a.features[3])) == 0) {
        continue;
      }
      // Different rows and both passes can lead to the same root and record. The first one is
      // kept, with the feature bits of its own row.
      const bool seen = std::any_of(findings->entries.begin(), findings->entries.end(),
                                    [&](const SHebrewFinding& f) { return f.candidate == root && f.offset == a.offset; });
      if (!seen) {
        findings->Add({root, a.baseForm, a.offset,
                       {row.features[0] & a.features[0], row.features[1] & a.features[1],
                        row.features[2] & a.features[2]}});
      }
    }
  }
  return any;
}

bool nivra::poal(bool collect, const std::string& word, const SHebrewSplits& splits, SHebrewFindings* findings) {
  bool any = false;
  for (int i = splits.count; i >= 0; --i) {
    // The size test keeps substr within the word. A split that consumes the whole word passes an
    // empty form on, for which VerbPatterns has no patterns.
    if (splits.verbMask[i] == 0 || static_cast<size_t>(i) > word.size()) {
      continue;
    }
    if (isverb(collect, word.substr(static_cast<size_t>(i)), splits.verbMask[i], findings)) {
      if (!collect) {
        return true;
      }
      any = true;
    }
  }
  return any;
}

// ---- Word check ----------------------------------------------------------------

int nivra::check_sub_word(const std::string& given, bool skipVerbs, bool skipQuote) {
  ++m_checks;
  if (given.size() > kMaximumCheckedLength) {
    return 1;
  }
  std::string w = given;
  const bool support = std::any_of(w.begin(), w.end(), [](char c) { return is_support(static_cast<uint8_t>(c)); });
  const bool quote = w.find('"') != std::string::npos;
  if (w.find(' ') != std::string::npos) {
    std::string closed;
    for (size_t i = 0; i < w.size(); ++i) {
      // Spaces are accepted just in a word spelled out letter by letter: every even position must
      // hold a character and every odd one a space. Such a word is closed up and checked as usual;
      // any other arrangement is refused.
      if ((i % 2 == 0) == (w[i] == ' ')) {
        return 1;
      }
      if (i % 2 == 0) {
        closed.push_back(w[i]);
      }
    }
    w = closed;
  }
  const SHebrewSplits splits = FindPrefixes(w);
  if (support) {
    if (init(false, w, splits, nullptr) != 0) {
      return 0;
    }
    const auto after = static_cast<size_t>(splits.count);
    // Handles a quote mark right after the prefix, as when a quoted word has a particle in front.
    // The rest is tried as initials first and then as a word with no further prefix, which is what
    // the default splits mean.
    if (quote && !skipQuote && At(w, static_cast<long>(after)) == '"') {
      std::string rest = w.substr(after + 1);
      if (in_inits(rest) > 0) {
        return 0;
      }
      if (!rest.empty() && last_letter_OK(static_cast<uint8_t>(rest.back()))) {
        MakeLastRegular(rest);
        const SHebrewSplits none;
        if (shem(false, rest, none, nullptr) || poal(false, rest, none, nullptr)) {
          return 0;
        }
      }
    }
    return 1;
  }
  // The shape of the last letter must be judged before the next step makes it regular, since
  // afterwards a wrongly written regular letter could not be told from a proper final one.
  if (w.size() <= 1 || !last_letter_OK(static_cast<uint8_t>(w.back()))) {
    return 1;
  }
  MakeLastRegular(w);
  const bool valid = shem(false, w, splits, nullptr) || (!skipVerbs && poal(false, w, splits, nullptr));
  // Removing letters can produce a dictionary match for a form with three equal vavs or yods in a
  // row, so this spelling rule overrides a match.
  return valid && !HasTripleVI(w) ? 0 : 1;
}

int nivra::check_word(const std::string& w, bool skipVerbs, bool skipQuote) {
  int r = check_sub_word(w, skipVerbs, skipQuote);
  // The word is tried as written first, because a closing mark can belong to it, as in an
  // abbreviation. The mark is taken off when that fails.
  if (r != 0 && !w.empty() && (w.back() == '-' || w.back() == '.' || w.back() == '\'')) {
    r = check_sub_word(w.substr(0, w.size() - 1), skipVerbs, skipQuote);
  }
  const size_t s = w.rfind('/');
  if (s == std::string::npos || r == 0) {
    return r;
  }
  if (s == 0 || s + 1 == w.size()) {
    return 1;
  }
  // With a slash the part before it must be valid by itself; the part after it may instead be an
  // alternative ending of the same word.
  if (check_sub_word(w.substr(0, s), skipVerbs, skipQuote) != 0) {
    return 1;
  }
  r = check_sub_word(w.substr(s + 1), skipVerbs, skipQuote);
  for (const HebrewTables::SSlashEnding& ending : HebrewTables::kSlashEndings) {
    if (r == 0) {
      break;
    }
    if (!EndsWithLetters(w, ending.written, ending.writtenLength)) {
      continue;
    }
    // Replaces the written ending, slash included, by the real one and checks the resulting full
    // word. The letter before the slash may have its final shape and now stands inside a word, so
    // it is made regular first. The first ending that gives a valid word settles the result.
    std::string candidate = w.substr(0, w.size() - ending.writtenLength);
    MakeLastRegular(candidate);
    candidate.append(reinterpret_cast<const char*>(ending.real), ending.realLength);
    r = check_sub_word(candidate, skipVerbs, skipQuote);
  }
  return r;
}
