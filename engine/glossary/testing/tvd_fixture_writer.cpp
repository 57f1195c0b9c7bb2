/*
 * Turns a description of a glossary into the bytes of a binary glossary file for tests. CBuilder
 * does the work in a fixed order: it gathers word and definition records, sorts them by hash
 * bucket, settles offset widths and record positions, and only then emits the sections, whose
 * cross-references are those positions. The result is a list of chunks with holes between them, so
 * a section can be declared huge without its bytes being held in memory. WriteTVDFixtureFile seeks
 * over the holes, while Flatten fills them with zeros.
 */
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "platform/files/byte_order.h"

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/services/compression/compression_service.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>


namespace {

using Bytes = std::vector<uint8_t>;

// width may be at most 8, the size of the scratch array.
void PutBE(Bytes& out, uint64_t value, uint32_t width) {
  uint8_t bytes[8];
  PutBeN(bytes, value, static_cast<int>(width));
  out.insert(out.end(), bytes, bytes + width);
}

// start is the position Scramble is told the first byte has, so pieces written apart can continue
// one scrambled run: a definition's properties pass the length of its text here.
void PutScrambled(Bytes& out, const std::string& text, uint64_t start) {
  const size_t at = out.size();
  out.resize(at + text.size());
  TVDFormat::Scramble(text.data(), out.data() + at, text.size(), start);
}

void PutLE16(Bytes& out, char16_t unit) {
  uint8_t bytes[2];
  PutLeU16(bytes, unit);
  out.insert(out.end(), bytes, bytes + 2);
}

// Spaces are not merged: "a  b" gives "a", "" and "b". An empty text gives one empty word, so the
// result has at least one element.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    const size_t space = text.find(' ', start);
    words.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) {
      return words;
    }
    start = space + 1;
  }
}

// Each wchar_t becomes exactly one unit, so the length of the result is that of the wide string.
std::u16string Utf16Of(const std::string& utf8) {
  TVO::BaseString<wchar_t> wide;
  ConvertTextFormat(utf8.data(), static_cast<uint32_t>(utf8.size()), kUtf8CodePage, wide);
  std::u16string units;
  for (wchar_t c : wide) {
    units.push_back(static_cast<char16_t>(c & 0xFFFF));
  }
  return units;
}

// Records and definitions refer to each other by index, not by pointer, because both vectors still
// grow while the terms are collected.
struct SRecord {
  bool expression = false;
  std::string text;                 // a word's text, or an expression's words joined (no marks)
  // In the order of the expression, repeats included; marks runs parallel to it.
  std::vector<size_t> words;        // record indices
  std::vector<bool> marks;
  std::vector<size_t> expressions;  // expression records holding this word
  std::vector<size_t> definitions;  // global definition indices
  uint8_t flags = 0;
  uint32_t bucket = 0;
  // Counted from the start of the word section, not of the file. Set by ChooseWidthsAndLayOut, so
  // it is meaningless before that step.
  uint64_t offset = 0;
};

struct SDefinition {
  // Points into the caller's fixture, which must outlive the builder.
  const STVDFixtureDefinition* source;
  size_t record;
  uint64_t offset = 0;
  size_t sourceRecord = SIZE_MAX;  // SIZE_MAX: record
};

class CBuilder {
public:
  explicit CBuilder(const STVDFixture& d) : m_d(d), m_short(TVDFormat::HasShortRecords(d.compilerVersion)) {}

  // Call once per builder: the collecting step appends to the members without clearing them. Each
  // step needs the results of the one before, since buckets need the full set of records, offsets
  // need the final order, and the sections need the offsets.
  STVDFixtureImage Build() {
    // Assemble resizes the header to the compiler version's offset after writing the key, which
    // would cut off whatever reached beyond it.
    if (m_d.publicKey.size() > TVDFormat::kMaxPublicKeyLength) {
      throw std::invalid_argument("fixture public key longer than 37 bytes");
    }
    CollectRecords();
    OrderByBucket();
    ChooseWidthsAndLayOut();
    return Assemble();
  }

private:
  // Finds or creates the record of a text. The map also holds expressions by their unmarked text,
  // so "take off" can yield an expression record. A call may grow m_records, so no reference into
  // that vector may be held across it.
  size_t WordRecord(const std::string& word) {
    auto it = m_byText.find(word);
    if (it != m_byText.end()) {
      return it->second;
    }
    m_records.push_back(SRecord());
    m_records.back().text = word;
    m_byText.emplace(word, m_records.size() - 1);
    return m_records.size() - 1;
  }

