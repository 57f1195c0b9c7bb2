/*
 * Tests glossary searches from end to end: fixtures are built in memory, written as glossary
 * files, attached to a search and queried. Lookup turns a query into terms and plain definitions
 * that can be compared, and Format runs the definition formatter on a bare string without a
 * glossary. Further tests cover embedded files, the translations index and cache swaps under
 * running lookups. The last part repeats lookups through a loopback file server and takes the
 * local file's answers as the measure, also when the server stalls, stops or holds another
 * glossary.
 */
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/search_test_support.h"
#include "platform/files/testing/write_fault_sweep.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/xml_test_support.h"
#include "engine/services/network/testing/network_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace search_test;

namespace {

// The length of 36 is given because the link contains four zero bytes, and a plain C string would
// end at the first of them. In the sample glossary this link resolves to katze.png, the one
// embedded file.
const std::string kFileLinkDefinition = std::string("<a href=\"\x1e\x00\x00\x00\x00\">Bild</a> einer Katze", 36);

// The terms are chosen for how they collide: Bank and bank differ in case alone, and the two
// Schloss entries differ in an identifier that is not shown. Katze has one link to a word and one
// to a file, and leer has an empty definition.
STVDFixture SampleGlossary() {
  STVDFixture f = GermanFixture();
  f.terms = {
      search_test::Term("Straße", {"street"}),
      search_test::Term("Bär", {"bear"}),
      search_test::Term("Bank", {"bench"}, TVDFormat::kWordCaseSensitive),
      search_test::Term("bank", {"bank (money)"}),
      search_test::Term("New York", {"New York City"}),
      search_test::Term("Schloss$1$", {"castle"}),
      search_test::Term("Schloss$2$", {"lock"}),
      search_test::Term("Katze", {"<a href=\"tvword://cat\">cat</a>", kFileLinkDefinition}),
      search_test::Term("leer", {""}),
  };
  f.files.push_back({"katze.png", std::string("\x89PNG\r\n", 6)});
  return f;
}

struct SLookup {
  int result = 0;
  std::vector<std::string> terms;
  std::vector<std::string> definitions;
};

// Collects the definitions of all records in one list, in the order of the records, so a test
// compares two flat lists. The result code is kept apart from them, because a term that is not
// found is a success with empty lists.
SLookup Lookup(CGlossarySearch& search, const std::string& text) {
  SLookup out;
  CTVDWordRecordSet records;
  out.result = search.GetWordRecords(CSearchTerm(kOriginAnyLanguage, WideFromUtf8(text), 0, 0, 0), records);
  for (const CTVDWordRecord& r : records) {
    WString term;
    r.GetTermString(term);
    out.terms.push_back(Utf8FromWide(term));
    CTVDTranslationRecordSet translations;
    search.GetTranslationRecordsForWordRecord(r, translations);
    for (const CTVDTranslationRecord& t : translations) {
      WString plain;
      WString xml;
      EXPECT_EQ(t.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, xml), 0);
      out.definitions.push_back(Utf8FromWide(plain));
    }
  }
  return out;
}

using Strings = std::vector<std::string>;

TEST(WordLookup, FindsFoldedCaseSensitiveExpressionAndIdentifierTerms) {
  const std::string path = WriteFixture(SampleGlossary(), "sample.tvd");
  // Every section read at open, none, all read on demand, and on demand
  // within a budget that leaves the larger sections to the file.
  const std::pair<uint64_t, ESectionReading> caches[] = {{UINT64_MAX, ESectionReading::atOpen},
                                                         {0, ESectionReading::atOpen},
                                                         {UINT64_MAX, ESectionReading::onDemand},
                                                         {300, ESectionReading::onDemand}};
  for (const auto& [budget, reading] : caches) {
    // The search is attached anew for each way of caching. The answers must not depend on whether
    // a section comes from memory or from the file.
    SAttached g(path, budget, nullptr, reading);
    ASSERT_EQ(g.result, 0);
    struct Case {
      std::string query;
      Strings terms;
      Strings definitions;
    };
    // STRASSE matches Straße and Baer matches Bär because both sides are folded. Bank finds the
    // case-sensitive entry and the ordinary one, whereas bank finds just the latter. Both Schloss
    // entries come back with their identifier marks removed, and Hund is a miss with result 0.
    const Case cases[] = {
        {"STRASSE", {"Straße"}, {"street"}},
        {"strasse", {"Straße"}, {"street"}},
        {"Baer", {"Bär"}, {"bear"}},
        {"Bank", {"Bank", "bank"}, {"bench", "bank (money)"}},
        {"bank", {"bank"}, {"bank (money)"}},
        {"new york", {"New York"}, {"New York City"}},
        {"Schloss", {"Schloss", "Schloss"}, {"castle", "lock"}},
        {"Hund", {}, {}},
    };
    for (const Case& c : cases) {
      const SLookup found = Lookup(g.search, c.query);
      EXPECT_EQ(found.result, 0) << c.query;
      EXPECT_EQ(found.terms, c.terms) << c.query << " budget " << budget << " reading " << static_cast<int>(reading);
      EXPECT_EQ(found.definitions, c.definitions) << c.query;
    }
    // A Hebrew word cannot be written in a Western glossary.
    CTVDWordRecordSet records;
    EXPECT_EQ(g.search.GetWordRecords(CSearchTerm(-999, WideFromUtf8("שלום"), 0, 0, 0), records),
              static_cast<int>(0x80BB0036u));
    EXPECT_TRUE(records.empty());
    // With an unlimited budget every section is in the cache and the search needs no file reader.
    // The budgets 0 and 300 leave sections in the file, so a reader must be there.
    EXPECT_EQ(budget != UINT64_MAX, g.search.GetFileReader() != nullptr);
  }
}

