#include "engine/linguistics/corrections/engine/nearest_words_generator.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/linguistics/corrections/engine/edit_distance.h"
#include "engine/linguistics/corrections/engine/keyboard_layouts.h"
#include "engine/linguistics/corrections/engine/nearest_words_index.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "platform/cpu/vector_clones.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace CorrectionsTraceCodes;
using WString = TVO::BaseString<wchar_t>;

namespace {

constexpr int kReadCorrections = 26;
constexpr uint32_t kBufferBytes = 0x100000u;

void ReportComparison(ICorrectionsTrace* trace, const uint16_t* word, int wordLength, const uint16_t* key,
                      int keyLength, int wordDistance, int keyDistance, int total) {
  WString text;
  text.Format(L"Comparison against word: \"%ls\", metaphone: \"%ls\"\nWord "
              L"distance (fact. keyb inc) = %d ;  "
              L"Metaphone distance (fact.) = %d ;  Total = %d\n",
              WideFromUtf16Units(word, wordLength).c_str(),
              WideFromUtf16Units(key, keyLength).c_str(), wordDistance,
              keyDistance, total);
  CorrectionsReport(trace, kNearestWordsComparison, text.c_str());
}

}  // namespace

FastLettersIntersectionCalculator::FastLettersIntersectionCalculator(const CWordsList& words)
    : m_scratch(new uint8_t[kLayoutCodesCount]()) {
  for (const std::vector<uint16_t>& word : words) {
    std::unique_ptr<uint8_t[]> letters(new uint8_t[kLayoutCodesCount]());
    for (const uint16_t u : word) {
      letters[u] = 1;
    }
    m_letters.push_back(std::move(letters));
  }
}

void FastLettersIntersectionCalculator::Count(size_t index, const uint16_t* word, int length, int& distinct,
                                              int& shared) {
  const uint8_t* letters = m_letters[index].get();
  distinct = 0;
  shared = 0;
  for (int i = 0; i < length; ++i) {
    const uint16_t u = word[i];
    if (m_scratch[u] == 0) {
      m_scratch[u] = 1;
      ++distinct;
      shared += letters[u];
    }
  }
  for (int i = 0; i < length; ++i) {
    m_scratch[word[i]] = 0;
  }
}

int FastLettersIntersectionCalculator::GetLettersIntersection(size_t index, const uint16_t* word, int length) {
  int distinct = 0;
  int shared = 0;
  Count(index, word, length, distinct, shared);
  return shared;
}

int FastLettersIntersectionCalculator::CalcNumDifferentLetters(const uint16_t* word, int length) {
  int distinct = 0;
  int shared = 0;
  Count(0, word, length, distinct, shared);
  return distinct;
}

// Everything one run holds; freed when the run ends, also early.
struct CNearestDictionaryWordsGenerator::SRun {
  std::vector<uint16_t> form;
  std::vector<uint16_t> key;
  int L = 0;
  int K = 0;
  int W = 0;
  int maximum = 0;
  int keyboardFactor = 1;
  const uint16_t* codes = nullptr;
  std::unique_ptr<FastLettersIntersectionCalculator> letters;
  std::vector<int32_t> matrix;
  std::vector<CWordsList> buckets;
  bool tracing = false;
};

CNearestDictionaryWordsGenerator::CNearestDictionaryWordsGenerator(CGlossarySearch* search, int32_t nonKeyboardFactor,
                                                                   int32_t phoneticFactor, int32_t keyboardBase,
                                                                   ICorrectionsTrace* trace)
    : CWordsSequenceIterator(search), m_glossary(search), m_nonKeyboardFactor(nonKeyboardFactor),
      m_phoneticFactor(phoneticFactor), m_keyboardBase(keyboardBase), m_metaphone(&CMetaphone::Get()),
      m_sourceLanguage(search != nullptr ? search->SourceLanguageIndex : -1),
      m_codePage(search != nullptr && search->SourceCodePage > 0 ? static_cast<uint32_t>(search->SourceCodePage)
                                                                 : 1252u),
      m_trace(trace) {}

bool CNearestDictionaryWordsGenerator::PassConstFilter(int a, int b, int limit, int bound) {
  const int difference = std::abs(a - b);
  return difference <= limit && difference <= bound;
}

int CNearestDictionaryWordsGenerator::GetWordDistance(const uint16_t* s, int a, const uint16_t* t, int b, int factor,
                                                      int32_t* matrix, int near, const uint16_t* codes) {
  if (codes != nullptr) {
    return editdistance::TypingEditDistanceWithKeyboard(s, a, t, b, near, factor, codes, matrix);
  }
  return factor * editdistance::TypingEditDistance(s, a, t, b, matrix);
}

void CNearestDictionaryWordsGenerator::ReCalculateDynamicDistance(const std::vector<CWordsList>& buckets,
                                                                  int& maximum) {
  int found = 0;
  for (int d = 0; d < maximum && d < static_cast<int>(buckets.size()); ++d) {
    if (!buckets[static_cast<size_t>(d)].empty() && ++found == 3) {
      maximum = d;
      return;
    }
  }
}

