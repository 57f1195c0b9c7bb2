/*
 * Checks the words-to-glossary index from building to querying, against small compiled glossaries
 * written into a scratch folder. A test describes glossaries as data, turns them into fixture
 * files, lets a content map list the folder, builds the index through that map and asks which
 * glossaries hold a clicked word. A derived map imitates lost locks, disappearing glossaries and
 * an unusable index path, so failed builds can be compared with the folder's state before them.
 * The list filters and the client sort are static or plain list operations, so their tests use
 * hand-made entries and no files. Order matters where the folder changes under a live map: the map
 * has to be reloaded before freshness is judged again.
 */
#include "engine/glossary/w2u/glossary_independent_lookup.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/language_services.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"
#include "engine/glossary/w2u/folder_content_map.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Writes the most significant byte first, whatever the machine's own byte order. The braces build
// the string from four characters, so zero bytes are kept: 0x8000 becomes 00 00 80 00, and its
// length stays 4.
std::string BE32(uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                     static_cast<char>(value)};
}

// Tests fill this as an aggregate, so the field order is part of every initializer: URI, source,
// target, flags, terms. The language numbers used below are 0 for English, 1 French, 2 Italian, 3
// Spanish, 6 German and 14 Hebrew.
struct SGlossary {
  std::string uri;
  int source = 0;
  int target = 1;
  uint32_t flags = 0x8000;  // UTF-8 text
  // Term and definition; a term with spaces is an expression whose words
  // get records of their own (without definitions).
  std::vector<std::pair<std::string, std::string>> terms;
};

// A compiled glossary as the compiler lays it out; terms are UTF-8 unless
// the glossary is a Western one (flags without 0x8000). Only the index is
// looked up by hash, so the fixtures' own folding need not match a search's.
STVDFixture MakeFixture(const SGlossary& glossary) {
  STVDFixture f;
  f.dateVersion = 1;
  f.properties[1] = "Glossary " + glossary.uri;
  // A language index is stored as one raw byte, not as a digit; French is the byte 1, not the
  // character "1".
  f.properties[7] = std::string(1, static_cast<char>(glossary.source));
  f.properties[8] = std::string(1, static_cast<char>(glossary.target));
  // Counts the listed terms, not the words an expression adds: the English-French sample stores 4
  // although "ice cream" also brings records for its words.
  f.properties[12] = BE32(static_cast<uint32_t>(glossary.terms.size()));
  f.properties[17] = BE32(glossary.flags);
  f.properties[26] = "B";
  f.properties[27] = "B";
  f.properties[55] = glossary.uri;
  // Tests the single bit, so combined flags such as 0x8000 | 0x2000 still mean UTF-8, while flags
  // of 0 select the Western conversion below.
  const bool utf8 = (glossary.flags & 0x8000) != 0;
  // The source language is copied into the lambda because the fixture, and the lambda with it, is
  // returned and may be used after the glossary parameter is gone. A capture by reference would
  // dangle for glossaries passed as temporaries, as the tests do.
  f.fold = [source = glossary.source](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, source);
    return folding.FoldBytes(bytes);
  };
  for (const auto& [text, definition] : glossary.terms) {
    STVDFixtureTerm term;
    if (utf8) {
      term.text = text;
    } else {
      // The test source holds UTF-8, so a Western term goes through wide text to code page 1252:
      // "café" shrinks from five bytes to four. The definition is stored as given, without this
      // conversion.
      NString western;
      const WString wide = WideFromUtf8(text);
      ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), 1252, western);
      term.text.assign(western.data(), western.size());
    }
    term.definitions.push_back({definition, "", std::nullopt});
    f.terms.push_back(term);
  }
  return f;
}

// A map whose lock or entries misbehave on request.
class CTestContentMap : public CFolderContentMap {
public:
  using CFolderContentMap::CFolderContentMap;

  // Rounds in which the exclusive lock reports another server's change.
  int rebuiltRounds = 0;
  // Counts exclusive requests since the last reset. It is compared with rebuiltRounds, so a test
  // that sets a new number of lost rounds has to put this back to 0 first, or earlier builds use
  // up those rounds.
  int exclusiveLocks = 0;
  // The URI that disappears after it has been listed once.
  NString vanishing;
  // Advances just for the vanishing URI. Resetting it right before a build makes the first read
  // within that build succeed and the later ones fail.
  int vanishingReads = 0;
  // A path given for the installed index in place of its own.
  WString indexPathOverride;

