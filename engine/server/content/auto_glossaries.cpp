// Reading a glossary file's header XML, and the automatic glossaries that
// join two installed glossaries through a middle language.

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/foundation/uri/uri.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/server/content/glossary_headers.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/content/property_files_extractor.h"

#include <cwchar>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// The top bit of the code is set, so the cast gives a negative int and the code counts as a
// failure in every "< 0" test below.
constexpr int kPropertyReadFailed = static_cast<int>(0xC0BB000Au);
constexpr wchar_t kAutoTitleFormat[] = L"%ls - %ls (%ls)";
constexpr wchar_t kSmartDictionary[] = L"Smart dictionary";
constexpr wchar_t kAutoIcon[] = L"res:AutoIcon";
constexpr wchar_t kAutoDescription[] =
    L"The Talvero Smart Dictionary automatically generates translations between two languages when a direct "
    L"translation dictionary is not available in Talvero.\n\nThe Smart Dictionary delivers results from Talvero's "
    L"online dictionaries according to the Target Languages defined in the My Dictionaries menu.";

// 32 wide characters hold the longest long long, a sign and 19 digits, with the terminator, so the
// text is not cut short.
WString Decimal(long long value) {
  wchar_t text[32];
  swprintf(text, sizeof text / sizeof text[0], L"%lld", value);
  return text;
}

// Widens byte by byte without decoding: a UTF-8 pair such as C3 A9 becomes two characters, U+00C3
// and U+00A9. Going through unsigned char keeps bytes from 0x80 up from turning negative where
// char is signed.
WString WideURI(const NString& text) {
  WString out;
  for (unsigned char c : text) out.push_back(static_cast<wchar_t>(c));
  return out;
}

// Releases the reference of a held entry at the end of a scope.
struct SHeldEntry {
  // May be null, so a lookup's result can be put here before it is tested; the destructor then
  // does nothing.
  CLookupFileAttributes* entry;
  ~SHeldEntry() {
    if (entry != nullptr) entry->DereferenceObject(nullptr);
  }
};

}  // namespace

// Null when the map was made without a server, so code that calls a method on the result has to
// test it first.
const IGlossaryHeaderValues* CLookupFilesReference::HeaderValues() const {
  return m_server != nullptr ? m_server->GetGlossaryHeaderValues() : nullptr;
}

int CLookupFilesReference::ReadGlossaryWithHeaders(IBSTransContext* context, const WString& path,
                                                   SGlossaryFileContents& contents, WString& headerXML) {
  // Set before the read, because the loop below feeds contents.properties to the decoder.
  contents.keepProperties = true;
  if (const int read = ReadGlossaryFileContents(path, contents); read < 0) {
    return read;
  }
  GlossaryPropertiesVector properties;
  CContentServerPropertyFilesExtractor extractor(contents.attributes, context);
  CBinaryGlossaryPropertiesDecoder decoder(properties, extractor, CBinaryGlossaryPropertiesDecoder::kReadable);
  CBuilderLogReport* log =
      new CBuilderLogReport({}, InstallationCodes::kReaderWarning, InstallationCodes::kReaderInformation);
  decoder.SetGlossaryLog(log);
  decoder.SetAttributes(&contents.attributes);
  int result = 0;
  // Anything thrown while decoding is turned into a result here, so the log's Release below is
  // reached on both paths and no exception leaves the method.
  try {
    for (const auto& [id, bytes] : contents.properties) {
      decoder.SetProperty(id, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<uint32_t>(bytes.size()));
    }
    decoder.Complete();
  } catch (...) {
    result = ReportLog(kPropertyReadFailed, TakeThrownText().c_str());
  }
  log->Release();
  if (result < 0) {
    return result;
  }
  // Made last, since the headers are built from the properties that the decoder has filled in by
  // the end of Complete.
  GetXMLHeaders(contents.attributes, &properties, headerXML, HeaderValues());
  return 0;
}

int CLookupFilesReference::CalculateXMLAttributes(IBSTransContext* context, const WString& path,
                                                  SCommonDictionaryAttributes& attributes,
                                                  CGlossarySectionsPointer& sections, WString& headerXML,
                                                  WString& sourceCharacters) {
  // The file is read into a local, and attributes, sections and sourceCharacters are assigned
  // after success, so a failed read leaves those three as the caller had them. headerXML is handed
  // straight through and has no such promise.
  SGlossaryFileContents contents;
  const int result = ReadGlossaryWithHeaders(context, path, contents, headerXML);
  if (result < 0) {
    return result;
  }
  attributes = contents.attributes;
  sections = contents.sections;
  sourceCharacters = contents.sourceCharacters;
  return 0;
}