// Every record of a bucket is compared with the query; a difference found
// early in the folded text ends the comparison, anything that folds in more
// than one step (language keys, letters beyond ASCII, identifier marks) is
// compared whole.
TEST(WordLookup, TermsAndExpressionsCompareByTheirWholeFoldedText) {
  STVDFixture f = GermanFixture();
  f.terms = {
      search_test::Term("New York", {"1"}),     search_test::Term("New Yorker", {"2"}),
      search_test::Term("Grüne Soße", {"3"}),   search_test::Term("grüne Bohnen", {"4"}),
      search_test::Term("Bad Ems$1$", {"5"}),   search_test::Term("Bad", {"6"}),
      search_test::Term("Oel", {"7"}),          search_test::Term("Öl", {"8"}),
      search_test::Term("Bad Ems am Rhein", {"9"}),
  };
  STVDFixtureImage image;
  SAttached g(WriteFixture(f, "expressions.tvd", &image));
  ASSERT_EQ(g.result, 0);
  // A query has to match a term to its end: "new yorke" does not find New Yorker, nor does "bad
  // ems am" find the longer expression. "new" does find New, because the words of an expression
  // have records of their own. Oel and Öl fold to the same text, so one query returns both.
  const struct {
    std::string query;
    Strings terms;
  } cases[] = {
      {"new york", {"New York"}},
      {"NEW YORKER", {"New Yorker"}},
      {"new yorke", {}},
      {"new", {"New"}},
      {"gruene sosse", {"Grüne Soße"}},
      {"GRÜNE SOSSE", {"Grüne Soße"}},
      {"gruene bohnen", {"grüne Bohnen"}},
      {"gruene bohne", {}},
      {"bad ems", {"Bad Ems"}},
      {"bad ems am rhein", {"Bad Ems am Rhein"}},
      {"bad ems am", {}},
      {"bad", {"Bad"}},
      {"oel", {"Oel", "Öl"}},
  };
  for (const auto& c : cases) {
    const SLookup found = Lookup(g.search, c.query);
    EXPECT_EQ(found.result, 0) << c.query;
    EXPECT_EQ(found.terms, c.terms) << c.query;
  }
}

TEST(WordLookup, KnownOffsetIsReadWithoutComparingAndKeepsFirstInsertion) {
  STVDFixtureImage image;
  const std::string path = WriteFixture(SampleGlossary(), "offsets.tvd", &image);
  SAttached g(path);
  ASSERT_EQ(g.result, 0);
  // The text is not in the glossary, so a hit can come from the record offset set on the next line
  // alone. Positions 3 and 9 are there to be recognized in the record.
  CSearchTerm term(-999, WideFromUtf8("whatever"), 3, 9, 0);
  term.m_wordRecordOffset = static_cast<uint32_t>(image.wordRecords.at(Cp1252("Bär")));
  CTVDWordRecordSet records;
  ASSERT_EQ(g.search.GetWordRecords(term, records), 0);
  // The second call delivers the same record with another position. The set keeps the record it
  // already has, so there is still one entry and its position is 3, not 5.
  term.m_from = 5;
  ASSERT_EQ(g.search.GetWordRecords(term, records), 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.begin()->GetFromPos(), 3);
  WString text;
  records.begin()->GetTermString(text);
  EXPECT_EQ(Utf8FromWide(text), "Bär");
}

TEST(WordLookup, ScanStopsAtAMatchWithoutTheSameFoldedFlag) {
  STVDFixture f = GermanFixture();
  f.terms = {search_test::Term("alpha", {"a"}), search_test::Term("beta", {"b"})};
  STVDFixtureImage image;
  BuildTVDFixture(f);
  const std::string path = WriteFixture(f, "one_read.tvd", &image);
  // With a single bucket, alpha and beta are scanned in one run. In separate buckets the damage to
  // beta could not affect alpha, and the test would show nothing.
  ASSERT_EQ(image.buckets, 1u);
  // beta's record follows alpha's in the only bucket: spoil its text length.
  image.Patch(image.WordRecordPosition("beta") + 1, {0x7F, 0xFF, 0xFF, 0xFF});
  // The patch changed the image in memory, so it has to be written again before the glossary is
  // opened.
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(path), image));
  SAttached g(path);
  ASSERT_EQ(g.result, 0);
  // The scan ends at alpha and does not reach the damaged length behind it. The query for beta has
  // to read that record and reports the glossary as corrupt.
  EXPECT_EQ(Lookup(g.search, "alpha").terms, Strings{"alpha"});
  EXPECT_EQ(Lookup(g.search, "beta").result, static_cast<int>(0xC0BB001Fu));
}

TEST(WordLookup, DamagedHashSectionIsReportedCorrupt) {
  struct Case {
    std::string name;
    std::string hash;
  };
  // The first section has room for just one 32-bit value. The second holds 16 followed by 4, a
  // range that would end before it starts.
  const Case cases[] = {
      {"hash_short", std::string("\x00\x00\x00\x00", 4)},
      {"hash_reversed", std::string("\x00\x00\x00\x10\x00\x00\x00\x04", 8)},
  };
  for (const Case& c : cases) {
    STVDFixture f = GermanFixture();
    f.terms = {search_test::Term("alpha", {"a"})};
    f.rawSections[kHashBucketsTable] = c.hash;
    SAttached g(WriteFixture(f, c.name));
    // Attaching still succeeds, since the damage is noticed when a lookup uses the section.
    ASSERT_EQ(g.result, 0) << c.name;
    EXPECT_EQ(Lookup(g.search, "alpha").result, static_cast<int>(0xC0BB001Fu)) << c.name;
    // DoesTermExist returns a bool, so the corrupt section shows up here as a term that does not
    // exist.
    EXPECT_FALSE(g.search.DoesTermExist(CSearchTerm(-999, WideFromUtf8("alpha"), 0, 0, 0)));
  }
}

TEST(WordLookup, DoesTermExistNeedsADefinition) {
  SAttached g(WriteFixture(SampleGlossary(), "exists.tvd"));
  ASSERT_EQ(g.result, 0);
  EXPECT_TRUE(g.search.DoesTermExist(CSearchTerm(-999, WideFromUtf8("baer"), 0, 0, 0)));
  // A word of an expression has a record but no definition of its own.
  EXPECT_FALSE(g.search.DoesTermExist(CSearchTerm(-999, WideFromUtf8("York"), 0, 0, 0)));
  EXPECT_FALSE(g.search.DoesTermExist(CSearchTerm(-999, WideFromUtf8("Hund"), 0, 0, 0)));
  // The overload for a plain string folds its text as well, and an empty string is no term.
  EXPECT_TRUE(g.search.DoesTermExist(WideFromUtf8("STRASSE")));
  EXPECT_FALSE(g.search.DoesTermExist(WideFromUtf8("")));
}