  // Requests other than exclusive ones get the real protector untouched. An exclusive request
  // takes the real lock too and merely wraps it, so the build goes through genuine locking while
  // its answer about a rebuilt map can be forced.
  std::unique_ptr<IContentMapProtector> Protect(AccessType access) override {
    auto real = CFolderContentMap::Protect(access);
    if (access != kExclusive) {
      return real;
    }
    ++exclusiveLocks;
    // Owns the real protector, whose life therefore ends with the wrapper's. The lock state is
    // passed through unchanged, which keeps a forced rebuild distinct from a lock that could not
    // be taken; a genuine rebuild is still reported when none is forced.
    struct SRebuilt : IContentMapProtector {
      std::unique_ptr<IContentMapProtector> inner;
      bool rebuilt = false;
      bool IsLocked() const override { return inner->IsLocked(); }
      bool HasBeenRebuilt() const override { return rebuilt || inner->HasBeenRebuilt(); }
    };
    auto wrapped = std::make_unique<SRebuilt>();
    wrapped->inner = std::move(real);
    // The counter was raised before this comparison, so the rounds count from 1: with
    // rebuiltRounds at 2, locks 1 and 2 report a change and lock 3 gives the real answer.
    wrapped->rebuilt = exclusiveLocks <= rebuiltRounds;
    return wrapped;
  }
  // The order of the conditions matters: the counter moves after the URI has matched, so reads of
  // other glossaries do not use up the one successful read. A vanished glossary returns false
  // before the base class is asked, leaving the output as the caller passed it. The path override
  // comes after the base call because that call fills the output.
  bool GetLookupFileAttributes(const NString& uri, bool logMissing, SInstalledGlossaryCopy& out) override {
    if (!vanishing.empty() && uri == vanishing && ++vanishingReads > 1) {
      return false;
    }
    const bool found = CFolderContentMap::GetLookupFileAttributes(uri, logMissing, out);
    if (found && uri == W2UNames::kIndexURI && !indexPathOverride.empty()) {
      out.path = indexPathOverride;
    }
    return found;
  }
};

// Prepares settings shared by the whole process once for the suite: the test stamp key, the
// phonetic data path and the morphology language services. A test that replaces one of them has to
// put it back, as the Hebrew test does, because the next test runs without this setup being
// repeated.
class GlossaryIndependentLookupTest : public ScratchFolderTest {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    CMetaphone::Get().Terminate();
    ASSERT_EQ(CMetaphone::Get().SetDataFilePath(WideFromUtf8(TVO_TEST_METAPHONE_DAT)), 0);
    UseMorphologyLanguageServices();
  }

  // A failed assertion in here ends this helper, not the calling test. Glossaries installed before
  // a map is constructed are listed by it; after a later installation the tests call Reload on the
  // live map.
  void Install(const std::string& name, const SGlossary& glossary) {
    ASSERT_TRUE(WriteTVDFixtureFile(W(P(name)), BuildTVDFixture(MakeFixture(glossary))));
  }

  // English-French, French-English and English-German, as the tool's
  // samples.
  void InstallThree() {
    Install("eng-fra.tvd", {"test!eng-fra", 0, 1, 0x8000,
                            {{"dog", "chien"}, {"house", "maison"}, {"ice cream", "glace"}, {"ice", "glace"}}});
    Install("fra-eng.tvd", {"test!fra-eng", 1, 0, 0x8000, {{"chien", "dog"}, {"maison", "house"}}});
    Install("eng-deu.tvd", {"test!eng-deu", 0, 6, 0x8000, {{"dog", "Hund"}, {"cat", "Katze"}}});
  }

  // Sorted because readdir promises no order, which lets a test compare whole listings. The lock
  // file and leftover temporary files would appear too, so one comparison also shows that a build
  // cleaned up. Contents are not compared, just names.
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    if (DIR* directory = opendir(root_.c_str())) {
      while (const dirent* item = readdir(directory)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") {
          names.push_back(name);
        }
      }
      closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs a lookup without a context and reduces it to URI and matched length. The pairs are
  // sorted, so these checks say nothing about the order FindGlossaries returns. Click and length
  // count characters, not UTF-8 bytes: in "a big dog barks" position 6 is the "d" of "dog", and
  // the length reported is 3.
  static std::vector<std::pair<std::string, int>> Found(CGlossaryIndependentLookup& index, const std::string& text,
                                                        int click, int32_t* result = nullptr) {
    CDictionariesAndLengthsVector list;
    int start = -1, end = -1;
    const int32_t code = index.FindGlossaries(nullptr, WideFromUtf8(text), click, false, list, start, end);
    if (result != nullptr) {
      *result = code;
    }
    std::vector<std::pair<std::string, int>> found;
    for (const SDictionaryAndTextLength& entry : list) {
      found.emplace_back(std::string(entry.attributes.GlossaryURI.c_str()), entry.textLength);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  using Hits = std::vector<std::pair<std::string, int>>;
};

TEST_F(GlossaryIndependentLookupTest, BuildsAnIndexThatFindsTheGlossariesOfAWordOnBothImportPaths) {
  // Both import paths have to give the same answers, so the whole scenario runs twice, each round
  // with a freshly installed folder.
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "record by record" : "in memory");
    InstallThree();
    CFolderContentMap map(W(root_));
    CGlossaryIndependentLookup index(&map, {}, nullptr);
    EXPECT_FALSE(index.IsUpToDate());
    if (streamed) {
      // With a threshold of 0 the words section of even these tiny samples reaches the limit,
      // which sends them down the record-by-record path.
      index.SetLowMemoryThresholdForTesting(0);
    }
    ASSERT_EQ(index.BuildLookupFile(nullptr), 0) << Utf8FromWide(index.GetLastBuildFailure());
    EXPECT_TRUE(index.IsUpToDate());
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"eng-deu.tvd", "eng-fra.tvd", "fra-eng.tvd",
                                                       "glossaries.lock", "w2u.tvd"}));

    // Opens the built index as an ordinary glossary, without the lookup class, to check the
    // attributes it was written with.
    CTVDFileInterpreter reader(W(P("w2u.tvd")), nullptr);
    reader.ReadGlossaryPropertyOffsets();
    SCommonDictionaryAttributes attributes;
    reader.ReadRawAttributes(attributes);
    EXPECT_STREQ(attributes.GlossaryURI.c_str(), "TVO!W2U!");
    EXPECT_STREQ(attributes.Title.c_str(), "Words To URI");
    EXPECT_EQ(attributes.GlossaryTypeFlags, 0x04008000u);
    EXPECT_EQ(attributes.NumberOfTerms, 3u);  // the installed glossaries when the build started

    // The French-English glossary has "dog" as a definition only and is not listed, which shows
    // that terms are indexed and definitions are not.
    EXPECT_EQ(Found(index, "a big dog barks", 6), (Hits{{"test!eng-deu", 3}, {"test!eng-fra", 3}}));
    EXPECT_EQ(Found(index, "Maison", 2), (Hits{{"test!fra-eng", 6}}));
    EXPECT_EQ(Found(index, "cat", 0), (Hits{{"test!eng-deu", 3}}));
    EXPECT_EQ(Found(index, "zebra", 0), Hits{});
    // A glossary's URI is a term of its own, found as written.
    EXPECT_EQ(Found(index, "test!fra-eng", 3), (Hits{{"test!fra-eng", 12}}));
    // Reached through "ice cream" and "ice", the glossary is listed once,
    // with the longer match.
    EXPECT_EQ(Found(index, "ice cream", 1), (Hits{{"test!eng-fra", 9}}));
    // Empties the folder for the second round; otherwise the streamed build would start with the
    // index left by the first.
    for (const std::string& name : FolderFiles()) {
      BFile::DeleteFile(W(P(name)));
    }
  }
}

