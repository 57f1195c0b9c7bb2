/*
 * Checks the readers of long and short word and translation records against bytes whose layout is
 * known, both sections built from a fixture and records spelled out by hand. Small helpers turn
 * numbers and text into bytes, a reader is placed over them, and the fields, the count of bytes
 * consumed or the text of the thrown error is compared. Most damage tests are tables in which one
 * row breaks one rule, so the expected message shows which check fired. The later tests compare
 * different ways of reading the same word record, and re-encode what was read to prove that
 * nothing was lost or misplaced.
 */
#include "engine/glossary/tvd/record_forms.h"

#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/position_based_section_reader.h"
#include "engine/glossary/tvd/tvd_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace M = TVDRecordMessages;

const SLookupOffsetSizes kWidths4 = {4, 4, 4, 4};
// Entries of different widths expose a bound computed with a fixed 4 bytes per entry: two 4-byte
// words fit in 8 bytes, two 8-byte words need 16.
const SLookupOffsetSizes kWidths8 = {8, 8, 4, 4};

// Bytes from a list of (value, width) fields, big-endian.
Bytes Fields(std::initializer_list<std::pair<uint64_t, int>> fields) {
  // The shift runs from the highest byte down, so {0x13, 4} gives 00 00 00 13. Only the low
  // `width` bytes of a value are kept, and a width of 0 adds nothing.
  Bytes out;
  for (const auto& [value, width] : fields) {
    for (int i = width; i-- > 0;) {
      out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  }
  return out;
}

// `start` is the position in the scramble sequence at which the text begins. A second piece that
// continues an earlier one must pass the earlier piece's length, or its bytes come out different
// from those stored in a record.
Bytes Scrambled(const std::string& text, uint64_t start = 0) {
  Bytes out(text.size());
  TVDFormat::Scramble(text.data(), out.data(), text.size(), start);
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using tvd_test::Thrown;

// The length is passed explicitly because blocks hold binary length fields. A string built up to
// the first zero byte would be empty for a block that begins 00 00 00 02.
std::string Block(const CBufferPointer& block) {
  return std::string(reinterpret_cast<const char*>(block.Get()), block.GetLength());
}

// The sample section of one fixture, held in memory.
struct SFixtureSections {
  // Members are initialised in the order they are declared, so `image` must stay declared above
  // `file`, which is flattened from it. Reader() is given a pointer into `file`, so keep this
  // object alive while a reader is in use.
  explicit SFixtureSections(const STVDFixture& fixture) : image(BuildTVDFixture(fixture)), file(image.Flatten()) {}
  BufferReader64 Reader() const { return BufferReader64(file.data(), static_cast<int>(file.size())); }

  STVDFixtureImage image;
  Bytes file;
};

}  // namespace

// The two sizes come from two layouts. A term is flags 1 + text length 4 + text 2 + expression
// count 4 + definition count 4 + one offset 4 = 19. An expression is flags 1 + word count 4 + two
// words 8 + definition count 4 = 17, with no text of its own.
TEST(LongWordRecord, ReadsATermRecordOf19BytesAndAnExpressionOf17) {
  STVDFixture fixture;
  fixture.terms = {{"ab", TVDFormat::kWordCaseInsensitive, {{"hi", "", std::nullopt}}},
                   {"take /off", TVDFormat::kWordCaseInsensitive, {}}};
  const SFixtureSections sections(fixture);
  BufferReader64 file = sections.Reader();
  const uint64_t base = sections.image.SectionOffset(kLongWordRecordsTable);
  const uint64_t end = base + sections.image.SectionSize(kLongWordRecordsTable);

  // The documented worked example.
  const uint64_t termAt = sections.image.WordRecordPosition("ab");
  EXPECT_EQ(Bytes(sections.file.begin() + termAt, sections.file.begin() + termAt + 19),
            (Bytes{0x44, 0, 0, 0, 2, 0x3B, 0xA1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
  // Read starts at the reader's current position, so each record needs a seek first. The second
  // argument is what remains of the section from that position, not the section's full size.
  file.SetPosition(static_cast<long long>(termAt));
  STVDLongWordRecord term;
  EXPECT_EQ(term.Read(file, end - termAt, kWidths4), 19u);
  EXPECT_EQ(term.GetSize(kWidths4), 19u);
  EXPECT_EQ(term.flags, TVDFormat::kWordCaseInsensitive | TVDFormat::kWordSource);
  // Zero is a real offset here, the first definition record, and does not mean that a definition
  // is absent.
  EXPECT_EQ(term.definitionOffsets, (std::vector<uint64_t>{0}));

  file.SetPosition(static_cast<long long>(sections.image.WordRecordPosition("take off")));
  STVDLongWordRecord expression;
  EXPECT_EQ(expression.Read(file, end - sections.image.WordRecordPosition("take off"), kWidths4), 17u);
  EXPECT_EQ(expression.GetSize(kWidths4), 17u);
  EXPECT_EQ(expression.expressionWords.size(), 2u);
  // The top bit of a 4-byte word pointer carries the mark that the term text shows as a slash. The
  // remaining bits locate the word, so the bit has to be masked off before the pointer is
  // followed.
  EXPECT_EQ(expression.expressionWords[1] >> 31, 1u);  // "off" is marked

  TVO::BaseString<char> text;
  // An expression stores no text, so GetTerm follows its word pointers through the same reader,
  // within `base` and `end`. The flag before the output argument decides whether marked words get
  // their slash back. Both calls write to the same string, so the second must replace the first
  // result.
  expression.GetTerm(file, base, end, kWidths4, true, text);
  EXPECT_EQ(text, "take /off");
  expression.GetTerm(file, base, end, kWidths4, false, text);
  EXPECT_EQ(text, "take off");

  // The words point back at the expression.
  file.SetPosition(static_cast<long long>(sections.image.WordRecordPosition("off")));
  STVDLongWordRecord off;
  off.Read(file, end - sections.image.WordRecordPosition("off"), kWidths4);
  // Pointers inside records are relative to the start of the section, as are the values in
  // `wordRecords`. WordRecordPosition instead gives a position in the whole file, which is why it
  // is used for seeking and not for this comparison.
  EXPECT_EQ(off.expressionOffsets, (std::vector<uint64_t>{sections.image.wordRecords.at("take off")}));
  EXPECT_EQ(off.flags & TVDFormat::kWordNoDefinitions, TVDFormat::kWordNoDefinitions);
}

// The size rule gets only lengths and counts, not the flags, so a term with empty text gets the
// size of an expression. With one definition it really occupies 1 + 4 + 0 + 4 + 4 + 4 = 17 bytes
// while the rule says 13. A walker stepping by the rule would land 4 bytes early and read every
// later record askew.
TEST(LongWordRecord, WalkersAdvanceByTheBytesConsumedNotTheSizeRule) {
  STVDFixture fixture;
  fixture.terms = {{"", TVDFormat::kWordCaseInsensitive, {{"empty", "", std::nullopt}}},
                   {"x", TVDFormat::kWordCaseInsensitive, {{"ex", "", std::nullopt}}}};
  const SFixtureSections sections(fixture);
  const uint64_t offset = sections.image.SectionOffset(kLongWordRecordsTable);
  const uint64_t size = sections.image.SectionSize(kLongWordRecordsTable);
  BufferReader reader(sections.file.data() + offset, static_cast<int>(size));
  uint64_t at = 0;
  int records = 0;
  // These outputs are reused for each record, so the readers have to replace their contents. If
  // definitions were appended, the second record would count two instead of one and the size
  // comparison below would fail.
  TermTextArray text(0);
  std::vector<uint64_t> words, expressions, definitions;
  while (at < size) {
    uint8_t flags = 0;
    uint64_t consumed =
        LongWordRecord_ReadHeaderAndTextSection(reader, kWidths4, size - at, flags, text, words, true, expressions);
    // This call must follow the header call directly, because it continues at the definition count
    // where that one left the reader. Its limit is reduced by the bytes already consumed.
    consumed += LongWordRecord_ReadDefinitionOffsets(reader, kWidths4, size - at - consumed, definitions);
    const uint64_t rule = LongWordRecord_GetSize(static_cast<uint32_t>(text.GetLength()), words.size(),
                                                 expressions.size(), definitions.size(), kWidths4);
    EXPECT_EQ(rule + (text.GetLength() == 0 ? 4 : 0), consumed);
    at += consumed;
    ++records;
  }
  // The loop also ends if a step overshoots the section, so equality here is what proves that the
  // last record finished exactly on the section's end.
  EXPECT_EQ(at, size);
  EXPECT_EQ(records, 2);
}

// `bytesLeft` is what the section claims to hold and `bytes` is what the reader can deliver. A
// small `bytesLeft` exercises the extent checks, while a generous one such as 100 lets them pass
// so that the short read itself is reported. The count 0x40000001 times 4 is 0x100000004, which
// would wrap to 4 in 32 bits and look harmless, so it has its own refusal.
TEST(LongWordRecord, ChecksCountsAndLengthsAgainstTheExtentWithTheRealWidth) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint64_t bytesLeft;
    SLookupOffsetSizes widths;
    std::string message;
  };
  // Flags, a count of 2 and two 8-byte words make 21 bytes, all of them present. The row using it
  // fails purely because its limit is 17, which leaves 12 after the 5-byte header.
  const Bytes twoWords8 = Fields({{2, 1}, {2, 4}, {1, 8}, {2, 8}});
  const std::vector<Case> cases = {
      {"4 bytes left", Fields({{0, 1}, {0, 4}}), 4, kWidths4, M::W11},
      {"no flags", {}, 10, kWidths4, M::W12},
      {"no word count", Fields({{2, 1}, {0, 2}}), 10, kWidths4, M::W13},
      {"word count too large", Fields({{2, 1}, {0x40000001, 4}}), 100, kWidths4, M::W14},
      {"words past the extent", Fields({{2, 1}, {3, 4}}), 16, kWidths4, M::W15},
      // Enough for two 4-byte words, not for two 8-byte words.
      {"8-byte words past the extent", twoWords8, 2 * 4 + 5 + 4, kWidths8, M::W15},
      {"no text length", Fields({{0x40, 1}, {0, 3}}), 10, kWidths4, M::W18},
      {"text past the extent", Fields({{0x40, 1}, {100, 4}}), 20, kWidths4, M::W19},
      {"text cut short", Cat({Fields({{0x40, 1}, {6, 4}}), Bytes{'a', 'b'}}), 100, kWidths4, M::W21},
      {"text over 2 GiB", Fields({{0x40, 1}, {0x80000000u, 4}}), 0x100000000ull, kWidths4, M::W20},
      {"no expression count", Cat({Fields({{0x40, 1}, {1, 4}}), Bytes{'a'}}), 100, kWidths4, M::W21},
      {"expression count too large", Cat({Fields({{0x40, 1}, {1, 4}}), Bytes{'a'}, Fields({{0x40000001, 4}})}), 100,
       kWidths4, M::W22},
      {"expressions past the extent", Cat({Fields({{0x40, 1}, {1, 4}}), Bytes{'a'}, Fields({{2, 4}})}), 6 + 4 + 7,
       kWidths4, M::W23},
      {"8-byte expressions past the extent", Cat({Fields({{0x40, 1}, {1, 4}}), Bytes{'a'}, Fields({{1, 4}, {5, 8}})}),
       6 + 4 + 7, kWidths8, M::W23},
      {"offsets cut short", Fields({{2, 1}, {2, 4}, {1, 4}}), 100, kWidths4, M::O2},
      {"8-byte offsets cut short", Fields({{2, 1}, {1, 4}, {1, 4}}), 100, kWidths8, M::O4},
      {"width 3", Fields({{2, 1}, {0, 4}}), 100, {3, 3, 3, 3}, M::InvalidWidth},
  };
  for (const Case& c : cases) {
    BufferReader reader(c.bytes.data(), static_cast<int>(c.bytes.size()));
    STVDLongWordRecord record;
    // A missing expression count gives the same message as text that is cut short, so that message
    // alone does not tell which of the two ran out. The width 3 row has a word count of zero,
    // which shows that a bad width is refused even when there are no words to read with it.
    EXPECT_EQ(Thrown([&] { record.Read(reader, c.bytesLeft, c.widths); }), c.message) << c.what;
  }
}

// With a 5-byte head, a limit of 5 + 3 leaves no room for the 4-byte count even though the reader
// could supply it, and this is reported like a count that is absent. In the last row 8 bytes
// remain after the count: enough for two 4-byte offsets, too few for two 8-byte ones.
TEST(LongWordRecord, ChecksTheDefinitionList) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint64_t bytesLeft;
    SLookupOffsetSizes widths;
    std::string message;
  };
  const Bytes head = Fields({{2, 1}, {0, 4}});  // an expression without words
  const std::vector<Case> cases = {
      {"no count", head, 100, kWidths4, M::W25},
      {"count outside the extent", Cat({head, Fields({{1, 4}})}), 5 + 3, kWidths4, M::W25},
      {"count too large", Cat({head, Fields({{0x40000001, 4}})}), 100, kWidths4, M::W26},
      {"past the extent", Cat({head, Fields({{2, 4}})}), 5 + 4 + 7, kWidths4, M::W27},
      {"8-byte offsets past the extent", Cat({head, Fields({{2, 4}})}), 5 + 4 + 8, kWidths8, M::W27},
  };
  for (const Case& c : cases) {
    BufferReader reader(c.bytes.data(), static_cast<int>(c.bytes.size()));
    STVDLongWordRecord record;
    EXPECT_EQ(Thrown([&] { record.Read(reader, c.bytesLeft, c.widths); }), c.message) << c.what;
  }
}

