/*
 * Checks two things a glossary puts out: the XML page that lists its terms, and the files it
 * carries, whether embedded or stored as properties. The page tests fill a CGlossaryPageXML
 * through its setters, call GetXML last and compare or parse the text. The file tests describe a
 * glossary in a fixture, write it to a temporary .tvd file, attach that through SAttached and then
 * extract to buffers or unpack into a folder. Binary icon data is built byte by byte with Le and
 * read back with LeAt.
 */
#include "engine/glossary/search/corrections_glue.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_files.h"
#include "engine/glossary/search/glossary_page_xml.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/search/xml_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace search_test;

namespace {

// Gives every file the link "I" and remembers what it was asked.
class CIconCallback : public IBSInternalFileCallback {
public:
  bool CreateUniqueFileName(const WString&, const WString&, const TVO::BaseString<char>& uri, ExtractedFileType type,
                            int index, WString& unique, WString& path, WString& link) const override {
    lastType = type;
    lastIndex = index;
    lastURI = uri;
    unique = L"u";
    path = L"";
    link = L"I";
    return true;
  }
  void ManipulateGlossaryAttributesXML(const TVO::BaseString<char>&, WString&) const override {}
  // Mutable because the interface method is const. The start values differ from what the icon
  // request must leave, so a callback that is not asked fails the checks.
  mutable ExtractedFileType lastType = kExtractedEmbeddedFile;
  mutable int lastIndex = -1;
  mutable TVO::BaseString<char> lastURI;
};

SCommonDictionaryAttributes PageAttributes(const char* uri) {
  SCommonDictionaryAttributes a;
  a.GlossaryURI = uri;
  a.WideTitle = L"T";
  a.TargetLanguageIndex = 6;
  a.SourceIsRightToLeft = false;
  return a;
}

TEST(GlossaryPageXML, WritesThePageByteForByte) {
  CIconCallback callback;
  CSimpleTransContext context(&callback);
  CGlossaryPageXML page;
  page.SetDictionaryAttributes(PageAttributes("U"));
  page.SetInitialLetters(L"a");
  page.SetPageLocation(L'a', 1, 3);
  // The slash has to come out as a space: a/b is expected as a b in the tvo:Term element.
  page.AddTerm(L"a/b");
  WString xml;
  page.GetXML(&context, xml);
  EXPECT_EQ(Utf8FromWide(xml),
            "  <tvo:Glossary tvo:URI='U' >\n  <tvo:GlossaryHeaders>\n    <tvo:Title>T</tvo:Title>\n"
            "    <tvo:Icon>I</tvo:Icon>\n    <tvo:TargetLanguage tvo:Name='German' tvo:ISOCode='DE'/>\n"
            "    <tvo:Direction>ltr</tvo:Direction>\n  </tvo:GlossaryHeaders>\n    <tvo:InitialLetters>\n"
            "      <tvo:Letter>a</tvo:Letter>\n    </tvo:InitialLetters>\n"
            "    <tvo:IndexLocation tvo:Letter=\"a\" tvo:CurrentPageNumber=\"1\" tvo:NumberOfPages=\"3\"/>\n"
            "    <tvo:Terms>\n      <tvo:Term>a b</tvo:Term>\n    </tvo:Terms>\n  </tvo:Glossary>\n");
  // The icon is the file of property 11, served as a property file.
  EXPECT_EQ(callback.lastType, IBSInternalFileCallback::kExtractedPropertyFile);
  EXPECT_EQ(callback.lastIndex, 11);
  EXPECT_EQ(callback.lastURI, "U");
  EXPECT_TRUE(PageParses(xml));
}

TEST(GlossaryPageXML, HeadersFollowIdDirectionAndLanguage) {
  struct Case {
    const char* what;
    uint32_t id;
    bool rtl;
    int target;
    std::map<int32_t, int32_t> classified;
    const char* expected;
  };
  // Every row starts from the same attributes and changes what its label says. The classified row
  // keeps target 6, which gives German in the page test above, so Hebrew can only come from the
  // classification.
  const Case cases[] = {
      {"an id", 7, false, 6, {}, "tvo:URI='U' tvo:id='7' >"},
      {"right to left", 0, true, 6, {}, "<tvo:Direction>rtl</tvo:Direction>"},
      {"unknown target", 0, false, 200, {}, "tvo:Name='All' tvo:ISOCode=''"},
      {"classified", 0, false, 6, {{-1, 1}, {14, 1}}, "tvo:Name='Hebrew' tvo:ISOCode='HE'"},
  };
  for (const Case& c : cases) {
    SCommonDictionaryAttributes a = PageAttributes("U");
    a.SourceIsRightToLeft = c.rtl;
    a.TargetLanguageIndex = c.target;
    // Declared before the page, so the pointer handed over below stays valid for as long as the
    // page exists.
    CGlossaryClassifications classifications;
    if (!c.classified.empty()) {
      classifications.SetGlossaryClassification("U", {c.classified, {}});
    }
    CGlossaryPageXML page;
    page.SetDictionaryAttributes(a);
    page.SetGlossaryID(c.id);
    page.SetGlossaryClassificationsMap(&classifications);
    WString xml;
    page.GetXML(nullptr, xml);
    EXPECT_NE(Utf8FromWide(xml).find(c.expected), std::string::npos) << c.what << "\n" << Utf8FromWide(xml);
    // Compares two truth values, so it checks both ways: id 0 must leave the attribute out and id
    // 7 must write it.
    EXPECT_EQ(c.id == 0, Utf8FromWide(xml).find("tvo:id") == std::string::npos) << c.what;
    EXPECT_TRUE(PageParses(xml)) << c.what;
  }
}

// The URI, the letters and the page's letter come from the glossary file.
TEST(GlossaryPageXML, EscapesEveryTextFromTheGlossary) {
  CGlossaryPageXML page;
  // The URI is written between single quotes and the letter between double quotes, so each value
  // carries the quote that would end its own attribute.
  page.SetDictionaryAttributes(PageAttributes("x' onload='y&<"));
  page.SetInitialLetters(L"<&\"'");
  page.SetPageLocation(L'"', 2, 2);
  page.AddTerm(L"</tvo:Term><evil/>");
  WString xml;
  page.GetXML(nullptr, xml);
  EXPECT_TRUE(PageParses(xml)) << Utf8FromWide(xml);
  EXPECT_NE(Utf8FromWide(xml).find("tvo:URI='x&apos; onload=&apos;y&amp;&lt;'"), std::string::npos);
  EXPECT_NE(Utf8FromWide(xml).find("tvo:Letter=\"&quot;\""), std::string::npos);
  EXPECT_EQ(Utf8FromWide(xml).find("<evil/>"), std::string::npos);
}

// The leading characters that are not letters move to the end as one block in their own order,
// 0123abc becoming abc0123. With no letter to bring forward, as in 0123 or an empty text, nothing
// changes.
TEST(GlossaryPageXML, RearrangesLeadingDigitsAndPunctuation) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"0123abc", L"abc0123"}, {L"1ab", L"ab1"}, {L"0123", L"0123"}, {L"abc", L"abc"}, {L"", L""}, {L"@a", L"a@"}};
  for (const auto& [in, expected] : cases) {
    WString letters = in;
    CGlossaryPageXML::RearrangeInitialLetters(letters);
    EXPECT_EQ(letters, WString(expected)) << Utf8FromWide(WString(in));
  }
}