TEST_F(GlossaryIndependentLookupTest, ConvertsTermsOfWesternGlossariesToUtf8) {
  // Flags of 0 make the fixture store code page 1252 bytes. The match for "café" has length 4, its
  // characters, although it takes five bytes in UTF-8; "noël" also shows that the stored capital
  // does not prevent a match.
  Install("western.tvd", {"test!western", 1, 0, 0, {{"café", "coffee"}, {"Noël", "Christmas"}}});
  CFolderContentMap map(W(root_));
  CGlossaryIndependentLookup index(&map, {}, nullptr);
  ASSERT_EQ(index.BuildLookupFile(nullptr), 0) << Utf8FromWide(index.GetLastBuildFailure());
  EXPECT_EQ(Found(index, "un café noir", 4), (Hits{{"test!western", 4}}));
  EXPECT_EQ(Found(index, "noël", 1), (Hits{{"test!western", 4}}));
}

TEST_F(GlossaryIndependentLookupTest, FreshnessFollowsTheInstalledGlossaries) {
  {
    // With no glossaries there is nothing to index, so the missing index counts as fresh and no
    // file is created.
    CFolderContentMap empty(W(root_));
    CGlossaryIndependentLookup index(&empty, {}, nullptr);
    EXPECT_TRUE(index.IsUpToDate());
    EXPECT_FALSE(index.BuildLookupFileIfNecessary(nullptr));
    EXPECT_FALSE(BFile::Access(W(P("w2u.tvd")), 0));
  }
  InstallThree();
  CFolderContentMap map(W(root_));
  CGlossaryIndependentLookup index(&map, {}, nullptr);
  EXPECT_FALSE(index.IsUpToDate());
  // The return value tells whether a build took place: true here, and false two lines down, where
  // the index is already fresh.
  EXPECT_TRUE(index.BuildLookupFileIfNecessary(nullptr));
  EXPECT_TRUE(index.CalculateUpdatedState());
  EXPECT_FALSE(index.BuildLookupFileIfNecessary(nullptr));

  // A glossary whose file time equals the index's counts as newer.
  struct stat status {};
  ASSERT_EQ(stat(P("w2u.tvd").c_str(), &status), 0);
  // Copies the index's times down to the nanosecond, so the two files compare as equal. The map is
  // then reloaded because it was constructed before the time changed.
  const timespec times[2] = {status.st_atim, status.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, P("eng-deu.tvd").c_str(), times, 0), 0);
  map.Reload();
  EXPECT_FALSE(index.CalculateUpdatedState());

  // Installing a glossary makes the index out of date; the rebuild finds
  // its words.
  ASSERT_TRUE(index.BuildLookupFileIfNecessary(nullptr));
  Install("deu-eng.tvd", {"test!deu-eng", 6, 0, 0x8000, {{"Hund", "dog"}}});
  map.Reload();
  // Clears the remembered state only. The next call recomputes it from the map, which must have
  // been reloaded by then to know the new glossary.
  index.SetChanged();
  EXPECT_FALSE(index.CalculateUpdatedState());
  ASSERT_TRUE(index.BuildLookupFileIfNecessary(nullptr));
  EXPECT_EQ(Found(index, "Hund", 0), (Hits{{"test!deu-eng", 4}}));
}