  // Works in three passes. The terms come first, then the links that name words by text and may
  // refer to later terms or create new records, and last the flags, which depend on the finished
  // definition lists.
  void CollectRecords() {
    for (const auto& term : m_d.terms) {
      const auto words = SplitWords(term.text);
      size_t index;
      // singleWord keeps a text with spaces as one plain word record instead of an expression.
      if (words.size() == 1 || term.singleWord) {
        index = WordRecord(term.text);
      } else {
        std::string joined;
        // Built apart from m_records and appended only after its words, because WordRecord may
        // append records of its own in between.
        SRecord expression;
        expression.expression = true;
        for (const auto& raw : words) {
          // A leading slash marks the word and is not part of its text: "take /off" gives the
          // words "take" and "off", the marks false and true, and the joined text "take off".
          const bool marked = !raw.empty() && raw[0] == '/';
          const std::string word = marked ? raw.substr(1) : raw;
          joined += (joined.empty() ? "" : " ") + word;
          expression.marks.push_back(marked);
          expression.words.push_back(WordRecord(word));
        }
        expression.text = joined;
        m_records.push_back(expression);
        index = m_records.size() - 1;
        // emplace keeps the first entry, so when an expression text comes twice, a second record
        // is made but lookups by text still find the first. A repeated single word reuses its
        // record instead.
        m_byText.emplace(joined, index);
        for (size_t word : m_records[index].words) {
          auto& list = m_records[word].expressions;
          // An expression that uses a word twice is still listed only once by that word.
          if (std::find(list.begin(), list.end(), index) == list.end()) {
            list.push_back(index);
          }
        }
      }
      // Taking a reference is fine here because nothing in the rest of this iteration adds
      // records.
      SRecord& record = m_records[index];
      record.flags |= term.caseFlag;
      for (const auto& definition : term.definitions) {
        // The size before the push is the index the definition is about to get.
        record.definitions.push_back(m_definitions.size());
        m_definitions.push_back({&definition, index});
      }
      if (!term.definitions.empty()) {
        m_withDefinitions.push_back(record.text);
      }
    }
    // Runs after the last term so that a word named here resolves to its own term wherever that
    // stands in the description. An unknown word gets a new record.
    for (size_t d = 0; d < m_definitions.size(); ++d) {
      const STVDFixtureDefinition& definition = *m_definitions[d].source;
      for (const std::string& word : definition.alsoListedBy) {
        m_records[WordRecord(word)].definitions.push_back(d);
      }
      if (!definition.sourceWord.empty()) {
        m_definitions[d].sourceRecord = WordRecord(definition.sourceWord);
      }
    }
    // An expression without definitions does not receive the no-definitions flag; only plain words
    // do, such as those that exist just as parts of an expression.
    for (auto& record : m_records) {
      if (record.expression) {
        record.flags |= TVDFormat::kWordExpression;
      } else if (record.definitions.empty()) {
        record.flags |= TVDFormat::kWordNoDefinitions;
      }
      if (!record.definitions.empty()) {
        record.flags |= TVDFormat::kWordSource;
      }
    }
  }

