/*
 * Checks the header XML in two ways: directly through GetXMLHeaders with hand-made properties, and
 * through a CLookupFilesReference that holds small glossaries built on disk. The direct tests
 * compare the whole text and also parse it, so both the exact layout and the well-formedness are
 * pinned. The map test installs three glossaries and asks for pairs of them, checking the joined
 * entry, its header and the cases where no join is possible.
 */
#include "engine/server/content/glossary_headers.h"
#include "engine/server/content/lookup_files_reference.h"

#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <filesystem>
#include <map>
#include <string>

namespace headers_test {

using search_test::WString;
using NString = TVO::BaseString<char>;

constexpr wchar_t kOpen[] = L"<tvo:Headers xmlns:tvo='urn:schemas-talvero-com:tvo'>";

// Localised values for one URI.
class CHeaderValues : public IGlossaryHeaderValues {
public:
  bool IsGlossAvailable(const NString& uri) const override { return uri == m_uri; }
  // Leaves value untouched when it returns false, and the caller then falls back to the glossary's
  // own property.
  bool GetHeaderValue(const NString& uri, const WString& name, WString& value) const override {
    const auto found = m_values.find(name);
    if (uri != m_uri || found == m_values.end()) return false;
    value = found->second;
    return true;
  }
  NString m_uri = "test!de-en!auth";
  std::map<WString, WString> m_values;
};

// The header XML as a whole document parses with libxml2.
bool Parses(const WString& xml) {
  // The bytes are converted first because the parser is told to expect UTF-8.
  const std::string bytes = Utf8FromWide(xml);
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "h.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlFreeDoc(doc);
  return doc != nullptr;
}

// Each case is one property run through GetXMLHeaders, with a localised value or without, and the
// output is compared as a whole.
TEST(GlossaryHeaders, ValuesAreEscapedUnlessTheyAreWellFormedXMLMeantAsXML) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    const wchar_t* localised;  // null: none
    const wchar_t* line;
  };
  // The text "a < b & c" is offered as XML because it is localised, fails to parse and is escaped.
  // "&undefined;" goes the same way, since nothing declares that entity.
  const Case cases[] = {
      {L"tvo:Title", L"Salt & <Pepper>", nullptr, L"<tvo:Title>Salt &amp; &lt;Pepper&gt;</tvo:Title>"},
      {L"tvo:Author", L"O'Neil \"Jr\"", nullptr, L"<tvo:Author>O&apos;Neil &quot;Jr&quot;</tvo:Author>"},
      // A property the table does not know is plain text.
      {L"tvo:Unknown", L"<b>x</b>", nullptr, L"<tvo:Unknown>&lt;b&gt;x&lt;/b&gt;</tvo:Unknown>"},
      // Display templates are XML and go in as they are while well-formed.
      {L"tvo:XSLTemplate", L"<tvo:x a='1'>t</tvo:x>", nullptr, L"<tvo:XSLTemplate><tvo:x a='1'>t</tvo:x></tvo:XSLTemplate>"},
      {L"tvo:XSLTemplate", L"</tvo:XSLTemplate><tvo:PublicKey>forged", nullptr,
       L"<tvo:XSLTemplate>&lt;/tvo:XSLTemplate&gt;&lt;tvo:PublicKey&gt;forged</tvo:XSLTemplate>"},
      // A localised value replaces the glossary's, on the same terms.
      {L"tvo:Title", L"Plain", L"<tvo:b>Fett</tvo:b> &amp; mehr", L"<tvo:Title><tvo:b>Fett</tvo:b> &amp; mehr</tvo:Title>"},
      {L"tvo:Title", L"Plain", L"a < b & c", L"<tvo:Title>a &lt; b &amp; c</tvo:Title>"},
      {L"tvo:Title", L"Plain", L"&undefined;", L"<tvo:Title>&amp;undefined;</tvo:Title>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.value));
    SCommonDictionaryAttributes attributes;
    // Must equal m_uri of CHeaderValues, or the localised values would be passed over.
    attributes.GlossaryURI = "test!de-en!auth";
    const GlossaryPropertiesVector properties = {{c.name, c.value}};
    CHeaderValues values;
    // In the other cases the URI is still available but the name is not found, which covers the
    // fallback to the property's own value.
    if (c.localised != nullptr) values.m_values[c.name] = c.localised;
    WString xml;
    GetXMLHeaders(attributes, &properties, xml, &values);
    const WString expected = WString(kOpen) + L"\n " + c.line + L"\n <tvo:PublicKey></tvo:PublicKey>\n</tvo:Headers>";
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(Utf8FromWide(xml), Utf8FromWide(expected));
    // Guards against a value that closes its element early, independently of the expected string.
    EXPECT_TRUE(Parses(xml));
  }
}