TEST(LongWordRecord, ReportsAnExpressionCycleAsACorruptRecord) {
  // Record 0: an expression whose only word is itself.
  const Bytes section = Fields({{2, 1}, {1, 4}, {0, 4}, {0, 4}});
  BufferReader64 reader(section.data(), static_cast<int>(section.size()));
  STVDLongWordRecord record;
  // Reading succeeds because Read checks only the record's own shape, not where its words lead.
  // The loop shows up when GetTerm follows the pointer 0 back to this same record, and it ends in
  // an error instead of recursing without end.
  record.Read(reader, section.size(), kWidths4);
  TVO::BaseString<char> term;
  EXPECT_EQ(Thrown([&] { record.GetTerm(reader, 0, section.size(), kWidths4, true, term); }), M::TooDeep);
  // A word that points outside the section.
  const Bytes outside = Fields({{2, 1}, {1, 4}, {0x1000, 4}, {0, 4}});
  BufferReader64 outsideReader(outside.data(), static_cast<int>(outside.size()));
  // The same record object is read again, so its old word list has to be replaced. Had the pointer
  // 0 stayed in front of 0x1000, GetTerm would not have reached the outside target first. That
  // target is refused with the message used for too few bytes left.
  record.Read(outsideReader, outside.size(), kWidths4);
  EXPECT_EQ(Thrown([&] { record.GetTerm(outsideReader, 0, outside.size(), kWidths4, true, term); }), M::W11);
}

