/*
 * Writes term entries as a glossary source file in UTF-8 and converts text from other charsets.
 * The writer is used in the order Open, Add for each entry, Finish: Open puts the glossary
 * properties first, Add packs an entry's grammar data into a property block beside its text, and
 * Finish closes the records before signing.
 */
#include "tools/tvg/term_glossary.h"

#include "engine/glossary/attributes/glossary_attributes.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <stdexcept>

namespace TVGWriter {

namespace {

constexpr uint16_t kDescriptionProperty = 9;
constexpr uint8_t kTermPropertyBlockLead = 0x14;
constexpr uint8_t kPartOfSpeechTermProperty = 1;
constexpr uint8_t kConjugationTermProperty = 24;

// Highest byte first: 0x0409 becomes 00 00 04 09.
std::string BigEndian32(uint32_t value) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
  return bytes;
}

// One property: head 0x50 (one length byte), id, length, value.
void AppendProperty(std::string& block, uint8_t id, const std::string& value) {
  // The length has one byte, so a value of 256 bytes would be written as length 0 and the reader
  // would lose its place.
  if (value.size() > 0xFF) throw std::length_error("a term property longer than 255 bytes");
  block += static_cast<char>(0x50);
  block += static_cast<char>(id);
  block += static_cast<char>(value.size());
  block += value;
}

}  // namespace

bool ToUtf8(std::string_view bytes, const char* charset, std::string& utf8, std::string& error) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = std::string("no ") + charset + " converter: " + std::strerror(errno);
    return false;
  }
  // A first guess, 166 bytes for 100 of input; the loop doubles it whenever iconv runs out of
  // room.
  utf8.assign(bytes.size() * 3 / 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  size_t done = 0;
  bool ok = true;
  while (in_left > 0) {
    // Worked out anew on each pass, because resizing may move the buffer.
    char* out = utf8.data() + done;
    size_t out_left = utf8.size() - done;
    const size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    done = utf8.size() - out_left;
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      utf8.resize(utf8.size() * 2);
      continue;
    }
    // The offset of the first byte not converted. The text before it stays in utf8 even though the
    // call fails.
    error = std::string("no ") + charset + " text at byte " + std::to_string(bytes.size() - in_left);
    ok = false;
    break;
  }
  iconv_close(cd);
  utf8.resize(done);
  return ok;
}

// A negative part of speech means none. With part of speech 3 and no conjugation code the block is
// 14 50 01 01 33; with neither it is empty, without a lone lead byte.
std::string TermPropertiesOf(const STermEntry& entry) {
  std::string entries;
  if (entry.partOfSpeech >= 0) {
    AppendProperty(entries, kPartOfSpeechTermProperty, std::string(1, static_cast<char>('0' + entry.partOfSpeech)));
  }
  if (!entry.conjugationCode.empty()) AppendProperty(entries, kConjugationTermProperty, entry.conjugationCode);
  return entries.empty() ? entries : static_cast<char>(kTermPropertyBlockLead) + entries;
}

bool CTermGlossaryWriter::Open(const std::string& path, int version, const STermGlossaryInfo& info,
                               std::string& error) {
  if (!out_.Open(path, version, error)) return false;
  // The map is ordered, so properties are written by ascending id whatever the order of the
  // assignments.
  std::map<uint16_t, std::string> properties;
  properties[kPropTitle] = info.title;
  if (!info.description.empty()) properties[kDescriptionProperty] = info.description;
  if (!info.copyright.empty()) properties[kPropCopyright] = info.copyright;
  properties[kPropSourceLanguage] = BigEndian32(static_cast<uint32_t>(info.sourceLanguage));
  properties[kPropTargetLanguage] = BigEndian32(static_cast<uint32_t>(info.targetLanguage));
  properties[kPropGlossaryType] = BigEndian32(kGlossaryTypeUtf8);
  properties[kPropSourceCharset] = "U";
  properties[kPropTargetCharset] = "U";
  properties[kPropNumberOfEntries] = BigEndian32(info.words);
  properties[kPropURI] = info.uri;
  // The count goes out ahead of the entries, so the caller must know it before opening the file.
  out_.NumberOfWordEntries(info.words);
  for (const auto& [id, bytes] : properties) out_.Property(id, bytes);
  out_.EndOfInformation();
  return true;
}

void CTermGlossaryWriter::Add(const STermEntry& entry) {
  out_.LongWord(0, entry.term, entry.text, TermPropertiesOf(entry), entry.alternates);
  ++added_;
}

bool CTermGlossaryWriter::Finish(const std::string& key_record, std::string& error) {
  out_.EndOfRecords();
  return out_.Finish(key_record, error);
}

}  // namespace TVGWriter
