#include "engine/server/content/content_map_records.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/files/unicode_services.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/registry/accessors/dom_persist.h"

#include <limits>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Charsets are stored as the upper-case letter's distance from 'A'.
int StoredCharset(char charset) {
  const char upper = (charset >= 'a' && charset <= 'z') ? static_cast<char>(charset - 'a' + 'A') : charset;
  return upper - 'A';
}

bool CharsetFromStored(int stored, char& charset) {
  // A glossary that names no charset is stored with its unset one, and
  // must come back as it went.
  if (stored == StoredCharset('\0')) {
    charset = '\0';
    return true;
  }
  if (stored < 0 || stored > 'Z' - 'A') {
    return false;
  }
  charset = static_cast<char>('A' + stored);
  return true;
}

NString Text(BDomSaveTVDDetails& record, int (BDomSaveTVDDetails::*get)(NString&)) {
  NString text;
  if ((record.*get)(text) != 0) {
    text.clear();
  }
  return text;
}

bool NonNegative(int value, uint32_t& out) {
  if (value < 0) {
    return false;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool IsPlainFileName(const NString& name) {
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) {
      return false;
    }
  }
  return true;
}

void SetTimeVariablesDOM(BDomSaveFileTime& time, const BTimeVariables& value) {
  time.SetSaveFTYear(value.year);
  time.SetSaveFTMonth(value.month);
  time.SetSaveFTDay(value.day);
  time.SetSaveFTHour(value.hour);
  time.SetSaveFTMinute(value.minute);
  time.SetSaveFTSecond(value.second);
}

void GetTimeVariablesFromDOM(BDomSaveFileTime& time, BTimeVariables& value) {
  value.year = time.GetSaveFTYear(0);
  value.month = time.GetSaveFTMonth(0);
  value.day = time.GetSaveFTDay(0);
  value.hour = time.GetSaveFTHour(0);
  value.minute = time.GetSaveFTMinute(0);
  value.second = time.GetSaveFTSecond(0);
}

void SetDictionaryAttributesDOM(BDomSaveTVDDetails& record, const SCommonDictionaryAttributes& attributes) {
  WString fileName = attributes.FilePath;
  if (const size_t slash = fileName.find_last_of(L'/'); slash != WString::npos) {
    fileName = WString(fileName.substr(slash + 1));
  }
  record.SetSaveFileName(fileName.c_str());
  record.SetSaveURI(attributes.GlossaryURI.c_str());
  if (attributes.PublicKey.GetLength() > 0) {
    record.SetSavePublicKeyBuff(attributes.PublicKey.Get(), static_cast<int>(attributes.PublicKey.GetLength()));
  }
  record.SetSaveSourceCharset(StoredCharset(attributes.SourceCharset));
  record.SetSaveTargetCharset(StoredCharset(attributes.TargetCharset));
  record.SetSaveVersionID(attributes.ToVersionID);
  record.SetSaveDateVersion(static_cast<int>(attributes.DateVersion));
  record.SetSaveGlossaryTypeFlags(static_cast<int>(attributes.GlossaryTypeFlags));
  record.SetSaveTitle(attributes.Title.c_str());
  record.SetSaveSourceLanguage(attributes.SourceLanguageIndex);
  record.SetSaveTargetLanguage(attributes.TargetLanguageIndex);
  record.SetSaveNumberOfTerms(static_cast<int>(attributes.NumberOfTerms));
  record.SetSaveFileSize(static_cast<long long>(attributes.FileSize));
  record.SetSavePartOfSpeechTable(attributes.PartOfSpeechTable.c_str());
  record.SetSaveMinSubstringMatchLength(static_cast<int>(attributes.MinSubStringMatchLength));
  record.SetSaveMinPrefixMatchLength(static_cast<int>(attributes.MinPrefixMatchLength));
  record.SetSaveRegularExpression(attributes.RegularExpression.c_str());
  record.SetSaveCopyrightMessage(attributes.CopyrightMessage.c_str());
  if (BDomSaveFileTime* time = record.NewSaveFileTime()) {
    SetTimeVariablesDOM(*time, attributes.FileTime);
  }
}