// The stored text is scrambled from position 0 and the properties from 2, the length of "hi", so
// the sequence continues across the unscrambled length between them. The resulting block is 4 + 2
// + 4 + 3 = 13 bytes: both lengths kept big-endian, both contents in plain form.
TEST(LongTranslationRecord, ReadsTheRawBlockWithTheScrambleRunningOn) {
  const Bytes record = Cat({Fields({{0, 1}, {0x13, 4}, {2, 4}}), Scrambled("hi"), Fields({{3, 4}}),
                            Scrambled("abc", 2)});
  BufferReader reader(record.data(), static_cast<int>(record.size()));
  STVDLongTranslationRecord translation;
  EXPECT_EQ(translation.Read(reader, record.size(), kWidths4), record.size());
  EXPECT_EQ(translation.sourceOffset, 0x13u);
  // The literal is split after \x03 because a, b and c are hex digits and would otherwise be taken
  // into the escape. The count 13 is needed because the data contains zero bytes.
  EXPECT_EQ(Block(translation.block), std::string("\0\0\0\x02hi\0\0\0\x03" "abc", 13));
  EXPECT_EQ(translation.GetSize(kWidths4), record.size());

  const Bytes empty = Fields({{0, 1}, {0, 4}, {0, 4}, {0, 4}});
  BufferReader emptyReader(empty.data(), static_cast<int>(empty.size()));
  translation.Read(emptyReader, empty.size(), kWidths4);
  // Even an empty translation yields 8 bytes, its two zero lengths, so code that uses the block
  // can count on both length fields being there. It also shows that the earlier 13-byte block was
  // replaced.
  EXPECT_EQ(Block(translation.block), std::string(8, '\0'));

  // Into a memory section from a block allocator.
  CBlocksListAllocator allocator(1024);
  CMemorySectionPointer section;
  BufferReader again(record.data(), static_cast<int>(record.size()));
  uint8_t flags = 0;
  uint64_t source = 0;
  LongTransRec_Read(again, record.size(), kWidths4, flags, source, &allocator, section);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(section.Get()), 13), std::string("\0\0\0\x02hi\0\0\0\x03" "abc", 13));
}