void CNearestDictionaryWordsGenerator::AddWordsFromLists(int32_t price, const std::vector<CWordsList>& buckets,
                                                         int maximum, CGeneratedWordsList& out) {
  for (int d = 0; d <= maximum && d < static_cast<int>(buckets.size()); ++d) {
    for (const std::vector<uint16_t>& word : buckets[static_cast<size_t>(d)]) {
      out.push_back(new CGeneratedWordProperties(
          WideFromUtf16Units(word.data(), static_cast<int>(word.size())),
          price + d));
    }
  }
}

void CNearestDictionaryWordsGenerator::GetSeedForms(const WString& word, std::vector<uint16_t>& form,
                                                    std::vector<uint16_t>& key) const {
  // The glossary stores and keys its words folded, so the seed is keyed in
  // its folded form too: equal words get equal keys.
  WString comparison = word;
  if (!m_caseSensitive && m_similar != nullptr) {
    comparison.clear();
    m_similar->TranslateSimilarCharacters(word, comparison);
  }
  WideToUtf16Units(comparison, form);
  key.clear();
  TVO::BaseString<char> narrow;
  TVO::BaseString<char> narrowKey;
  CMetaphoneCache cache;
  WString wideKey;
  if (!comparison.empty() && AllocatePString(comparison, m_codePage, narrow) &&
      m_metaphone->GetMetaphone(narrow, m_sourceLanguage, narrowKey, cache) == 1 &&
      AllocatePWString(narrowKey, m_codePage, wideKey)) {
    WideToUtf16Units(wideKey, key);
  }
}

void CNearestDictionaryWordsGenerator::ProcessPair(SRun& run, const uint16_t* word, int wordLength,
                                                   const uint16_t* key, int keyLength) const {
  const int budget = run.maximum / run.keyboardFactor;
  if (!PassConstFilter(run.L, wordLength, budget, run.L) || !PassConstFilter(run.K, keyLength, budget, run.K)) {
    return;
  }
  int distinct = 0;
  int shared = 0;
  run.letters->Count(0, word, wordLength, distinct, shared);
  if (shared < run.W * 3 / 4 || shared < distinct * 3 / 4) {
    return;
  }
  const int keyDistance =
      m_phoneticFactor * editdistance::TypingEditDistance(key, keyLength, run.key.data(), run.K, run.matrix.data());
  const int wordDistance = GetWordDistance(word, wordLength, run.form.data(), run.L, m_nonKeyboardFactor,
                                           run.matrix.data(), run.keyboardFactor, run.codes);
  const int total = keyLength > 0 ? wordDistance + keyDistance : 2 * wordDistance;
  if (total > run.maximum || total == 0) {
    return;
  }
  if (run.tracing) {
    ReportComparison(m_trace, word, wordLength, key, keyLength, wordDistance, keyDistance, total);
  }
  CWordsList& bucket = run.buckets[static_cast<size_t>(total)];
  bucket.emplace_back(word, word + wordLength);
  if (bucket.size() == 1) {
    ReCalculateDynamicDistance(run.buckets, run.maximum);
  }
}

bool CNearestDictionaryWordsGenerator::KeysMatchLoadedRules() {
  if (m_keysMatch >= 0) {
    return m_keysMatch == 1;
  }
  std::string recorded;
  if (m_glossary != nullptr && m_glossary->GetInstalledGlossary() != nullptr) {
    // A glossary taken over from the content map has not read its header
    // yet: its file tells.
    IBFileReader* file = m_glossary->GetFileReader();
    recorded = m_glossary->GetInstalledGlossary()->GetPhoneticRules([file] {
      unsigned char field[1 + TVDFormat::kMaxPhoneticRulesLength] = {};
      if (file == nullptr ||
          file->ReadAt(TVDFormat::kOffsetPhoneticRules, field, sizeof field) != static_cast<int>(sizeof field)) {
        return std::string();
      }
      return TVDFormat::DecodePhoneticRules(field);
    });
  }
  std::string loaded;
  if (!m_metaphone->GetRulesVersion(m_sourceLanguage, loaded)) {
    loaded.clear();
  }
  m_keysMatch = recorded == loaded ? 1 : 0;
  if (m_keysMatch == 0) {
    const WString title = m_glossary != nullptr ? m_glossary->WideTitle : WString();
    WString was;
    WString now;
    for (const char c : recorded) was.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    for (const char c : loaded) now.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    CorrectionsReport(m_trace, kPhoneticRulesMismatch, title.c_str(), was.c_str(), now.c_str());
  }
  return m_keysMatch == 1;
}

