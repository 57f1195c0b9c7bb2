// Decodes fuzzed glossary property records in both the raw and the readable
// form. The first byte picks the form, whether a log is set and whether
// texts are converted at once; then records follow as id (1 byte), length
// (1 byte) and that many data bytes.
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"
#include "fuzz/property_records.h"

#include <cstddef>
#include <cstdint>

namespace {

class CNullGlossaryLog : public IGlossaryLog {
public:
  int32_t QueryInterface(uint32_t, void** out) override {
    if (out != nullptr) *out = nullptr;
    return -1;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  void AddWarning(int32_t, BSTR) override {}
  void AddInformation(const wchar_t*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) {
    return 0;
  }
  const uint8_t mode = data[0];
  GlossaryPropertiesVector out;
  // Takes every file, as an extractor that stores them would.
  FuzzProperties::CNamingExtractor extractor;
  CNullGlossaryLog log;
  SCommonDictionaryAttributes attributes;
  attributes.TargetCodePage = 1252;
  CBinaryGlossaryPropertiesDecoder decoder(
      out, extractor,
      (mode & 1) != 0 ? CBinaryGlossaryPropertiesDecoder::kReadable : CBinaryGlossaryPropertiesDecoder::kRaw);
  if ((mode & 2) == 0) decoder.SetGlossaryLog(&log);
  if ((mode & 4) != 0) decoder.SetAttributes(&attributes);
  try {
    FuzzProperties::DecodeRecords(decoder, data, size, 1);
  } catch (BWString* e) {
    delete e;
  }
  return 0;
}