  // Hashes the folded text, so terms that fold alike share a bucket, then fixes the order in which
  // the word section is written.
  void OrderByBucket() {
    // A count given by the description replaces the real one, here and in the header, so the two
    // stay consistent. With 45 entries there are 45 / 20 + 1 = 3 buckets; the added one keeps the
    // number above zero.
    const uint32_t entries = m_d.wordEntries != 0 ? m_d.wordEntries : static_cast<uint32_t>(m_records.size());
    m_buckets = entries / 20 + 1;
    std::vector<std::string> folded(m_records.size());
    for (size_t i = 0; i < m_records.size(); ++i) {
      folded[i] = m_d.fold ? m_d.fold(m_records[i].text) : m_records[i].text;
      const auto* bytes = reinterpret_cast<const unsigned char*>(folded[i].data());
      m_records[i].bucket =
          TVDFormat::BucketOfCrc(GetZL()->crc32(0, bytes, static_cast<unsigned>(folded[i].size())), m_buckets);
    }
    // Records of one bucket stay in the order given, except that equal
    // folded terms stand next to each other.
    std::unordered_map<std::string, size_t> firstOfFolded;
    // The group of a record is the index of the first record with the same folded text. If records
    // 0, 1 and 2 of one bucket fold to a, b and a, their groups are 0, 1 and 0, and the sort gives
    // the order 0, 2, 1.
    std::vector<size_t> group(m_records.size());
    for (size_t i = 0; i < m_records.size(); ++i) {
      group[i] = firstOfFolded.emplace(folded[i], i).first->second;
    }
    m_order.resize(m_records.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    std::stable_sort(m_order.begin(), m_order.end(), [&](size_t a, size_t b) {
      if (m_records[a].bucket != m_records[b].bucket) {
        return m_records[a].bucket < m_records[b].bucket;
      }
      return group[a] < group[b];
    });
    // Needs the sorted order, since the flags describe neighbours. In a run of three equal terms
    // the middle one gets both flags. Writing the bound as k + 1 avoids an unsigned underflow when
    // there are no records.
    for (size_t k = 0; k + 1 < m_order.size(); ++k) {
      const size_t a = m_order[k];
      const size_t b = m_order[k + 1];
      if (m_records[a].bucket == m_records[b].bucket && folded[a] == folded[b]) {
        m_records[a].flags |= TVDFormat::kWordNextSameFolded;
        m_records[b].flags |= TVDFormat::kWordPreviousSameFolded;
      }
    }
  }

  // Must match what WordSection writes byte for byte, because record offsets and bucket starts are
  // sums of these sizes. The long form has one flag byte and 4-byte counts: two for an expression
  // (9), three for a word (13). With 4-byte offsets, "take" with one definition and one expression
  // takes 13 + 4 + 4 + 4 = 25 bytes.
  uint64_t RecordSize(const SRecord& r) const {
    const uint64_t ww = m_widths.WordRecordOffsetSize;
    const uint64_t wd = m_widths.DefinitionOffsetSize;
    if (m_short) {
      const uint64_t text = r.expression ? ww * r.words.size() : r.text.size();
      return 3 + text + ww * r.definitions.size();
    }
    if (r.expression) {
      return 9 + ww * r.words.size() + wd * r.definitions.size();
    }
    return 13 + r.text.size() + ww * r.expressions.size() + wd * r.definitions.size();
  }

  // The counterpart of DefinitionSection and bound to it in the same way. The short form has a
  // 2-byte size and a prefix marker, and a prefix adds its own length byte. With 4-byte offsets, a
  // text of 6 bytes with 4 bytes of properties and no prefix takes 3 + 4 + 6 + 4 = 17.
  uint64_t DefinitionSize(const SDefinition& d) const {
    const auto& def = *d.source;
    if (m_short) {
      return 3 + m_widths.WordRecordOffsetSize + (def.prefix ? def.prefix->size() + 1 : 0) + def.text.size() +
             def.properties.size();
    }
    return 9 + m_widths.WordRecordOffsetSize + def.text.size() + def.properties.size();
  }

  // Raises only the declared size; the content keeps its length and the difference becomes a hole
  // in the image. A minimum below the real size has no effect.
  uint64_t Padded(uint32_t section, uint64_t size) const {
    auto it = m_d.minimumSectionSizes.find(section);
    return it == m_d.minimumSectionSizes.end() ? size : std::max(size, it->second);
  }

  // Offset widths and section sizes depend on each other: wider offsets lengthen the records,
  // which can carry a section over a widening threshold.
  void ChooseWidthsAndLayOut() {
    m_widths.SetBytesPerPointer(m_d.bytesPerPointer);
    // Embedded-file records widen with the size of the file data they point into.
    uint64_t fileBytes = 0;
    for (const auto& f : m_d.files) {
      fileBytes += f.bytes.size();
    }
    // Decided once, outside the loop, because the size of the file data does not depend on any
    // offset width.
    if (Padded(kEmbeddedFileDataTable, fileBytes) >= TVDFormat::kOtherSectionsWideThreshold) {
      m_widths.EmbeddedFileOffsetSize = 8;
    }
    const uint32_t words = m_short ? kShortWordRecordsTable : kLongWordRecordsTable;
    const uint32_t definitions = m_short ? kShortDefinitionRecordsTable : kLongDefinitionRecordsTable;
    // Lays out the records with the current widths, then checks whether the resulting sizes call
    // for wider ones. The loop ends only when they do not, so the offsets kept were computed with
    // the widths that are kept.
    for (;;) {
      uint64_t at = 0;
      for (size_t index : m_order) {
        m_records[index].offset = at;
        at += RecordSize(m_records[index]);
      }
      m_wordsSize = Padded(words, at);
      at = 0;
      for (auto& d : m_definitions) {
        d.offset = at;
        at += DefinitionSize(d);
      }
      m_definitionsSize = Padded(definitions, at);
      // The short layout keeps its initial widths, so one pass is enough.
      if (m_short) {
        break;
      }
      // Widen as a reader will, and lay out again until nothing changes.
      CGlossarySectionsPointer probe;
      probe.SetNumberOfTables(TVDFormat::kSectionCountToday);
      probe.SetTableLocation(kLongWordRecordsTable, 0, m_wordsSize);
      probe.SetTableLocation(kLongDefinitionRecordsTable, 0, m_definitionsSize);
      // Widened in a copy, so that it can be compared with the widths this pass was laid out with.
      SLookupOffsetSizes widened = m_widths;
      probe.SetHugeOffsetSizeIfNecessary(kLongWordRecordsTable, TVDFormat::kWordRecordsWideThreshold,
                                         widened.WordRecordOffsetSize);
      probe.SetHugeOffsetSizeIfNecessary(kLongDefinitionRecordsTable, TVDFormat::kOtherSectionsWideThreshold,
                                         widened.DefinitionOffsetSize);
      if (widened.WordRecordOffsetSize == m_widths.WordRecordOffsetSize &&
          widened.DefinitionOffsetSize == m_widths.DefinitionOffsetSize) {
        break;
      }
      m_widths = widened;
    }
  }

  // A marked word carries its mark in the top bit of the stored offset: with a width of 4, offset
  // 0x10 becomes 0x80000010. Real offsets must therefore stay below that bit.
  uint64_t WordValue(const SRecord& expression, size_t k) const {
    const uint32_t w = m_widths.WordRecordOffsetSize;
    uint64_t value = m_records[expression.words[k]].offset;
    if (expression.marks[k]) {
      value |= uint64_t{1} << (w * 8 - 1);
    }
    return value;
  }

  Bytes WordSection() const {
    Bytes out;
    const uint32_t ww = m_widths.WordRecordOffsetSize;
    const uint32_t wd = m_widths.DefinitionOffsetSize;
    // Written in bucket order, the same walk that assigned the offsets and that BucketSection
    // repeats.
    for (size_t index : m_order) {
      const SRecord& r = m_records[index];
      if (m_short) {
        const uint64_t size = RecordSize(r);
        // The size byte does not count itself, so it can describe a record of up to 256 bytes in
        // total. The check also guarantees that the text length below fits its byte.
        if (size - 1 > 255) {
          throw std::invalid_argument("fixture short record longer than 255 bytes");
        }
        out.push_back(static_cast<uint8_t>(size - 1));
        out.push_back(r.flags);
        const uint64_t text = r.expression ? ww * r.words.size() : r.text.size();
        out.push_back(static_cast<uint8_t>(text));
        if (r.expression) {
          for (size_t k = 0; k < r.words.size(); ++k) {
            PutBE(out, WordValue(r, k), ww);
          }
        } else {
          // Each word is scrambled from position 0, whatever its place in the section, so equal
          // texts give equal bytes.
          PutScrambled(out, r.text, 0);
        }
        for (size_t d : r.definitions) {
          PutBE(out, m_definitions[d].offset, ww);
        }
        continue;
      }
      out.push_back(r.flags);
      if (r.expression) {
        PutBE(out, r.words.size(), 4);
        for (size_t k = 0; k < r.words.size(); ++k) {
          PutBE(out, WordValue(r, k), ww);
        }
      } else {
        PutBE(out, r.text.size(), 4);
        PutScrambled(out, r.text, 0);
        // The list was gathered in the order of the terms, while the file gets it in ascending
        // offset order, which is known only after the layout. Definition offsets below keep the
        // order in which they were attached.
        std::vector<uint64_t> expressions;
        for (size_t e : r.expressions) {
          expressions.push_back(m_records[e].offset);
        }
        std::sort(expressions.begin(), expressions.end());
        PutBE(out, expressions.size(), 4);
        for (uint64_t e : expressions) {
          PutBE(out, e, ww);
        }
      }
      PutBE(out, r.definitions.size(), 4);
      for (size_t d : r.definitions) {
        PutBE(out, m_definitions[d].offset, wd);
      }
    }
    return out;
  }

  // Definitions stay in the order of the description, not in bucket order, matching the offsets
  // given by the layout.
  Bytes DefinitionSection() const {
    Bytes out;
    const uint32_t ww = m_widths.WordRecordOffsetSize;
    for (const auto& d : m_definitions) {
      const auto& def = *d.source;
      // The word offset points to the owning term unless the fixture named another source word.
      const uint64_t source = m_records[d.sourceRecord == SIZE_MAX ? d.record : d.sourceRecord].offset;
      if (m_short) {
        const uint64_t size = DefinitionSize(d);
        // The stored size leaves out its own 2 bytes: a 17-byte definition stores 15.
        PutBE(out, size - 2, 2);
        // The marker is inverted: 0 announces a prefix, 1 says there is none.
        out.push_back(def.prefix ? 0 : 1);
        PutBE(out, source, ww);
        if (def.prefix) {
          out.push_back(static_cast<uint8_t>(def.prefix->size()));
          PutScrambled(out, *def.prefix, 0);
        }
        // Text and properties form one scrambled run without a length between them.
        PutScrambled(out, def.text + def.properties, 0);
        continue;
      }
      out.push_back(0);
      PutBE(out, source, ww);
      PutBE(out, def.text.size(), 4);
      PutScrambled(out, def.text, 0);
      PutBE(out, def.properties.size(), 4);
      // The scrambling goes on from the end of the text; the 4 length bytes in between do not
      // count as positions.
      PutScrambled(out, def.properties, def.text.size());
    }
    return out;
  }

  // Writes one start per bucket plus a closing end, so bucket b spans starts b to b + 1 and an
  // empty one has two equal values. With 25 bytes of records in bucket 0, none in 1 and 30 in 2,
  // the values are 0, 25, 25, 55. The end is that of the real records, without padding.
  Bytes BucketSection() const {
    std::vector<uint64_t> starts(m_buckets + 1, 0);
    uint64_t at = 0;
    size_t k = 0;
    for (uint32_t b = 0; b < m_buckets; ++b) {
      starts[b] = at;
      while (k < m_order.size() && m_records[m_order[k]].bucket == b) {
        at += RecordSize(m_records[m_order[k]]);
        ++k;
      }
    }
    starts[m_buckets] = at;
    Bytes out;
    for (uint64_t s : starts) {
      PutBE(out, s, m_d.bytesPerPointer == 0 ? 4 : m_d.bytesPerPointer);
    }
    return out;
  }

  // The index holds only starts, one for each id from 0 to the highest present; a value's length
  // follows from the next start. With 15 bytes for id 1 and one byte for id 7, ids 0 and 1 start
  // at 0, ids 2 to 7 at 15 and id 8 at 16.
  void PropertySections(Bytes& index, Bytes& data) const {
    // Without properties there is no last element to read, and both sections stay empty.
    if (m_d.properties.empty()) {
      return;
    }
    const uint16_t last = m_d.properties.rbegin()->first;
    const uint32_t w = m_d.bytesPerPointer == 0 ? 4 : m_d.bytesPerPointer;
    // The counter is wider than the id so that the loop also ends when the highest id is 65535.
    for (uint32_t id = 0; id <= last; ++id) {
      // An absent id starts where the next present value starts.
      PutBE(index, data.size(), w);
      auto it = m_d.properties.find(static_cast<uint16_t>(id));
      if (it != m_d.properties.end()) {
        data.insert(data.end(), it->second.begin(), it->second.end());
      }
    }
  }

  // Both sections follow the files sorted by name, not the order of the description. Pointers are
  // sorted so the file contents are not copied for it.
  void FileSections(Bytes& data, Bytes& records) const {
    std::vector<const STVDFixtureFile*> files;
    for (const auto& f : m_d.files) {
      files.push_back(&f);
    }
    std::stable_sort(files.begin(), files.end(), [](auto* a, auto* b) { return a->name < b->name; });
    const uint32_t w = m_widths.EmbeddedFileOffsetSize;
    for (const auto* f : files) {
      PutBE(records, data.size(), w);
      PutBE(records, f->bytes.size(), w);
      // Names have a fixed length in the record: longer ones are cut, shorter ones filled with
      // zero bytes. The sort above still used the full name.
      std::string name = f->name.substr(0, TVDFormat::kEmbeddedFileNameLength);
      name.resize(TVDFormat::kEmbeddedFileNameLength, '\0');
      records.insert(records.end(), name.begin(), name.end());
      data.insert(data.end(), f->bytes.begin(), f->bytes.end());
    }
  }

  // Writes the sorted list of terms with their keys, plus an index and a maximum length for each
  // initial character. Sorting puts terms with the same initial side by side, so a change of
  // initial is enough to open a new run.
  void SequenceSections(Bytes& characters, Bytes& sequence, Bytes& index, Bytes& lengths) const {
    std::vector<STVDFixtureSequenceEntry> entries = m_d.wordsSequence;
    // Without a given sequence, the terms that have definitions are used, with empty keys.
    if (entries.empty()) {
      for (const auto& text : m_withDefinitions) {
        entries.push_back({Utf16Of(text), u""});
      }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.term < b.term; });
    std::vector<char16_t> used;
    PutBE(index, TVDFormat::kWordsSequenceIndexVersion, 4);
    const uint32_t ws = m_widths.WordsSequenceOffsetSize == 8 ? 8 : 4;
    // Points into entries, which must not change after the sort.
    const std::u16string* previous = nullptr;
    for (const auto& entry : entries) {
      // Of equal terms only the first is written. The sort is stable, so that is the first in the
      // description, and the keys of the others are dropped.
      if (previous != nullptr && *previous == entry.term) {
        continue;
      }
      const char16_t initial = entry.term.empty() ? 0 : entry.term[0];
      if (previous == nullptr || previous->empty() || (*previous)[0] != initial) {
        PutBE(index, initial, 2);
        PutBE(index, sequence.size(), ws);
        // Opens the run with a length of 0, which the step below replaces for each of its terms.
        PutBE(lengths, initial, 2);
        PutBE(lengths, 0, 4);
      }
      // The running maximum of this initial's run is the last length entry.
      const size_t at = lengths.size() - 4;
      const uint32_t longest = std::max<uint32_t>(static_cast<uint32_t>(entry.term.size()),
                                                  GetBeU32(lengths.data() + at));
      lengths.resize(at);
      PutBE(lengths, longest, 4);

      Bytes plain;
      for (char16_t u : entry.term) {
        PutLE16(plain, u);
        // Only characters of terms are collected, not those of keys, and the zero unit is left out
        // because it ends strings here.
        if (u != 0) {
          used.push_back(u);
        }
      }
      PutLE16(plain, 0);
      for (char16_t u : entry.key) {
        PutLE16(plain, u);
      }
      PutLE16(plain, 0);
      const size_t start = sequence.size();
      sequence.resize(start + plain.size());
      // Unlike word texts, entries are scrambled by their position in the whole section. "Bank"
      // with key "BNK" takes 8 + 2 + 6 + 2 = 18 bytes, so when it comes first the next entry
      // starts at position 18.
      TVDFormat::Scramble(plain.data(), sequence.data() + start, plain.size(), start);
      previous = &entry.term;
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (char16_t u : used) {
      PutLE16(characters, u);
    }
  }

  // Contents come first, as their sizes fix the section positions; the header follows because its
  // table holds those positions, and the chunks are cut last.
  STVDFixtureImage Assemble() {
    const uint32_t count = TVDFormat::kSectionCountToday;
    std::vector<Bytes> content(count);
    PropertySections(content[kPropertyIndexTable], content[kPropertyDataTable]);
    content[kHashBucketsTable] = BucketSection();
    const uint32_t words = m_short ? kShortWordRecordsTable : kLongWordRecordsTable;
    const uint32_t definitions = m_short ? kShortDefinitionRecordsTable : kLongDefinitionRecordsTable;
    content[words] = WordSection();
    content[definitions] = DefinitionSection();
    // In the short layout definition offsets have the width of word offsets, as in the word
    // records.
    const uint32_t wd = m_short ? m_widths.WordRecordOffsetSize : m_widths.DefinitionOffsetSize;
    for (const auto& d : m_definitions) {
      PutBE(content[kTranslationOffsetsTable], d.offset, wd);
    }
    FileSections(content[kEmbeddedFileDataTable], content[kEmbeddedFileRecordsTable]);
    SequenceSections(content[kSourceCharactersTable], content[kWordsSequenceTable],
                     content[kWordsSequenceIndexTable], content[kMaxTermLengthsTable]);
    // Raw bytes replace a generated section before sizes are taken. Offsets in other sections
    // still describe the generated content. A section number beyond the table is ignored.
    for (const auto& [section, bytes] : m_d.rawSections) {
      if (section < count) {
        content[section].assign(bytes.begin(), bytes.end());
      }
    }

    STVDFixtureImage image;
    image.widths = m_widths;
    image.buckets = m_buckets;
    image.sections.resize(count);
    const bool table32 = TVDFormat::HasSectionExtents32(m_d.stamp);
    const uint64_t entrySize = table32 ? TVDFormat::kSectionEntrySize32 : TVDFormat::kSectionEntrySize64;
    uint64_t at = TVDFormat::kOffsetSectionTable + count * entrySize;
    // Sections are placed in their physical order, while the table in the header lists them by
    // section number.
    for (uint32_t section : TVDFormat::kPhysicalSectionOrder) {
      image.sections[section].offset = at;
      image.sections[section].size = Padded(section, content[section].size());
      at += image.sections[section].size;
    }
    image.fileSize = at;

    Bytes head;
    PutBE(head, m_d.stamp, 4);
    PutBE(head, m_d.dateVersion, 4);
    PutBE(head, m_d.wordEntries != 0 ? m_d.wordEntries : m_records.size(), 4);
    head.push_back(static_cast<uint8_t>(m_d.publicKey.size()));
    head.insert(head.end(), m_d.publicKey.begin(), m_d.publicKey.end());
    // The key's field has a fixed place: zeros fill it up to the compiler version. The phonetic
    // rules below are filled up in the same way.
    head.resize(TVDFormat::kOffsetCompilerVersion, 0);
    PutBE(head, m_d.compilerVersion, 4);
    head.push_back(static_cast<uint8_t>(m_d.phoneticRules.size()));
    head.insert(head.end(), m_d.phoneticRules.begin(), m_d.phoneticRules.end());
    head.resize(TVDFormat::kOffsetBytesPerPointer, 0);
    // This field is written lowest byte first, unlike its neighbours.
    for (int i = 0; i < 4; ++i) {
      head.push_back(static_cast<uint8_t>(m_d.bytesPerPointer >> (8 * i)));
    }
    PutBE(head, count, 4);
    for (const auto& entry : image.sections) {
      PutBE(head, entry.offset, table32 ? 4 : 8);
      PutBE(head, entry.size, table32 ? 4 : 8);
    }
    // Chunks: bytes run on until a padded section leaves a hole.
    image.chunks.push_back({0, head});
    for (uint32_t section : TVDFormat::kPhysicalSectionOrder) {
      const Bytes& bytes = content[section];
      // Valid only until the next push_back on chunks, which may move the elements; it is not used
      // after one.
      STVDFixtureChunk& last = image.chunks.back();
      if (last.offset + last.bytes.size() == image.sections[section].offset) {
        last.bytes.insert(last.bytes.end(), bytes.begin(), bytes.end());
      } else {
        image.chunks.push_back({image.sections[section].offset, bytes});
      }
      // An empty chunk is opened where the padded section ends, so the next section's bytes join
      // it. With 10 bytes at 200 and a declared size of 1000, the written bytes end at 210 and the
      // new chunk starts at 1200.
      if (image.sections[section].size > bytes.size()) {
        image.chunks.push_back({image.sections[section].offset + image.sections[section].size, {}});
      }
    }
    for (const auto& r : m_records) {
      // When two records share a text, the first one's offset is kept.
      image.wordRecords.emplace(r.text, r.offset);
    }
    for (const auto& d : m_definitions) {
      image.definitionRecords.push_back(d.offset);
    }
    return image;
  }

  // A reference, not a copy: the description must live as long as the builder.
  const STVDFixture& m_d;
  const bool m_short;
  std::vector<SRecord> m_records;
  std::unordered_map<std::string, size_t> m_byText;
  std::vector<SDefinition> m_definitions;
  std::vector<std::string> m_withDefinitions;
  // Record indices in the order the word section is written; m_records itself stays in the order
  // of creation.
  std::vector<size_t> m_order;
  uint32_t m_buckets = 1;
  SLookupOffsetSizes m_widths;
  uint64_t m_wordsSize = 0;
  uint64_t m_definitionsSize = 0;
};

}  // namespace