void CNearestDictionaryWordsGenerator::GenerateWords(const WString& word, int32_t price, IBSTransContext* context,
                                                     CGeneratedWordsList& out) {
  if (!HasWordsSequence() || !KeysMatchLoadedRules()) {
    return;
  }
  SRun run;
  GetSeedForms(word, run.form, run.key);
  run.L = static_cast<int>(run.form.size());
  run.K = static_cast<int>(run.key.size());
  const int bucketCount = (m_nonKeyboardFactor + m_phoneticFactor) * run.L / 2;
  if (run.L == 0 || bucketCount <= 0) {
    return;
  }
  run.maximum = bucketCount - 1;
  run.buckets.resize(static_cast<size_t>(bucketCount));
  run.keyboardFactor = std::max(1, m_keyboardBase * m_nonKeyboardFactor / (m_nonKeyboardFactor + m_phoneticFactor));
  run.codes = GetQwertyCharacterLayoutCodes(m_sourceLanguage);
  run.W = CNearestWordsIndex::CountDistinct(run.form.data(), run.L);
  // The length filters keep every compared word within twice the seed's
  // form and every key within twice its key, so one matrix fits all.
  const size_t M = static_cast<size_t>(std::max(run.L, run.K));
  run.matrix.assign((M + 1) * (2 * M + 2), 0);
  run.tracing = TraceActive(kNearestWordsHeader, m_trace);
  if (run.tracing) {
    WString text;
    text.Format(L"\nNearest dictionary words:\n========================\ngiven "
                L"word = \"%ls\" ;  given metaphone = "
                L"\"%ls\"\nkeyb factor = %d ;  non-keyb factor = %d ;  "
                L"metaphone factor = %d\n",
                word.c_str(), WideFromUtf16Units(run.key.data(), run.K).c_str(),
                run.keyboardFactor, m_nonKeyboardFactor, m_phoneticFactor);
    CorrectionsReport(m_trace, kNearestWordsHeader, text.c_str());
  }

  if (m_useIndex && CanUseIndex(run)) {
    const std::shared_ptr<const CNearestWordsIndex> index = GetWordsIndex();
    GenerateFromIndex(run, *index, price, context, out);
    return;
  }
  run.letters = std::make_unique<FastLettersIntersectionCalculator>(CWordsList{run.form, run.key});
  const bool finished = StreamPairs(
      [&](const uint16_t* entry, int wordLength, const uint16_t* key, int keyLength) {
        ProcessPair(run, entry, wordLength, key, keyLength);
      },
      [&] { return context == nullptr || !context->IsTimeToStop(); });
  if (!finished) {
    return;
  }
  AddWordsFromLists(price, run.buckets, run.maximum, out);
}

bool CNearestDictionaryWordsGenerator::StreamPairs(const CPairVisitor& onPair, const std::function<bool()>& onChunk) {
  // The buffer's unit 0 stays 0: the "unit before" the first word.
  uint16_t* buffer = GetBuffer();
  unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer);
  buffer[0] = 0;
  uint32_t held = 2;
  uint64_t offset = 0;
  uint64_t remaining = GetSequenceSize();
  while (remaining > 0) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(remaining, kBufferBytes - held));
    const uint32_t got = want == 0 ? 0 : ReadChunk(offset, held, want, kReadCorrections);
    if (got == 0) {
      return true;
    }
    held += got;
    const uint32_t units = held / 2;
    uint32_t zeros = 0;
    for (uint32_t i = 1; i < units; ++i) {
      zeros += buffer[i] == 0 ? 1u : 0u;
    }
    uint32_t pairs = zeros / 2;
    if (pairs == 0) {
      return true;
    }
    uint32_t at = 1;
    while (pairs-- > 0) {
      const uint16_t* entry = buffer + at;
      int wordLength = 0;
      while (entry[wordLength] != 0) {
        ++wordLength;
      }
      const uint16_t* key = entry + wordLength + 1;
      int keyLength = 0;
      while (key[keyLength] != 0) {
        ++keyLength;
      }
      if (wordLength > 0) {
        onPair(entry, wordLength, key, keyLength);
      }
      at += static_cast<uint32_t>(wordLength + keyLength + 2);
    }
    if (!onChunk()) {
      return false;
    }
    // The bytes after the last complete pair go just after the leading 0.
    const uint32_t used = at * 2;
    std::memmove(bytes + 2, bytes + used, held - used);
    held = 2 + (held - used);
    offset += got;
    remaining -= got;
  }
  return true;
}

// A measured word: its place in the stream, its total distance, and the
// smallest running maximum that admits it (the total, or more when the
// length filters ask for a larger budget, as for keyless words).
struct CNearestDictionaryWordsGenerator::SFound {
  uint32_t id = 0;
  int total = 0;
  int admit = 0;
  int wordDistance = 0;
  int keyDistance = 0;
};

std::shared_ptr<const CNearestWordsIndex> CNearestDictionaryWordsGenerator::GetWordsIndex() {
  auto build = [this] {
    auto index = std::make_shared<CNearestWordsIndex>();
    index->Reserve(GetSequenceSize());
    int checks = 0;
    StreamPairs([&](const uint16_t* word, int wordLength, const uint16_t* key,
                    int keyLength) { index->Add(word, wordLength, key, keyLength); },
                [&] {
                  ++checks;
                  return true;
                });
    index->SetStopChecks(checks);
    index->Finish();
    return std::shared_ptr<const CNearestWordsIndex>(std::move(index));
  };
  CLookupFileAttributes* installed = m_glossary != nullptr ? m_glossary->GetInstalledGlossary() : nullptr;
  if (installed != nullptr) {
    return installed->GetNearestWordsIndex(build);
  }
  if (m_ownIndex == nullptr) {
    m_ownIndex = build();
  }
  return m_ownIndex;
}