// The installed index is recognised by the URI stored inside it, not by its file name. The rebuild
// therefore replaces terms-index.tvd, and w2u.tvd must not appear beside it as a second index. The
// map is constructed anew after the renaming so that it lists the current name.
TEST_F(GlossaryIndependentLookupTest, AnIndexInstalledUnderAnotherNameKeepsIt) {
  InstallThree();
  {
    CFolderContentMap map(W(root_));
    CGlossaryIndependentLookup index(&map, {}, nullptr);
    ASSERT_EQ(index.BuildLookupFile(nullptr), 0);
  }
  ASSERT_TRUE(BFile::Rename(W(P("w2u.tvd")), W(P("terms-index.tvd"))));
  Install("deu-eng.tvd", {"test!deu-eng", 6, 0, 0x8000, {{"Hund", "dog"}}});
  CFolderContentMap map(W(root_));
  CGlossaryIndependentLookup index(&map, {}, nullptr);
  ASSERT_EQ(index.BuildLookupFile(nullptr), 0);
  EXPECT_FALSE(BFile::Access(W(P("w2u.tvd")), 0));
  EXPECT_EQ(Found(index, "Hund", 0), (Hits{{"test!deu-eng", 4}}));
}

TEST_F(GlossaryIndependentLookupTest, FailedBuildsLeaveTheOldIndexInstalledAndNoTemporaryFile) {
  InstallThree();
  CTestContentMap map(W(root_));
  CGlossaryIndependentLookup index(&map, {}, nullptr);
  ASSERT_EQ(index.BuildLookupFile(nullptr), 0);
  Install("deu-eng.tvd", {"test!deu-eng", 6, 0, 0x8000, {{"Hund", "dog"}}});
  map.Reload();
  index.SetChanged();
  // Taken while an index is already installed, so the same listing stays valid for the rest of the
  // test: a successful rebuild replaces that file under the same name, and a failed one must leave
  // no additional file.
  const std::vector<std::string> before = FolderFiles();

  // Another server keeps changing the map: three rounds, then the lock fails.
  map.rebuiltRounds = 100;
  // The setup build has already taken an exclusive lock. Starting again from 0 lets the check
  // below count the rounds of this build alone: the limit is 3, so a map that changes in every
  // round costs exactly three locks.
  map.exclusiveLocks = 0;
  EXPECT_EQ(index.BuildLookupFile(nullptr), static_cast<int32_t>(0xC0BB0034u));
  EXPECT_EQ(map.exclusiveLocks, 3);
  EXPECT_EQ(FolderFiles(), before);
  EXPECT_EQ(Found(index, "cat", 0), (Hits{{"test!eng-deu", 3}}));
  EXPECT_FALSE(index.IsUpToDate());

  // Two lost rounds are survived.
  map.rebuiltRounds = 2;
  map.exclusiveLocks = 0;
  EXPECT_EQ(index.BuildLookupFile(nullptr), 0);
  // Locks 1 and 2 report a change and the third does not, so the build succeeds in the last round
  // it is allowed.
  EXPECT_EQ(map.exclusiveLocks, 3);
  EXPECT_EQ(Found(index, "Hund", 0), (Hits{{"test!deu-eng", 4}}));

  // A request to stop ends a glossary read record by record.
  CSimpleTransContext stopped;
  stopped.RequestStop();
  // Sends the small samples down the streamed path, the one this check is about. The normal
  // threshold is restored afterwards so that the next build reads in memory again.
  index.SetLowMemoryThresholdForTesting(0);
  EXPECT_EQ(index.BuildLookupFile(&stopped), static_cast<int32_t>(0xC0BB004Du));
  EXPECT_EQ(FolderFiles(), before);
  index.SetLowMemoryThresholdForTesting(W2UNames::kLowMemoryWordsSection);

  // The new file cannot take the index's place.
  map.rebuiltRounds = 0;
  // The folder does not exist, so the finished temporary file cannot be renamed to this path. The
  // build gets as far as its last step, and the listing shows that the temporary file is removed
  // there too.
  map.indexPathOverride = W(P("missing-folder/w2u.tvd"));
  EXPECT_EQ(index.BuildLookupFile(nullptr), static_cast<int32_t>(0xC0BB001Cu));
  EXPECT_EQ(FolderFiles(), before);
  EXPECT_EQ(Found(index, "Hund", 0), (Hits{{"test!deu-eng", 4}}));
}