// Covers null properties and null values, first with an empty key and then with a key of two
// bytes.
TEST(GlossaryHeaders, WithoutPropertiesOnlyTheKeyLineIsWritten) {
  SCommonDictionaryAttributes attributes;
  WString xml;
  GetXMLHeaders(attributes, nullptr, xml, nullptr);
  EXPECT_EQ(Utf8FromWide(xml), Utf8FromWide(WString(kOpen) + L"\n <tvo:PublicKey></tvo:PublicKey>\n</tvo:Headers>"));
  // Five bits a letter, most significant first: 0xFF 0x00 is 11111 11100 000000.
  const unsigned char key[] = {0xFF, 0x00};
  attributes.PublicKey.Assign(key, 2);
  // The same string is passed again: its old content is replaced, not added to.
  GetXMLHeaders(attributes, nullptr, xml, nullptr);
  EXPECT_NE(Utf8FromWide(xml).find("<tvo:PublicKey>"), std::string::npos);
  // Only checks that the element is no longer empty; the letters themselves are not pinned here.
  EXPECT_EQ(Utf8FromWide(xml).find("<tvo:PublicKey></tvo:PublicKey>"), std::string::npos);
  EXPECT_TRUE(Parses(xml));
}

std::string Folder() {
  // The closing slash matters, because file names are appended to the folder directly.
  const std::string folder = search_test::TempPath("auto_folder") + "/";
  // Clears what an earlier run may have left, so each run starts from an empty folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A fixture glossary from one language index to another.
void Install(CLookupFilesReference& map, const std::string& folder, const std::string& uri, int from, int to,
             int version) {
  STVDFixture fixture = search_test::GermanFixture();
  fixture.properties[kPropURI] = uri;
  // Language indexes and versions are stored as a single raw byte. The count constructor keeps
  // index 0 as a one-byte string, where a C string would end up empty.
  fixture.properties[kPropSourceLanguage] = std::string(1, static_cast<char>(from));
  fixture.properties[kPropTargetLanguage] = std::string(1, static_cast<char>(to));
  fixture.properties[kPropVersionId] = std::string(1, static_cast<char>(version));
  // The "<" is there on purpose, to show that the value is escaped on its way into the header.
  fixture.properties[kPropPosTable] = "n<v";
  fixture.terms.push_back(search_test::Term("Haus", {"house"}));
  // Drops the five characters "test!", so "test!deen!x" is stored as "deen!x.tvd".
  const std::string path = folder + uri.substr(5) + ".tvd";
  // ASSERT macros need a function that returns void, and a failure here ends Install but not the
  // test that called it.
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(path), BuildTVDFixture(fixture)));
  CSimpleTransContext context;
  CLookupFileAttributes* entry = nullptr;
  ASSERT_EQ(map.CreateLookupFileReference(&context, WideFromUtf8(path), 1, entry), 0);
}