TEST(GlossarySearch, AssignFailures) {
  const std::string path = WriteFixture(SampleGlossary(), "assign.tvd");
  {
    SGlossaryLoadOptions options;
    options.cacheBudget = 0;
    CLookupFileAttributes* installed = nullptr;
    ASSERT_EQ(LoadInstalledGlossary(WideFromUtf8(path), options, installed), 0);
    // The recorded size no longer equals that of the file on disk, which stands for a file that
    // was changed after it was installed.
    installed->FileSize += 1;
    CGlossarySearch search;
    EXPECT_EQ(AttachGlossarySearch(installed, search, nullptr), static_cast<int>(0xC0BB008Du));
    search.Detach();
    // The size is still wrong at this point, but the other code is expected, so the test for short
    // record forms comes before the one for the size.
    installed->ShortRecordForms = true;
    CGlossarySearch old;
    EXPECT_EQ(AttachGlossarySearch(installed, old, nullptr), static_cast<int>(0xC0BB004Cu));
    old.Detach();
    // Given up after both searches are detached, since they work on this object.
    installed->DereferenceObject(nullptr);
  }
  STVDFixture old = SampleGlossary();
  // A file this old is refused while loading, before any search is involved.
  old.compilerVersion = 5099;
  CLookupFileAttributes* installed = nullptr;
  EXPECT_EQ(LoadInstalledGlossary(WideFromUtf8(WriteFixture(old, "old.tvd")), {}, installed), static_cast<int>(0xC0BB0027u));
  // A lookup leaves the file of a glossary installed with counter 0.
  EXPECT_TRUE(std::ifstream(path).good());
}

TEST(GlossarySearch, PropertiesByIndex) {
  SAttached g(WriteFixture(SampleGlossary(), "properties.tvd"));
  ASSERT_EQ(g.result, 0);
  CBufferPointer title;
  g.search.GetBinaryGlossaryPropertyBufferByIndex(1, title);
  // The length is passed explicitly, so the comparison does not depend on a terminating zero in
  // the buffer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title.Get()), title.GetLength()), "Test glossary");
  unsigned value = 0;
  EXPECT_TRUE(g.search.GetNumericGlossaryPropertyValueByIndex(7, value));
  EXPECT_EQ(value, 6u);
  // Property 1 is the title and has no numeric value. The call returns false and also sets value
  // to 0, so the 6 from the call before does not remain.
  EXPECT_FALSE(g.search.GetNumericGlossaryPropertyValueByIndex(1, value));
  EXPECT_EQ(value, 0u);
  // An index far outside the table gives an empty buffer, and the title read earlier is cleared.
  g.search.GetBinaryGlossaryPropertyBufferByIndex(100000, title);
  EXPECT_EQ(title.GetLength(), 0u);
  EXPECT_TRUE(CGlossarySearch::LanguageSupportsCorrections(11));
  EXPECT_FALSE(CGlossarySearch::LanguageSupportsCorrections(12));
  EXPECT_FALSE(CGlossarySearch::LanguageSupportsCorrections(-1));
  EXPECT_TRUE(g.search.IsLegalSourceText(L"abc", 3));
  // The letter is Hebrew and has no place in the character set of this Western glossary.
  EXPECT_FALSE(g.search.IsLegalSourceText(L"\x05D0", 1));
}

TEST(WordRecords, CaseOfContext) {
  struct Case {
    std::string text;
    bool sensitive;
  };
  // A capital at the start of each word is not enough, as Paris and New York show, while a word in
  // capitals throughout is. McDonald counts although iPhone and eBay do not.
  const Case cases[] = {
      {"the Hague", true}, {"ABC", true},   {"USA", true},      {"McDonald", true}, {"iPhone", false},
      {"eBay", false},     {"New York", false}, {"Paris", false}, {"", false},
      // Greek and Cyrillic capitals count as capitals, small letters do not.
      {"ΑΒΓ", true},       {"Αθήνα", false}, {"СССР", true},     {"Москва", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTVDWordRecord::isContextCaseSensitive(WideFromUtf8(c.text)), c.sensitive) << c.text;
  }
  wchar_t out[16];
  const WString marked = L"A$12$B";
  // A closed mark disappears together with its dollar signs, leaving AB. The next call has a mark
  // without its closing sign and keeps the text as it is.
  EXPECT_EQ(RemoveIDsFromString(marked.data(), marked.data() + marked.size(), L'$', out), 2);
  EXPECT_EQ(WString(out), L"AB");
  const WString open = L"A$12";
  RemoveIDsFromString(open.data(), open.data() + open.size(), L'$', out);
  EXPECT_EQ(WString(out), L"A$12");
  EXPECT_LT(my_wcscmp(L"ab", L"abc"), 0);
  // The count of 3 covers a, b and the zero character. The strings differ in the fourth character,
  // which is not compared.
  EXPECT_EQ(my_wcsncmp(L"ab\0x", L"ab\0y", 3), 0);
}

// ---- Definition formatting ------------------------------------------------

struct SFormatted {
  bool ok = false;
  std::string plain;
  std::string xml;
};

// Scans the text for markup first and hands the resulting events to the formatter together with
// the same bytes, since the events describe exactly that text. It formats twice, with and without
// XML output, and so checks in every test that uses it that both ways give the same plain text.
// Without a search, links to words get a preview address.
SFormatted Format(const std::string& text, CGlossarySearch* search = nullptr, unsigned char charset = 0,
                  CTVDTranslationRecord::DefinitionFormat format = CTVDTranslationRecord::kFull) {
  XMLLookupEventsList events;
  CWinCSMultiByteGuide guide(charset);
  CXMLLookupEventsBuilder::Scan(text.data(), static_cast<int32_t>(text.size()), guide, search != nullptr ? 4 : 0,
                                events);
  WString plain;
  WString xml;
  SFormatted out;
  out.ok = CTVDTranslationRecord::FormatDefinition(reinterpret_cast<const unsigned char*>(text.data()),
                                                   static_cast<uint32_t>(text.size()), events, search,
                                                   CCharset(charset), format, plain, xml);
  out.plain = Utf8FromWide(plain);
  out.xml = Utf8FromWide(xml);
  // The plain text alone is the same text, made without the XML.
  WString alone;
  const bool aloneOk = CTVDTranslationRecord::FormatDefinition(reinterpret_cast<const unsigned char*>(text.data()),
                                                               static_cast<uint32_t>(text.size()), events, search,
                                                               CCharset(charset), format, alone, nullptr);
  EXPECT_EQ(aloneOk, out.ok) << text;
  EXPECT_EQ(Utf8FromWide(alone), out.plain) << text;
  return out;
}

