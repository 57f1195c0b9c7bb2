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

class BDomSaveTVDDetails;
class BDomSaveFileTime;

void SetDictionaryAttributesDOM(BDomSaveTVDDetails& record, const SCommonDictionaryAttributes& attributes);
// The attributes of the record, the path being folder (with its separator)
// + the stored file name; false when the record is unsafe or malformed.
bool GetDictionaryAttributesFromDOM(BDomSaveTVDDetails& record, const TVO::BaseString<wchar_t>& folder,
                                    SCommonDictionaryAttributes& attributes);
void SetGlossarySectionsDOM(BDomSaveTVDDetails& record, const CGlossarySectionsPointer& sections);
// False when the record has no table locations or one of them does not lie
// inside a file of fileSize bytes.
bool GetGlossarySectionsFromDOM(BDomSaveTVDDetails& record, uint64_t fileSize, CGlossarySectionsPointer& sections);
void SetTimeVariablesDOM(BDomSaveFileTime& time, const BTimeVariables& value);
void GetTimeVariablesFromDOM(BDomSaveFileTime& time, BTimeVariables& value);

// Whether the bytes are a plain file name: not empty, neither "." nor "..",
// without separators, NUL or other control bytes.
bool IsPlainFileName(const TVO::BaseString<char>& name);