TEST_F(GlossaryIndependentLookupTest, ACorruptGlossaryEndsTheBuildNamingIt) {
  InstallThree();
  CFolderContentMap map(W(root_));
  CGlossaryIndependentLookup index(&map, {}, nullptr);
  // Damaged after it was installed.
  Put("fra-eng.tvd", std::string(400, 'x'));
  // The code is not among W2UCodes; a failure met while reading a glossary comes back as the
  // build's own result. The damaged file no longer contains its URI, so the URI expected in the
  // failure text must come from what was known before the damage.
  EXPECT_EQ(index.BuildLookupFile(nullptr), static_cast<int32_t>(0xC0BB0017u));
  const std::string failure = Utf8FromWide(index.GetLastBuildFailure());
  EXPECT_NE(failure.find("test!fra-eng"), std::string::npos) << failure;
  EXPECT_NE(failure.find("fra-eng.tvd"), std::string::npos) << failure;
  EXPECT_FALSE(BFile::Access(W(P("w2u.tvd")), 0));
  for (const std::string& name : FolderFiles()) {
    EXPECT_EQ(name.find("Lookup_W2U_"), std::string::npos) << name;
  }
}

TEST_F(GlossaryIndependentLookupTest, AGlossaryVanishingDuringTheBuildIsSkipped) {
  InstallThree();
  CTestContentMap map(W(root_));
  map.vanishing = "test!fra-eng";
  CGlossaryIndependentLookup index(&map, {}, nullptr);
  // Constructing the index may already have asked for this glossary. Counting from 0 again gives
  // the build its one successful read, so the glossary is known at first and gone when it is asked
  // for again.
  map.vanishingReads = 0;
  ASSERT_EQ(index.BuildLookupFile(nullptr), 0) << Utf8FromWide(index.GetLastBuildFailure());
  // Lifts the simulated loss before searching. An empty result for "chien" then shows that the
  // word is missing from the index, not that its glossary was hidden during the lookup.
  map.vanishing.clear();
  EXPECT_EQ(Found(index, "chien", 0), Hits{});
  EXPECT_EQ(Found(index, "cat", 0), (Hits{{"test!eng-deu", 3}}));
}

TEST_F(GlossaryIndependentLookupTest, FindingReportsItsFailuresAndHonoursTheExcludedSet) {
  InstallThree();
  CFolderContentMap map(W(root_));
  // Declared before the index, which keeps a pointer to the set: locals are destroyed in reverse
  // order, so the set outlives it. English-German also holds "dog", and without the exclusion the
  // last lookup would list two glossaries.
  const std::set<NString> excluded = {"test!eng-deu"};
  CGlossaryIndependentLookup index(&map, {}, &excluded);
  int32_t result = 0;
  EXPECT_EQ(Found(index, "dog", 0, &result), Hits{});
  EXPECT_EQ(result, static_cast<int32_t>(0xC0BB0023u));  // no index installed
  ASSERT_EQ(index.BuildLookupFile(nullptr), 0);
  EXPECT_EQ(Found(index, "", 0, &result), Hits{});
  EXPECT_EQ(result, static_cast<int32_t>(0xC0BB0085u));
  EXPECT_EQ(Found(index, "dog", 0, &result), (Hits{{"test!eng-fra", 3}}));
  EXPECT_EQ(result, 0);
}

// Until the Hebrew morphology service exists: a morphology for Hebrew
// glossaries that gives the word and one base form, or the word alone for
// words of one letter.
class CTwoTermsHebrewMorphology : public GlossaryLanguageServices::IMorphology {
public:
  // Yields the word and the word without its first letter, both at the same position in the text.
  // "ספרים" gives two terms and so qualifies for the step under test; "ו" gives one, since
  // dropping its single letter would leave an empty term.
  int32_t ChangeToBaseForm(WString& word, int&, int first, int last, CGlossarySearch*, CSearchTermSet& terms) override {
    terms.insert(CSearchTerm(-999, word, first, last, 0));
    if (word.size() > 1) {
      terms.insert(CSearchTerm(14, word.substr(1), first, last, 0));
    }
    return 0;
  }
};

GlossaryLanguageServices::ILexicalParser* CreateTestParser(const NString&, uint32_t codePage, int32_t, bool expressions) {
  return new GlossaryLanguageServices::CDefaultLexicalParser(expressions, codePage);
}

// Reports back the language it was asked for, so no language is replaced by another. Hebrew (14)
// gets the two-term morphology and the rest the default one.
GlossaryLanguageServices::IMorphology* CreateTestMorphology(int32_t language, int32_t& reported) {
  reported = language;
  if (language == 14) {
    return new CTwoTermsHebrewMorphology();
  }
  return new GlossaryLanguageServices::CDefaultMorphology();
}