// Expected strings are compared whole, so a changed space or quote in the output fails a case.
TEST(DefinitionFormatting, CasesByteForByte) {
  struct Case {
    std::string text;
    // Ordinary tags turn into a space here, which explains the double spaces around bold. Link
    // tags leave nothing behind.
    std::string plain;
    // Ordinary markup appears as escaped text, and the elements with the tvo prefix are real XML.
    std::string xml;
  };
  // A link with its own glossuri gets that address and a BoostURI of 0, and one without gets the
  // preview address and 1. An attribute value with an apostrophe is put in double quotes. A tvword
  // link without a word is treated as an internet link. An image width of 2000 is removed while
  // 1500 stays, and the spaces on both sides of the removed part remain. A link that is not closed
  // gives an empty element followed by the text.
  const Case cases[] = {
      {"a <b>bold</b> word", "a  bold  word", "a &lt;b&gt;bold&lt;/b&gt; word"},
      {"<a href=\"tvword://cat\">cat</a>", "cat",
       "<tvo:TvWord tvo:TermText='cat' tvo:URI='TVO!Preview!' tvo:BoostURI='1'>cat</tvo:TvWord>"},
      {"<a href=\"tvword://cat\" glossuri=\"other!uri\">cat</a>", "cat",
       "<tvo:TvWord tvo:TermText='cat' tvo:URI='other!uri' tvo:BoostURI='0'>cat</tvo:TvWord>"},
      {"<a href=\"tvword://l'eau\" title=\"it's\">eau</a>", "eau",
       "<tvo:TvWord tvo:TermText=\"l'eau\" tvo:URI='TVO!Preview!' tvo:BoostURI='1' tvo:Title=\"it's\">eau</tvo:TvWord>"},
      {"<a href=\"tvword://\">x</a>", "x", "<tvo:InternetLink tvo:URL='tvword://'>x</tvo:InternetLink>"},
      {"<a href=\"http://a.example/?q=1&r=2\">site</a>", "site",
       "<tvo:InternetLink tvo:URL='http://a.example/?q=1&amp;r=2'>site</tvo:InternetLink>"},
      // Every stretch written gets its outer spaces as &nbsp; (escaped).
      {"<img width=\"2000\" src=\"x.png\">", " ", "&lt;img&amp;nbsp;&amp;nbsp;src=&quot;x.png&quot;&gt;"},
      {"<img width=\"1500\">", " ", "&lt;img width=&quot;1500&quot;&gt;"},
      {"<a href=\"http://x\">open and more", "open and more",
       "<tvo:InternetLink tvo:URL='http://x'></tvo:InternetLink>open and more"},
      {"  x\t", "  x\t", "&amp;nbsp;&amp;nbsp;x&amp;nbsp;"},
      {"say <tvo:ipa>h\xC9\x99</tvo:ipa>", "say  h\xC3\x89\xE2\x84\xA2 ",
       "say&amp;nbsp;<tvo:ipa>h\xC3\x89\xE2\x84\xA2</tvo:ipa>"},
      {"<charset c=\"l\">\xF9\xEC\xE5\xED</charset>!", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D!",
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D!"},
  };
  for (const Case& c : cases) {
    const SFormatted f = Format(c.text);
    EXPECT_TRUE(f.ok) << c.text;
    EXPECT_EQ(f.plain, c.plain) << c.text;
    EXPECT_EQ(f.xml, c.xml) << c.text;
  }
}

TEST(DefinitionFormatting, HexCharsetAndShortForm) {
  // In charset 254 the text is groups of four hexadecimal digits: 0041 is A and 0042 is B. An
  // incomplete last group is no error: 000 adds nothing and 01 adds a question mark. The letter G
  // is not a digit and makes the whole call fail.
  EXPECT_EQ(Format("0041 0042 ", nullptr, 254).plain, "AB");
  EXPECT_EQ(Format("0041 000", nullptr, 254).plain, "A");
  EXPECT_EQ(Format("0041 01", nullptr, 254).plain, "A?");
  EXPECT_FALSE(Format("00G1 ", nullptr, 254).ok);
  // Asking for the properties alone succeeds for a text without any, and both outputs stay empty.
  const SFormatted properties = Format("text", nullptr, 0, CTVDTranslationRecord::kPropertiesOnly);
  EXPECT_TRUE(properties.ok);
  EXPECT_EQ(properties.xml, "");
  EXPECT_EQ(properties.plain, "");
  // The text is 30 + 1 + 14 + 1 + 4 = 50 characters long. The limit of 40 falls among the letters
  // b, so the text is cut back to the space before them, which leaves the 30 letters a. A text
  // without a space, as in the next check, is cut at 40 exactly.
  const std::string spaced(30, 'a');
  const SFormatted shortened =
      Format(spaced + " " + std::string(14, 'b') + " " + std::string(4, 'c'), nullptr, 0,
             CTVDTranslationRecord::kShortForCorrections);
  EXPECT_EQ(shortened.plain, spaced + "...");
  EXPECT_EQ(Format(std::string(50, 'z'), nullptr, 0, CTVDTranslationRecord::kShortForCorrections).plain,
            std::string(40, 'z') + "...");
  // Spaces at the ends are replaced one by one, and the tab counts as a space.
  WString spaces = L"  a\t";
  EscapeFirstAndLastSpaces(spaces);
  EXPECT_EQ(spaces, L"&nbsp;&nbsp;a&nbsp;");
}

// A term property value with charset tags: each region in its own
// charset, the tags dropped, every other byte kept.
TEST(DefinitionFormatting, CharsetTagsOfATermPropertyDecode) {
  struct Case {
    const char* what;
    unsigned char charset;
    std::string text;
    bool ok;
    std::string out;
  };
  // In the nested case the byte after the inner region is decoded as Hebrew again, so closing a
  // tag returns to the charset around it. A tag cut off by the end of the text remains as text.
  // One expected string is split before the b, because b is a hexadecimal digit and would be taken
  // into the escape in front of it.
  const Case cases[] = {
      {"no tags", 0, "ha\xCA\x8As", true, "ha\xC3\x8A\xC5\xA0s"},
      {"a Hebrew region", 0, "a<charset c=\"l\">\xF9\xEC\xE5\xED</charset>b", true,
       "a\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D" "b"},
      {"nested regions", 0, "<charset c='l'>\xF9<charset c='U'>\xC3\xA9</charset>\xEC</charset>", true,
       "\xD7\xA9\xC3\xA9\xD7\x9C"},
      {"other markup stays", 0, "<b>x</b> &amp;", true, "<b>x</b> &amp;"},
      {"a tag cut at the end", 0, "a<charset c=", true, "a<charset c="},
      {"hexadecimal text", 254, "0041 0042 ", true, "AB"},
      {"a bad hexadecimal digit", 254, "0041 00G2 ", false, ""},
      {"empty", 0, "", true, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that the call replaces the old content, also for empty input and
    // when it fails.
    WString out = L"left over";
    const bool ok = CTVDTranslationRecord::ReplaceBHTMLCharsetTags(
        reinterpret_cast<const unsigned char*>(c.text.data()), static_cast<uint32_t>(c.text.size()),
        CCharset(c.charset), 0, out);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(Utf8FromWide(out), c.out) << c.what;
  }
}

TEST(DefinitionFormatting, HostileMarkupStillGivesWellFormedXml) {
  // Each string tries to upset the XML built from it: quotes and angle brackets inside attribute
  // values, character references that XML does not allow, and elements that are closed without
  // being opened or that overlap.
  const std::string hostile[] = {
      "<a href=\"tvword://a'b&quot;<c>\">x</a>",
      "<a href=\"tvword://cat\" glossuri=\"'><evil/>\">x</a>",
      "<a href=\"tvword://cat\" title='a\"b&zz;'>x</a>",
      "<a href=\"tvword://x&#0;\" title=\"&#x1;\">y</a>",
      "</tvo:ipa>text<tvo:ipa a='<'>",
      "<a href=\"tvword://w\">x<tvo:ipa>y</a>z</tvo:ipa>",
      "<a href=\"http://x/'><y>\">l</a>",
      "<a href=\"\x1e../../etc/passwd\x1f\">f</a>",
  };
  for (const std::string& text : hostile) {
    const SFormatted f = Format(text);
    // Only well-formedness is asked for, since there is no single right output for such input. The
    // text and the XML are printed when a case fails.
    EXPECT_TRUE(ParsesAsXml(f.xml)) << text << " -> " << f.xml;
  }
  // Benign phonetic marks and file links are unchanged.
  EXPECT_EQ(Format("<a href=\"\x1e" "cat.png\x1f\">Bild</a>").xml,
            "<tvo:FileLink tvo:URL='cat.png' tvo:FileName='cat.png'>Bild</tvo:FileLink>");
}

// ---- Embedded files and the translations index ----------------------------

TEST(EmbeddedFiles, WordLinkAndFileLinkInAGlossary) {
  // The slash at the end matters, because file names are appended to the folder without adding
  // one.
  const std::string folder = TempPath("files/");
  mkdir(folder.c_str(), 0700);
  // The callback gets the folder that files are written to and the address that replaces it in
  // links.
  CDefaultFileCallback callback(WideFromUtf8(folder), L"http://files.example/");
  SAttached g(WriteFixture(SampleGlossary(), "links.tvd"), UINT64_MAX, &callback);
  ASSERT_EQ(g.result, 0);
  CTVDWordRecordSet records;
  ASSERT_EQ(g.search.GetWordRecords(CSearchTerm(-999, WideFromUtf8("katze"), 0, 0, 0), records), 0);
  ASSERT_EQ(records.size(), 1u);
  CTVDTranslationRecordSet translations;
  g.search.GetTranslationRecordsForWordRecord(*records.begin(), translations);
  ASSERT_EQ(translations.size(), 2u);
  std::vector<std::string> xml;
  for (const CTVDTranslationRecord& t : translations) {
    WString plain;
    WString x;
    ASSERT_EQ(t.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, x), 0);
    xml.push_back(Utf8FromWide(x));
  }
  // With a search attached, the link carries the address of the glossary and no longer the preview
  // address used by Format.
  EXPECT_EQ(xml[0], "<tvo:TvWord tvo:TermText='cat' tvo:URI='test!de-en!auth' tvo:BoostURI='1'>cat</tvo:TvWord>");
  EXPECT_EQ(xml[1],
            "<tvo:FileLink tvo:URL='http://files.example/auth_katze.png' tvo:FileName='katze.png'>Bild"
            "</tvo:FileLink>&amp;nbsp;einer Katze");
  // By now the definitions have been formatted and the embedded file lies in the folder, with
  // auth_ in front of its own name. It is compared byte for byte.
  std::ifstream written(folder + "auth_katze.png", std::ios::binary);
  std::stringstream bytes;
  bytes << written.rdbuf();
  EXPECT_EQ(bytes.str(), std::string("\x89PNG\r\n", 6));
}

// An extracted file is in place to stay: after a crash it is there whole.
TEST(EmbeddedFiles, AnExtractedFileSurvivesACrash) {
  CMemoryFileEnvironment memory;
  // From here until the end of the test, file operations that use the file environment go to the
  // one in memory.
  CScopedFileEnvironment scope(memory);
  const std::string folder = TempPath("crash/");
  // Creates the folders one level at a time, parents first. The search starts at position 1 so
  // that the leading slash does not count as a folder, and the trailing slash of the path makes
  // sure the last folder is created too.
  for (size_t cut = folder.find('/', 1); cut != std::string::npos; cut = folder.find('/', cut + 1)) {
    memory.MakeFolder(folder.substr(0, cut), 0700);
  }
  CDefaultFileCallback callback(WideFromUtf8(folder), L"http://files.example/");
  SAttached g(WriteFixture(SampleGlossary(), "crash.tvd"), UINT64_MAX, &callback);
  ASSERT_EQ(g.result, 0);
  // Makes the glossary and the folders durable before anything is extracted. What the crash can
  // still take away is then just what the extraction wrote.
  memory.SyncEverything();
  CTVDWordRecordSet records;
  ASSERT_EQ(g.search.GetWordRecords(CSearchTerm(-999, WideFromUtf8("katze"), 0, 0, 0), records), 0);
  ASSERT_EQ(records.size(), 1u);
  CTVDTranslationRecordSet translations;
  g.search.GetTranslationRecordsForWordRecord(*records.begin(), translations);
  for (const CTVDTranslationRecord& t : translations) {
    WString plain;
    WString x;
    ASSERT_EQ(t.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, x), 0);
  }
  // Checks that the file is complete before the crash, so that a failure further down can be put
  // down to the crash.
  ASSERT_EQ(WholeFile(memory, folder + "auth_katze.png"), std::string("\x89PNG\r\n", 6));
  memory.SimulateCrash();
  EXPECT_EQ(WholeFile(memory, folder + "auth_katze.png"), std::string("\x89PNG\r\n", 6));
}

