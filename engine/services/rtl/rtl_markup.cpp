/*
 * Adapts the tag parser and entity decoder of GetHT() to the two calls the reordering makes,
 * keeping only one letter from a tag's attributes.
 */
#include "engine/services/rtl/rtl_markup.h"

#include "engine/services/markup/html_tags.h"

namespace {

constexpr int kMaxAttributes = 20;

}  // namespace

bool RtlParseTag(const char* text, SRtlTag* tag, int* span) {
  s_tag_info attributes[kMaxAttributes];
  *span = 0;
  if (GetHT()->parse_html_tag(text, tag->name, sizeof(tag->name), span, attributes, kMaxAttributes, 1) != 0) {
    return false;
  }
  tag->text = text;
  tag->charsetLetter = 0;
  const char* value = nullptr;
  int length = 0;
  char charsetAttribute[] = "c";
  // A missing or empty value is no failure: the tag still counts.
  if (GetHT()->get_flag_value(attributes, charsetAttribute, &value, &length) == 0 && value != nullptr &&
      length > 0) {
    tag->charsetLetter = value[0];
  }
  return true;
}

int RtlUnescape(const char* text, int* span) { return GetHT()->html_unescape(text, span); }
