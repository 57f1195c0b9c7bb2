// Byte-exact compiled glossaries from the writer: the expected bytes are laid
// out here field by field, then the file is read back by the reader.
#include "engine/glossary/compiler/compiler_test_support.h"

#include "engine/glossary/tvd/similar_characters.h"

#include <gtest/gtest.h>

namespace {

using namespace compiler_test;

// The folding the writer applies to a Western glossary without a language.
std::string Fold(const std::string& text) {
  CSimilarCharactersMatch folding;
  folding.SetInputType(0, -1);
  return folding.FoldBytes(text);
}

// Widens char by char, so it suits ASCII only: where char is signed, a byte from 0x80 up would be
// sign-extended into a wrong unit.
std::u16string Units(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Sections 10, 11, 14 and 15 for forms (ascii, ascending) written without keys.
void AddSequence(SExpectedFile& file, const std::vector<std::string>& forms) {
  std::string letters;
  for (const std::string& form : forms) {
    letters += form;
  }
  // Section 10 lists each letter used in the forms once, in ascending order, as 16-bit
  // little-endian units.
  std::sort(letters.begin(), letters.end());
  letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
  for (char c : letters) {
    file.sections[10] += Le16(static_cast<unsigned char>(c));
  }
  std::string sequence;
  // The index opens with the version, 1, which is there even without forms. Each initial letter
  // then adds its 2-byte unit and the 4-byte offset of its first entry in the sequence.
  std::string index = Be(1, 4);
  std::string lengths;
  char initial = 0;
  uint32_t longest = 0;
  for (const std::string& form : forms) {
    // Ascending forms keep equal initials together, so a change of initial closes one group and
    // opens the next. For "ab", "abc", "b" the lengths are 3 for a and 1 for b. An initial of 0
    // means that no group is open yet.
    if (form[0] != initial) {
      if (initial != 0) {
        lengths += Be(static_cast<unsigned char>(initial), 2) + Be(longest, 4);
      }
      initial = form[0];
      longest = 0;
      index += Be(static_cast<unsigned char>(initial), 2) + Be(sequence.size(), 4);
    }
    longest = std::max<uint32_t>(longest, static_cast<uint32_t>(form.size()));
    // The scrambling depends on the position, and the sequence is scrambled as one run, so each
    // entry is given the offset at which it starts.
    sequence += Scrambled(SequenceEntry(Units(form)), sequence.size());
  }
  // No further form follows to close the last group, so its length is written here.
  if (initial != 0) {
    lengths += Be(static_cast<unsigned char>(initial), 2) + Be(longest, 4);
  }
  file.sections[11] = sequence;
  file.sections[14] = index;
  file.sections[15] = lengths;
}

// Lays out one definition: a zero byte, the offset of its source word record, then text and
// properties, each after its length. That is 13 bytes of framing, so "le chat" gives 20. The
// properties continue the scrambling where the text stopped, hence text.size() as their position.
std::string Definition(uint32_t source, const std::string& text, const std::string& properties = "") {
  return std::string(1, '\0') + Be(source, 4) + Be(text.size(), 4) + Scrambled(text, 0) + Be(properties.size(), 4) +
         Scrambled(properties, text.size());
}

class TVDWriterGolden : public CompilerTest {};

TEST_F(TVDWriterGolden, EmptyBuildIsTheHeaderTableTwoBucketEntriesAndTheIndexVersion) {
  NewBuilder()->Complete();
  SExpectedFile expected;
  expected.sections[2] = Be(0, 4) + Be(0, 4);
  expected.sections[14] = Be(1, 4);
  const std::string bytes = Get("out.tvd");
  // The two bucket entries take 8 bytes and the index version 4, which leaves 364 for the header
  // and the section table.
  EXPECT_EQ(bytes.size(), 376u);
  EXPECT_EQ(bytes, expected.Bytes());
  EXPECT_TRUE(ReadDefinitions(P("out.tvd")).empty());
}

TEST_F(TVDWriterGolden, LonePropertyFiveHasSixZeroIndexEntries) {
  auto builder = NewBuilder();
  builder->SetGlossaryProperty(5, "value", 5);
  builder->Complete();
  SExpectedFile expected;
  // The index runs from property 0 up to the highest one set, 4 bytes each. Properties 0 to 4 are
  // empty and take no room, so number 5 also starts at offset 0.
  expected.sections[0] = std::string(24, '\0');
  expected.sections[1] = "value";
  expected.sections[2] = Be(0, 8);
  expected.sections[14] = Be(1, 4);
  EXPECT_EQ(Get("out.tvd"), expected.Bytes());
  CTVDFileInterpreter reader(WideFromBytes(P("out.tvd")), nullptr);
  reader.ReadGlossaryPropertyOffsets();
  CBufferPointer value;
  reader.GetGlossaryPropertyBufferByIndex(5, value);
  EXPECT_EQ(BufferBytes(value), "value");
}

TEST_F(TVDWriterGolden, SingleWordIsItsDefinitionsSourceWord) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  EXPECT_EQ(Add(*builder, "cat", "le chat"), 0);
  builder->Complete();
  SExpectedFile expected;
  expected.entries = 1;
  // A word record holds a flag byte, the length, the scrambled text, the number of expressions
  // using the word (0), the number of its definitions (1) and that definition's offset: 1 + 4 + 3
  // + 4 + 4 + 4 = 20 bytes.
  expected.sections[12] = "\x44" + Be(3, 4) + Scrambled("cat", 0) + Be(0, 4) + Be(1, 4) + Be(0, 4);
  // With a single bucket the two entries are its start and its end, the latter being the size of
  // the word records.
  expected.sections[2] = Be(0, 4) + Be(20, 4);
  expected.sections[13] = Definition(0, "le chat");
  expected.sections[5] = Be(0, 4);
  AddSequence(expected, {Fold("cat")});
  EXPECT_EQ(Get("out.tvd"), expected.Bytes());
  EXPECT_EQ(ReadDefinitions(P("out.tvd")), std::vector<std::string>{"cat | le chat"});
}

TEST_F(TVDWriterGolden, TwoWordTermIsAnExpressionOverTwoWordRecords) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  Add(*builder, "big cat", "gros chat");
  builder->Complete();
  SExpectedFile expected;
  expected.entries = 3;
  // big, cat (words only inside the expression), then the expression.
  expected.sections[12] = "\x41" + Be(3, 4) + Scrambled("big", 0) + Be(1, 4) + Be(40, 4) + Be(0, 4) +  //
                          "\x41" + Be(3, 4) + Scrambled("cat", 0) + Be(1, 4) + Be(40, 4) + Be(0, 4) +  //
                          "\x46" + Be(2, 4) + Be(0, 4) + Be(20, 4) + Be(1, 4) + Be(0, 4);
  // Each word record is 20 bytes, so the expression starts at 40, the offset both words refer to.
  // Its own 21 bytes bring the end to 61.
  expected.sections[2] = Be(0, 4) + Be(61, 4);
  expected.sections[13] = Definition(40, "gros chat");
  expected.sections[5] = Be(0, 4);
  // Only the whole term goes into the words sequence; "big" and "cat" have no definition of their
  // own and stay out.
  AddSequence(expected, {Fold("big cat")});
  EXPECT_EQ(Get("out.tvd"), expected.Bytes());
  EXPECT_EQ(ReadDefinitions(P("out.tvd")), std::vector<std::string>{"big cat | gros chat"});
}

