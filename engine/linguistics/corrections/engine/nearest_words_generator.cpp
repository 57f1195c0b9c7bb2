#include "engine/linguistics/corrections/engine/nearest_words_generator.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/tvd/section_table.h"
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
    recorded = m_glossary->GetInstalledGlossary()->GetPhoneticRules();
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
  run.letters = std::make_unique<FastLettersIntersectionCalculator>(CWordsList{run.form, run.key});
  run.W = run.letters->CalcNumDifferentLetters(run.form.data(), run.L);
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
    int checks = 0;
    StreamPairs([&](const uint16_t* word, int wordLength, const uint16_t* key,
                    int keyLength) { index->Add(word, wordLength, key, keyLength); },
                [&] {
                  ++checks;
                  return true;
                });
    index->SetStopChecks(checks);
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

// Every word of total distance up to limit that passes the streaming
// walk's fixed filters. A word is measured only when cheap lower bounds
// allow it: each unit one string holds and the other lacks costs at least
// one priced step, as does each unit of length difference; a key length
// difference costs the phonetic factor per unit. The mask bounds count bits
// for every entry: built also for processors with a popcount instruction,
// one chosen at load time.
TVO_VECTOR_CLONES("popcnt", "default")
void CNearestDictionaryWordsGenerator::CollectFromIndex(SRun& run, const CNearestWordsIndex& index, int limit,
                                                        std::vector<SFound>& found) const {
  const int step = run.codes != nullptr ? std::min(run.keyboardFactor, m_nonKeyboardFactor) : m_nonKeyboardFactor;
  const uint64_t seedMask = CNearestWordsIndex::MaskOf(run.form.data(), run.L);
  const int seedLetters = run.W;
  const int lastLength = std::min(2 * run.L, CNearestWordsIndex::kLongWords);
  for (int groupLength = 1; groupLength <= lastLength; ++groupLength) {
    const bool longGroup = groupLength == CNearestWordsIndex::kLongWords;
    if (!longGroup && step * std::abs(run.L - groupLength) > limit) {
      continue;
    }
    for (const CNearestWordsIndex::SEntry& entry : index.Group(groupLength)) {
      const int wordLength = longGroup ? index.WordLength(entry.id) : groupLength;
      const int keyLength = static_cast<int>(entry.keyLength);
      const int lengthGap = std::abs(run.L - wordLength);
      const int keyGap = std::abs(run.K - keyLength);
      if (lengthGap > run.L || keyGap > run.K) {
        continue;
      }
      const int seedOnly = std::popcount(seedMask & ~entry.mask);
      const int wordOnly = std::popcount(entry.mask & ~seedMask);
      const int distinct = static_cast<int>(entry.distinct);
      if (seedLetters - seedOnly < seedLetters * 3 / 4 || distinct - wordOnly < distinct * 3 / 4) {
        continue;
      }
      const int wordBound = step * std::max({lengthGap, seedOnly, wordOnly});
      const int bound = keyLength > 0 ? wordBound + m_phoneticFactor * keyGap : 2 * wordBound;
      if (bound > limit) {
        continue;
      }
      const uint16_t* word = index.Word(entry.id);
      int wordDistinct = 0;
      int shared = 0;
      run.letters->Count(0, word, wordLength, wordDistinct, shared);
      if (shared < run.W * 3 / 4 || shared < wordDistinct * 3 / 4) {
        continue;
      }
      const uint16_t* key = index.Key(entry.id);
      const int keyDistance = m_phoneticFactor * editdistance::TypingEditDistance(key, keyLength, run.key.data(),
                                                                                  run.K, run.matrix.data());
      const int wordDistance = GetWordDistance(word, wordLength, run.form.data(), run.L, m_nonKeyboardFactor,
                                               run.matrix.data(), run.keyboardFactor, run.codes);
      const int total = keyLength > 0 ? wordDistance + keyDistance : 2 * wordDistance;
      if (total == 0 || total > limit) {
        continue;
      }
      const int admit = std::max({total, run.keyboardFactor * lengthGap, run.keyboardFactor * keyGap});
      found.push_back(SFound{entry.id, total, admit, wordDistance, keyDistance});
    }
  }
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
  int limit = std::min(initial, std::max(1, 2 * step));
  std::vector<SFound> found;
  std::vector<SFound> admitted;
  std::vector<char> filled(static_cast<size_t>(initial) + 1);
  for (;;) {
    found.clear();
    CollectFromIndex(run, index, limit, found);
    int needed = limit;
    for (const SFound& word : found) {
      if (word.admit <= initial) {
        needed = std::max(needed, word.admit);
      }
    }
    if (needed > limit) {
      limit = needed;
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
    if (maximum <= limit || limit >= initial) {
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
    limit = std::min(initial, 2 * limit + 1);
  }
}