// Handed over by address, hence a constant with static lifetime rather than a local of the test.
const GlossaryLanguageServices::SLanguageServicesFactory kTestServices = {CreateTestParser, CreateTestMorphology, nullptr};

TEST_F(GlossaryIndependentLookupTest, AddsHebrewMorphologyGlossariesWhoseMorphologyGivesSeveralTerms) {
  GlossaryLanguageServices::SetLanguageServicesFactory(&kTestServices);
  InstallThree();
  // The index holds "שלום" only through a plain Hebrew glossary.
  Install("heb-eng.tvd", {"test!heb-eng", 14, 0, 0x8000, {{"שלום", "peace"}}});
  // The flags combine UTF-8 text with 0x2000, which together with source language 14 marks a
  // Hebrew morphology glossary. Neither this one nor the next contains "שלום", so their appearance
  // in the first check comes from the added step and not from the index.
  Install("heb-morph.tvd", {"test!heb-morph", 14, 0, 0x8000 | 0x2000, {{"ספר", "book"}}});
  Install("heb-morph2.tvd", {"test!heb-morph2", 14, 0, 0x8000 | 0x2000, {{"בית", "house"}}});
  // Type flag 0x2000 in another language is no Hebrew morphology glossary.
  Install("eng-morph.tvd", {"test!eng-morph", 0, 14, 0x8000 | 0x2000, {{"book", "ספר"}}});
  CFolderContentMap map(W(root_));
  CGlossaryIndependentLookup index(&map, {}, nullptr);
  ASSERT_EQ(index.BuildLookupFile(nullptr), 0) << Utf8FromWide(index.GetLastBuildFailure());

  // Found through the index, the Hebrew glossary's length is the smallest.
  EXPECT_EQ(Found(index, "שלום עולם", 1),
            (Hits{{"test!heb-eng", 4}, {"test!heb-morph", 4}, {"test!heb-morph2", 4}}));
  // Nothing found: the morphology glossaries come with length 0.
  EXPECT_EQ(Found(index, "ספרים", 1), (Hits{{"test!heb-morph", 0}, {"test!heb-morph2", 0}}));
  // One term only: not added.
  EXPECT_EQ(Found(index, "ו", 0), Hits{});
  // A morphology glossary found through the index stops the step.
  EXPECT_EQ(Found(index, "בית", 1), (Hits{{"test!heb-morph2", 3}}));
  // Latin text does not ask the Hebrew glossaries.
  EXPECT_EQ(Found(index, "book", 1), (Hits{{"test!eng-morph", 4}}));
  // The factory is shared by the process, so the suite's own language services are put back for
  // the tests that follow.
  GlossaryLanguageServices::SetLanguageServicesFactory(nullptr);
  UseMorphologyLanguageServices();
}

// Fills in the attributes by hand, which lets filters and sorting be tested with no installed
// file. The defaults stand for a glossary without type flags and with no terms.
SDictionaryAndTextLength Entry(const std::string& uri, int source, int target, int length, uint32_t flags = 0,
                               uint32_t entries = 0) {
  SDictionaryAndTextLength entry;
  entry.attributes.GlossaryURI = uri.c_str();
  entry.attributes.SourceLanguageIndex = source;
  entry.attributes.TargetLanguageIndex = target;
  entry.attributes.GlossaryTypeFlags = flags;
  entry.attributes.NumberOfTerms = entries;
  entry.textLength = length;
  return entry;
}

// Keeps the list's order, unlike Found, because the order is part of what the callers check.
std::vector<std::string> URIs(const CDictionariesAndLengthsVector& list) {
  std::vector<std::string> uris;
  for (const SDictionaryAndTextLength& entry : list) {
    uris.emplace_back(entry.attributes.GlossaryURI.c_str());
  }
  return uris;
}