// The index's bounds hold for non-negative factors and for seeds without a
// zero unit (which the distances read as the unit before the first). A
// trace asked by the caller lists every comparison, so it streams; the log
// gets the comparisons of the words measured within reach.
bool CNearestDictionaryWordsGenerator::CanUseIndex(const SRun& run) const {
  if (m_trace != nullptr || m_nonKeyboardFactor < 0 || m_phoneticFactor < 0 || run.keyboardFactor < 0) {
    return false;
  }
  const auto hasZero = [](const std::vector<uint16_t>& units) {
    return std::find(units.begin(), units.end(), uint16_t{0}) != units.end();
  };
  return !hasZero(run.form) && !hasZero(run.key);
}

namespace {

// What a node costs when no string below it may be proposed.
constexpr int kBeyondEveryLimit = 1 << 24;

// Keys at most this far from the seed's key minus one are looked up in the
// index's key tree; the words of farther keys are walked in its word tree
// with the limit lowered by their key distance.
constexpr int kKeyNeighbourhood = 2;

// A round of the index walk that took more steps than the index's entries
// divided by this is followed by a scan of the entries, not a wider walk.
constexpr size_t kScanShare = 4;

// One seed's side of the distance tables (edit_distance.h), worked out
// once so that a row costs one pass over the seed: row d of a string s
// follows from row d - 1, s_d and s_{d-1}. Near and far costs with layout
// codes give the keyboard distance; no codes and both costs 1 the typing
// distance.
struct SRowStepper {
  SRowStepper(const uint16_t* seed, int seedLength, int nearCost, int farCost, const uint16_t* layoutCodes)
      : t(seed), length(seedLength), near(nearCost), far(farCost), codes(layoutCodes),
        unpairedT(static_cast<size_t>(seedLength) + 1, farCost),
        diagonalCosts(kCodes * (static_cast<size_t>(seedLength) + 1), farCost),
        seedBits(static_cast<size_t>(seedLength)) {
    const size_t width = static_cast<size_t>(length) + 1;
    for (int j = 0; j < length; ++j) {
      seedBits[static_cast<size_t>(j)] = CNearestWordsIndex::UnitBit(t[j]);
    }
    for (int j = 1; j <= length; ++j) {
      unpairedT[static_cast<size_t>(j)] =
          editdistance::AreKeyboardNeighbours(t[j - 1], j >= 2 ? t[j - 2] : 0, codes) ? near : far;
      const int code = Code(t[j - 1]);
      for (size_t c = 0; c < kCodes; ++c) {
        diagonalCosts[c * width + static_cast<size_t>(j)] =
            editdistance::AreLayoutCodesNeighbours(static_cast<int>(c), code) ? near : far;
      }
    }
  }

  // Layout codes are below 256 (keyboard_layouts.h); any other counts as
  // no key.
  static constexpr size_t kCodes = 256;
  int Code(uint16_t unit) const { return codes != nullptr && codes[unit] < kCodes ? codes[unit] : 0; }

  // Fills row (length + 1 entries) for s_d = u (code cu) after s_{d-1} = p
  // (code cp); returns its smallest entry.
  int32_t Step(const int32_t* previous, int32_t* row, int d, uint16_t u, int cu, uint16_t p, int cp) const {
    const int32_t unpairedS = editdistance::AreLayoutCodesNeighbours(cp, cu) ? near : far;
    const int32_t* unpaired = unpairedT.data();
    const int32_t* diagonalCost = diagonalCosts.data() + static_cast<size_t>(cu) * (static_cast<size_t>(length) + 1);
    int32_t left = far * d;
    row[0] = left;
    int32_t smallest = left;
    uint16_t before = 0;  // t_{j-1}
    for (int j = 1; j <= length; ++j) {
      const uint16_t tj = t[j - 1];
      int32_t best = previous[j] + unpairedS;
      const int32_t fromLeft = left + unpaired[j];
      best = fromLeft < best ? fromLeft : best;
      int32_t diagonal = previous[j - 1];
      if (u != tj && !(p == tj && u == before)) {
        diagonal += diagonalCost[j];
      }
      best = diagonal < best ? diagonal : best;
      row[j] = best;
      left = best;
      smallest = best < smallest ? best : smallest;
      before = tj;
    }
    return smallest;
  }

