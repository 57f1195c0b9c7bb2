#pragma once
// A definition formatted together with its decoded term properties, for the
// operations that add definitions to a result or read stored data from the
// properties.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/search/translation_records.h"

#include <cstdint>

// 0, or the code of the formatting or of a damaged property block.
int32_t GetDefinitionWithProperties(const CTVDTranslationRecord& record, CTVDTranslationRecord::DefinitionFormat format,
                                    TVO::BaseString<wchar_t>& plain, TVO::BaseString<wchar_t>& xml,
                                    CBinaryTermPropertiesMap& properties);