// Asks the map for a glossary together with a cross glossary, and checks the joined result and
// each way in which no join is made.
TEST(AutomaticGlossaries, JoinTwoInstalledGlossariesThroughTheMiddleLanguage) {
  const std::string folder = Folder();
  SLookupFilesSettings settings;
  settings.glossariesFolder = WideFromUtf8(folder);
  CLookupFilesReference map(nullptr, nullptr, settings);
  // The indexes form a chain: 6 to 0, then 0 to 1, and a third glossary back from 1 to 0 for the
  // refused case below.
  Install(map, folder, "test!deen!x", 6, 0, 3);
  Install(map, folder, "test!enfr!x", 0, 1, 4);
  Install(map, folder, "test!fren!x", 1, 0, 1);

  ASSERT_EQ(map.GetInstalledURIs(), (std::vector<NString>{"test!deen!x", "test!enfr!x", "test!fren!x"}));
  // The installed glossary's own header is well-formed, its "<" escaped.
  CLookupFileAttributes* installed = map.GetLookupFileAttributes("test!deen!x", NString());
  ASSERT_NE(installed, nullptr);
  EXPECT_NE(Utf8FromWide(installed->GetAttributesXML()).find("<tvo:PosTable>n&lt;v</tvo:PosTable>"), std::string::npos);
  EXPECT_TRUE(Parses(installed->GetAttributesXML()));
  // A lookup hands out a reference, which the caller has to drop.
  installed->DereferenceObject(nullptr);

  CLookupFileAttributes* joined = map.GetLookupFileAttributes("test!deen!x", "test!enfr!x");
  ASSERT_NE(joined, nullptr);
  // The first glossary runs from 6 to 0 and the second from 0 to 1, so the joined one runs from 6
  // to 1, and its URI carries both ends.
  EXPECT_EQ(joined->GlossaryURI, NString("TVOAuto!6!1"));
  EXPECT_EQ(joined->ToVersionID, 9);
  EXPECT_EQ(joined->GetInstallationCounter(), 0);
  // The joined glossary has no file of its own and, by the counter above, no installed users.
  EXPECT_TRUE(joined->FilePath.empty());
  // Masked, so that other type flags may be set as well.
  EXPECT_EQ(joined->GlossaryTypeFlags & kGlossaryTypeAutoCross, kGlossaryTypeAutoCross);
  const std::wstring expected =
      std::wstring(kOpen) +
      L"\n <tvo:Title>German - French (Smart dictionary)</tvo:Title>"
      L"\n <tvo:GlossaryType>2097152</tvo:GlossaryType>"
      L"\n <tvo:SourceLanguage>6</tvo:SourceLanguage>"
      L"\n <tvo:TargetLanguage>1</tvo:TargetLanguage>"
      L"\n <tvo:GlossaryIcon>res:AutoIcon</tvo:GlossaryIcon>"
      L"\n <tvo:VersionId>9</tvo:VersionId>"
      L"\n <tvo:AutoURI>test!deen!x</tvo:AutoURI>"
      L"\n <tvo:AutoCrossURI>test!enfr!x</tvo:AutoCrossURI>"
      L"\n <tvo:Description>The Talvero Smart Dictionary automatically generates translations between two "
      L"languages when a direct translation dictionary is not available in Talvero.\n\nThe Smart Dictionary "
      L"delivers results from Talvero&apos;s online dictionaries according to the Target Languages defined in the "
      L"My Dictionaries menu.</tvo:Description>"
      L"\n <tvo:PosTable>n&lt;v</tvo:PosTable>"
      L"\n <tvo:PublicKey></tvo:PublicKey>\n</tvo:Headers>";
  // The whole header is compared, so the order of the properties and the escaped apostrophe in the
  // description count too.
  EXPECT_EQ(Utf8FromWide(joined->GetAttributesXML()), Utf8FromWide(WString(expected.c_str())));
  EXPECT_TRUE(Parses(joined->GetAttributesXML()));
  joined->DereferenceObject(nullptr);
  // Nothing of the automatic glossary entered the map.
  EXPECT_EQ(map.GetNumberOfEntries(), 3u);

  // A cross URI that is not installed gives the first glossary itself.
  CLookupFileAttributes* alone = map.GetLookupFileAttributes("test!deen!x", "test!none!x");
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->GlossaryURI, NString("test!deen!x"));
  alone->DereferenceObject(nullptr);
  // Back to the first language, or a first glossary not installed: nothing.
  EXPECT_EQ(map.GetLookupFileAttributes("test!enfr!x", "test!fren!x"), nullptr);
  EXPECT_EQ(map.GetLookupFileAttributes("test!none!x", "test!enfr!x"), nullptr);
}

}  // namespace headers_test
