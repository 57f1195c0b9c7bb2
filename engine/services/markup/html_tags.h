#pragma once
// The markup tag service: reads one tag of zero-terminated narrow text in
// place into attribute records that point into the text, finds, changes and
// removes attributes, writes a tag back, quotes a word for an attribute
// value and decodes one character entity. The registry's XML reader and the
// right-to-left reordering use it.
//
// Results: 0 success, 1 failure, unless said otherwise. Every buffer the
// service writes comes with its capacity from the caller and is never
// written beyond it.

#include <cstdint>

// One attribute of a parsed tag. The pointers point into the parsed text (or
// into the texts given to change_html_flag), which must outlive the record;
// the texts are not zero-terminated there. An attribute array ends with an
// entry whose name is null.
struct s_tag_info {
  const char* name;
  int16_t name_len;
  const char* value;  // null for an attribute without a value
  int16_t value_len;
};

class IBhtml_tags {
public:
  // Encloses the zero-terminated text in quotes in place: double quotes,
  // or apostrophes when the text holds double quotes only; when it holds
  // both, its double quotes become apostrophes first. `size` is the
  // buffer's capacity in bytes; a result that does not fit is cut. With a
  // capacity below 3 the text is left as it is. Returns the text.
  virtual char* quote_word(char* text, int size) = 0;
  // Parses the tag at the start of `text` (which must be its "<"). The name
  // goes to `name` (at most nameSize - 1 characters, upper-cased when
  // `upper`; null only with nameSize 0 or 1), the attributes to `attrs`
  // (at most capacity - 1 of them, then the terminator; may be null).
  // `length` receives the tag's length; on failure the index after the
  // first ">" (or the text's length), 0 when the text does not start a tag.
  // Fails also for a name or value longer than 32,767 characters.
  virtual int parse_html_tag(const char* text, char* name, int nameSize, int* length, s_tag_info* attrs,
                             int capacity, int upper) = 0;
  // The value of the attribute named `name` (ignoring ASCII case): pointer
  // and length, null and 0 for an attribute without a value or a missing one.
  virtual int get_flag_value(s_tag_info* attrs, char* name, const char** value, int* length) = 0;
  // Writes "<name attr=value ...>" and a terminator into `out`, quoting each
  // value as its characters require; `length` receives the characters
  // written. Fails, leaving an empty or partial zero-terminated text, when
  // the tag does not fit in `capacity` bytes or a value holds both kinds
  // of quote.
  virtual int write_html_tag(char* out, char* name, s_tag_info* attrs, int* length, int capacity) = 0;
  // Sets the attribute to `value` (an empty text gives an empty value),
  // removes it when `value` is null, or adds it before the terminator when
  // absent. Fails when there is no room for one more entry in `capacity`
  // entries.
  virtual int change_html_flag(s_tag_info* attrs, char* name, char* value, int capacity) = 0;
  // The attribute's value as a 32-bit integer: optional sign, 0x for base 16.
  // Fails for a missing attribute, a value of 20 or more characters or a
  // character that is not a digit of the base (`result` then holds the
  // digits read so far, unsigned).
  virtual int int_get_flag_value(s_tag_info* attrs, char* name, int* result) = 0;
  // Decodes the character at the start of the text: an entity of the
  // ISO 8859-1 set ("&amp;", "&eacute", "&#233;"), a run of whitespace as
  // one space, or the character itself. `span` receives the bytes it
  // covers; the code comes back as a signed byte.
  virtual int html_unescape(const char* text, int* span) = 0;

protected:
  ~IBhtml_tags() = default;
};

// The process-wide service, created on first use; safe from any thread.
IBhtml_tags* GetHT();
IBhtml_tags* GetHTImpl();