TEST(EmbeddedFiles, HostileEntriesAreRefused) {
  STVDFixture f = SampleGlossary();
  // The first name points out of the target folder. The second is harmless, but its record is
  // damaged below.
  f.files = {{"../escape", "x"}, {"ok.bin", "12345"}};
  STVDFixtureImage image;
  const std::string path = WriteFixture(f, "hostile_files.tvd", &image);
  // The second entry claims more bytes than section 8 holds.
  const uint64_t second = image.SectionOffset(kEmbeddedFileRecordsTable) + 23;
  image.Patch(second + 4, {0x7F, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(path), image));
  const std::string folder = TempPath("hostile/");
  mkdir(folder.c_str(), 0700);
  CDefaultFileCallback callback(WideFromUtf8(folder), L"");
  SAttached g(path, UINT64_MAX, &callback);
  ASSERT_EQ(g.result, 0);
  CTVDEmbeddedFileExtractor extractor(&g.search);
  // The entry size is 23 bytes, the distance used above for the second entry. 93 bytes hold four
  // of them, and the byte left over does not make a fifth.
  EXPECT_EQ(CTVDEmbeddedFileExtractor::GetNumberOfEmbeddedFiles(93, 4), 4u);
  ASSERT_TRUE(extractor.ReadFileEntry(0));
  // Reading the entry succeeds, since its record is sound. It is writing the file under this name
  // that is refused.
  WString link;
  EXPECT_FALSE(extractor.DispatchFile(link));
  ASSERT_TRUE(extractor.ReadFileEntry(1));
  CBufferPointer bytes;
  // The claimed length of 0x7FFFFFFF is checked against the section, so neither the bytes nor a
  // file can be had.
  EXPECT_FALSE(extractor.ReadFileToBuffer(bytes));
  EXPECT_FALSE(extractor.DispatchFile(link));
  EXPECT_FALSE(extractor.ReadFileEntry(2));
  // The failed read of entry 2 has left the extractor on the entry before it.
  EXPECT_STREQ(extractor.GetFileName(), "ok.bin");
}