// The smallest record is 1 + 4 + 4 + 4 = 13 bytes with a 4-byte source, or 17 with an 8-byte one.
// The text check also keeps 4 bytes back for the property length: with a limit of 17, 8 bytes
// follow the text length, yet 5 bytes of text are refused because only 4 may be used.
TEST(LongTranslationRecord, RefusesDamagedRecordsBeforeAllocating) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint64_t bytesLeft;
    SLookupOffsetSizes widths;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"12 bytes left", Fields({{0, 1}, {0, 4}, {0, 4}, {0, 4}}), 12, kWidths4, M::T11},
      {"13 bytes left with 8-byte source words", Fields({{0, 1}, {0, 8}, {0, 4}}), 13, kWidths8, M::T11},
      {"no flags", {}, 13, kWidths4, M::T12},
      {"no source", Fields({{0, 1}, {0, 2}}), 13, kWidths4, M::T13},
      {"no text length", Fields({{0, 1}, {0, 4}, {0, 2}}), 13, kWidths4, M::T14},
      {"text past the extent", Fields({{0, 1}, {0, 4}, {5, 4}}), 17, kWidths4, M::T15},
      {"text cut short", Fields({{0, 1}, {0, 4}, {5, 4}, {0, 2}}), 100, kWidths4, M::T16},
      {"no property length", Cat({Fields({{0, 1}, {0, 4}, {1, 4}}), Bytes{'x'}}), 100, kWidths4, M::T17},
      {"properties past the extent", Cat({Fields({{0, 1}, {0, 4}, {1, 4}}), Bytes{'x'}, Fields({{9, 4}})}), 14 + 8,
       kWidths4, M::T18},
      {"properties cut short", Cat({Fields({{0, 1}, {0, 4}, {1, 4}}), Bytes{'x'}, Fields({{9, 4}})}), 100, kWidths4,
       M::T19},
      {"text beyond 2 GiB", Fields({{0, 1}, {0, 4}, {0x7FFFFFF9u, 4}}), 0x200000000ull, kWidths4, M::NM},
      {"text and properties beyond 2 GiB",
       Cat({Fields({{0, 1}, {0, 4}, {1, 4}}), Bytes{'x'}, Fields({{0x7FFFFFF7u, 4}})}), 0x200000000ull, kWidths4, M::NM},
      {"width 2", Fields({{0, 1}, {0, 2}, {0, 4}, {0, 4}}), 100, {2, 2, 2, 2}, M::InvalidWidth},
  };
  for (const Case& c : cases) {
    BufferReader reader(c.bytes.data(), static_cast<int>(c.bytes.size()));
    STVDLongTranslationRecord record;
    EXPECT_EQ(Thrown([&] { record.Read(reader, c.bytesLeft, c.widths); }), c.message) << c.what;
    // A refused record must leave the block empty, so that a caller who catches the error does not
    // find half a translation in it.
    EXPECT_EQ(record.block.GetLength(), 0u) << c.what;
  }
}