TEST_F(TVDWriterGolden, IrregularTermGivesTheExpressionAndTheWholeTermAsSource) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  Add(*builder, "e-mail", "courriel");
  builder->Complete();
  const std::string file = Get("out.tvd");
  // The number of entries is a big-endian 32-bit value at byte 8 of the file.
  EXPECT_EQ(GetBeU32(reinterpret_cast<const uint8_t*>(file.data()) + 8), 4u);
  // e, e-mail (the source), mail, then the expression "e mail".
  EXPECT_EQ(Section(file, 12), "\x41" + Be(1, 4) + Scrambled("e", 0) + Be(1, 4) + Be(62, 4) + Be(0, 4) +        //
                                   "\x44" + Be(6, 4) + Scrambled("e-mail", 0) + Be(0, 4) + Be(1, 4) + Be(0, 4) +  //
                                   "\x41" + Be(4, 4) + Scrambled("mail", 0) + Be(1, 4) + Be(62, 4) + Be(0, 4) +  //
                                   "\x42" + Be(2, 4) + Be(0, 4) + Be(41, 4) + Be(1, 4) + Be(0, 4));
  // The records start at 0, 18, 41 and 62. Source 18 is therefore "e-mail" as typed, not the
  // expression at 62, although both list definition 0; that is how the reader gets the hyphen
  // back.
  EXPECT_EQ(Section(file, 13), Definition(18, "courriel"));
  EXPECT_EQ(ReadDefinitions(P("out.tvd")), std::vector<std::string>{"e-mail | courriel"});
}