TEST(TranslationsIndex, BrowsingAndInterpolation) {
  STVDFixture f = SampleGlossary();
  std::string index;
  // Ten pointers from 0 to 90 in steps of 10, each stored as four bytes with the highest first.
  for (int k = 0; k < 10; ++k) {
    const uint32_t v = static_cast<uint32_t>(k * 10);
    index += std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  }
  f.rawSections[kTranslationOffsetsTable] = index;
  // The section the pointers refer to is 100 bytes long, so each of them lies inside it.
  f.rawSections[kLongDefinitionRecordsTable] = std::string(100, '\0');
  SAttached g(WriteFixture(f, "index.tvd"));
  ASSERT_EQ(g.result, 0);
  CTVDTranslationsIndexTableReader reader(&g.search);
  // Wraps a browse step and checks its result code. The arguments first and last are the pointers
  // at the ends of the page shown now.
  auto pointers = [&](BrowseDirection d, uint64_t first, uint64_t last, int n) {
    DWordVector out;
    EXPECT_EQ(reader.GetTranslationPointers(d, first, last, n, out), 0);
    return out;
  };
  // Going on from 90, the last pointer, starts again at the beginning, and from 80 just 90 is
  // left. Going back from 0 gives the last three. Pages come back in ascending order in both
  // directions, and going to the first or last entry gives one pointer whatever count is asked
  // for.
  EXPECT_EQ(pointers(kBrowseNext, 0, 90, 3), (DWordVector{0, 10, 20}));
  EXPECT_EQ(pointers(kBrowseNext, 0, 80, 3), (DWordVector{90}));
  EXPECT_EQ(pointers(kBrowsePrevious, 0, 0, 3), (DWordVector{70, 80, 90}));
  EXPECT_EQ(pointers(kBrowsePrevious, 20, 20, 5), (DWordVector{0, 10}));
  EXPECT_EQ(pointers(kBrowseFirst, 0, 0, 5), (DWordVector{0}));
  EXPECT_EQ(pointers(kBrowseLast, 0, 0, 5), (DWordVector{90}));
  // Starts with a value that is not expected, so that the 0 found next must have been written by
  // the call.
  uint64_t position = 7;
  EXPECT_EQ(reader.FindIndexOfTranslationPointer(0, position), 0);
  EXPECT_EQ(position, 0u);
  // 55 lies between two entries, and a pointer that is not in the index has its own error code.
  EXPECT_EQ(reader.FindIndexOfTranslationPointer(55, position), static_cast<int>(0xC0BB0067u));
  EXPECT_EQ(reader.FindIndexOfTranslationPointer(60, position), 0);
  // The position is counted in bytes: 60 is entry 6, and 6 * 4 = 24.
  EXPECT_EQ(position, 24u);
}

// ---- Lookups while the cache is swapped -----------------------------------

TEST(WordLookup, LookupsWhileAnotherThreadSwapsTheCache) {
  const std::string path = WriteFixture(SampleGlossary(), "threads.tvd");
  CLookupFileAttributes* installed = nullptr;
  ASSERT_EQ(LoadInstalledGlossary(WideFromUtf8(path), {}, installed), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (int i = 0; i < 300; ++i) {
      // No cache, one read at open, one read on demand by the lookups.
      uint64_t budget = i % 3 == 0 ? 0 : UINT64_MAX;
      bool filled = false;
      int result = 0;
      // The glossary takes over the new cache, so there is no Release here. Lookups that are still
      // using the old cache must be able to finish with it.
      installed->ReplaceCachedTables(new CTablesCache(installed->GetSections(), {}, installed, 0, budget, filled,
                                                      result,
                                                      i % 3 == 2 ? ESectionReading::onDemand : ESectionReading::atOpen));
    }
    // Set after the last swap, so the readers go on looking up for as long as caches are
    // exchanged.
    stop = true;
  });
  std::vector<std::thread> readers;
  std::atomic<int> misses{0};
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        CGlossarySearch search;
        // A new search is attached in each round and therefore meets whatever cache is installed
        // at that moment. If attaching fails, the lookup is not tried and the round counts as a
        // miss.
        if (AttachGlossarySearch(installed, search, nullptr) != 0 || Lookup(search, "STRASSE").terms.size() != 1) {
          ++misses;
        }
      }
    });
  }
  // The swapper is joined first because it sets the flag that lets the readers end.
  swapper.join();
  for (std::thread& t : readers) {
    t.join();
  }
  EXPECT_EQ(misses.load(), 0);
  // The last reference goes when no thread is using the object any more.
  installed->DereferenceObject(nullptr);
}

}  // namespace

// ---- Remote file servers ----------------------------------------------------

namespace {

using namespace NetworkFileMessages;

// A glossary written into the folder a loopback file server serves, and
// installed from the same (local) file with its name as remote path.
class RemoteGlossary : public ServedFolderTest {
protected:
  // The glossary is released before the base class clears up what it set up for the test.
  void TearDown() override {
    if (installed_ != nullptr) {
      installed_->DereferenceObject(nullptr);
    }
    ServedFolderTest::TearDown();
  }

  // Writes the fixture under root_, so the same file can be opened locally by path and asked for
  // from the server by name. Returns the local path.
  std::string Put(const STVDFixture& fixture, const std::string& name) {
    EXPECT_TRUE(WriteTVDFixtureFile(WideFromUtf8(root_ + "/" + name), BuildTVDFixture(fixture)));
    return root_ + "/" + name;
  }