TEST(ShortRecords, ReadOldFilesWithNarrowPointers) {
  STVDFixture fixture;
  fixture.compilerVersion = 5000;
  fixture.bytesPerPointer = 2;
  fixture.terms = {{"take", TVDFormat::kWordCaseInsensitive, {{"nehmen", "", std::string("to")}}},
                   {"take /off", TVDFormat::kWordCaseInsensitive, {{"abheben", "", std::nullopt}}}};
  const SFixtureSections sections(fixture);
  BufferReader64 file = sections.Reader();
  const uint64_t base = sections.image.SectionOffset(kShortWordRecordsTable);

  file.SetPosition(static_cast<long long>(base + sections.image.wordRecords.at("take off")));
  STVDShortWordRecord expression(2);
  // The result is stored first because the order in which the arguments of EXPECT_EQ are evaluated
  // is unspecified, and GetSize is meaningful only once Read has filled the record.
  const uint64_t expressionRead = expression.Read(file);
  EXPECT_EQ(expressionRead, expression.GetSize());
  EXPECT_EQ(expression.expressionWords.size(), 2u);
  EXPECT_EQ(expression.definitionOffsets, (std::vector<uint32_t>{static_cast<uint32_t>(sections.image.definitionRecords[1])}));
  TVO::BaseString<char> term;
  expression.GetTerm(file, base, term);
  EXPECT_EQ(term, "take /off");

  const uint64_t definitions = sections.image.SectionOffset(kShortDefinitionRecordsTable);
  file.SetPosition(static_cast<long long>(definitions));
  STVDShortTranslationRecord withPrefix(2);
  const uint64_t withPrefixRead = withPrefix.Read(file);
  EXPECT_EQ(withPrefixRead, withPrefix.GetSize());
  EXPECT_EQ(withPrefix.flags, 0);
  EXPECT_EQ(withPrefix.prefix, "to");
  EXPECT_EQ(Block(withPrefix.definition), "nehmen");
  EXPECT_EQ(withPrefix.sourceOffset, sections.image.wordRecords.at("take"));
  STVDShortTranslationRecord plain(2);
  // There is no seek before this read. It works only if the first record was consumed to its exact
  // end, so it checks the stepping as well as the fields. The flag value 1 goes with a record that
  // has no prefix, and 0 with one that stores a prefix before the definition.
  const uint64_t plainRead = plain.Read(file);
  EXPECT_EQ(plainRead, plain.GetSize());
  EXPECT_EQ(plain.flags, 1);
  EXPECT_TRUE(plain.prefix.empty());
  EXPECT_EQ(Block(plain.definition), "abheben");
}

// In a word record the length byte counts what follows it. {4, 0, 3} is refused because flags,
// text length and 3 text bytes need 5. For an expression the third byte is the size of the word
// list in bytes, so 4 means two 2-byte words. A translation starts with a 2-byte length that must
// cover flags and source, hence at least 3 at width 2, and one more for the prefix length when
// flag 1 is not set.
TEST(ShortRecords, RefuseDamagedRecords) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool word;
    uint32_t w;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no length", {}, true, 2, M::W1},
      {"length 1", {1, 0}, true, 2, M::L1},
      {"no flags", {4}, true, 2, M::W2},
      {"no text length", {4, 0}, true, 2, M::W3},
      {"text longer than the record", {4, 0, 3}, true, 2, M::L2},
      {"expression words cut short", {6, 2, 4, 0, 1}, true, 2, M::W4},
      {"text cut short", {6, 0, 4, 'a'}, true, 2, M::W5},
      {"definitions cut short", {6, 0, 2, 'a', 'b', 0}, true, 2, M::W6},
      {"width 0", {6, 0, 2, 'a', 'b', 0, 0}, true, 0, M::InvalidWidth},
      {"no translation length", {0}, false, 2, M::T1},
      {"translation length below w + 1", {0, 2}, false, 2, M::B1},
      {"no translation flags", {0, 3}, false, 2, M::T2},
      {"no source", {0, 3, 1, 0}, false, 2, M::T3},
      {"prefix without room", {0, 3, 0, 0, 0}, false, 2, M::B2},
      {"no prefix length", {0, 4, 0, 0, 0}, false, 2, M::T4},
      {"prefix longer than the record", {0, 5, 0, 0, 0, 2, 'a'}, false, 2, M::B3},
      {"prefix cut short", {0, 9, 0, 0, 0, 2, 'a'}, false, 2, M::T5},
      {"text cut short", {0, 9, 1, 0, 0, 'a'}, false, 2, M::T6},
      {"width 5", {0, 9, 1, 0, 0, 0, 0, 0}, false, 5, M::InvalidWidth},
  };
  for (const Case& c : cases) {
    BufferReader reader(c.bytes.data(), static_cast<int>(c.bytes.size()));
    if (c.word) {
      STVDShortWordRecord record(c.w);
      EXPECT_EQ(Thrown([&] { record.Read(reader); }), c.message) << c.what;
    } else {
      STVDShortTranslationRecord record(c.w);
      EXPECT_EQ(Thrown([&] { record.Read(reader); }), c.message) << c.what;
    }
  }
}