bool GetDictionaryAttributesFromDOM(BDomSaveTVDDetails& record, const WString& folder,
                                    SCommonDictionaryAttributes& attributes) {
  attributes.Unset();
  const NString fileName = Text(record, &BDomSaveTVDDetails::GetSaveFileName);
  WString wideName;
  ConvertTextFormat(fileName.data(), static_cast<uint32_t>(fileName.size()), 65001, wideName);
  std::string back;
  if (!IsPlainFileName(fileName) || !NarrowFilePath(wideName, back) || back != std::string(fileName.data(), fileName.size())) {
    return false;
  }
  attributes.FilePath = folder + wideName;
  attributes.GlossaryURI = Text(record, &BDomSaveTVDDetails::GetSaveURI);
  int keyLength = 0;
  if (unsigned char* key = record.GetSavePublicKeyBuff(&keyLength)) {
    attributes.PublicKey.Assign(key, static_cast<unsigned long>(keyLength));
    BDomNode::FreeBuff(key);
  }
  if (!CharsetFromStored(record.GetSaveSourceCharset(0), attributes.SourceCharset) ||
      !CharsetFromStored(record.GetSaveTargetCharset(0), attributes.TargetCharset)) {
    return false;
  }
  attributes.FromVersionID = 0;
  attributes.ToVersionID = record.GetSaveVersionID(-1);
  attributes.DateVersion = static_cast<uint32_t>(record.GetSaveDateVersion(0));
  attributes.GlossaryTypeFlags = static_cast<uint32_t>(record.GetSaveGlossaryTypeFlags(0));
  attributes.Title = Text(record, &BDomSaveTVDDetails::GetSaveTitle);
  attributes.SourceLanguageIndex = record.GetSaveSourceLanguage(-1);
  attributes.TargetLanguageIndex = record.GetSaveTargetLanguage(-1);
  const long long fileSize = record.GetSaveFileSize(0);
  if (fileSize < 0 || !NonNegative(record.GetSaveNumberOfTerms(0), attributes.NumberOfTerms) ||
      !NonNegative(record.GetSaveMinSubstringMatchLength(0), attributes.MinSubStringMatchLength) ||
      !NonNegative(record.GetSaveMinPrefixMatchLength(0), attributes.MinPrefixMatchLength)) {
    return false;
  }
  attributes.FileSize = static_cast<uint64_t>(fileSize);
  attributes.PartOfSpeechTable = Text(record, &BDomSaveTVDDetails::GetSavePartOfSpeechTable);
  attributes.RegularExpression = Text(record, &BDomSaveTVDDetails::GetSaveRegularExpression);
  attributes.CopyrightMessage = Text(record, &BDomSaveTVDDetails::GetSaveCopyrightMessage);
  if (BDomSaveFileTime* time = record.OpenSaveFileTime()) {
    GetTimeVariablesFromDOM(*time, attributes.FileTime);
  }
  attributes.CalculateComplexAttributes();
  return true;
}

void SetGlossarySectionsDOM(BDomSaveTVDDetails& record, const CGlossarySectionsPointer& sections) {
  BDomSaveTVDTables* tables = record.NewSaveTVDTables();
  BDomList<BDomSaveTables>* list = tables != nullptr ? tables->NewSaveTablesList() : nullptr;
  if (list == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < sections.GetNumberOfTables(); ++i) {
    uint64_t offset = 0;
    uint64_t size = 0;
    sections.GetTableLocation(i, offset, size);
    if (BDomSaveTables* item = list->AddNew()) {
      item->SetSaveTableOffset(static_cast<long long>(offset));
      item->SetSaveTableSize(static_cast<long long>(size));
    }
  }
}

bool GetGlossarySectionsFromDOM(BDomSaveTVDDetails& record, uint64_t fileSize, CGlossarySectionsPointer& sections) {
  BDomSaveTVDTables* tables = record.OpenSaveTVDTables();
  BDomList<BDomSaveTables>* list = tables != nullptr ? tables->OpenSaveTablesList() : nullptr;
  if (list == nullptr) {
    return false;
  }
  const int count = list->GetNumberOfItems();
  if (count < 0 || static_cast<uint64_t>(count) > fileSize) {
    return false;
  }
  sections = CGlossarySectionsPointer();
  sections.SetNumberOfTables(count);
  list->Reset();
  uint32_t index = 0;
  while (BDomSaveTables* item = list->GetNext()) {
    const long long offset = item->GetSaveTableOffset(-1);
    const long long size = item->GetSaveTableSize(-1);
    item->Release();
    if (offset < 0 || size < 0 || static_cast<uint64_t>(offset) > fileSize ||
        static_cast<uint64_t>(size) > fileSize - static_cast<uint64_t>(offset)) {
      return false;
    }
    sections.SetTableLocation(index++, static_cast<uint64_t>(offset), static_cast<uint64_t>(size));
  }
  return true;
}
