/*
 * Turns a test's UTF-8 word lists into an in-memory dictionary image in the build's code page,
 * with each entry passed to the dictionary writer as one meaning line.
 */
#include "segmentation/test_support.h"

namespace seg::test {

format::SDictImage BuildTestDictionary(const std::vector<STestWord>& words,
                                       const std::vector<STestSpecial>& specials) {
  std::vector<format::SDictWord> records;
  for (const STestWord& w : words) {
    const std::string key = T(w.gb, w.big5);
    // The line holds part of speech, word, an empty third field and the markers.
    records.push_back(format::SDictWord{
        key, {format::SDictMeaning{w.attribute, w.pos + "\\" + key + "\\\\" + T(w.meaning)}}});
  }
  std::vector<format::SSpecialWord> special;
  for (const STestSpecial& s : specials) {
    const std::string pattern = T(s.gb, s.big5);
    special.push_back(format::SSpecialWord{pattern, {format::SDictMeaning{0, "noun\\" + pattern + "\\\\" + s.meaning}}});
  }
  format::SDictImage image;
  std::string notes;
  if (!format::WriteDictionary(std::move(records), special, &image, &notes)) {
    throw std::runtime_error(notes);
  }
  return image;
}

}  // namespace seg::test