TEST(ShortRecords, StepOverBytesThatMakeNoWholeOffset) {
  // R = 6: flags, T = 1, "a", then 3 bytes for 2-byte offsets: one offset and a stray byte.
  const Bytes bytes = {6, 0, 1, 'a' ^ 0x5A, 0, 9, 0xEE, 0x77};
  BufferReader reader(bytes.data(), static_cast<int>(bytes.size()));
  STVDShortWordRecord record(2);
  // After flags, text length and one text byte, 3 of the 6 bytes remain. Two form the offset 9 and
  // 0xEE is skipped, so 1 + 6 = 7 bytes are consumed. If the stray byte were left unread, the next
  // record would start on 0xEE instead of 0x77.
  EXPECT_EQ(record.Read(reader), 7u);
  EXPECT_EQ(record.definitionOffsets, (std::vector<uint32_t>{9}));
  unsigned char next = 0;
  EXPECT_EQ(reader.ReadBytes(&next, 1), 1);
  EXPECT_EQ(next, 0x77);
}

TEST(CPositionBasedSectionReader, MakesPositionsRelativeAndStaysInsideItsSection) {
  Bytes file(400, 0);
  // Each byte holds its own position modulo 256, so a byte that was read tells where it came from:
  // position 364 gives 108 and 365 gives 109.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i);
  BufferReader64 fileReader(file.data(), static_cast<int>(file.size()));
  fileReader.SetPosition(364);
  CPositionBasedSectionReader section(fileReader, 364, 10);
  EXPECT_EQ(section.GetPosition(), 0);
  uint8_t buffer[32] = {};
  EXPECT_EQ(section.ReadBytes(buffer, 32), 10);
  EXPECT_EQ(buffer[0], static_cast<uint8_t>(364 & 0xFF));
  EXPECT_EQ(section.ReadBytes(buffer, 1), 0);
  section.SetPosition(8);
  EXPECT_EQ(section.ReadBytes(buffer, 32), 2);
  // Seeking past the end is accepted, and the read that follows returns 0 bytes rather than
  // running on into the rest of the file.
  section.SetPosition(1000);
  EXPECT_EQ(section.ReadBytes(buffer, 1), 0);
  // Another user moving the file does not move the section's position.
  section.SetPosition(1);
  fileReader.SetPosition(0);
  // The section has to place the shared file reader anew before reading. If it relied on where the
  // file reader happened to be, this would return byte 0 of the file.
  EXPECT_EQ(section.ReadBytes(buffer, 1), 1);
  EXPECT_EQ(buffer[0], static_cast<uint8_t>(365 & 0xFF));
}

TEST(RecordUtilities, ConvertUnitsAndRestoreRightToLeftTerms) {
  TVO::BaseString<wchar_t> wide;
  LE16ToWideString(std::u16string{0xD83D, 0xDE00}, wide);
  // The surrogate pair stays two units and is not merged into one character, even where wchar_t is
  // wide enough to hold it. Lengths counted in 16-bit units therefore remain valid.
  EXPECT_EQ(wide.size(), 2u);
  EXPECT_EQ(static_cast<uint32_t>(wide[0]), 0xD83Du);
  EXPECT_EQ(FourBytesBEToUInt32("\x12\x34\x00\x06"), 0x12340006u);

  TVO::BaseString<char> latin = "abc def";
  // ReverseTerm changes its argument in place. The Latin term given with 'B' is left alone, and
  // the three bytes given with 'L' come back in reverse order.
  ReverseTerm(latin, 'B');
  EXPECT_EQ(latin, "abc def");
  TVO::BaseString<char> hebrew = "\xE0\xE1\xE2";
  ReverseTerm(hebrew, 'L');
  EXPECT_EQ(hebrew, "\xE2\xE1\xE0");
}

namespace {

// A reader that cannot seek, so that LongWordRecord_Read goes field by field.
class CForwardOnlyReader : public BReader {
public:
  explicit CForwardOnlyReader(BufferReader& inner) : m_inner(inner) {}
  int ReadBytes(void* buffer, int count) override { return m_inner.ReadBytes(buffer, count); }

private:
  // Held by reference, so reads through the wrapper advance the wrapped reader, whose position
  // then tells how far the wrapper has read.
  BufferReader& m_inner;
};

struct SWholeRecord {
  std::string error;
  uint64_t consumed = 0;
  int32_t position = 0;
  uint8_t flags = 0;
  std::string text;
  std::vector<uint64_t> words, expressions, definitions;
  // The comparison covers every field, including the error, the position and whatever was filled
  // before a failure. Two ways of reading therefore have to agree on refused records too.
  bool operator==(const SWholeRecord&) const = default;
};

// The three ways: bytes held in memory (BufferReader peeks), a reader that
// can seek back (BufferReader64 does not peek), and one that can only read on.
enum class EWay { kHeld, kSeek, kForward };

template <EWay kWay>
SWholeRecord ReadWhole(const Bytes& bytes, const SLookupOffsetSizes& widths, uint64_t bytesLeft) {
  BufferReader buffer(bytes.data(), static_cast<int>(bytes.size()));
  BufferReader64 seekable(bytes.data(), static_cast<int>(bytes.size()));
  CForwardOnlyReader forward(buffer);
  SWholeRecord r;
  CBufferPointer text;
  // The error is caught here so that the position and the fields can still be recorded after a
  // refusal.
  r.error = Thrown([&] {
    if constexpr (kWay == EWay::kHeld) {
      r.consumed = LongWordRecord_Read(buffer, widths, bytesLeft, r.flags, text, r.words, r.expressions,
                                       r.definitions);
    } else if constexpr (kWay == EWay::kSeek) {
      r.consumed = LongWordRecord_Read(seekable, widths, bytesLeft, r.flags, text, r.words, r.expressions,
                                       r.definitions);
    } else {
      r.consumed = LongWordRecord_Read(forward, widths, bytesLeft, r.flags, text, r.words, r.expressions,
                                       r.definitions);
    }
  });
  r.position = kWay == EWay::kSeek ? static_cast<int32_t>(seekable.GetPosition()) : buffer.GetPosition();
  r.text = Block(text);
  return r;
}

}  // namespace