  // Installs the served glossary name on server 0; budget 0 keeps every
  // section in the file, so that every lookup reads through the server.
  void Install(const std::string& name, uint64_t budget = 0) {
    // Stores a new object in installed_ without releasing the one there, so a test that installs
    // twice has to drop the first one itself.
    SGlossaryLoadOptions options;
    options.cacheBudget = budget;
    options.remotePath = WideFromUtf8(name);
    ASSERT_EQ(LoadInstalledGlossary(WideFromUtf8(root_ + "/" + name), options, installed_), 0);
    // Index 0 selects the first client in the vector that is later passed when a search is
    // attached.
    installed_->SetFileServerIndex(0);
  }

  // A readers vector with one client of the server (or of port).
  static std::unique_ptr<CNetworkFileReadersVector> Clients(int port) {
    auto servers = std::make_unique<CNetworkFileReadersVector>();
    servers->Add(new CNetworkFileClient("127.0.0.1", port));
    return servers;
  }

  // Looks for a read command among the lines the server received, which shows that data went over
  // the connection and did not come from the local file.
  bool ServerReadSomething() const {
    for (const std::string& line : server_->GetReceivedLines()) {
      // A search from the back limited to position 0 tests whether the line begins with the
      // command.
      if (line.rfind(kRead, 0) == 0) {
        return true;
      }
    }
    return false;
  }

  // Null or one owned reference, released in TearDown.
  CLookupFileAttributes* installed_ = nullptr;
};

// Mixes hits, case variants, an expression, an empty definition and misses such as Einhorn and the
// bare word start Stra. The order matters: results are compared by index, and one test relies on
// STRASSE being first.
const char* const kRemoteQueries[] = {"STRASSE", "strasse", "Baer",   "Bank",    "bank",
                                      "BANK",    "New York", "Schloss", "Katze",  "leer",
                                      "Einhorn", "Stra",    "new york city"};

std::vector<SLookup> LookupAll(CGlossarySearch& search) {
  std::vector<SLookup> out;
  for (const char* query : kRemoteQueries) {
    out.push_back(Lookup(search, query));
  }
  return out;
}

// Compares the result codes too, so a read error cannot pass for an empty answer. The sizes are
// asserted first, because the loop uses the index of got for want as well.
void ExpectSameLookups(const std::vector<SLookup>& got, const std::vector<SLookup>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].result, want[i].result) << what << ": " << kRemoteQueries[i];
    EXPECT_EQ(got[i].terms, want[i].terms) << what << ": " << kRemoteQueries[i];
    EXPECT_EQ(got[i].definitions, want[i].definitions) << what << ": " << kRemoteQueries[i];
  }
}

TEST_F(RemoteGlossary, LookupsThroughTheServerEqualLocalOnes) {
  Put(SampleGlossary(), "sample.tvd");
  StartServer();
  // A budget of 0 leaves the sections in the file, and 600 caches part of them. In both cases
  // something remains that has to be read through the server.
  for (uint64_t budget : {uint64_t{0}, uint64_t{600}}) {
    // Install would overwrite the pointer of the first round and lose its reference.
    if (installed_ != nullptr) {
      installed_->DereferenceObject(nullptr);
      installed_ = nullptr;
    }
    Install("sample.tvd", budget);
    // Without a vector of clients the search reads the local file, and its answers are the measure
    // for the remote ones.
    CGlossarySearch local;
    ASSERT_EQ(AttachGlossarySearch(installed_, local, nullptr), 0);
    const std::vector<SLookup> want = LookupAll(local);
    local.Detach();
    // Guards the comparison itself, since two sets of empty answers would also be equal.
    ASSERT_EQ(want[0].terms, Strings{"Straße"});

    auto servers = Clients(server_->GetPort());
    CGlossarySearch remote;
    ASSERT_EQ(AttachGlossarySearch(installed_, remote, nullptr, servers.get()), 0) << budget;
    // Shows that the client really is the reader. If the search had fallen back to the local file,
    // the comparison below would prove nothing.
    ASSERT_EQ(remote.GetFileReader(), (*servers)[0]) << budget;
    ExpectSameLookups(LookupAll(remote), want, "budget " + std::to_string(budget));
    EXPECT_TRUE((*servers)[0]->IsSynchronized());
    remote.Detach();
    // Detaching closes the file on the client, but the client stays in the vector and can serve
    // the next search.
    EXPECT_FALSE((*servers)[0]->IsOpen());
  }
  EXPECT_TRUE(ServerReadSomething());
  // The title was announced for the opened file.
  const std::vector<std::string> lines = server_->GetReceivedLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(kFileDescriptionIs) + "Test glossary\r\n"), lines.end());
}

TEST_F(RemoteGlossary, ASecondSearchWhileTheFirstHoldsTheFileGetsItsOwnConnection) {
  Put(SampleGlossary(), "sample.tvd");
  StartServer();
  Install("sample.tvd");
  auto servers = Clients(server_->GetPort());
  CGlossarySearch first;
  CGlossarySearch second;
  ASSERT_EQ(AttachGlossarySearch(installed_, first, nullptr, servers.get()), 0);
  ASSERT_EQ(AttachGlossarySearch(installed_, second, nullptr, servers.get()), 0);
  // The first search occupies the client in the vector, so the second gets a reader of its own.
  // The server therefore counts two connections.
  EXPECT_EQ(first.GetFileReader(), (*servers)[0]);
  EXPECT_NE(second.GetFileReader(), (*servers)[0]);
  EXPECT_EQ(server_->GetConnectionCount(), 2);
  // Both searches have the file open at once, and each must get its own answers.
  EXPECT_EQ(Lookup(first, "Baer").definitions, Strings{"bear"});
  EXPECT_EQ(Lookup(second, "Baer").definitions, Strings{"bear"});
  // The clone goes with the search that opened it; the vector's client stays.
  second.Detach();
  first.Detach();
  EXPECT_TRUE((*servers)[0]->IsSynchronized());
}