// Allocates the full file size, holes included, so for a fixture with very large minimum sizes the
// chunks are the cheaper form.
std::vector<uint8_t> STVDFixtureImage::Flatten() const {
  std::vector<uint8_t> out(static_cast<size_t>(fileSize), 0);
  for (const auto& chunk : chunks) {
    std::copy(chunk.bytes.begin(), chunk.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(chunk.offset));
  }
  return out;
}

// Gives a position in the file, not in the section. The long section is chosen when it has bytes
// or when both are empty. A text without a record makes at() throw std::out_of_range.
uint64_t STVDFixtureImage::WordRecordPosition(const std::string& text) const {
  const uint32_t section = sections.at(kLongWordRecordsTable).size > 0 || sections.at(kShortWordRecordsTable).size == 0
                               ? kLongWordRecordsTable
                               : kShortWordRecordsTable;
  return sections.at(section).offset + wordRecords.at(text);
}

// Overwrites bytes in place and never changes a size. The range must lie wholly inside one chunk:
// bytes in a hole cannot be patched.
void STVDFixtureImage::Patch(uint64_t position, const std::vector<uint8_t>& bytes) {
  for (auto& chunk : chunks) {
    if (position >= chunk.offset && position + bytes.size() <= chunk.offset + chunk.bytes.size()) {
      std::copy(bytes.begin(), bytes.end(), chunk.bytes.begin() + static_cast<std::ptrdiff_t>(position - chunk.offset));
      return;
    }
  }
  throw std::out_of_range("fixture patch outside the written bytes");
}