// The added bytes of the next record are part of the limit handed to the readers, so one that
// fetches too much is not stopped by it. The final position shows whether the surplus was given
// back. Rows without added bytes place the record at the very end, where reading ahead finds
// nothing more.
TEST(LongWordRecord, ReadsAWholeRecordInOneReadExactlyAsFieldByField) {
  const std::string longText(150, 'x');
  const Bytes next = Fields({{0xEE, 1}, {0xEE, 4}});  // the next record's bytes must stay unread
  const struct {
    const char* name;
    Bytes record;
    SLookupOffsetSizes widths;
    uint64_t extraLeft;  // bytes of the section past the record (0: the record ends it)
  } cases[] = {
      {"term, one definition", Cat({Fields({{0x44, 1}, {4, 4}}), Scrambled("take"), Fields({{0, 4}, {1, 4}, {77, 4}})}),
       kWidths4, next.size()},
      {"term, expressions and definitions, wide", Cat({Fields({{0x40, 1}, {2, 4}}), Scrambled("up"),
                                                      Fields({{2, 4}, {9, 8}, {10, 8}, {2, 4}, {5, 4}, {6, 4}})}),
       kWidths8, next.size()},
      {"empty text, no definitions", Fields({{0x01, 1}, {0, 4}, {0, 4}, {0, 4}}), kWidths4, 0},
      {"text too long for one read", Cat({Fields({{0, 1}, {150, 4}}), Scrambled(longText), Fields({{0, 4}, {1, 4}, {3, 4}})}),
       kWidths4, next.size()},
      {"expression", Fields({{0x02, 1}, {2, 4}, {0, 4}, {0x80000010, 4}, {1, 4}, {8, 4}}), kWidths4, next.size()},
      {"definition count past the section", Cat({Fields({{0, 1}, {1, 4}}), Scrambled("a"), Fields({{0, 4}, {9, 4}, {1, 4}})}),
       kWidths4, 0},
      {"text length past the section", Fields({{0, 1}, {0x70, 4}, {0, 4}}), kWidths4, 0},
      {"expression words past the section", Fields({{0x02, 1}, {5, 4}, {0, 4}, {0, 4}}), kWidths4, 0},
      {"expression without its definition count", Fields({{0x02, 1}, {1, 4}, {0, 4}}), kWidths4, 0},
      {"expression count too large", Cat({Fields({{0, 1}, {1, 4}}), Scrambled("a"), Fields({{0x7FFFFFFF, 4}, {0, 4}})}),
       kWidths4, next.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only whether `extraLeft` is zero matters here. The limit passed to the readers is the size
    // of the joined bytes.
    const Bytes bytes = Cat({c.record, c.extraLeft > 0 ? next : Bytes()});
    const SWholeRecord fast = ReadWhole<EWay::kHeld>(bytes, c.widths, bytes.size());
    const SWholeRecord seek = ReadWhole<EWay::kSeek>(bytes, c.widths, bytes.size());
    const SWholeRecord slow = ReadWhole<EWay::kForward>(bytes, c.widths, bytes.size());
    EXPECT_EQ(fast, slow);
    EXPECT_EQ(seek, slow);
    if (fast.error.empty()) {
      EXPECT_EQ(fast.consumed, c.record.size());
      EXPECT_EQ(fast.position, static_cast<int32_t>(c.record.size()));
    }
    // Viewed in place: the same fields, and refused exactly where reading fails.
    SLongWordRecordView view;
    const bool viewed = ViewLongWordRecord(bytes.data(), bytes.size(), c.widths, view);
    EXPECT_EQ(viewed, slow.error.empty());
    if (viewed) {
      // The view keeps pointers into `bytes`, not decoded lists, so `bytes` must outlive it and
      // each entry is decoded at i times its width. Widening `i` first keeps that product from
      // wrapping at 32 bits.
      const auto offsets = [](const unsigned char* at, uint32_t count, uint32_t width) {
        std::vector<uint64_t> out;
        for (uint32_t i = 0; i < count; ++i) {
          out.push_back(GetBeN(at + uint64_t{i} * width, static_cast<int>(width)));
        }
        return out;
      };
      EXPECT_EQ(view.consumed, slow.consumed);
      EXPECT_EQ(view.flags, slow.flags);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.text), view.textLength), slow.text);
      EXPECT_EQ(offsets(view.words, view.wordCount, c.widths.WordRecordOffsetSize), slow.words);
      EXPECT_EQ(offsets(view.definitions, view.definitionCount, c.widths.DefinitionOffsetSize), slow.definitions);
    }
  }
}