  // The distance of s (a units) to the seed, or a number above bound as
  // soon as a row shows it must exceed bound.
  int Distance(const uint16_t* s, int a, int bound, std::vector<int32_t>& rows) const {
    const size_t width = static_cast<size_t>(length) + 1;
    rows.resize(2 * width);
    int32_t* previous = rows.data();
    int32_t* row = rows.data() + width;
    for (int j = 0; j <= length; ++j) {
      previous[j] = far * j;
    }
    uint16_t p = 0;
    int cp = Code(0);
    for (int i = 1; i <= a; ++i) {
      const int cu = Code(s[i - 1]);
      if (Step(previous, row, i, s[i - 1], cu, p, cp) > bound) {
        return bound + 1;
      }
      std::swap(previous, row);
      p = s[i - 1];
      cp = cu;
    }
    return previous[length];
  }

  const uint16_t* t;
  int length;
  int near;
  int far;
  const uint16_t* codes;
  std::vector<int32_t> unpairedT;
  std::vector<int32_t> diagonalCosts;  // kCodes rows of the seed's width
  std::vector<uint64_t> seedBits;      // CNearestWordsIndex::UnitBit of each seed unit
};

// Whether a string at or below node, whose prefix has the given row, may
// cost at most most (see WalkTree). Past row entry j the seed's last L - j
// units are still to be paired: each of them left unpaired costs at least
// lengthStep, and so does each that no unit to come can pair at no cost.
// A unit of the seed pairs freely only with an equal unit or, as the second
// half of a swap, with the unit before it, which for the first unit to come
// is the node's own: a seed unit whose bit is in neither available (the
// bits of the units of the strings below) nor the node's unit costs at
// least lengthStep. Both counts bound the cost to come; the larger serves.
bool MayEndWithin(const int32_t* row, int L, const CPrefixTree::SNode& node, int lengthStep, int most,
                  const uint64_t* seedBits, uint64_t available) {
  // Row entries from first to last leave as many seed units as the node's
  // strings may still have; before first more, after last fewer.
  const int first = node.longest == CPrefixTree::kMoreUnits ? 0 : std::max(0, L - node.longest);
  const int last = L - node.shortest;
  available |= CNearestWordsIndex::UnitBit(node.unit);
  int unpairable = 0;
  for (int j = L; j >= 0; --j) {
    if (j < L && (available & seedBits[j]) == 0) {
      ++unpairable;
    }
    const int gap = j < first ? first - j : (j > last ? j - last : 0);
    if (row[j] + static_cast<int64_t>(lengthStep) * std::max(gap, unpairable) <= most) {
      return true;
    }
  }
  return false;
}

// The seed's distinct units, for the shared-letter filter: a word passes
// when the seed units it holds are at least three quarters of the seed's
// distinct units and of its own.
struct SSeedLetters {
  SSeedLetters(const std::vector<uint16_t>& form, int distinct)
      : mask(CNearestWordsIndex::MaskOf(form.data(), static_cast<int>(form.size()))), units(form), count(distinct) {
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
  }

  bool Holds(uint16_t unit) const {
    return (mask & CNearestWordsIndex::UnitBit(unit)) != 0 && std::binary_search(units.begin(), units.end(), unit);
  }

  // Whether a word with this many distinct units the seed lacks may still
  // pass: it holds at most all the seed's units, and holding more never
  // makes it fail.
  bool MayPass(int foreign) const { return count >= (count + foreign) * 3 / 4; }