TEST_F(GlossaryIndependentLookupTest, AddsAutomaticGlossariesForWantedLanguagesNoListedGlossaryTargets) {
  // Bases: automatic-capable (0x4 or 0x4000) glossaries into English from
  // another language.
  Install("fra-eng.tvd", {"test!fra-eng", 1, 0, 0x8000 | 0x4, {{"chien", "dog"}}});
  Install("ita-eng.tvd", {"test!ita-eng", 2, 0, 0x8000 | 0x4000, {{"cane", "dog"}}});
  Install("auto-fra-deu.tvd", {"TVOAutoDE!test!fra-eng", 1, 6, 0x8000, {{"chien", "Hund"}}});
  Install("auto-ita-deu.tvd", {"TVOAutoDE!test!ita-eng", 2, 6, 0x8000, {{"cane", "Hund"}}});
  Install("auto-fra-spa.tvd", {"TVOAutoES!test!fra-eng", 1, 3, 0x8000, {{"chien", "perro"}}});
  CFolderContentMap map(W(root_));
  // Maps a language index to the code used in automatic URIs. German, 6, gives "DE", so the base
  // "test!fra-eng" leads to "TVOAutoDE!test!fra-eng".
  map.SetAutoGlossaryMap({{6, "DE"}, {3, "ES"}, {4, "NL"}});
  CGlossaryIndependentLookup index(&map, {}, nullptr);

  CDictionariesAndLengthsVector list;
  list.push_back(Entry("test!fra-eng", 1, 0, 5, 0x4));
  list.push_back(Entry("test!ita-eng", 2, 0, 4, 0x4000));
  list.push_back(Entry("test!deu-eng", 6, 0, 4));  // not automatic-capable
  // English (0) gets nothing because the listed automatic-capable glossaries already target it.
  // German (6) gets one glossary for each of the two capable bases, Spanish (3) just the installed
  // French one, and language 4 none, as it has a code but no installed glossary.
  index.AddAutoGlossaries(list, {0, 6, 3, 4});
  ASSERT_EQ(URIs(list), (std::vector<std::string>{"test!fra-eng", "test!ita-eng", "test!deu-eng",
                                                  "TVOAutoDE!test!fra-eng", "TVOAutoDE!test!ita-eng",
                                                  "TVOAutoES!test!fra-eng"}));
  // An automatic glossary takes over the matched length of its base: 5 from the French one here, 4
  // from the Italian one below.
  EXPECT_EQ(list[3].textLength, 5);
  EXPECT_EQ(list[4].textLength, 4);

  // A wanted language that a listed automatic-capable glossary targets
  // already gets none.
  CDictionariesAndLengthsVector targeted;
  targeted.push_back(Entry("test!fra-eng", 1, 0, 5, 0x4));
  targeted.push_back(Entry("test!eng-deu", 0, 6, 5, 0x4));
  // "TVOAutoDE!test!fra-eng" is installed and its base is listed, yet it is not added, since the
  // second entry already targets German.
  index.AddAutoGlossaries(targeted, {6});
  EXPECT_EQ(URIs(targeted), (std::vector<std::string>{"test!fra-eng", "test!eng-deu"}));
}

