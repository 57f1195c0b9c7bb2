// Splits fuzzed definitions in both layouts with every requirement, decodes
// their term-property blocks, unescapes their texts and lists their markup
// events. The first byte chooses the layout, the requirement, the link
// number width and the charset; the rest is the definition. What must hold
// whatever the bytes: the views and every event's positions stay inside the
// definition, and a long definition whose lengths overrun it is refused.
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/definitions/translation_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

bool Inside(const SCommonStringPointer& view, const uint8_t* data, size_t size) {
  if (view.length == 0) {
    return true;
  }
  const auto* begin = reinterpret_cast<const uint8_t*>(view.text);
  return view.length > 0 && begin >= data && begin + view.length <= data + size;
}

constexpr unsigned char kCharsets[] = {0, 1, 128, 134, 177, 178, 253};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) {
    return 0;
  }
  const uint8_t choice = data[0];
  const uint8_t* bytes = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  const bool longLayout = (choice & 1) != 0;
  const int requirements = (choice >> 1) % 3;
  const uint32_t width = (choice >> 3) & 7;  // 0 to 7: names, and numbers of any width
  const unsigned char charset = kCharsets[(choice >> 6) % sizeof kCharsets];

  const CBinaryTranslationDecoder decoder(width);
  SCommonStringPointer text;
  SCommonStringPointer properties;
  XMLLookupEventsList events;
  const bool ok = decoder.SplitTranslation(longLayout, requirements, bytes, length, CWinCSMultiByteGuide(charset),
                                           text, properties, events);
  Check(ok || longLayout);
  Check(Inside(text, bytes, length) && Inside(properties, bytes, length));
  for (const SLookupXMLEvent& e : events) {
    Check(e.type >= kLookupEventFileLink && e.type <= kLookupEventLinkEnd);
    Check(e.start <= e.end && e.end <= length);
  }
  if (properties.length > 0) {
    CBinaryTermPropertiesMap map;
    map.FromBinaryEncoding(reinterpret_cast<const unsigned char*>(properties.text) + 1,
                           static_cast<uint32_t>(properties.length - 1));
    CBufferPointer value;
    for (const auto& entry : map) {
      Check(map.Find(entry.first, value));
    }
  }
  TVO::BaseString<char> unescaped(text.text != nullptr ? text.text : "", static_cast<size_t>(text.length));
  CBinaryTermPropertiesMap::UnEscapeString(unescaped, charset);
  Check(unescaped.size() <= static_cast<size_t>(text.length));
  return 0;
}
