/*
 * Lists the physical layout of a compiled glossary: header, section table and the records of each
 * section with their offsets. DumpTVDFile runs a CDump under RunReportingErrors, which turns
 * thrown strings into a message. Run first copies the header, table and pointer widths out of a
 * short-lived interpreter, then opens its own file reader. Each section method depends on those
 * copies, finds its bytes through the table and appends lines to one output string. Small tables
 * are loaded whole by Load, while word and definition records are walked in place, and damage is
 * noted in the listing where possible.
 */
#include "tools/tvddump/tvd_dump.h"

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/tvd/position_based_section_reader.h"
#include "engine/glossary/tvd/record_forms.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/glossary/tvd/words_sequence_tables.h"
#include "tools/tvddump/dump_errors.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace tvddump {
namespace {

using Bytes = std::vector<uint8_t>;

// Sections larger than this are described, not read into memory.
constexpr uint64_t kMaxSectionInMemory = 256ull << 20;
// At most this many entries of one kind are listed.
constexpr uint64_t kMaxListed = 100000;

// Indexed by section number, so the order is that of the file's section table. Numbers from
// kSectionCountToday up must be tested for before indexing, as the callers do.
const char* const kSectionNames[TVDFormat::kSectionCountToday] = {
    "property index", "property data",        "hash buckets",      "short word records",
    "short definitions", "translation offsets", "pairs",            "reserved",
    "embedded-file data", "embedded-file records", "source characters", "words sequence",
    "long word records", "long definitions",   "words-sequence index", "maximum term lengths",
};

// Holds copies of the header values, because the interpreter that supplies them is gone once
// ReadHeader returns.
struct SHeader {
  uint32_t stamp = 0;
  uint32_t dateVersion = 0;
  uint32_t wordEntries = 0;
  Bytes key;
  uint32_t compilerVersion = 0;
  uint32_t bytesPerPointer = 0;
};

class CDump {
public:
  // Path, options and output are kept as references, so the object must not outlive the call that
  // supplies them.
  CDump(const std::string& path, const SDumpOptions& options, std::string& out)
      : m_path(path), m_options(options), m_out(out) {}

  // Throws a heap BString* or BWString* when the header cannot be read.
  void Run() {
    const TVO::BaseString<wchar_t> widePath(BWString(m_path.c_str(), kUtf8CodePage).c_str());
    // Comes before everything else: Wanted needs the section table, and the record methods need
    // the compiler version and the pointer widths.
    ReadHeader(widePath);
    m_file = std::make_unique<BLLFileReader>(widePath);
    // A negative section number asks for the full dump; a request for one section leaves the
    // header out.
    if (m_options.section < 0) {
      PrintHeader();
    }
    // The compiler version decides which generation of records the file uses. Word and definition
    // sections switch together, so short word records are never paired with long definitions here.
    const bool shortRecords = TVDFormat::HasShortRecords(m_header.compilerVersion);
    m_wordSection = shortRecords ? kShortWordRecordsTable : kLongWordRecordsTable;
    m_definitionSection = shortRecords ? kShortDefinitionRecordsTable : kLongDefinitionRecordsTable;
    // The index gives the offsets into the data, so asking for either section lists both. Embedded
    // files are handled the same way.
    if (Wanted(kPropertyIndexTable) || Wanted(kPropertyDataTable)) DumpProperties();
    if (Wanted(kHashBucketsTable)) DumpBuckets();
    if (Wanted(m_wordSection)) DumpWords();
    if (Wanted(m_definitionSection)) DumpDefinitions();
    if (Wanted(kTranslationOffsetsTable)) DumpTranslationOffsets();
    for (uint32_t raw : {uint32_t{kPairsTable}, uint32_t{kReservedTable}}) {
      if (Wanted(raw)) DumpRaw(raw);
    }
    if (Wanted(kEmbeddedFileDataTable) || Wanted(kEmbeddedFileRecordsTable)) DumpEmbeddedFiles();
    if (Wanted(kSourceCharactersTable)) DumpSourceCharacters();
    if (Wanted(kWordsSequenceTable)) DumpWordsSequence();
    if (Wanted(kWordsSequenceIndexTable)) DumpSequenceIndex();
    if (Wanted(kMaxTermLengthsTable)) DumpMaxLengths();
    // Sections of the other generation and any beyond the sixteen known ones.
    for (uint32_t n = 0; n < m_table.GetNumberOfTables(); ++n) {
      const bool known = n < TVDFormat::kSectionCountToday;
      // In a file with short records, sections 12 and 13 belong to the other generation. They are
      // shown as raw bytes here, because the record walks above cover only sections 3 and 4.
      const bool otherGeneration = n == (shortRecords ? kLongWordRecordsTable : kShortWordRecordsTable) ||
                                   n == (shortRecords ? kLongDefinitionRecordsTable : kShortDefinitionRecordsTable);
      if ((!known || otherGeneration) && Wanted(n)) DumpRaw(n);
    }
  }

private:
  bool Wanted(uint32_t section) const {
    // Tested first, so a known section that this file's table lacks is skipped, even when it was
    // asked for by number. The methods called after this test can then look up its location.
    if (section >= m_table.GetNumberOfTables()) {
      return false;
    }
    return m_options.section < 0 || static_cast<uint32_t>(m_options.section) == section;
  }

