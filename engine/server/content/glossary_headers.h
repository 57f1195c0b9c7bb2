#pragma once
// The header XML in which a glossary's properties go to clients:
//   <tvo:Headers xmlns:tvo='urn:schemas-talvero-com:tvo'>
//    <tvo:Title>...</tvo:Title>            one line per property, in order
//    <tvo:PublicKey>...</tvo:PublicKey>     the key in the 5-bit text form
//   </tvo:Headers>
// A value is escaped unless it is meant as XML (a localised value, or a
// property whose value is XML) and is a well-formed fragment on its own,
// so no glossary can break its headers or add elements beside its own.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/glossary_attributes.h"

// The localised header values of glossaries, by URI and property name.
class IGlossaryHeaderValues {
public:
  virtual ~IGlossaryHeaderValues() = default;
  virtual bool IsGlossAvailable(const TVO::BaseString<char>& uri) const = 0;
  virtual bool GetHeaderValue(const TVO::BaseString<char>& uri, const TVO::BaseString<wchar_t>& name,
                              TVO::BaseString<wchar_t>& value) const = 0;
};

// properties and values may be null.
void GetXMLHeaders(const SCommonDictionaryAttributes& attributes, const GlossaryPropertiesVector* properties,
                   TVO::BaseString<wchar_t>& headerXML, const IGlossaryHeaderValues* values);

// Whether the text, inside one element that binds the tvo prefix, is
// well-formed XML.
bool IsWellFormedXMLFragment(const TVO::BaseString<wchar_t>& text);
