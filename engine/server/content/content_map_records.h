#pragma once
// One installed glossary as a record of the stored content map
// ("tvdmpers.dat"): its attributes, table locations and file time, and the
// checks a record read back must pass. The file is outside input: a record
// that names anything but a plain file of the glossaries folder, whose
// tables lie outside the file, or whose counts are out of range is refused.

#include "engine/foundation/files/file_times.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/tvd/section_table.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class BDomSaveTVDDetails;
class BDomSaveFileTime;

namespace TVO::Registry {
class CNodeView;
}

// The ids of a record's fields in the stored tree.
namespace StoredField {
enum : int {
  kFileName = 2,
  kURI = 4,
  kPublicKey = 6,
  kSourceCharset = 8,
  kTargetCharset = 10,
  kVersionID = 12,
  kGlossaryTypeFlags = 14,
  kTitle = 18,
  kInstallationCounter = 22,
  kTables = 24,
  kSourceLanguage = 26,
  kTargetLanguage = 28,
  kDateVersion = 30,
  kNumberOfTerms = 32,
  kPartOfSpeechTable = 34,
  kMinSubstringMatchLength = 36,
  kRegularExpression = 38,
  kFileTime = 40,
  kAttributesXML = 42,
  kSourceCharacters = 44,
  kMinPrefixMatchLength = 46,
  kCopyrightMessage = 47,
  kFileSize = 50,
};
}  // namespace StoredField

// The fields of one stored record, from a tree built in memory or seen in
// place in the content map file's bytes. Texts and bytes are valid while
// the record is.
class IStoredRecord {
public:
  virtual ~IStoredRecord() = default;
  // A text's bytes less one trailing NUL; false when absent or no text.
  virtual bool Text(int field, std::string_view& out) = 0;
  // Bytes as stored; false when absent or no bytes.
  virtual bool Bytes(int field, std::string_view& out) = 0;
  virtual int Int(int field, int def) = 0;
  virtual long long Int64(int field, long long def) = 0;
  // False when the record holds no file time.
  virtual bool FileTime(BTimeVariables& out) = 0;
  // Each table's offset and size (-1 when absent), in table order; false
  // when the record holds no table locations.
  virtual bool Tables(std::vector<std::pair<long long, long long>>& out) = 0;
};

// The record of a tree in memory; it releases the view when it goes.
std::unique_ptr<IStoredRecord> StoredRecordOf(BDomSaveTVDDetails* record);
// The record seen in place; the view's tree must outlive it.
std::unique_ptr<IStoredRecord> StoredRecordOf(const TVO::Registry::CNodeView& record);

void SetDictionaryAttributesDOM(BDomSaveTVDDetails& record, const SCommonDictionaryAttributes& attributes);
// The attributes of the record, the path being folder (with its separator)
// + the stored file name; false when the record is unsafe or malformed.
bool GetDictionaryAttributes(IStoredRecord& record, const TVO::BaseString<wchar_t>& folder,
                             SCommonDictionaryAttributes& attributes);
void SetGlossarySectionsDOM(BDomSaveTVDDetails& record, const CGlossarySectionsPointer& sections);
// False when the record has no table locations or one of them does not lie
// inside a file of fileSize bytes.
bool GetGlossarySections(IStoredRecord& record, uint64_t fileSize, CGlossarySectionsPointer& sections);
void SetTimeVariablesDOM(BDomSaveFileTime& time, const BTimeVariables& value);
// A stored wide text, as the tree's wide read gives it (up to a NUL).
TVO::BaseString<wchar_t> WideOfStored(std::string_view utf8);

// Whether the bytes are a plain file name: not empty, neither "." nor "..",
// without separators, NUL or other control bytes.
bool IsPlainFileName(const TVO::BaseString<char>& name);