TEST_F(RemoteGlossary, RemoteServerIsUsedOnlyForTheSameGlossary) {
  Put(SampleGlossary(), "remote.tvd");
  STVDFixture other = SampleGlossary();
  // Differs from the first glossary in its date version alone, whereas the next one has a term
  // fewer.
  other.dateVersion += 1;
  Put(other, "remote_other.tvd");
  STVDFixture fewer = SampleGlossary();
  fewer.terms.pop_back();
  Put(fewer, "remote_fewer.tvd");
  StartServer();
  Install("remote.tvd");
  struct Case {
    std::string name;
    std::string served;
    bool remote;
  };
  const Case cases[] = {
      {"same glossary", "remote.tvd", true},
      {"another date version on the server", "remote_other.tvd", false},
      {"another word count on the server", "remote_fewer.tvd", false},
      {"missing on the server", "absent.tvd", false},
  };
  for (const Case& c : cases) {
    // The server holds the case's file under the installed remote path.
    std::filesystem::remove(root_ + "/served.tvd");
    // The old copy is removed first because copy_file does not overwrite an existing file. For the
    // missing glossary nothing is put in its place.
    if (c.served != "absent.tvd") {
      std::filesystem::copy_file(root_ + "/" + c.served, root_ + "/served.tvd");
    }
    installed_->DereferenceObject(nullptr);
    installed_ = nullptr;
    SGlossaryLoadOptions options;
    options.cacheBudget = 0;
    options.remotePath = L"served.tvd";
    // The local file is the same in each case. What changes is the file the server offers under
    // the remote path.
    ASSERT_EQ(LoadInstalledGlossary(WideFromUtf8(root_ + "/remote.tvd"), options, installed_), 0);
    installed_->SetFileServerIndex(0);
    auto servers = Clients(server_->GetPort());
    CGlossarySearch search;
    ASSERT_EQ(AttachGlossarySearch(installed_, search, nullptr, servers.get()), 0) << c.name;
    // A copy that does not agree with the local glossary is not used, yet attaching succeeds and
    // the lookup below is answered from the local file.
    EXPECT_EQ(search.GetFileReader() == (*servers)[0], c.remote) << c.name;
    EXPECT_EQ(Lookup(search, "STRASSE").terms, Strings{"Straße"}) << c.name;
    search.Detach();
    // A refused copy leaves the client in step for the next request.
    EXPECT_TRUE((*servers)[0]->IsSynchronized()) << c.name;
  }
}

TEST_F(RemoteGlossary, StalledOrDeadServerFallsBackToTheLocalFile) {
  // Short limits keep the test quick, as several cases run until a timeout ends them.
  SNetworkTimeouts limits = CScopedNetworkTimeouts::Short();
  limits.connectMs = 200;
  limits.idleMs = 50;
  limits.exchangeMs = 200;
  limits.perBlockMs = 20;
  CScopedNetworkTimeouts scoped(limits);
  Put(SampleGlossary(), "sample.tvd");
  Install("sample.tvd");
  CGlossarySearch local;
  ASSERT_EQ(AttachGlossarySearch(installed_, local, nullptr), 0);
  // Taken before any server runs, so the expected answers come from the local file.
  const std::vector<SLookup> want = LookupAll(local);
  local.Detach();

  // Builds a script with one fault, tied to the command at which the server is to misbehave.
  auto fault = [](const char* command, EServerFault kind) {
    SServerScript script;
    script.faults.push_back({command, kind, "", 0, 0});
    return script;
  };
  struct Case {
    std::string name;
    SServerScript script;
    bool stopBeforeAttach;
  };
  SServerScript wrongGreeting;
  wrongGreeting.greeting = "Hello.";
  SServerScript slow;
  // The 100 ms between bytes exceed the idle limit of 50 ms set above, so a server that is merely
  // slow is given up as well.
  slow.faults.push_back({kRead, EServerFault::slowBytes, "", 0, 100});
  const Case cases[] = {
      {"silent on open", fault(kOpenFileForReading, EServerFault::silenceBefore), false},
      {"silent inside a block", fault(kRead, EServerFault::silenceInside), false},
      {"closes inside a block", fault(kRead, EServerFault::closeMidBlock), false},
      {"one byte every 100 ms", slow, false},
      {"error on open", fault(kOpenFileForReading, EServerFault::reply), false},
      {"another greeting", wrongGreeting, false},
      {"stopped after connecting", {}, true},
  };
  // Taken by value, because the script of one case is completed inside the loop.
  for (Case c : cases) {
    if (c.name == "error on open") {
      c.script.faults[0].text = "Error 2";
    }
    StartServer(c.script);
    auto servers = Clients(server_->GetPort());
    if (c.stopBeforeAttach) {
      // Stopped after the client was made, so the client has had a connection that is now gone.
      server_->Stop();
    }
    CGlossarySearch search;
    ASSERT_EQ(AttachGlossarySearch(installed_, search, nullptr, servers.get()), 0) << c.name;
    // Attaching reports success in each case, but the reader is not the client. The lookups then
    // have to equal the local ones in terms, definitions and result codes.
    EXPECT_NE(search.GetFileReader(), (*servers)[0]) << c.name;
    ExpectSameLookups(LookupAll(search), want, c.name);
    search.Detach();
    // The server is removed before the next round starts one with another script.
    server_.reset();
  }

  // Nothing listens at all: the client never got in step and cannot reconnect.
  StartServer();
  // The port is taken from a server that ran a moment ago, which gives a number on this machine
  // where nothing should be listening now.
  const int port = server_->GetPort();
  server_.reset();
  auto servers = Clients(port);
  EXPECT_FALSE((*servers)[0]->IsSynchronized());
  CGlossarySearch search;
  ASSERT_EQ(AttachGlossarySearch(installed_, search, nullptr, servers.get()), 0);
  EXPECT_NE(search.GetFileReader(), (*servers)[0]);
  ExpectSameLookups(LookupAll(search), want, "nothing listening");
}

TEST_F(RemoteGlossary, ServerBackAfterABreakIsUsedAgain) {
  Put(SampleGlossary(), "sample.tvd");
  StartServer(SServerScript{});
  Install("sample.tvd");
  // Remembered because the client keeps its port, so the new server has to come back on the same
  // one.
  const int port = server_->GetPort();
  auto servers = Clients(port);
  server_->Stop();
  {
    // The block ends the first search before the server returns, so it does not hold on to
    // anything when the second one attaches.
    CGlossarySearch search;
    ASSERT_EQ(AttachGlossarySearch(installed_, search, nullptr, servers.get()), 0);
    EXPECT_NE(search.GetFileReader(), (*servers)[0]);
  }
  EXPECT_FALSE((*servers)[0]->IsSynchronized());
  server_ = std::make_unique<CLoopbackFileServer>(root_);
  if (!server_->Start(port)) {
    // Another program may have taken the port while it was free. That says nothing about the
    // client, so the test is skipped and does not fail.
    GTEST_SKIP() << "port " << port << " was taken in the meantime";
  }
  CGlossarySearch search;
  ASSERT_EQ(AttachGlossarySearch(installed_, search, nullptr, servers.get()), 0);
  // The client that lost its connection is the reader again, so attaching has renewed the
  // connection without a new client in the vector.
  EXPECT_EQ(search.GetFileReader(), (*servers)[0]);
  EXPECT_EQ(Lookup(search, "Baer").definitions, Strings{"bear"});
}

}  // namespace
