#pragma once
// What the fuzz targets over glossary property records share: the records'
// form in the input (id, 1 byte; length, 1 byte; that many data bytes, cut
// short where the input ends) and an extractor that takes every embedded
// file under the name the glossary gives it.
#include "engine/glossary/properties/glossary_properties_decoder.h"

#include <cstddef>
#include <cstdint>

namespace FuzzProperties {

class CNamingExtractor : public IGlossaryPropertyFilesExtractor {
public:
  bool ExtractPropertyAsFile(int, const wchar_t*, const wchar_t* name, const unsigned char*, uint32_t,
                             TVO::BaseString<wchar_t>& value) override {
    value = name;
    return true;
  }
};

// Every record from data[at] on into the decoder, then Complete; what the
// decoder throws goes through.
inline void DecodeRecords(CBinaryGlossaryPropertiesDecoder& decoder, const uint8_t* data, size_t size, size_t at) {
  while (at + 2 <= size) {
    const int id = data[at];
    const size_t length = data[at + 1];
    at += 2;
    const size_t available = length < size - at ? length : size - at;
    decoder.SetProperty(id, data + at, static_cast<uint32_t>(available));
    at += available;
  }
  decoder.Complete();
}

}  // namespace FuzzProperties