  uint64_t mask;
  std::vector<uint16_t> units;
  int count;
};

// Calls onNode(node, depth, distance) for every node of tree whose prefix
// may still lead within limit() (read at every node, as it may fall) less
// what every string below the node costs besides (nodeCost(node)): no
// deeper than deepest, and some string at or below it that may cost no
// more than the limit. A string through row entry j still has to pair the
// seed's last L - j units with its own remaining ones, each unit left
// unpaired costing at least lengthStep; the node's shortest and longest
// strings bound how many remain. The distance is the prefix's own, the
// last entry of its row.
// With letters, a prefix that already holds too many units the seed lacks
// for the shared-letter filter skips every string below it. Returns the
// rows it stepped.
template <typename Limit, typename NodeCost, typename UnitsBelow, typename OnNode>
size_t WalkTree(const CPrefixTree& tree, const SRowStepper& stepper, int deepest, int lengthStep, const Limit& limit,
                const NodeCost& nodeCost, const UnitsBelow& unitsBelow, const SSeedLetters* letters,
                const OnNode& onNode, const CNearestWordsIndex::SKeySpan* spans = nullptr) {
  const int L = stepper.length;
  const size_t width = static_cast<size_t>(L) + 1;
  deepest = std::min(deepest, static_cast<int>(tree.MaxDepth()));
  if (deepest <= 0) {
    return 0;
  }
  std::vector<int32_t> rows(static_cast<size_t>(deepest + 1) * width);
  for (int j = 0; j <= L; ++j) {
    rows[static_cast<size_t>(j)] = stepper.far * j;
  }
  // The unit and layout code at each depth of the current path; depth 0
  // holds the unit before the first.
  std::vector<uint16_t> pathUnit(static_cast<size_t>(deepest) + 1, 0);
  std::vector<int> pathCode(static_cast<size_t>(deepest) + 1, stepper.Code(0));
  // The distinct units the seed lacks among the path's first d.
  std::vector<int> foreign(static_cast<size_t>(deepest) + 1, 0);
  // The block being walked at each depth: the next child and the end.
  std::vector<uint32_t> next(static_cast<size_t>(deepest) + 1, 0);
  std::vector<uint32_t> last(static_cast<size_t>(deepest) + 1, 0);
  next[1] = tree.Root().children;
  last[1] = tree.Root().children + tree.Root().childCount;
  size_t steps = 0;
  for (int d = 1; d > 0;) {
    const size_t at = static_cast<size_t>(d);
    // All nodes of a block have one depth: a block too deep is left whole.
    if (next[at] == last[at] || (d > L && lengthStep * (d - L) > limit())) {
      --d;
      continue;
    }
    const uint32_t k = next[at]++;
    const CPrefixTree::SNode& node = tree.Node(k);
    const int cu = stepper.Code(node.unit);
    int32_t* row = rows.data() + at * width;
    ++steps;
    // What the strings below cost besides is asked only of a row that the
    // limit alone admits.
    const int32_t smallest = stepper.Step(row - width, row, d, node.unit, cu, pathUnit[at - 1], pathCode[at - 1]);
    const int bound = limit();
    if (smallest > bound) {
      continue;
    }
    const int most = bound - nodeCost(k);
    if (smallest > most ||
        !MayEndWithin(row, L, node, lengthStep, most, stepper.seedBits.data(), unitsBelow(k))) {
      continue;
    }
    if (letters != nullptr) {
      int lacking = foreign[at - 1];
      if (!letters->Holds(node.unit) &&
          std::find(pathUnit.begin() + 1, pathUnit.begin() + static_cast<std::ptrdiff_t>(at), node.unit) ==
              pathUnit.begin() + static_cast<std::ptrdiff_t>(at)) {
        if (!letters->MayPass(++lacking)) {
          continue;
        }
      }
      foreign[at] = lacking;
    }
    pathUnit[at] = node.unit;
    pathCode[at] = cu;
    onNode(k, d, static_cast<int>(row[L]));
    if (node.childCount > 0 && d < deepest) {
      // The walk comes back to the next sibling after this node's strings:
      // its children's block, far behind them, is fetched meanwhile.
      if (next[at] < last[at]) {
        __builtin_prefetch(&tree.Node(tree.Node(next[at]).children));
        if (spans != nullptr) {
          __builtin_prefetch(spans + tree.Node(next[at]).children);
        }
      }
      ++d;
      next[at + 1] = node.children;
      last[at + 1] = node.children + node.childCount;
    }
  }
  return steps;
}

}  // namespace