// An empty crossURI asks for one installed glossary; any other value asks for a joined one. Either
// way the result may be null, and a non-null entry carries a reference that the caller gives back
// with DereferenceObject.
CLookupFileAttributes* CLookupFilesReference::GetLookupFileAttributes(const NString& uri, const NString& crossURI) {
  if (crossURI.empty()) {
    return GetLookupFileAttributes(uri, true);
  }
  return BuildAutoGlossAttributes(uri, crossURI);
}

// Joins uri (say German to English) with crossURI (English to French) into one German to French
// entry: the source language comes from the first, the target from the second. Gives null if the
// first glossary is not found, if both ends are the same language, or if the new entry reports a
// failure.
CLookupFileAttributes* CLookupFilesReference::BuildAutoGlossAttributes(const NString& uri, const NString& crossURI) {
  SHeldEntry first{GetLookupFileAttributes(uri, true)};
  if (first.entry == nullptr) {
    return nullptr;
  }
  SHeldEntry second{GetLookupFileAttributes(crossURI, true)};
  if (second.entry == nullptr) {
    // Without the second glossary the answer is the first one alone. It is looked up again to get
    // a reference for the caller, as the one in first is given back when this scope ends.
    return GetLookupFileAttributes(uri, false);
  }
  // These references point into the held entries, so they are good for as long as first and second
  // are in scope, which covers the building of the new entry.
  const CLookupFileAttributes& a = *first.entry;
  const CLookupFileAttributes& b = *second.entry;
  // German to English joined with English to German would translate German into itself, so there
  // is no such glossary.
  if (a.SourceLanguageIndex == b.TargetLanguageIndex) {
    return nullptr;
  }
  SCommonDictionaryAttributes attributes;
  attributes.AutoURI = uri;
  attributes.AutoCrossURI = crossURI;
  URI::CreateAutoGlossURI(a.SourceLanguageIndex, b.TargetLanguageIndex, attributes.GlossaryURI);
  // Raising the version of either part raises the joined version: 3 and 4 give 9, and 3 and 5 give
  // 10.
  attributes.ToVersionID = a.ToVersionID + b.ToVersionID + 2;
  WString title;
  title.Format(kAutoTitleFormat, TargetLanguage::GetName(a.SourceLanguageIndex),
               TargetLanguage::GetName(b.TargetLanguageIndex), kSmartDictionary);
  // 65001 is the UTF-8 code page, so Title holds the wide title as UTF-8.
  ConvertTextFormat(title.data(), static_cast<uint32_t>(title.size()), 65001, attributes.Title);
  attributes.PartOfSpeechTable = a.PartOfSpeechTable;
  attributes.CopyrightMessage = a.CopyrightMessage;
  attributes.NumberOfWordEntries = a.NumberOfWordEntries;
  attributes.NumberOfTerms = a.NumberOfTerms;
  attributes.GlossaryTypeFlags = a.GlossaryTypeFlags | kGlossaryTypeAutoCross;
  attributes.SourceLanguageIndex = a.SourceLanguageIndex;
  attributes.TargetLanguageIndex = b.TargetLanguageIndex;
  // WideTitle is not assigned in this method but is read for the header below, so this call
  // belongs after Title is set and before the property list is built.
  attributes.CalculateComplexAttributes();

  const GlossaryPropertiesVector properties = {
      {L"tvo:Title", attributes.WideTitle},
      {L"tvo:GlossaryType", Decimal(attributes.GlossaryTypeFlags)},
      {L"tvo:SourceLanguage", Decimal(attributes.SourceLanguageIndex)},
      {L"tvo:TargetLanguage", Decimal(attributes.TargetLanguageIndex)},
      {L"tvo:GlossaryIcon", kAutoIcon},
      {L"tvo:VersionId", Decimal(attributes.ToVersionID)},
      {L"tvo:AutoURI", WideURI(uri)},
      {L"tvo:AutoCrossURI", WideURI(crossURI)},
      {L"tvo:Description", kAutoDescription},
      {L"tvo:PosTable", a.WidePartOfSpeechTable},
  };
  WString headerXML;
  GetXMLHeaders(attributes, &properties, headerXML, HeaderValues());

  uint64_t budget = 0;
  bool filled = true;
  int result = 0;
  // The joined entry gets an empty sections pointer, as it has no file and no tables of its own;
  // its serving times and source characters are those of the first glossary.
  auto* automatic = new CLookupFileAttributes(attributes, CGlossarySectionsPointer(), &m_priorities, nullptr,
                                              a.GetServingTimes(), 0, budget, false, headerXML,
                                              a.GetSourceCharacters(), L"", filled, result, true);
  if (result < 0) {
    // result was set by the constructor. The new entry is released through its reference count,
    // not with delete.
    automatic->DereferenceObject(nullptr);
    return nullptr;
  }
  return automatic;
}