TEST_F(TVDWriterGolden, ConjugationMarkIsTheTopBitOfTheWordOffset) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  Add(*builder, "to /go", "aller");
  Add(*builder, "/go", "va");
  builder->Complete();
  const std::string file = Get("out.tvd");
  // go (entries 1 and 3 merged: the expression's word and the single word
  // stored without its slash), to, then the expression.
  EXPECT_EQ(Section(file, 12), "\x44" + Be(2, 4) + Scrambled("go", 0) + Be(1, 4) + Be(42, 4) + Be(1, 4) + Be(18, 4) +
                                   "\x41" + Be(2, 4) + Scrambled("to", 0) + Be(1, 4) + Be(42, 4) + Be(0, 4) +  //
                                   "\x46" + Be(2, 4) + Be(23, 4) + Be(0x80000000u, 4) + Be(1, 4) + Be(0, 4));
  CTVDFileInterpreter reader(WideFromBytes(P("out.tvd")), nullptr);
  TVO::BaseString<char> term;
  bool caseSensitive = true;
  std::vector<uint64_t> definitions;
  uint32_t expressions = 0;
  // Reading the expression at 42 has to turn the top bit back into the slash, as the stored word
  // itself has none.
  ASSERT_TRUE(reader.ReadSource(42, term, caseSensitive, definitions, expressions));
  EXPECT_EQ(std::string(term.c_str()), "to /go");
}

TEST_F(TVDWriterGolden, IdentifiersAreStoredButNotHashed) {
  for (const bool identifiersOff : {false, true}) {
    SCOPED_TRACE(identifiersOff);
    auto builder = NewBuilder();
    SetWestern(*builder);
    if (identifiersOff) {
      SetTypeFlags(*builder, 0x100000);
    }
    Add(*builder, "bank$2$", "rive");
    builder->Complete();
    const std::string file = Get("out.tvd");
    const std::string records = Section(file, 12);
    if (!identifiersOff) {
      EXPECT_EQ(records, "\x44" + Be(7, 4) + Scrambled("bank$2$", 0) + Be(0, 4) + Be(1, 4) + Be(0, 4));
      // The words sequence holds the hashed text only.
      EXPECT_EQ(Section(file, 11), Scrambled(SequenceEntry(Units(Fold("bank"))), 0));
    } else {
      // '$' splits: bank, 2, the expression "bank 2" and the whole term.
      EXPECT_EQ(GetBeU32(reinterpret_cast<const uint8_t*>(file.data()) + 8), 4u);
      // The text of each record is scrambled from position 0, so its scrambled bytes are the same
      // wherever the record lies and can be searched for in the whole section.
      EXPECT_NE(records.find(Scrambled("bank$2$", 0)), std::string::npos);
      EXPECT_EQ(ReadDefinitions(P("out.tvd")), std::vector<std::string>{"bank$2$ | rive"});
    }
  }
}

TEST_F(TVDWriterGolden, TermsThatFoldAlikeAreAdjacentAndChained) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  Add(*builder, "paris", "small");
  Add(*builder, "Paris", "capital", true);
  builder->Complete();
  const std::string file = Get("out.tvd");
  ASSERT_EQ(Fold("Paris"), Fold("paris"));
  // Exact bytes order them: "Paris" first, chained to "paris" by 0x08 / 0x10.
  EXPECT_EQ(Section(file, 12), "\x2C" + Be(5, 4) + Scrambled("Paris", 0) + Be(0, 4) + Be(1, 4) + Be(18, 4) +  //
                                   "\x54" + Be(5, 4) + Scrambled("paris", 0) + Be(0, 4) + Be(1, 4) + Be(0, 4));
}

TEST_F(TVDWriterGolden, EmbeddedFileNameKeepsFifteenBytesAndClashesAreReported) {
  auto builder = NewBuilder();
  builder->EmbedFile("abcdefghijklmnopqrst", new CMemoryFile("xyz"));
  builder->EmbedFile("abcdefghijklmnoZZ", new CMemoryFile("12"));
  builder->Complete();
  const std::string file = Get("out.tvd");
  EXPECT_EQ(Section(file, 8), "12xyz");
  // Each entry is an offset, a size and the cut name. The full names decide the order: they first
  // differ after fifteen bytes, and 'Z' sorts before 'p', so the file embedded second comes first
  // and "xyz" has index 1.
  EXPECT_EQ(Section(file, 9), Be(0, 4) + Be(2, 4) + "abcdefghijklmno" + Be(2, 4) + Be(3, 4) + "abcdefghijklmno");
  ASSERT_EQ(m_log.Warnings().size(), 1u);
  EXPECT_EQ(m_log.Warnings()[0].code, kCompilerWarningEmbeddedNameClash);
  EXPECT_NE(m_log.Warnings()[0].text.find(L"abcdefghijklmnopqrst"), std::wstring::npos);
  EXPECT_NE(m_log.Warnings()[0].text.find(L"abcdefghijklmnoZZ"), std::wstring::npos);
  CTVDFileInterpreter reader(WideFromBytes(P("out.tvd")), nullptr);
  reader.ReadEmbeddedFileOffsets();
  ASSERT_EQ(reader.GetNumberOfEmbeddedFiles(), 2u);
  CBufferPointer bytes;
  reader.GetFileBufferByIndex(1, bytes);
  EXPECT_EQ(BufferBytes(bytes), "xyz");
}

