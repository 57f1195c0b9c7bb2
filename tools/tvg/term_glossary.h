#pragma once
// Writes a UTF-8 glossary source file of words with a part of speech and a
// conjugation code, the form the CJK converters make: the glossary
// properties (title, description, copyright, languages, URI, type 0x8000,
// charsets 'U'), then one long word record per word, its other forms as
// alternate forms, its text as definition, and term properties 1 (the part
// of speech as the character '0' + bit, so that the search's mask gets
// 1 << bit) and 24 (the conjugation code).
//
//   CTermGlossaryWriter out;
//   if (!out.Open(path, 1, info, error)) ...
//   out.Add(entry); ...
//   if (!out.Finish(key_record, error)) ...

#include "engine/glossary/source/tvg_writer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TVGWriter {

// The parts of speech as bits of the search's mask.
enum EPartOfSpeechBit : int { kPosNoun = 0, kPosAdjective = 1, kPosVerb = 2, kPosNone = -1 };

struct STermGlossaryInfo {
  std::string title;
  std::string description;  // none when empty
  std::string copyright;    // none when empty
  std::string uri;
  int sourceLanguage = 0;
  int targetLanguage = 0;
  uint32_t words = 0;  // the number of Add calls to come
};

struct STermEntry {
  std::string term;                     // UTF-8
  std::vector<std::string> alternates;  // other forms that find the word
  std::string text;                     // definition markup
  int partOfSpeech = kPosNone;
  std::string conjugationCode;  // none when empty
};

// Text in a code page iconv knows ("EUC-JP", "GBK", "BIG5") as UTF-8;
// false with the offset of the first byte that is no such text.
bool ToUtf8(std::string_view bytes, const char* charset, std::string& utf8, std::string& error);

// The term-property block of an entry (lead byte, then each property);
// empty when it has neither part of speech nor code.
std::string TermPropertiesOf(const STermEntry& entry);

class CTermGlossaryWriter {
 public:
  bool Open(const std::string& path, int version, const STermGlossaryInfo& info, std::string& error);
  // Throws std::length_error for a term, code or text the format cannot hold.
  void Add(const STermEntry& entry);
  // Ends the records, signs the file and puts it in place of the path.
  bool Finish(const std::string& key_record, std::string& error);
  uint64_t Added() const { return added_; }

 private:
  CTVGFileWriter out_;
  uint64_t added_ = 0;
};

}  // namespace TVGWriter