// ---- Embedded and property files ---------------------------------------------

void Le(std::string& out, uint32_t value, int n) {
  // Least significant byte first, whatever the machine's own order: value 40 in 4 bytes gives hex
  // 28 00 00 00.
  for (int i = 0; i < n; ++i) {
    out.push_back(static_cast<char>(value >> (8 * i)));
  }
}

// A 16x16 icon with one 8-bit image (palette entry i = (i, i+1, i+2)).
std::string EightBitIcon() {
  std::string image;
  Le(image, 40, 4);
  Le(image, 16, 4);
  // An icon's bitmap header counts the rows of the mask as well, so 16 pixel rows are given as 32.
  Le(image, 32, 4);
  Le(image, 1, 2);
  Le(image, 8, 2);
  // These 24 bytes complete the header at 4 + 4 + 4 + 2 + 2 + 24 = 40. The colour count among them
  // is zero, which at 8 bits means a full palette of 256 entries.
  for (int i = 0; i < 6; ++i) Le(image, 0, 4);
  for (int i = 0; i < 256; ++i) {
    image += {static_cast<char>(i), static_cast<char>(i + 1), static_cast<char>(i + 2), 0};
  }
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) image.push_back(static_cast<char>(x + y));
  }
  image.append(4 * 16, '\0');  // mask rows of 4 bytes
  std::string icon;
  Le(icon, 0, 2);
  Le(icon, 1, 2);
  Le(icon, 1, 2);
  icon += {16, 16, 0, 0};
  Le(icon, 1, 2);
  Le(icon, 8, 2);
  Le(icon, static_cast<uint32_t>(image.size()), 4);
  Le(icon, 22, 4);
  return icon + image;
}

// Reads the top byte first and shifts it up, undoing Le. There is no bounds check, so the caller
// must know that at + n bytes exist.
uint32_t LeAt(const CBufferPointer& b, uint32_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.Get()[at + i];
  return v;
}

struct FilesGlossary {
  std::string path;
  FilesGlossary(const std::string& icon) {
    STVDFixture f = GermanFixture();
    f.terms = {search_test::Term("Haus", {"house"})};
    // Given against name order, so that index 0 returning the file readme shows the sorting at
    // work.
    f.files = {{"readme.txt.gz", "zipped"}, {"readme", "plain"}};
    f.properties[11] = icon;
    f.properties[59] = std::string("\x01\x02titles", 8);
    // The length is passed because the text begins with a zero byte, at which a plain C string
    // would end: 1 + 5 + 1 = 7.
    f.properties[60] = std::string("\x00rules\xff", 7);
    path = WriteFixture(f, "files.tvd");
  }
};