STVDFixtureImage BuildTVDFixture(const STVDFixture& description) { return CBuilder(description).Build(); }

// Returns false at the first failed step and leaves behind what was written so far.
bool WriteTVDFixtureFile(const TVO::BaseString<wchar_t>& path, const STVDFixtureImage& image) {
  BLLFile file;
  if (file.Open(path.c_str(), BLLFile::createOrTruncate) != BLLFile::success) {
    return false;
  }
  for (const auto& chunk : image.chunks) {
    if (!file.SetPosition(static_cast<long long>(chunk.offset))) {
      return false;
    }
    size_t done = 0;
    while (done < chunk.bytes.size()) {
      // Parts of at most 1 GiB keep the count within the int that Write returns.
      const unsigned part = static_cast<unsigned>(std::min<size_t>(chunk.bytes.size() - done, 1u << 30));
      if (file.Write(chunk.bytes.data() + done, part) != static_cast<int>(part)) {
        return false;
      }
      done += part;
    }
  }
  // A trailing hole: the file must still have its full size.
  return file.Truncate(static_cast<long long>(image.fileSize));
}

// A small glossary that covers the main cases: a plain word, a case-sensitive word with two
// definitions, an expression, an embedded file and a given sequence with keys.
STVDFixture MakeSampleFixture() {
  STVDFixture f;
  f.dateVersion = 0x00ABCDEF;
  f.publicKey = std::string("\x01\x02\x03\x04", 4);
  f.properties[1] = "Sample glossary";
  // Lengths are passed explicitly wherever a literal contains zero bytes, since the string would
  // otherwise stop at the first one.
  f.properties[7] = std::string("\x00", 1);
  f.properties[8] = std::string("\x06", 1);
  f.properties[17] = std::string("\x00\x00", 2);
  f.properties[26] = "B";
  f.properties[27] = "B";
  f.properties[55] = "sample.uri";
  STVDFixtureTerm take;
  take.text = "take";
  take.definitions.push_back({"nehmen", std::string("\x01\x00\x01\x02", 4), std::nullopt});
  STVDFixtureTerm bank;
  bank.text = "Bank";
  bank.caseFlag = TVDFormat::kWordCaseSensitive;
  // A link to embedded file 0 inside the text.
  bank.definitions.push_back({std::string("Geldinstitut \x1e\x00\x00\x00\x00 Bild", 23), "", std::nullopt});
  bank.definitions.push_back({"Sitzbank", "", std::nullopt});
  STVDFixtureTerm takeOff;
  // Reuses the record of "take" and creates one for "off", which has no definitions of its own.
  takeOff.text = "take /off";
  takeOff.definitions.push_back({"abheben", "", std::nullopt});
  f.terms = {take, bank, takeOff};
  f.files.push_back({"bank.png", std::string("\x89PNG\r\n", 6)});
  f.wordsSequence = {{u"Bank", u"BNK"}, {u"take", u"TK"}, {u"take off", u""}};
  return f;
}