  void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // Lines of any length: a record's text is printed on one line.
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Formats twice: once without a buffer to learn the length, then into a string of that size
    // plus a terminator. The second pass uses the copied list, since the first one is spent.
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
      std::string line(static_cast<size_t>(n) + 1, '\0');
      vsnprintf(&line[0], line.size(), format, again);
      line.resize(static_cast<size_t>(n));
      m_out += line;
    }
    va_end(again);
  }

  static std::string Quoted(const unsigned char* bytes, size_t n) {
    std::string text = "\"";
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = bytes[i];
      // The quote and the backslash are escaped as hex too, so a quote inside the text appears as
      // \x22 and a bare one can only be the end.
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        text += static_cast<char>(c);
      } else {
        char escape[8];
        snprintf(escape, sizeof escape, "\\x%02X", c);
        text += escape;
      }
    }
    return text + "\"";
  }
  static std::string Quoted(const std::string& s) {
    return Quoted(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  }
  static std::string Units(const std::u16string& units) {
    std::string text = "\"";
    for (char16_t u : units) {
      if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
        text += static_cast<char>(u);
      } else {
        char escape[10];
        snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(u));
        text += escape;
      }
    }
    return text + "\"";
  }
  // No separators here: the bytes 0x01 0xAB give "01AB". Empty input gives "-", so the field in
  // the line is never blank.
  static std::string Hex(const unsigned char* bytes, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      char two[4];
      snprintf(two, sizeof two, "%02X", bytes[i]);
      text += two;
    }
    return text.empty() ? "-" : text;
  }
  static std::string FlagNames(uint8_t flags) {
    static const char* const names[8] = {"no-definitions", "expression", "source", "next-same",
                                         "previous-same", "case-sensitive", "case-insensitive", "0x80"};
    std::string text;
    // The bit number is the index into names: flags of 0x21 have bits 0 and 5 set and give
    // "no-definitions,case-sensitive".
    for (int bit = 0; bit < 8; ++bit) {
      if ((flags & (1u << bit)) != 0) {
        text += (text.empty() ? "" : ",") + std::string(names[bit]);
      }
    }
    return text.empty() ? "none" : text;
  }
  static std::string Offsets(const std::vector<uint64_t>& offsets) {
    std::string text = "[";
    for (size_t i = 0; i < offsets.size(); ++i) {
      text += (i > 0 ? " " : "") + std::to_string(offsets[i]);
    }
    return text + "]";
  }

  // The header and section table come from the file reader, which refuses
  // files it cannot trust; the sections are then read through a reader of
  // the dump's own.
  void ReadHeader(const WString& widePath) {
    // Opening the file here may throw, which ends the dump before anything is printed. The object
    // lives only for this method, so whatever later steps need is copied out below.
    const CTVDFileInterpreter glossary(widePath, nullptr);
    m_header.stamp = glossary.GetFileStamp();
    m_header.dateVersion = glossary.GetDateVersion();
    m_header.wordEntries = glossary.GetNumberOfWordEntries();
    const CBufferPointer& key = glossary.GetPublicKey();
    m_header.key.assign(key.Get(), key.Get() + key.GetLength());
    m_header.compilerVersion = glossary.GetCompilerVersion();
    m_header.bytesPerPointer = glossary.GetNumberOfBytesPerPointer();
    // Copies just the section-table base of the interpreter, which is all that is needed to locate
    // sections later.
    m_table = static_cast<const CGlossarySectionsPointer&>(glossary);
    m_widths = glossary.GetLookupOffsetSizes();
  }

  void PrintHeader() {
    Print("header\n");
    Print("  stamp 0x%08" PRIX32 " (%s section table)\n", m_header.stamp,
          TVDFormat::HasSectionExtents32(m_header.stamp) ? "32-bit" : "64-bit");
    Print("  date version 0x%08" PRIX32 "\n", m_header.dateVersion);
    Print("  word entries %" PRIu32 "\n", m_header.wordEntries);
    Print("  public key %zu bytes %s\n", m_header.key.size(), Hex(m_header.key.data(), m_header.key.size()).c_str());
    Print("  compiler version %" PRIu32 " (%s records)\n", m_header.compilerVersion,
          TVDFormat::HasShortRecords(m_header.compilerVersion) ? "short" : "long");
    Print("  bytes per pointer %" PRIu32 "\n", m_header.bytesPerPointer);
    Print("  sections %" PRIu32 "\n", m_table.GetNumberOfTables());
    Print("pointer widths: words %" PRIu32 ", definitions %" PRIu32 ", embedded files %" PRIu32
          ", words sequence %" PRIu32 "\n",
          m_widths.WordRecordOffsetSize, m_widths.DefinitionOffsetSize, m_widths.EmbeddedFileOffsetSize,
          m_widths.WordsSequenceOffsetSize);
    Print("section table\n");
    for (uint32_t n = 0; n < m_table.GetNumberOfTables(); ++n) {
      uint64_t offset = 0, size = 0;
      // Shows the location as the table states it; nothing is read from the section itself.
      m_table.GetTableLocation(n, offset, size);
      Print("  %2" PRIu32 " %-22s offset %" PRIu64 " size %" PRIu64 "\n", n,
            n < TVDFormat::kSectionCountToday ? kSectionNames[n] : "unknown", offset, size);
    }
  }

  void SectionTitle(uint32_t n) {
    uint64_t offset = 0, size = 0;
    m_table.GetTableLocation(n, offset, size);
    Print("section %" PRIu32 " %s (%" PRIu64 " bytes)\n", n,
          n < TVDFormat::kSectionCountToday ? kSectionNames[n] : "unknown", size);
  }

  // The whole section, or false when it is too large to hold.
  bool Load(uint32_t n, Bytes& bytes) {
    uint64_t offset = 0, size = 0;
    m_table.GetTableLocation(n, offset, size);
    // Besides memory, the limit protects the casts below: 256 MiB is 268435456, which still fits
    // an int.
    if (size > kMaxSectionInMemory) {
      Print("  (%" PRIu64 " bytes: too large to list)\n", size);
      return false;
    }
    bytes.resize(static_cast<size_t>(size));
    CPositionBasedSectionReader reader(*m_file, offset, size);
    // An empty section skips the read and succeeds with no bytes, so callers must cope with an
    // empty vector. A short read is reported and returns false, and the caller then drops the
    // section instead of parsing half of it.
    if (size > 0 && reader.ReadBytes(bytes.data(), static_cast<int>(size)) != static_cast<int>(size)) {
      Print("  ! the section cannot be read in full\n");
      return false;
    }
    return true;
  }

  static uint64_t BE(const uint8_t* p, uint32_t width) { return GetBeN(p, static_cast<int>(width)); }

  void DumpProperties() {
    SectionTitle(kPropertyIndexTable);
    Bytes index, data;
    if (!Load(kPropertyIndexTable, index)) return;
    SectionTitle(kPropertyDataTable);
    if (!Load(kPropertyDataTable, data)) return;
    const uint32_t w = m_header.bytesPerPointer;
    const size_t count = index.size() / w;
    for (size_t id = 0; id < count; ++id) {
      const uint64_t start = BE(&index[id * w], w);
      // An entry stores only its start; it ends where the next one starts, and the last ends with
      // the data. With starts 0, 5, 5 and 12 bytes of data, id 0 is 0..5, id 1 is empty and
      // skipped, and id 2 is 5..12.
      const uint64_t end = id + 1 < count ? BE(&index[(id + 1) * w], w) : data.size();
      if (start == end) continue;
      TVO::BaseString<char> tag;
      // Id 18 gets a label of its own when the table of tags has none for it.
      if (!ConvertGeneralInfoID2XML(static_cast<uint16_t>(id), tag)) tag = id == 18 ? "(date version)" : "(no tag)";
      // Tested before the pointer is formed. Past this point start and end lie within the data and
      // end is the greater, so the subtraction cannot wrap.
      if (start > data.size() || end > data.size() || end < start) {
        Print("  id %zu %s ! invalid offsets %" PRIu64 "..%" PRIu64 "\n", id, tag.c_str(), start, end);
        continue;
      }
      const uint8_t* p = data.data() + start;
      const size_t n = static_cast<size_t>(end - start);
      Print("  id %zu %s offset %" PRIu64 " length %zu hex %s text %s\n", id, tag.c_str(), start, n, Hex(p, n).c_str(),
            Quoted(p, n).c_str());
    }
  }

  void DumpBuckets() {
    SectionTitle(kHashBucketsTable);
    Bytes bytes;
    if (!Load(kHashBucketsTable, bytes)) return;
    const uint32_t w = m_header.bytesPerPointer;
    if (bytes.size() < 2 * w) {
      Print("  ! fewer than two entries\n");
      return;
    }
    // Each bucket runs from its own entry to the next one, so the table has one entry more than
    // there are buckets: 1028 bytes at width 4 are 257 entries and 256 buckets. The size test
    // above ensures there is at least one.
    const size_t buckets = bytes.size() / w - 1;
    size_t used = 0;
    uint64_t largest = 0;
    // The value buckets, one past the last valid number, stands for no used bucket found.
    size_t firstUsed = buckets;
    for (size_t b = 0; b < buckets; ++b) {
      const uint64_t start = BE(&bytes[b * w], w);
      const uint64_t end = BE(&bytes[(b + 1) * w], w);
      // A bucket whose end lies before its start counts as empty; subtracting there would wrap to
      // a huge size.
      if (end > start) {
        ++used;
        largest = std::max(largest, end - start);
        if (firstUsed == buckets) firstUsed = b;
      }
    }
    Print("  buckets %zu, used %zu, empty %zu, largest %" PRIu64 " bytes\n", buckets, used, buckets - used, largest);
    if (firstUsed == buckets) return;
    const uint64_t start = BE(&bytes[firstUsed * w], w);
    const uint64_t end = BE(&bytes[(firstUsed + 1) * w], w);
    Print("  bucket %zu holds bytes %" PRIu64 "..%" PRIu64 " of section %" PRIu32 ":\n", firstUsed, start, end,
          m_wordSection);
    // Only the first used bucket is walked, as a sample; its offsets are positions in the word
    // section. WalkWords limits the end to that section's size.
    WalkWords(start, end, "    ");
  }

  void DumpWords() {
    SectionTitle(m_wordSection);
    uint64_t offset = 0, size = 0;
    m_table.GetTableLocation(m_wordSection, offset, size);
    // Records lie one after another from position 0, so the full listing needs no hash table.
    WalkWords(0, size, "  ");
  }

  // Word records from begin to end (section positions).
  void WalkWords(uint64_t begin, uint64_t end, const char* indent) {
    uint64_t offset = 0, size = 0;
    m_table.GetTableLocation(m_wordSection, offset, size);
    CPositionBasedSectionReader reader(*m_file, offset, size);
    // The end may come from a hash bucket, so it is cut to the section. A begin at or past that
    // end lists nothing.
    end = std::min(end, size);
    uint64_t at = begin;
    for (uint64_t listed = 0; at < end && listed < kMaxListed; ++listed) {
      try {
        // The walk's state is at, not the reader's position, so the position is set again for
        // every record, whatever the previous one read.
        reader.SetPosition(static_cast<long long>(at));
        TVO::BaseString<char> term;
        if (m_wordSection == kShortWordRecordsTable) {
          STVDShortWordRecord record(m_header.bytesPerPointer);
          const uint64_t consumed = record.Read(reader);
          record.GetTerm(reader, 0, term);
          Print("%s@%" PRIu64 " flags %s term %s", indent, at, FlagNames(record.flags).c_str(), Quoted(term).c_str());
          PrintWords(std::vector<uint64_t>(record.expressionWords.begin(), record.expressionWords.end()),
                     m_header.bytesPerPointer);
          Print(" definitions %s\n",
                Offsets(std::vector<uint64_t>(record.definitionOffsets.begin(), record.definitionOffsets.end())).c_str());
          // Moved on only after the record was read and printed, so when something throws, the
          // message below still gives the start of the record at fault.
          at += consumed;
        } else {
          STVDLongWordRecord record;
          // The long form is given the bytes left in the range and the widths from the header,
          // while the short form works with one pointer width for all its offsets.
          const uint64_t consumed = record.Read(reader, end - at, m_widths);
          record.GetTerm(reader, 0, size, m_widths, true, term);
          Print("%s@%" PRIu64 " flags %s term %s", indent, at, FlagNames(record.flags).c_str(), Quoted(term).c_str());
          PrintWords(record.expressionWords, m_widths.WordRecordOffsetSize);
          // The component words, if there are some, were just printed by PrintWords. Expression
          // offsets are listed only for records without such words.
          if (!record.expressionWords.empty()) {
            Print(" definitions %s\n", Offsets(record.definitionOffsets).c_str());
          } else {
            Print(" expressions %s definitions %s\n", Offsets(record.expressionOffsets).c_str(),
                  Offsets(record.definitionOffsets).c_str());
          }
          at += consumed;
        }
      } catch (BString* e) {
        // The walk ends here, because the start of the next record is known only from the length
        // of this one.
        std::unique_ptr<BString> owned(e);
        Print("%s@%" PRIu64 " ! %s\n", indent, at, owned->c_str());
        return;
      }
    }
    if (at < end) Print("%s(listing stopped after %" PRIu64 " records)\n", indent, kMaxListed);
  }

  void PrintWords(const std::vector<uint64_t>& words, uint32_t width) {
    if (words.empty()) return;
    // The top bit of a word offset is a mark, not part of the offset. At width 4 it is bit 31, so
    // 0x80000010 is printed as "/16" and 0x10 as "16". The width must be the one the offsets were
    // stored with, or the wrong bit is tested.
    const uint64_t mark = uint64_t{1} << (width * 8 - 1);
    std::string text = " words [";
    for (size_t i = 0; i < words.size(); ++i) {
      text += (i > 0 ? " " : "") + std::string((words[i] & mark) != 0 ? "/" : "") + std::to_string(words[i] & ~mark);
    }
    Print("%s]", text.c_str());
  }

  void DumpDefinitions() {
    SectionTitle(m_definitionSection);
    uint64_t offset = 0, size = 0;
    m_table.GetTableLocation(m_definitionSection, offset, size);
    CPositionBasedSectionReader reader(*m_file, offset, size);
    uint64_t at = 0;
    for (uint64_t listed = 0; at < size && listed < kMaxListed; ++listed) {
      try {
        reader.SetPosition(static_cast<long long>(at));
        if (m_definitionSection == kShortDefinitionRecordsTable) {
          STVDShortTranslationRecord record(m_header.bytesPerPointer);
          // Saved because the next statement moves at past the record before the line is printed.
          // If Read throws, the addition does not happen, and at still names the record at fault.
          const uint64_t start = at;
          at += record.Read(reader);
          Print("  @%" PRIu64 " flags %u source %" PRIu32 " prefix %s text %s\n", start,
                record.flags, record.sourceOffset, Quoted(record.prefix).c_str(),
                Quoted(record.definition.Get(), record.definition.GetLength()).c_str());
        } else {
          STVDLongTranslationRecord record;
          const uint64_t start = at;
          at += record.Read(reader, size - at, m_widths);
          // The block is a four-byte length, the text, another four-byte length and the
          // properties. With a text of 5 bytes, the second length is at 9 and the properties start
          // at 13.
          const unsigned char* block = record.block.Get();
          const uint32_t length = FourBytesBEToUInt32(block);
          const uint32_t properties = FourBytesBEToUInt32(block + 4 + length);
          Print("  @%" PRIu64 " type %u source %" PRIu64 " text %s properties %s\n", start, record.flags,
                record.sourceOffset, Quoted(block + 4, length).c_str(), Hex(block + 8 + length, properties).c_str());
        }
      } catch (BString* e) {
        // As with word records, a definition that cannot be read gives no length to step by, so
        // the listing stops.
        std::unique_ptr<BString> owned(e);
        Print("  @%" PRIu64 " ! %s\n", at, owned->c_str());
        return;
      }
    }
  }

  void DumpTranslationOffsets() {
    SectionTitle(kTranslationOffsetsTable);
    Bytes bytes;
    if (!Load(kTranslationOffsetsTable, bytes)) return;
    // Short-record files store these offsets at the general pointer width, long-record files at
    // the width of definition offsets. The wrong choice would split the section at the wrong
    // places.
    const uint32_t w = TVDFormat::HasShortRecords(m_header.compilerVersion) ? m_header.bytesPerPointer
                                                                             : m_widths.DefinitionOffsetSize;
    std::vector<uint64_t> offsets;
    // Takes whole entries only; bytes left over at the end that do not fill one are ignored.
    for (size_t i = 0; i + w <= bytes.size() && offsets.size() < kMaxListed; i += w) {
      offsets.push_back(BE(&bytes[i], w));
    }
    Print("  %s\n", Offsets(offsets).c_str());
  }

  void DumpRaw(uint32_t n) {
    SectionTitle(n);
    Bytes bytes;
    if (!Load(n, bytes) || bytes.empty()) return;
    // Shows at most the first 64 bytes, with "..." when there are more; the title above gives the
    // full size.
    Print("  hex %s%s\n", Hex(bytes.data(), std::min<size_t>(bytes.size(), 64)).c_str(), bytes.size() > 64 ? "..." : "");
  }

  void DumpEmbeddedFiles() {
    SectionTitle(kEmbeddedFileRecordsTable);
    Bytes records;
    if (!Load(kEmbeddedFileRecordsTable, records)) return;
    uint64_t dataOffset = 0, dataSize = 0;
    // The data section is not loaded. Its size alone is needed, to judge whether each file's
    // extent fits.
    m_table.GetTableLocation(kEmbeddedFileDataTable, dataOffset, dataSize);
    Print("  (section 8 holds %" PRIu64 " bytes)\n", dataSize);
    const uint32_t w = m_widths.EmbeddedFileOffsetSize;
    // A record is an offset, a size and a name field of fixed length. At width 4 the name
    // therefore starts at byte 8.
    const size_t recordSize = 2 * w + TVDFormat::kEmbeddedFileNameLength;
    for (size_t i = 0; (i + 1) * recordSize <= records.size() && i < kMaxListed; ++i) {
      const uint8_t* p = &records[i * recordSize];
      const uint64_t offset = BE(p, w);
      const uint64_t size = BE(p + w, w);
      // The name ends at the first zero byte or at the end of its field, so a name that fills the
      // field needs no terminator.
      size_t nameLength = 0;
      while (nameLength < TVDFormat::kEmbeddedFileNameLength && p[2 * w + nameLength] != 0) ++nameLength;
      // Written as a subtraction so that large values cannot overflow a sum. With 100 bytes of
      // data, offset 90 and size 20 fail because 20 is more than the remaining 10; the first test
      // keeps the subtraction from wrapping.
      const bool inside = offset <= dataSize && size <= dataSize - offset;
      Print("  file %zu name %s offset %" PRIu64 " size %" PRIu64 "%s\n", i, Quoted(p + 2 * w, nameLength).c_str(),
            offset, size, inside ? "" : " ! outside section 8");
    }
  }

  void DumpSourceCharacters() {
    SectionTitle(kSourceCharactersTable);
    Bytes bytes;
    if (!Load(kSourceCharactersTable, bytes)) return;
    std::u16string units;
    // Units are two bytes with the low byte first, so 41 00 is "A". An odd last byte is ignored.
    for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>(GetLeU16(&bytes[i])));
    }
    Print("  %zu characters %s\n", units.size(), Units(units).c_str());
  }

  void DumpWordsSequence() {
    SectionTitle(kWordsSequenceTable);
    Bytes bytes;
    if (!Load(kWordsSequenceTable, bytes)) return;
    // Decoded in place and before any unit is looked at, since the zero units that separate the
    // strings can be found only in the decoded text.
    CTVDScramble::Decode(bytes.data(), bytes.data(), bytes.size(), 0);
    size_t at = 0;
    for (uint64_t listed = 0; at < bytes.size() && listed < kMaxListed; ++listed) {
      const size_t start = at;
      // An entry is two zero-terminated strings in a row, the term and then its key. Either may be
      // empty, and the next entry begins right after the second terminator.
      std::u16string parts[2];
      for (auto& part : parts) {
        for (;;) {
          // Checked for every unit, so a missing terminator ends the listing with a note instead
          // of a read past the section. The incomplete entry itself is not printed.
          if (at + 2 > bytes.size()) {
            Print("  @%zu ! entry cut short\n", start);
            return;
          }
          const auto unit = static_cast<char16_t>(GetLeU16(&bytes[at]));
          at += 2;
          if (unit == 0) break;
          part.push_back(unit);
        }
      }
      Print("  @%zu term %s key %s\n", start, Units(parts[0]).c_str(), Units(parts[1]).c_str());
    }
  }

  void DumpSequenceIndex() {
    SectionTitle(kWordsSequenceIndexTable);
    Bytes bytes;
    if (!Load(kWordsSequenceIndexTable, bytes)) return;
    const uint32_t width = m_widths.WordsSequenceOffsetSize;
    // Tested ahead of ReadTable, so another width is named in the dump and not mistaken for a
    // damaged table.
    if (width != 4 && width != 8) {
      Print("  ! offsets %" PRIu32 " bytes wide: the index is read with widths of 4 or 8 only\n", width);
      return;
    }
    CWordsSequenceIndex index;
    // The result is reported after the loop, so whatever entries the index holds are listed even
    // when the table turns out damaged.
    const bool ok = index.ReadTable(bytes.data(), static_cast<uint32_t>(bytes.size()), m_widths.WordsSequenceOffsetSize);
    for (const auto& entry : index.GetEntries()) {
      Print("  initial %s offset %" PRIu64 "\n", Units(std::u16string(1, static_cast<char16_t>(entry.letter))).c_str(),
            entry.offset);
    }
    if (!ok) Print("  ! damaged table\n");
  }

  void DumpMaxLengths() {
    SectionTitle(kMaxTermLengthsTable);
    Bytes bytes;
    if (!Load(kMaxTermLengthsTable, bytes)) return;
    CWordsSequenceMaxLengths lengths;
    // Handled like the sequence index: entries first, then the note on damage. The lengths table
    // takes no offset width.
    const bool ok = lengths.ReadTable(bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (const auto& entry : lengths.GetEntries()) {
      Print("  initial %s longest %" PRIu32 "\n",
            Units(std::u16string(1, static_cast<char16_t>(entry.letter))).c_str(), entry.length);
    }
    if (!ok) Print("  ! damaged table\n");
  }

  const std::string& m_path;
  const SDumpOptions& m_options;
  std::string& m_out;
  std::unique_ptr<BLLFileReader> m_file;
  SHeader m_header;
  CGlossarySectionsPointer m_table;
  SLookupOffsetSizes m_widths;
  // These two are only starting values; Run sets both from the compiler version before a record
  // method uses them.
  uint32_t m_wordSection = kLongWordRecordsTable;
  uint32_t m_definitionSection = kLongDefinitionRecordsTable;
};

}  // namespace

// The lambda runs before this call returns, so its references stay valid. Lines appended before an
// exception remain in out, beside the message in error.
int DumpTVDFile(const std::string& path, const SDumpOptions& options, std::string& out, std::string& error) {
  return RunReportingErrors([&] { CDump(path, options, out).Run(); }, error);
}

}  // namespace tvddump