TEST(GlossaryListFilters, ExclusionByURIAndLanguage) {
  struct SCase {
    const char* name;
    std::set<NString> excluded;
    IntList languages;
    bool alsoSource;
    std::vector<std::string> kept;
  };
  // Empty languages mean no language filter. With {1}, removing the second entry moves the fourth
  // into its place, where it is examined next and kept for its target 1; then the third goes,
  // leaving a, d. In the last case d is removed by URI although its target language is wanted.
  const std::vector<SCase> cases = {
      {"nothing to exclude", {}, {}, false, {"a!en-fr", "b!fr-en", "c!en-de", "d!de-fr"}},
      // A removed entry takes the last one's place.
      {"by URI", {"a!en-fr"}, {}, false, {"d!de-fr", "b!fr-en", "c!en-de"}},
      {"by target language", {}, {1}, false, {"a!en-fr", "d!de-fr"}},
      {"also by source language", {}, {1}, true, {"a!en-fr", "b!fr-en", "d!de-fr"}},
      {"URI beats the languages", {"d!de-fr"}, {1}, true, {"a!en-fr", "b!fr-en"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDictionariesAndLengthsVector list;
    list.push_back(Entry("a!en-fr", 0, 1, 3));
    list.push_back(Entry("b!fr-en", 1, 0, 3));
    list.push_back(Entry("c!en-de", 0, 6, 3));
    list.push_back(Entry("d!de-fr", 6, 1, 3));
    CGlossaryIndependentLookup::ExcludeGlossariesBySetAndLanguages(list, c.excluded, c.languages, c.alsoSource);
    EXPECT_EQ(URIs(list), c.kept);
  }
}

// An empty list has minimal length 0. Erasing by URI removes one entry per call, the first match,
// and keeps the order of the rest: a, b, a becomes b, a. That differs from the exclusion filter,
// which moves the last entry into the gap.
TEST(GlossaryListFilters, ListHelpers) {
  CDictionariesAndLengthsVector list;
  EXPECT_EQ(list.GetMinimalTextLength(), 0);
  EXPECT_FALSE(list.FindAndEraseByURI("a"));
  list.push_back(Entry("a", 0, 1, 5));
  list.push_back(Entry("b", 14, 0, 3, 0x2000));
  list.push_back(Entry("a", 0, 1, 2));
  EXPECT_EQ(list.GetMinimalTextLength(), 2);
  EXPECT_TRUE(list.HasTalveroHebrewMorphologyGlossaries());
  EXPECT_TRUE(list.FindAndEraseByURI("a"));
  EXPECT_EQ(URIs(list), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(list.FindAndEraseByURI("b"));
  EXPECT_FALSE(list.HasTalveroHebrewMorphologyGlossaries());
}

TEST(GlossaryListFilters, ClassificationLevelsDecideWhatStays) {
  CGlossaryClassifications classifications;
  classifications.SetGlossaryClassification("qu!fr", {{{-1, 5}}, {}});            // "QU" only
  classifications.SetGlossaryClassification("real!fr", {{{1, 7}}, {}});          // French
  classifications.SetGlossaryClassification("other!fr", {{{17, 7}}, {}});        // "Other" raises no level
  classifications.SetGlossaryClassification("unused!it", {{{-1, 2}, {2, 1}}, {}});  // names Italian

  // Gives French (1) as the target to each entry but "plain!de", which gets German (6). That one
  // glossary shows that a language without classified results keeps its unclassified glossaries.
  const auto list = [](std::vector<std::string> uris) {
    CDictionariesAndLengthsVector out;
    for (const std::string& uri : uris) {
      out.push_back(Entry(uri, 0, uri == "plain!de" ? 6 : 1, 3));
    }
    return out;
  };
  struct SCase {
    std::vector<std::string> found;
    ResultClassificationLevel level;
    std::vector<std::string> keptAtLevel;
  };
  const std::vector<SCase> cases = {
      {{"plain!fr", "plain!de"}, kNoClassifiedResult, {"plain!fr", "plain!de"}},
      {{"qu!fr", "plain!fr", "plain!de"}, kClassifiedByQU, {"qu!fr", "plain!de"}},
      {{"other!fr", "plain!fr"}, kNoClassifiedResult, {"other!fr", "plain!fr"}},
      // Level 2 removes the glossaries classified by "QU" alone and the
      // unclassified ones of a classified language; automatic ones stay.
      {{"qu!fr", "real!fr", "plain!fr", "TVOAutoFR!x", "plain!de"},
       kClassifiedForLanguage,
       {"real!fr", "TVOAutoFR!x", "plain!de"}},
  };
  // The computed level is passed on to the removal, as the two methods are meant to be used
  // together, so a wrong level would usually show up in the kept list as well.
  for (const SCase& c : cases) {
    CDictionariesAndLengthsVector found = list(c.found);
    const ResultClassificationLevel level =
        CGlossaryIndependentLookup::GetHighestResultClassificationLevel(&classifications, found);
    EXPECT_EQ(level, c.level) << c.found.front();
    CGlossaryIndependentLookup::RemoveLowerClassResults(&classifications, level, found);
    EXPECT_EQ(URIs(found), c.keptAtLevel) << c.found.front();
  }
}

TEST(GlossaryListFilters, SortsForTheClient) {
  CGlossaryClassifications classifications;
  // The first list pairs a language with a value, the second a group with a value. Group "G1"
  // decides the order here: class-b has 1, class-a has 2, and class-c, having none, gets the three
  // classified glossaries plus one, 4. By the French values 3, 1 and 1 class-a would have come
  // last.
  classifications.SetGlossaryClassification("class-a", {{{1, 3}}, {{"G1", 2}}});
  classifications.SetGlossaryClassification("class-b", {{{1, 1}}, {{"G1", 1}}});
  classifications.SetGlossaryClassification("class-c", {{{1, 1}}, {}});
  CDictionariesAndLengthsVector list;
  // Added in an order unlike the expected one, so leaving the list as it is could not pass.
  list.push_back(Entry("plain-small", 0, 1, 3, 0, 10));
  list.push_back(Entry("plain-big", 0, 1, 3, 0, 500));
  list.push_back(Entry("ordered", 0, 1, 3, 0, 1));
  list.push_back(Entry("class-c", 0, 1, 3));
  list.push_back(Entry("class-a", 0, 1, 3));
  list.push_back(Entry("class-b", 0, 1, 3));
  list.push_back(Entry("TVOAutoFR!x", 0, 1, 3));
  list.push_back(Entry("german", 0, 6, 3));
  list.push_back(Entry("longest", 0, 6, 7));
  list.push_back(Entry("not-wanted", 0, 4, 3));
  // The position in {1, 6} ranks the target languages: French before German, and language 4, which
  // is not in the list, last. Matched length outranks language, so "longest" leads with 7 against
  // 3 although it is German. The client's order outranks size: "ordered" has one term and still
  // precedes "plain-big" with 500.
  CGlossaryIndependentLookup::SortClientGlossariesVector(&classifications, list, {1, 6}, {"ordered"}, "G1");
  EXPECT_EQ(URIs(list), (std::vector<std::string>{
                            "longest",      // matched more of the text
                            "TVOAutoFR!x",  // then French (first wanted): automatic,
                            "class-b",      // classified by group value,
                            "class-a",
                            "class-c",      // no group value: classified glossaries + 1
                            "ordered",      // the client's order,
                            "plain-big",    // then the larger glossary
                            "plain-small",
                            "german",       // the second wanted language
                            "not-wanted"}));
}

}  // namespace
