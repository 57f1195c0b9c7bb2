#pragma once
// Proposes the dictionary words nearest to a seed: it streams the
// glossary's words sequence (every stored word with its phonetic key) and
// measures each word that passes the cheap length and shared-letter tests
// by a keyboard-aware spelling distance plus the distance of the phonetic
// keys. Only the words of the three smallest distances found are kept; each
// is priced at the seed's price plus its distance.

#include "engine/glossary/search/words_sequence_search.h"
#include "engine/linguistics/corrections/engine/candidate_bank.h"
#include "engine/linguistics/corrections/engine/corrections_trace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CMetaphone;
class CNearestWordsIndex;

using CWordsList = std::vector<std::vector<uint16_t>>;

// Distinct-unit counts over 16-bit code units, with 64 KiB presence tables
// restored after each use instead of cleared.
class FastLettersIntersectionCalculator {
public:
  explicit FastLettersIntersectionCalculator(const CWordsList& words);
  virtual ~FastLettersIntersectionCalculator() = default;
  // How many distinct units of word occur in the calculator's word index.
  int GetLettersIntersection(size_t index, const uint16_t* word, int length);
  int CalcNumDifferentLetters(const uint16_t* word, int length);
  // Both counts in one pass: distinct units of word, and of those the ones
  // in the word at index.
  void Count(size_t index, const uint16_t* word, int length, int& distinct, int& shared);

private:
  std::vector<std::unique_ptr<uint8_t[]>> m_letters;
  std::unique_ptr<uint8_t[]> m_scratch;
};

class CNearestDictionaryWordsGenerator : public CWordsGenerator, public CWordsSequenceIterator {
public:
  CNearestDictionaryWordsGenerator(CGlossarySearch* search, int32_t nonKeyboardFactor, int32_t phoneticFactor,
                                   int32_t keyboardBase, ICorrectionsTrace* trace = nullptr);

  void GenerateWords(const TVO::BaseString<wchar_t>& word, int32_t price, IBSTransContext* context,
                     CGeneratedWordsList& out) override;

  static bool PassConstFilter(int a, int b, int limit, int bound);
  static int GetWordDistance(const uint16_t* s, int a, const uint16_t* t, int b, int factor, int32_t* matrix,
                             int near, const uint16_t* codes);
  // The maximum distance becomes that of the third non-empty bucket below it.
  static void ReCalculateDynamicDistance(const std::vector<CWordsList>& buckets, int& maximum);
  static void AddWordsFromLists(int32_t price, const std::vector<CWordsList>& buckets, int maximum,
                                CGeneratedWordsList& out);

  // The seed's comparison form and key as the run uses them.
  void GetSeedForms(const TVO::BaseString<wchar_t>& word, std::vector<uint16_t>& form,
                    std::vector<uint16_t>& key) const;

  // Whether the glossary's keys were made by the loaded phonetic rules of
  // its source language (the rules' version its header records, none in
  // files compiled before it was recorded). When not, its keys cannot be
  // compared with the seed's: the generator proposes nothing and says why.
  bool KeysMatchLoadedRules();

  // On (the default), seeds are measured through the words index built
  // once per glossary, which skips the words that cannot come near; off,
  // every seed streams the whole words sequence. Both propose the same
  // words at the same prices in the same order; the streaming walk stays as
  // the reference the index is checked against, and serves the trace.
  void SetUseIndex(bool use) { m_useIndex = use; }

private:
  struct SRun;
  struct SFound;
  using CPairVisitor = std::function<void(const uint16_t*, int, const uint16_t*, int)>;
  void ProcessPair(SRun& run, const uint16_t* word, int wordLength, const uint16_t* key, int keyLength) const;
  // Hands every complete pair of the words sequence, in order, to onPair
  // and asks onChunk after each chunk whether to go on; false when onChunk
  // ended the walk.
  bool StreamPairs(const CPairVisitor& onPair, const std::function<bool()>& onChunk);
  std::shared_ptr<const CNearestWordsIndex> GetWordsIndex();
  bool CanUseIndex(const SRun& run) const;
  int CollectFromIndex(SRun& run, const CNearestWordsIndex& index, int limit, int floor,
                       std::vector<SFound>& found, size_t& steps) const;
  // The streaming walk over the index's entries, which keep the stream's
  // order: the same answer without reading the file again.
  void ScanIndex(SRun& run, const CNearestWordsIndex& index, int32_t price, CGeneratedWordsList& out) const;
  void GenerateFromIndex(SRun& run, const CNearestWordsIndex& index, int32_t price, IBSTransContext* context,
                         CGeneratedWordsList& out) const;

  CGlossarySearch* m_glossary;
  int32_t m_nonKeyboardFactor;
  int32_t m_phoneticFactor;
  int32_t m_keyboardBase;
  CMetaphone* m_metaphone;
  int32_t m_sourceLanguage;
  uint32_t m_codePage;
  ICorrectionsTrace* m_trace;
  int m_keysMatch = -1;  // unknown until first asked
  bool m_useIndex = true;
  // The index of a search opened without an installed glossary to keep it.
  std::shared_ptr<const CNearestWordsIndex> m_ownIndex;
};