// Every word of total distance up to the limit that passes the streaming
// walk's fixed filters. Costs are never negative, so a string costs at
// least the smallest entry of any row on its way: a prefix whose row lies
// wholly beyond what its words may cost skips every word below it. Three
// walks share the work, each word met by one of them: the keys near the
// seed's key with the words of each key measured alone, the words with
// farther keys (whose word distance may be at most the limit less their
// key distance), and the words without a key (which count their word
// distance twice).
//
// Once three words of different totals t1 < t2 < t3 are found whose length
// filters pass at their own totals, the walk's answer lies within t3: the
// streaming walk admits all three unless its maximum has fallen below t3
// already, so its final maximum is at most t3. The limit then falls to t3,
// but never below floor. Returns the limit reached; found holds every word
// within it (and some farther ones met before it fell).
TVO_VECTOR_CLONES("popcnt", "default")
int CNearestDictionaryWordsGenerator::CollectFromIndex(SRun& run, const CNearestWordsIndex& index, int limit,
                                                       int floor, std::vector<SFound>& found, size_t& steps) const {
  const int L = run.L;
  const int K = run.K;
  const int step = run.codes != nullptr ? std::min(run.keyboardFactor, m_nonKeyboardFactor) : m_nonKeyboardFactor;
  const SRowStepper words(run.form.data(), L, run.keyboardFactor, m_nonKeyboardFactor, run.codes);
  const SRowStepper keys(run.key.data(), K, 1, 1, nullptr);
  const SSeedLetters seed(run.form, run.W);
  const uint64_t seedMask = seed.mask;
  const int seedLetters = run.W;
  int clean[3] = {0, 0, 0};
  int cleanCount = 0;

  // The shared-letter filter: the distinct units of the word that the seed
  // holds, bounded first by the masks.
  const auto passesLetters = [&](uint32_t id) {
    const CNearestWordsIndex::SEntry& entry = index.Entry(id);
    const int distinct = static_cast<int>(entry.distinct);
    const int seedOnly = std::popcount(seedMask & ~entry.mask);
    const int wordOnly = std::popcount(entry.mask & ~seedMask);
    if (seedLetters - seedOnly < seedLetters * 3 / 4 || distinct - wordOnly < distinct * 3 / 4) {
      return false;
    }
    const uint16_t* word = index.Word(id);
    const int length = index.WordLength(id);
    int shared = 0;
    for (int i = 0; i < length; ++i) {
      if (!seed.Holds(word[i])) {
        continue;
      }
      int before = 0;
      while (before < i && word[before] != word[i]) {
        ++before;
      }
      shared += before == i ? 1 : 0;
    }
    return shared >= seedLetters * 3 / 4 && shared >= distinct * 3 / 4;
  };
  // A word that passed every filter: kept when within the limit, and the
  // limit lowered by the words whose own totals admit them.
  const auto consider = [&](uint32_t id, int wordDistance, int keyDistance) {
    const int keyLength = index.KeyLength(id);
    const int total = keyLength > 0 ? wordDistance + keyDistance : 2 * wordDistance;
    if (total == 0 || total > limit) {
      return;
    }
    const int lengthGap = std::abs(L - index.WordLength(id));
    const int keyGap = std::abs(K - keyLength);
    const int admit = std::max({total, run.keyboardFactor * lengthGap, run.keyboardFactor * keyGap});
    found.push_back(SFound{id, total, admit, wordDistance, keyDistance});
    if (admit != total || (cleanCount == 3 && total >= clean[2])) {
      return;
    }
    int at = 0;
    while (at < cleanCount && clean[at] < total) {
      ++at;
    }
    if (at < cleanCount && clean[at] == total) {
      return;
    }
    for (int i = std::min(cleanCount, 2); i > at; --i) {
      clean[i] = clean[i - 1];
    }
    clean[at] = total;
    cleanCount = std::min(cleanCount + 1, 3);
    if (cleanCount == 3) {
      limit = std::min(limit, std::max(floor, clean[2]));
    }
  };
  std::vector<int32_t> scratch;
  const auto noCost = [](size_t) { return 0; };
  const auto anyUnits = [](size_t) { return ~uint64_t{0}; };
  const auto keyedUnits = [&index](size_t k) { return index.KeySpan(k).units; };
  // The keys below a node of the keyed words differ from the seed's key in
  // at least their length difference, and in every seed key unit that none
  // of them holds; the walk's limit already counts kKeyNeighbourhood.
  std::vector<uint32_t> seedKeyBits(static_cast<size_t>(K));
  for (int j = 0; j < K; ++j) {
    seedKeyBits[static_cast<size_t>(j)] = CNearestWordsIndex::KeyUnitBit(run.key[static_cast<size_t>(j)]);
  }
  const auto keyCost = [&](size_t k) {
    const CNearestWordsIndex::SKeySpan& span = index.KeySpan(k);
    // A word below holds at most the seed units whose bits the words
    // below hold: too few of them, and none passes the shared-letter test.
    if (seedLetters - std::popcount(seedMask & ~span.units) < seedLetters * 3 / 4) {
      return kBeyondEveryLimit;
    }
    int gap = K < span.shortest ? span.shortest - K : 0;
    if (span.longest < 0xFF && K > span.longest) {
      gap = K - span.longest;
    }
    int missing = 0;
    for (const uint32_t bit : seedKeyBits) {
      missing += (span.mask & bit) == 0 ? 1 : 0;
    }
    return m_phoneticFactor * std::max(0, std::max(gap, missing) - kKeyNeighbourhood);
  };

  // A seed without a key meets only words without one. Key lengths stay
  // within twice the seed's key, word lengths within twice the seed.
  if (K > 0) {
    const int nearKeys = kKeyNeighbourhood - 1;
    steps += WalkTree(index.Keys(), keys, 2 * K, 1, [&] { return nearKeys; }, noCost, anyUnits, nullptr, [&](size_t k, int, int keySteps) {
      if (keySteps > nearKeys) {
        return;
      }
      const int keyDistance = m_phoneticFactor * keySteps;
      for (const uint32_t* id = index.Keys().IdsBegin(k); id != index.Keys().IdsEnd(k); ++id) {
        const int length = index.WordLength(*id);
        const int bound = limit - keyDistance;
        if (length > 2 * L || bound < 0 || !passesLetters(*id)) {
          continue;
        }
        const int wordDistance = words.Distance(index.Word(*id), length, bound, scratch);
        if (wordDistance <= bound) {
          consider(*id, wordDistance, keyDistance);
        }
      }
    });
    const int keyFloor = m_phoneticFactor * kKeyNeighbourhood;
    steps += WalkTree(index.KeyedWords(), words, 2 * L, step, [&] { return limit - keyFloor; }, keyCost, keyedUnits, &seed,
             [&](size_t k, int, int wordDistance) {
               const CPrefixTree& tree = index.KeyedWords();
               for (const uint32_t* id = tree.IdsBegin(k); id != tree.IdsEnd(k); ++id) {
                 const size_t place = tree.PlaceOf(id);
                 const int keyLength = index.KeyLengthAtPlace(place);
                 const int keyGap = std::abs(K - keyLength);
                 if (keyGap > K || wordDistance + m_phoneticFactor * keyGap > limit) {
                   continue;
                 }
                 const int keySteps = editdistance::TypingEditDistance(index.KeyAtPlace(place), keyLength,
                                                                       run.key.data(), K, run.matrix.data());
                 if (keySteps < kKeyNeighbourhood || wordDistance + m_phoneticFactor * keySteps > limit ||
                     !passesLetters(*id)) {
                   continue;
                 }
                 consider(*id, wordDistance, m_phoneticFactor * keySteps);
               }
             }, index.KeySpans());
  }
  steps += WalkTree(index.KeylessWords(), words, 2 * L, step, [&] { return limit / 2; }, noCost, anyUnits, &seed,
           [&](size_t k, int, int wordDistance) {
    for (const uint32_t* id = index.KeylessWords().IdsBegin(k); id != index.KeylessWords().IdsEnd(k); ++id) {
      if (2 * wordDistance <= limit && passesLetters(*id)) {
        consider(*id, wordDistance, m_phoneticFactor * K);
      }
    }
  });
  return limit;
}