namespace {

// The worked example of tvd_format.md: the long word record of "ab" and its
// definition "hi".
const Bytes kExampleWord = {0x44, 0, 0, 0, 2, 0x3B, 0xA1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
// One flags byte, a 4-byte source offset of 0, the text length 2, two scrambled bytes and a
// property length of 0 make 15 bytes.
const Bytes kExampleDefinition = {0x00, 0, 0, 0, 0, 0, 0, 0, 2, 0x32, 0xAA, 0, 0, 0, 0};

// The record laid out again from what was read, by the document's rules
// (4-byte pointers).
Bytes EncodeWord(const STVDLongWordRecord& r) {
  const auto list = [](const std::vector<uint64_t>& values) {
    Bytes out = Fields({{values.size(), 4}});
    for (uint64_t v : values) out = Cat({out, Fields({{v, 4}})});
    return out;
  };
  // The flag picks the layout, not the presence of words: an expression with an empty word list
  // still has no text and no expression list.
  if ((r.flags & TVDFormat::kWordExpression) != 0) {
    return Cat({Bytes{r.flags}, list(r.expressionWords), list(r.definitionOffsets)});
  }
  // The text goes out unchanged because a word record keeps it in its stored, scrambled form. A
  // translation record holds plain text, so EncodeDefinition has to scramble it again.
  const Bytes text(r.text.Get(), r.text.Get() + r.text.GetLength());
  return Cat({Bytes{r.flags}, Fields({{text.size(), 4}}), text, list(r.expressionOffsets), list(r.definitionOffsets)});
}

Bytes EncodeDefinition(const STVDLongTranslationRecord& r) {
  const Bytes block(r.block.Get(), r.block.Get() + r.block.GetLength());
  // The block is `L text P properties`, unscrambled; stored, the text is
  // scrambled from 0 and the properties from L.
  const uint32_t length = GetBeU32(block.data());
  // Starting from a copy keeps both length fields as they are, since only the contents are
  // scrambled. For "hi" the length is 2, so the text lies at 4 to 5, the property length at 6 to
  // 9, and the properties would start at 8 + 2 = 10, the end of that block.
  Bytes stored = block;
  TVDFormat::Scramble(block.data() + 4, stored.data() + 4, length, 0);
  TVDFormat::Scramble(block.data() + 8 + length, stored.data() + 8 + length, block.size() - 8 - length, length);
  return Cat({Bytes{r.flags}, Fields({{r.sourceOffset, 4}}), stored});
}

// Reads the bytes as the record they hold: "" and the re-encoding of what
// was read, or the refusal's text.
template <class Record, class Encode>
std::pair<std::string, Bytes> ReadBack(const Bytes& bytes, Encode encode) {
  BufferReader reader(bytes.data(), static_cast<int>(bytes.size()));
  Record record;
  uint64_t consumed = 0;
  const std::string refusal = Thrown([&] { consumed = record.Read(reader, bytes.size(), kWidths4); });
  if (!refusal.empty()) return {refusal, {}};
  EXPECT_LE(consumed, bytes.size());
  // A change may make the record shorter without making it invalid. Turning the definition count
  // of the word example from 1 to 0 leaves a valid 15-byte record and 4 bytes over, so only the
  // consumed part is compared.
  EXPECT_EQ(encode(record), Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(consumed)));
  return {"", encode(record)};
}

}  // namespace

// Every prefix of the document's example records is refused with a reason;
// every change of a byte is refused with a reason or reads as a record that
// lays out to exactly the bytes it was read from.
TEST(DocumentedExample, EveryPrefixAndByteChangeIsRefusedOrReadWhole) {
  const struct {
    const char* name;
    Bytes good;
    std::function<std::pair<std::string, Bytes>(const Bytes&)> read;
  } records[] = {
      {"word record", kExampleWord, [](const Bytes& b) { return ReadBack<STVDLongWordRecord>(b, EncodeWord); }},
      {"definition record", kExampleDefinition,
       [](const Bytes& b) { return ReadBack<STVDLongTranslationRecord>(b, EncodeDefinition); }},
  };
  for (const auto& r : records) {
    // The intact record must come back complete first. Without that, a reader that refused
    // everything would pass the loops below.
    EXPECT_EQ(r.read(r.good), (std::pair<std::string, Bytes>{"", r.good})) << r.name;
    for (size_t n = 0; n < r.good.size(); ++n) {
      EXPECT_NE(r.read(Bytes(r.good.begin(), r.good.begin() + static_cast<std::ptrdiff_t>(n))).first, "")
          << r.name << " cut to " << n;
    }
    for (size_t i = 0; i < r.good.size(); ++i) {
      // The masks flip a low bit, a middle bit, the top bit and all bits. None is zero, so the
      // byte really changes, and in a 4-byte length or count the results range from off by one to
      // enormous.
      for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
        Bytes damaged = r.good;
        damaged[i] ^= mask;
        SCOPED_TRACE(std::string(r.name) + " byte " + std::to_string(i) + " ^ " + std::to_string(mask));
        // The result is dropped on purpose: a damaged record may be refused or accepted, and
        // ReadBack itself checks that an accepted one encodes to the bytes it consumed.
        r.read(damaged);
      }
    }
  }
}
