/*
 * Turns one glossary's attributes and table locations into fields of a stored record, and reads
 * them back with checks. Writing uses the setters of the in-memory tree directly, while reading
 * goes through IStoredRecord, so the same checks serve a tree (CTreeRecord) and a view over stored
 * bytes (CViewRecord). The two record classes must agree on field ids and defaults, or one content
 * map would read differently by route. A reader that returns false may already have filled part of
 * its output, so the caller must drop that output.
 */
#include "engine/server/content/content_map_records.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/files/unicode_services.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/registry/accessors/dom_persist.h"
#include "engine/registry/reg_view.h"

#include <deque>

#include <limits>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Charsets are stored as the upper-case letter's distance from 'A'.
int StoredCharset(char charset) {
  // 'b' and 'B' both give 1, and the unset '\0' gives -65. Other characters pass through unchecked
  // and are only refused on reading.
  const char upper = (charset >= 'a' && charset <= 'z') ? static_cast<char>(charset - 'a' + 'A') : charset;
  return upper - 'A';
}

// Accepts -65 and 0 to 25, and leaves charset untouched when it refuses. A charset written in
// lower case comes back in upper case.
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

// An absent field and an empty one both give an empty string, so a caller that must tell them
// apart has to ask the record itself.
NString Text(IStoredRecord& record, int field) {
  std::string_view text;
  return record.Text(field, text) ? NString(text.data(), text.size()) : NString();
}