TEST(GlossaryFiles, ExtractsEmbeddedFilesAndPropertiesToBuffers) {
  FilesGlossary fixture(EightBitIcon());
  SAttached g(fixture.path);
  ASSERT_EQ(g.result, 0);
  struct Case {
    const char* what;
    IBSInternalFileCallback::ExtractedFileType type;
    int index;
    bool ok;
    std::string bytes;
    std::string extension;
  };
  const Case cases[] = {
      // The writer stores the files in name order.
      {"no dot", IBSInternalFileCallback::kExtractedEmbeddedFile, 0, true, "plain", ""},
      {"two dots", IBSInternalFileCallback::kExtractedEmbeddedFile, 1, true, "zipped", ".txt.gz"},
      {"past the files", IBSInternalFileCallback::kExtractedEmbeddedFile, 2, false, "", ""},
      {"negative", IBSInternalFileCallback::kExtractedEmbeddedFile, -1, false, "", ""},
      {"conjugation rules", IBSInternalFileCallback::kExtractedPropertyFile, 60, true, std::string("\x00rules\xff", 7), ".conj"},
      {"text property", IBSInternalFileCallback::kExtractedPropertyFile, 1, false, "", ""},
      {"absent property", IBSInternalFileCallback::kExtractedPropertyFile, 36, false, "", ""},
      {"other type", static_cast<IBSInternalFileCallback::ExtractedFileType>(2), 0, false, "", ""},
  };
  for (const Case& c : cases) {
    CBufferPointer file;
    // Both outputs start with old content, so the failing rows also prove that a refused request
    // empties them.
    file.Assign("stale", 5);
    TVO::BaseString<char> extension = "stale";
    EXPECT_EQ(g.search.ExtractFileToBuffer(c.type, c.index, file, extension), c.ok) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Get()), file.GetLength()), c.bytes) << c.what;
    EXPECT_EQ(std::string(extension), c.extension) << c.what;
  }
}

TEST(GlossaryFiles, AnEightBitIconPropertyComesOutWith24Bits) {
  FilesGlossary fixture(EightBitIcon());
  SAttached g(fixture.path);
  ASSERT_EQ(g.result, 0);
  CBufferPointer file;
  TVO::BaseString<char> extension;
  ASSERT_TRUE(g.search.ExtractFileToBuffer(IBSInternalFileCallback::kExtractedPropertyFile, 11, file, extension));
  EXPECT_EQ(std::string(extension), ".ico");
  ASSERT_GT(file.GetLength(), 22u + 40u);
  // The bit count sits 14 bytes into the bitmap header, after three 4-byte fields and the 2-byte
  // plane count, and that header follows the 22 bytes of directory.
  EXPECT_EQ(LeAt(file, 22 + 14, 2), 24u);              // the image's bit count
  // A row takes 16 * 3 = 48 bytes, a multiple of 4 that needs no padding, so the total is 22 + 40
  // + 768 + 64 = 894. The stored icon with its 1024-byte palette had 1406.
  EXPECT_EQ(file.GetLength(), 22u + 40u + 16 * 48 + 64);  // no palette, 3 bytes a pixel
}

// Failing to convert is not failing to extract: the call still returns true and hands over the
// bytes of the property unchanged.
TEST(GlossaryFiles, IconBytesThatAreNoIconComeOutAsStored) {
  FilesGlossary fixture("not an icon at all");
  SAttached g(fixture.path);
  ASSERT_EQ(g.result, 0);
  CBufferPointer file;
  TVO::BaseString<char> extension;
  ASSERT_TRUE(g.search.ExtractFileToBuffer(IBSInternalFileCallback::kExtractedPropertyFile, 11, file, extension));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Get()), file.GetLength()), "not an icon at all");
}

// Writes through the default callback into a folder; the file name from the
// glossary never leaves it.
TEST(GlossaryFiles, UnpackingWritesEachFileInsideTheFolder) {
  STVDFixture f = GermanFixture();
  f.terms = {search_test::Term("Haus", {"house"})};
  // Refusing the name that climbs out of the folder must not stop the unpacking, so both plain
  // names are expected on disk.
  f.files = {{"a.txt", "first"}, {"../b.txt", "escape"}, {"c.txt", "third"}};
  const std::string path = WriteFixture(f, "unpack.tvd");
  const std::string folder = TempPath("unpack_dir/");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  CDefaultFileCallback callback(WideFromUtf8(folder), L"/files/");
  SAttached g(path, UINT64_MAX, &callback);
  ASSERT_EQ(g.result, 0);
  g.search.ExtractEmbeddedFiles();
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"auth_a.txt", "auth_c.txt"}));
  EXPECT_FALSE(std::filesystem::exists(TempPath("b.txt")));
  std::filesystem::remove_all(folder);
}

TEST(GlossaryFiles, AGlossaryWithoutFilesUnpacksNothing) {
  STVDFixture f = GermanFixture();
  f.terms = {search_test::Term("Haus", {"house"})};
  const std::string path = WriteFixture(f, "nofiles.tvd");
  const std::string folder = TempPath("nofiles_dir/");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  CDefaultFileCallback callback(WideFromUtf8(folder), L"");
  SAttached g(path, UINT64_MAX, &callback);
  ASSERT_EQ(g.result, 0);
  g.search.ExtractEmbeddedFiles();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
