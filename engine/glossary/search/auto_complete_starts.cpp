/*
 * Builds and queries a sparse table of scan positions for each initial letter of the words
 * sequence. Build runs a collector that walks each letter through ForEach; its OnWordSequence
 * counts the entries and passes the kept ones to m_add, which is set anew for each letter so that
 * the samples land in that letter's vector. StartFor then does a binary search in one vector with
 * Before as its test, which relies on the samples standing in sorted order.
 */
#include "engine/glossary/search/auto_complete_starts.h"

#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/words_sequence_search.h"

#include <algorithm>
#include <functional>

namespace {

// Walks every letter of the sequence and keeps every kEvery-th entry.
class CStartsCollector : public CWordsSequenceIterator {
public:
  explicit CStartsCollector(CGlossarySearch* search) : CWordsSequenceIterator(search) {
    ReadWordsSequenceIndex(WordsSequenceCodes::kReadWordsSequenceSection);
  }

  template <class Sample>
  void Collect(std::map<uint16_t, std::vector<Sample>>& letters) {
    const CWordsSequenceIndex* index = GetIndex();
    if (index == nullptr || !HasWordsSequence()) {
      return;
    }
    for (const SInitialLetterSequenceStart& entry : index->GetEntries()) {
      // A second walk of the same letter would append its samples again and break the order that
      // StartFor searches by.
      if (letters.count(entry.letter) != 0) {
        continue;
      }
      std::vector<Sample>& samples = letters[entry.letter];
      m_count = 0;
      m_add = [&samples, this](const uint16_t* term, int length) {
        Sample s;
        s.position = GetCurrentPosition();
        s.length = static_cast<uint8_t>(std::min<size_t>(static_cast<size_t>(length), s.units.size()));
        s.whole = static_cast<size_t>(length) <= s.units.size();
        std::copy(term, term + s.length, s.units.begin());
        samples.push_back(s);
      };
      ForEach(entry.letter, 0, nullptr);
    }
  }

  bool OnWordSequence(const uint16_t* term, int termLength, const uint16_t*, int, void*) override {
    // The letter's first entry is passed over, because m_count is already 1 when compared;
    // StartFor answers 0 without it. A letter of 45 entries keeps just entry 32, counted from 0.
    if (m_count++ % CAutoCompleteStarts::kEvery == 0 && m_count > 1) {
      m_add(term, termLength);
    }
    return true;
  }

private:
  uint64_t m_count = 0;
  std::function<void(const uint16_t*, int)> m_add;
};

}  // namespace

std::shared_ptr<const CAutoCompleteStarts> CAutoCompleteStarts::Build(CGlossarySearch* search) {
  auto starts = std::make_shared<CAutoCompleteStarts>();
  CStartsCollector collector(search);
  collector.Collect(starts->m_letters);
  return starts;
}

bool CAutoCompleteStarts::Before(const SSample& sample, const std::vector<uint16_t>& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    if (i >= sample.length) {
      // A whole term that ends here is shorter than the prefix: its zero
      // unit sorts first. A cut one cannot be told.
      return sample.whole;
    }
    if (sample.units[i] != units[i]) {
      return sample.units[i] < units[i];
    }
  }
  return false;
}

uint32_t CAutoCompleteStarts::StartFor(const std::vector<uint16_t>& units) const {
  if (units.empty()) {
    return 0;
  }
  const auto letter = m_letters.find(units[0]);
  if (letter == m_letters.end()) {
    return 0;
  }
  const std::vector<SSample>& samples = letter->second;
  // With a kept a32, the prefix a4 starts there, since 3 sorts before 4; for the prefix a32 itself
  // Before is false and the answer is 0.
  const auto after = std::partition_point(samples.begin(), samples.end(),
                                          [&units](const SSample& s) { return Before(s, units); });
  return after == samples.begin() ? 0 : std::prev(after)->position;
}
