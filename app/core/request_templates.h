#pragma once
// Filling the engine's request templates by plain text substitution: the
// templates are resources whose filled elements are written as bare tags,
// and each value goes into a CDATA section of its element.
//
// A value goes into CDATA unchanged unless it holds "]]>", which would end
// the section early and let the value write request elements of its own.
// The engine's reader takes one value per element (two CDATA sections side
// by side are refused), so such a value is written instead in the engine's
// quoted form, every byte outside printable ASCII and '"', '%', '&', '<',
// '>' as %XX: the engine reads the same bytes either way.

#include <string>
#include <string_view>
#include <vector>

namespace talvero {

// The engine's quoted form of a text value: "caf%C3%A9".
std::string QuotedValue(std::string_view value);

// The CDATA section (from "<![CDATA[" to "]]>", both included) replaced by
// value in CDATA or quoted form. The section searched is the first one
// inside the element's content, or in the whole text when element is
// empty. False when the element or the section is missing.
bool FillCData(std::string& text, std::string_view element, std::string_view value);

// The whole content of the element replaced by content. False when the
// element is missing.
bool FillContent(std::string& text, std::string_view element, std::string_view content);

// The element's content taken as the item template and replaced by one
// item per value, in order, each with the value in the item's first CDATA
// section; empty for no values. False when the element or the item's
// section is missing.
bool FillList(std::string& text, std::string_view element, const std::vector<std::string>& values);

}  // namespace talvero