void CNearestDictionaryWordsGenerator::ScanIndex(SRun& run, const CNearestWordsIndex& index, int32_t price,
                                                 CGeneratedWordsList& out) const {
  run.letters = std::make_unique<FastLettersIntersectionCalculator>(CWordsList{run.form, run.key});
  for (uint32_t id = 0; id < index.Size(); ++id) {
    ProcessPair(run, index.Word(id), index.WordLength(id), index.Key(id), index.KeyLength(id));
  }
  AddWordsFromLists(price, run.buckets, run.maximum, out);
}

// The streaming walk admits a word when its total is within the running
// maximum and the length filters pass at that maximum; the maximum only
// falls, to the third smallest total admitted. So the words of totals up to
// a limit T, replayed in stream order, give the walk's answer whenever (a)
// each of them that the walk could ever admit is admitted by any maximum of
// T or more, and (b) the replay's maximum ends at T or below: words beyond
// T can then only have moved the maximum while it stayed above T. The limit
// grows until both hold; at the initial maximum they always do.
void CNearestDictionaryWordsGenerator::GenerateFromIndex(SRun& run, const CNearestWordsIndex& index, int32_t price,
                                                         IBSTransContext* context, CGeneratedWordsList& out) const {
  for (int check = 0; check < index.StopChecks(); ++check) {
    if (context != nullptr && context->IsTimeToStop()) {
      return;
    }
  }
  const int initial = run.maximum;
  const int step = run.codes != nullptr ? std::min(run.keyboardFactor, m_nonKeyboardFactor) : m_nonKeyboardFactor;
  const int grow = std::max(1, 2 * step);
  // Most one-edit seeds end between four and eight of the cheapest edits;
  // a first limit of eight falls to the third total found during the walk
  // and spares most seeds a second round.
  int limit = std::min(initial, std::max(1, 8 * step));
  int floor = 0;
  std::vector<SFound> found;
  std::vector<SFound> admitted;
  std::vector<char> filled(static_cast<size_t>(initial) + 1);
  size_t steps = 0;
  for (;;) {
    // A walk that stepped through a good share of the index will cost more
    // at a larger limit than measuring the entries one by one.
    if (steps * kScanShare >= index.Size()) {
      ScanIndex(run, index, price, out);
      return;
    }
    found.clear();
    steps = 0;
    const int reached = CollectFromIndex(run, index, limit, floor, found, steps);
    found.erase(std::remove_if(found.begin(), found.end(), [reached](const SFound& w) { return w.total > reached; }),
                found.end());
    int needed = reached;
    for (const SFound& word : found) {
      if (word.admit <= initial) {
        needed = std::max(needed, word.admit);
      }
    }
    if (needed > reached) {
      floor = needed;
      limit = std::max(limit, needed);
      continue;
    }
    std::sort(found.begin(), found.end(), [](const SFound& a, const SFound& b) { return a.id < b.id; });
    std::fill(filled.begin(), filled.end(), 0);
    admitted.clear();
    int maximum = initial;
    for (const SFound& word : found) {
      if (word.admit > maximum) {
        continue;
      }
      admitted.push_back(word);
      if (run.tracing) {
        ReportComparison(m_trace, index.Word(word.id), index.WordLength(word.id), index.Key(word.id),
                         index.KeyLength(word.id), word.wordDistance, word.keyDistance, word.total);
      }
      if (filled[static_cast<size_t>(word.total)] == 0) {
        filled[static_cast<size_t>(word.total)] = 1;
        int seen = 0;
        for (int d = 0; d < maximum; ++d) {
          if (filled[static_cast<size_t>(d)] != 0 && ++seen == 3) {
            maximum = d;
            break;
          }
        }
      }
    }
    if (maximum <= reached || reached >= initial) {
      std::stable_sort(admitted.begin(), admitted.end(),
                       [](const SFound& a, const SFound& b) { return a.total < b.total; });
      for (const SFound& word : admitted) {
        if (word.total <= maximum) {
          out.push_back(new CGeneratedWordProperties(
              WideFromUtf16Units(index.Word(word.id),
                                 index.WordLength(word.id)),
              price + word.total));
        }
      }
      return;
    }
    // Far seeds widen by half at a time, so they take few rounds.
    const int from = std::max(limit, reached);
    limit = std::min(initial, from + std::max(grow, from / 2));
  }
}
