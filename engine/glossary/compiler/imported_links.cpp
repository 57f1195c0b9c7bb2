/*
 * Turns file offsets of word records into entry numbers by searching a sorted offset list.
 * ResolveImportedLinks refills its two output lists for one record per call, while its pair cursor
 * carries over from call to call, so records have to be visited in ascending offsets.
 */
#include "engine/glossary/compiler/imported_links.h"

#include "engine/glossary/compiler/sorted_array_find.h"

int64_t SImportedEntryNumbers::Find(uint64_t offset) const {
  // A miss comes back as the end of the array. With base 100 and offsets 10, 30 and 70, offset 30
  // gives 101 and offset 40 gives -1.
  const uint64_t* found = SortedArrayFindLinearGuess(offsets.data(), static_cast<int64_t>(offsets.size()), offset,
                                                     STrivialKeyExtractor<uint64_t>());
  if (found == offsets.data() + offsets.size()) {
    return -1;
  }
  return static_cast<int64_t>(found - offsets.data()) + base;
}

void ResolveImportedLinks(const SImportedEntryNumbers& entries, uint64_t markBit, uint64_t offset,
                          const std::vector<uint64_t>& expressionWords, const std::vector<uint64_t>& expressions,
                          const CExpressionWordsMatchVector& pairs, size_t& pair, CExpWordsPosition& positions,
                          std::vector<uint32_t>& expressionNumbers) {
  positions.clear();
  for (uint64_t value : expressionWords) {
    const int64_t number = entries.Find(value & ~markBit);
    if (number < 0) {
      continue;
    }
    SExpWordPosition position;
    position.marked = (value & markBit) != 0 ? 1 : 0;
    position.entryNumber = static_cast<uint32_t>(number);
    positions.push_back(position);
  }
  expressionNumbers.clear();
  for (uint64_t expression : expressions) {
    const int64_t number = entries.Find(expression);
    if (number >= 0) {
      expressionNumbers.push_back(static_cast<uint32_t>(number));
    }
  }
  // The cursor stops at the first pair of this offset; the loop below walks a copy, so the cursor
  // itself never passes pairs of the current record.
  while (pair < pairs.size() && pairs[pair].wordOffset < offset) {
    ++pair;
  }
  if (positions.empty() && expressionNumbers.empty()) {
    for (size_t p = pair; p < pairs.size() && pairs[p].wordOffset == offset; ++p) {
      const int64_t number = entries.Find(pairs[p].expressionOffset);
      if (number >= 0) {
        expressionNumbers.push_back(static_cast<uint32_t>(number));
      }
    }
  }
}
