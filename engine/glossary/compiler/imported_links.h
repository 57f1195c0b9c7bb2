#pragma once
// The links of a word record read from a compiled glossary, turned into the
// entry numbers of the build that imports it: the words of an expression
// (with the mark of each) and the expressions a word belongs to.

#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Entry numbers of an imported glossary's word records: the records'
// offsets in ascending order, numbered from base.
struct SImportedEntryNumbers {
  const std::vector<uint64_t>& offsets;
  uint32_t base;
  // The entry number of the record at offset, or -1 when no record starts
  // there.
  int64_t Find(uint64_t offset) const;
};

// Fills positions from the record's expression words (markBit flags a
// marked word) and expressionNumbers from the expressions it lists, leaving
// out links to no record. Old files list a word's expressions only on the
// expression's side: a record with neither takes them from the pairs at its
// offset. pairs are sorted by word offset and pair walks them along with
// the records, which come in ascending offsets.
void ResolveImportedLinks(const SImportedEntryNumbers& entries, uint64_t markBit, uint64_t offset,
                          const std::vector<uint64_t>& expressionWords, const std::vector<uint64_t>& expressions,
                          const CExpressionWordsMatchVector& pairs, size_t& pair, CExpWordsPosition& positions,
                          std::vector<uint32_t>& expressionNumbers);