// The sign is tested before the cast, because -1 would otherwise become 4294967295. On false, out
// keeps its former value.
bool NonNegative(int value, uint32_t& out) {
  if (value < 0) {
    return false;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

// Field reads through the generic members of the accessor, by id.
class CTreeRecord final : public IStoredRecord {
public:
  // Takes no reference of its own: the one the caller holds passes to this object, and the
  // destructor gives it back.
  explicit CTreeRecord(BDomSaveTVDDetails* record) : m_record(record) {}
  ~CTreeRecord() override { m_record->Release(); }
  // A copy would release the same record a second time.
  CTreeRecord(const CTreeRecord&) = delete;
  CTreeRecord& operator=(const CTreeRecord&) = delete;

  bool Text(int field, std::string_view& out) override {
    NString text;
    if (m_record->GetStrVal(field, text) != 0) return false;
    // The local text dies on return, so the view must point at the copy kept in m_texts.
    out = m_texts.emplace_back(text.data(), text.size());
    return true;
  }
  bool Bytes(int field, std::string_view& out) override {
    int length = 0;
    unsigned char* bytes = m_record->GetBuff(field, &length);
    if (bytes == nullptr) return false;
    out = m_texts.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    // The buffer from GetBuff is freed here on the one path that received it, after its bytes were
    // copied.
    BDomNode::FreeBuff(bytes);
    return true;
  }
  int Int(int field, int def) override { return m_record->GetIntVal(field, def); }
  long long Int64(int field, long long def) override { return m_record->GetIntVal64(field, def); }
  bool FileTime(BTimeVariables& value) override {
    BDomSaveFileTime* time = m_record->OpenSaveFileTime();
    if (time == nullptr) return false;
    value.year = time->GetSaveFTYear(0);
    value.month = time->GetSaveFTMonth(0);
    value.day = time->GetSaveFTDay(0);
    value.hour = time->GetSaveFTHour(0);
    value.minute = time->GetSaveFTMinute(0);
    value.second = time->GetSaveFTSecond(0);
    return true;
  }
  bool Tables(std::vector<std::pair<long long, long long>>& out) override {
    out.clear();
    BDomSaveTVDTables* tables = m_record->OpenSaveTVDTables();
    BDomList<BDomSaveTables>* list = tables != nullptr ? tables->OpenSaveTablesList() : nullptr;
    if (list == nullptr) return false;
    list->Reset();
    while (BDomSaveTables* item = list->GetNext()) {
      // An absent offset or size becomes -1, which GetGlossarySections refuses as negative.
      out.emplace_back(item->GetSaveTableOffset(-1), item->GetSaveTableSize(-1));
      item->Release();
    }
    return true;
  }

private:
  BDomSaveTVDDetails* m_record;
  // Backs the views handed out by Text and Bytes. Appending to a deque does not move its elements,
  // so earlier views stay valid; a vector could move short strings and leave their views dangling.
  // Repeated reads add further copies until the record goes.
  std::deque<std::string> m_texts;
};

// The fields seen in place: the first child of each id, found in one pass.
class CViewRecord final : public IStoredRecord {
public:
  explicit CViewRecord(const TVO::Registry::CNodeView& record) {
    for (TVO::Registry::CNodeView field = record.first_child(); field.ok(); field = field.next()) {
      const int32_t id = field.id();
      // Ids outside 0 to 63 are skipped, and of two fields with the same id the first one wins.
      if (id >= 0 && id < kFields && !m_fields[id].ok()) m_fields[id] = field;
    }
  }
  bool Text(int field, std::string_view& out) override { return Value(field).text(out); }
  bool Bytes(int field, std::string_view& out) override {
    const TVO::Registry::SValueView value = Value(field);
    if (!value.is_buffer()) return false;
    // Points into the tree's own bytes without a copy, unlike CTreeRecord.
    out = std::string_view(reinterpret_cast<const char*>(value.bytes), value.size);
    return true;
  }
  int Int(int field, int def) override { return Value(field).get_int(def); }
  long long Int64(int field, long long def) override { return Value(field).get_int64(def); }
  bool FileTime(BTimeVariables& value) override {
    const TVO::Registry::CNodeView time = Field(StoredField::kFileTime);
    if (!time.ok()) return false;
    value.year = time.child(2).value().get_int(0);
    value.month = time.child(4).value().get_int(0);
    value.day = time.child(6).value().get_int(0);
    value.hour = time.child(8).value().get_int(0);
    value.minute = time.child(10).value().get_int(0);
    value.second = time.child(12).value().get_int(0);
    return true;
  }
  bool Tables(std::vector<std::pair<long long, long long>>& out) override {
    out.clear();
    // The list is child 4 of the tables field, and each item keeps its offset in child 2 and its
    // size in child 4. A list without items is still a success, with no tables.
    const TVO::Registry::CNodeView list = Field(StoredField::kTables).child(4);
    if (!list.ok()) return false;
    for (TVO::Registry::CNodeView item = list.first_child(); item.ok(); item = item.next()) {
      out.emplace_back(item.child(2).value().get_int64(-1), item.child(4).value().get_int64(-1));
    }
    return true;
  }

private:
  // Must stay above the highest id in StoredField, now 50; a field with an id of 64 or more would
  // never enter m_fields.
  static constexpr int kFields = 64;
  TVO::Registry::CNodeView Field(int id) const { return id >= 0 && id < kFields ? m_fields[id] : TVO::Registry::CNodeView(); }
  TVO::Registry::SValueView Value(int id) const { return m_fields[id >= 0 && id < kFields ? id : 0].value(); }

  TVO::Registry::CNodeView m_fields[kFields];
};

}  // namespace

std::unique_ptr<IStoredRecord> StoredRecordOf(BDomSaveTVDDetails* record) {
  return std::make_unique<CTreeRecord>(record);
}

std::unique_ptr<IStoredRecord> StoredRecordOf(const TVO::Registry::CNodeView& record) {
  return std::make_unique<CViewRecord>(record);
}

WString WideOfStored(std::string_view utf8) {
  BWString wide;
  // FromUTF8 gets a bare pointer and no length, so the view, which need not end in a NUL, is first
  // copied into a terminated string.
  wide.FromUTF8(std::string(utf8).c_str());
  return WString(wide);
}

bool IsPlainFileName(const NString& name) {
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  for (const char c : name) {
    // Where char is signed, the bytes of a UTF-8 letter such as 0xC3 are negative and would count
    // as below 0x20, refusing every non-ASCII name.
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

void SetDictionaryAttributesDOM(BDomSaveTVDDetails& record, const SCommonDictionaryAttributes& attributes) {
  WString fileName = attributes.FilePath;
  // Only the last path component is stored: "/g/glossaries/a.tvd" becomes "a.tvd". Reading puts
  // the current folder in front again.
  if (const size_t slash = fileName.find_last_of(L'/'); slash != WString::npos) {
    fileName = WString(fileName.substr(slash + 1));
  }
  record.SetSaveFileName(fileName.c_str());
  record.SetSaveURI(attributes.GlossaryURI.c_str());
  // An empty key writes no field, and reading then leaves the key as Unset made it.
  if (attributes.PublicKey.GetLength() > 0) {
    record.SetSavePublicKeyBuff(attributes.PublicKey.Get(), static_cast<int>(attributes.PublicKey.GetLength()));
  }
  record.SetSaveSourceCharset(StoredCharset(attributes.SourceCharset));
  record.SetSaveTargetCharset(StoredCharset(attributes.TargetCharset));
  record.SetSaveVersionID(attributes.ToVersionID);
  // Date version and type flags may use the top bit: they are stored as negative numbers and the
  // cast back restores the same bits. The counts below are different, as reading refuses a
  // negative one.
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

bool GetDictionaryAttributes(IStoredRecord& record, const WString& folder, SCommonDictionaryAttributes& attributes) {
  namespace F = StoredField;
  attributes.Unset();
  const NString fileName = Text(record, F::kFileName);
  WString wideName;
  ConvertTextFormat(fileName.data(), static_cast<uint32_t>(fileName.size()), 65001, wideName);
  std::string back;
  // The name must survive the trip to wide text and back byte for byte; otherwise the path opened
  // could differ from the name that was stored. A name like "../a.tvd" already fails on its slash.
  if (!IsPlainFileName(fileName) || !NarrowFilePath(wideName, back) || back != std::string(fileName.data(), fileName.size())) {
    return false;
  }
  attributes.FilePath = folder + wideName;
  attributes.GlossaryURI = Text(record, F::kURI);
  std::string_view key;
  if (record.Bytes(F::kPublicKey, key)) {
    attributes.PublicKey.Assign(reinterpret_cast<const unsigned char*>(key.data()), static_cast<unsigned long>(key.size()));
  }
  // An absent charset field reads as 0 and so becomes 'A', while a stored 26 refuses the whole
  // record.
  if (!CharsetFromStored(record.Int(F::kSourceCharset, 0), attributes.SourceCharset) ||
      !CharsetFromStored(record.Int(F::kTargetCharset, 0), attributes.TargetCharset)) {
    return false;
  }
  attributes.FromVersionID = 0;
  attributes.ToVersionID = record.Int(F::kVersionID, -1);
  attributes.DateVersion = static_cast<uint32_t>(record.Int(F::kDateVersion, 0));
  attributes.GlossaryTypeFlags = static_cast<uint32_t>(record.Int(F::kGlossaryTypeFlags, 0));
  attributes.Title = Text(record, F::kTitle);
  attributes.SourceLanguageIndex = record.Int(F::kSourceLanguage, -1);
  attributes.TargetLanguageIndex = record.Int(F::kTargetLanguage, -1);
  const long long fileSize = record.Int64(F::kFileSize, 0);
  // All numbers are checked while still signed. An absent one reads as 0 and passes.
  if (fileSize < 0 || !NonNegative(record.Int(F::kNumberOfTerms, 0), attributes.NumberOfTerms) ||
      !NonNegative(record.Int(F::kMinSubstringMatchLength, 0), attributes.MinSubStringMatchLength) ||
      !NonNegative(record.Int(F::kMinPrefixMatchLength, 0), attributes.MinPrefixMatchLength)) {
    return false;
  }
  attributes.FileSize = static_cast<uint64_t>(fileSize);
  attributes.PartOfSpeechTable = Text(record, F::kPartOfSpeechTable);
  attributes.RegularExpression = Text(record, F::kRegularExpression);
  attributes.CopyrightMessage = Text(record, F::kCopyrightMessage);
  // The result is ignored on purpose of leniency: a record without a file time is still accepted.
  record.FileTime(attributes.FileTime);
  attributes.CalculateComplexAttributes();
  return true;
}

void SetGlossarySectionsDOM(BDomSaveTVDDetails& record, const CGlossarySectionsPointer& sections) {
  BDomSaveTVDTables* tables = record.NewSaveTVDTables();
  BDomList<BDomSaveTables>* list = tables != nullptr ? tables->NewSaveTablesList() : nullptr;
  // Without a list the record has no table locations, and GetGlossarySections will refuse it.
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

bool GetGlossarySections(IStoredRecord& record, uint64_t fileSize, CGlossarySectionsPointer& sections) {
  std::vector<std::pair<long long, long long>> tables;
  // Bounds the table count by the file size before anything is sized from it: 101 tables for a
  // file of 100 bytes are refused. Up to here sections is untouched.
  if (!record.Tables(tables) || tables.size() > fileSize) {
    return false;
  }
  sections = CGlossarySectionsPointer();
  sections.SetNumberOfTables(static_cast<int>(tables.size()));
  uint32_t index = 0;
  for (const auto& [offset, size] : tables) {
    // The offset is tested first so that the subtraction cannot wrap. With a file of 100 bytes,
    // offset 90 and size 10 pass, size 11 fails, and offset 100 is allowed only with size 0.
    if (offset < 0 || size < 0 || static_cast<uint64_t>(offset) > fileSize ||
        static_cast<uint64_t>(size) > fileSize - static_cast<uint64_t>(offset)) {
      return false;
    }
    sections.SetTableLocation(index++, static_cast<uint64_t>(offset), static_cast<uint64_t>(size));
  }
  return true;
}
