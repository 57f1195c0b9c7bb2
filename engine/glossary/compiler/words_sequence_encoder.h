#pragma once

// The words-sequence section as the compiler writes it, for both word-entry
// strategies: the stored forms in alphabetical order, each once, as 16-bit
// units, a zero unit and the form's phonetic key (none for a form with a
// space), scrambled at its offset in the section; with the index of each
// initial's first record and the longest form per initial.

#include "engine/glossary/tvd/words_sequence_tables.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CWordsSequenceEncoder {
public:
  CWordsSequenceEncoder(CMetaphone& metaphone, uint32_t codePage, int language);
  CWordsSequenceEncoder(const CWordsSequenceEncoder&) = delete;
  CWordsSequenceEncoder& operator=(const CWordsSequenceEncoder&) = delete;

  // Offers the next stored form: length (> 0) characters as 32-bit
  // little-endian units. Answers the record to append to the section, or
  // null when the form is left out (the same form as the last one, a form
  // whose key cannot be converted, or one too long for a record). The
  // record stays valid until the next call.
  const std::vector<unsigned char>* Add(const unsigned char* form, size_t length);
  // Closes the lengths of the last initial; call once after the last form.
  void Finish();

  const CWordsSequenceIndex& Index() const { return m_index; }
  const CWordsSequenceMaxLengths& MaxLengths() const { return m_maxLengths; }
  // The bytes of the records answered so far.
  uint64_t Size() const { return m_running; }

private:
  CMetaphone& m_metaphone;
  CMetaphoneCache m_cache;
  uint32_t m_codePage;
  int m_language;
  CWordsSequenceIndex m_index;
  CWordsSequenceMaxLengths m_maxLengths;
  uint64_t m_running = 0;
  uint32_t m_initial = 0;
  uint32_t m_maximum = 0;
  std::vector<uint16_t> m_previous;
  bool m_hasPrevious = false;
  std::vector<uint16_t> m_units;
  std::vector<unsigned char> m_record;
};
