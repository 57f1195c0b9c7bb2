#pragma once
// The words of a built segmentation dictionary as the words of a Chinese
// glossary: each meaning line of a word ("pos\word\reading\markers\gloss"
// in the dictionary's code page, markers h for a measure word and f for a
// unit) becomes a definition of the word in UTF-8 with the part of speech
// its tag names (noun, adj, the verb tags) and the rest as text. The special
// patterns (table 0) are templates, not words, and are left out.

#include "segmentation/dict_format.h"
#include "tools/tvg/term_glossary.h"

#include <string>
#include <vector>

namespace seg::tools {

// The glossary entry of one meaning line, already UTF-8; false for a line
// without a part of speech.
bool MeaningEntry(const std::string& word, const std::string& meaning, TVGWriter::STermEntry& entry);

struct SExportResult {
  size_t words = 0;        // distinct words
  size_t definitions = 0;  // meaning lines, one definition each
  size_t skipped = 0;      // meaning lines without a part of speech
};

// Every word of the dictionary, its text converted from `charset` ("GBK",
// "BIG5"). False with the reason for a damaged file or text that is not in
// the code page.
bool CollectGlossaryEntries(format::CDictFile& file, const char* charset, std::vector<TVGWriter::STermEntry>& entries,
                            SExportResult& result, std::string& error);

}  // namespace seg::tools