TEST_F(TVDWriterGolden, LinkToAFileALaterInputDeletedIsDroppedAndLaterOffsetsHold) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  CEmbeddedFilesLocation links;
  // The two numbers are the start and the end, exclusive, of the link's text: 4 to 9 covers
  // "[pic]" and 10 to 15 covers "[map]".
  links.push_back({"pic.png", 4, 9});
  links.push_back({"map.png", 10, 15});
  builder->EmbedFile("pic.png", new CMemoryFile("PIC"));
  builder->EmbedFile("map.png", new CMemoryFile("MAP"));
  builder->AddTerm(false, Term("one"), new CMemoryDefinition("see [pic] [map] end", "", links), nullptr);
  Add(*builder, "two", "second");
  builder->SetNextSession();
  builder->DeleteEmbeddedFile("pic.png");
  builder->Complete();
  const std::string file = Get("out.tvd");
  // map.png is file 0 now; the link to pic.png is gone with its text.
  const std::string text = "see  \x1E" + Be(0, 4) + " end";
  const std::string first = Definition(0, text);
  EXPECT_EQ(Section(file, 13).substr(0, first.size()), first);
  // The first text shrinks from 19 to 14 bytes, since "[pic]" vanishes and "[map]" becomes a
  // marker byte with a 4-byte file index. The second definition must then start at 13 + 14 = 27,
  // counted from the text as written and not as added.
  EXPECT_EQ(Section(file, 5), Be(0, 4) + Be(first.size(), 4));
  EXPECT_EQ(Section(file, 8), "MAP");
  const auto read = ReadDefinitions(P("out.tvd"));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], "one | " + text);
  EXPECT_EQ(read[1], "two | second");
}

TEST_F(TVDWriterGolden, AlternateFormsShareTheDefinitionAndAMainFormBecomesItsSource) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  MBAlternatesVector alternates;
  alternates.push_back("color");
  const int index = Add(*builder, "colour", "couleur", false, &alternates);
  builder->Complete();
  // An alternate form passed with the term leaves the source alone: the definition still reads
  // back under "colour".
  EXPECT_EQ(ReadDefinitions(P("out.tvd")), std::vector<std::string>{"colour | couleur"});
  auto second = NewBuilder("second.tvd");
  SetWestern(*second);
  const int again = Add(*second, "colour", "couleur", false, &alternates);
  // The last argument makes "hue" the main form, so the definition added under "colour" now names
  // the record of "hue" as its source.
  second->AddAlternateFormToDefinition(false, Term("hue"), again, true);
  second->Complete();
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ReadDefinitions(P("second.tvd")), std::vector<std::string>{"hue | couleur"});
  // Three records list the one definition.
  const std::string records = Section(Get("second.tvd"), 12);
  for (const char* form : {"colour", "color", "hue"}) {
    EXPECT_NE(records.find(Scrambled(form, 0)), std::string::npos) << form;
  }
}

TEST_F(TVDWriterGolden, LaterPropertyValuesAndFilesOfTheSameNameReplaceEarlierOnes) {
  auto builder = NewBuilder();
  builder->SetGlossaryProperty(2, "first", 5);
  builder->SetGlossaryProperty(2, "second", 6);
  builder->EmbedFile("f", new CMemoryFile("old"));
  builder->EmbedFile("f", new CMemoryFile("new!"));
  builder->Complete();
  const std::string file = Get("out.tvd");
  // Three zero offsets for properties 0 to 2: the first two are empty, and the replaced value
  // "first" takes up no room ahead of "second".
  EXPECT_EQ(Section(file, 0), Be(0, 4) + Be(0, 4) + Be(0, 4));
  EXPECT_EQ(Section(file, 1), "second");
  EXPECT_EQ(Section(file, 8), "new!");
}

TEST_F(TVDWriterGolden, Utf8TypeFlagFixesTheCodePageAgainstLaterCharsets) {
  auto builder = NewBuilder();
  SetTypeFlags(*builder, 0x8000 | 0x1000);
  builder->SetGlossaryProperty(26, "M", 1);  // a single-byte charset, ignored now
  Add(*builder, "\xC3\xA9t\xC3\xA9", "summer", true);  // U+00E9 t U+00E9
  builder->Complete();
  // The bytes C3 A9 count as one letter, U+00E9, listed once although it occurs twice. Under a
  // single-byte charset they would have given two separate letters.
  EXPECT_EQ(Section(Get("out.tvd"), 10), Le16('t') + Le16(0xE9));
}

}  // namespace
