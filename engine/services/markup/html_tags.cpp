/*
 * Reads, edits and writes single HTML tags, quotes words, and turns character references into
 * characters. parse_html_tag splits a tag into a caller's array of entries that ends at a null
 * name; the lookup, change and write methods walk that same array. Entries hold pointers and
 * lengths, not copies, so the parsed text, and names or values put in later, must outlive the
 * array. These tag methods return 0 for success and 1 for failure. html_unescape stands apart and
 * takes one character from a text at a time.
 */
#include "engine/services/markup/html_tags.h"

#include <cstddef>
#include <cstring>

namespace {

struct SHtmlEscape {
  const char* name;
  unsigned char code;
};

// The HTML 4 entities of ISO 8859-1 and the five of XML, by name ignoring
// case, a lower-case name before its capitalised twin (yen stands before
// yacute). The search relies only on the order of first letters.
constexpr SHtmlEscape html_escapes[] = {
    {"aacute", 225}, {"Aacute", 193}, {"acirc", 226}, {"Acirc", 194}, {"acute", 180}, {"aelig", 230},
    {"AElig", 198}, {"agrave", 224}, {"Agrave", 192}, {"amp", 38}, {"apos", 39}, {"aring", 229},
    {"Aring", 197}, {"atilde", 227}, {"Atilde", 195}, {"auml", 228}, {"Auml", 196}, {"brvbar", 166},
    {"ccedil", 231}, {"Ccedil", 199}, {"cedil", 184}, {"cent", 162}, {"copy", 169}, {"curren", 164},
    {"deg", 176}, {"divide", 247}, {"eacute", 233}, {"Eacute", 201}, {"ecirc", 234}, {"Ecirc", 202},
    {"egrave", 232}, {"Egrave", 200}, {"eth", 240}, {"ETH", 208}, {"euml", 235}, {"Euml", 203},
    {"frac12", 189}, {"frac14", 188}, {"frac34", 190}, {"gt", 62}, {"iacute", 237}, {"Iacute", 205},
    {"icirc", 238}, {"Icirc", 206}, {"iexcl", 161}, {"igrave", 236}, {"Igrave", 204}, {"iquest", 191},
    {"iuml", 239}, {"Iuml", 207}, {"laquo", 171}, {"lt", 60}, {"macr", 175}, {"micro", 181},
    {"middot", 183}, {"nbsp", 160}, {"not", 172}, {"ntilde", 241}, {"Ntilde", 209}, {"oacute", 243},
    {"Oacute", 211}, {"ocirc", 244}, {"Ocirc", 212}, {"ograve", 242}, {"Ograve", 210}, {"ordf", 170},
    {"ordm", 186}, {"oslash", 248}, {"Oslash", 216}, {"otilde", 245}, {"Otilde", 213}, {"ouml", 246},
    {"Ouml", 214}, {"para", 182}, {"plusmn", 177}, {"pound", 163}, {"quot", 34}, {"raquo", 187},
    {"reg", 174}, {"sect", 167}, {"shy", 173}, {"sup1", 185}, {"sup2", 178}, {"sup3", 179},
    {"szlig", 223}, {"thorn", 254}, {"THORN", 222}, {"times", 215}, {"uacute", 250}, {"Uacute", 218},
    {"ucirc", 251}, {"Ucirc", 219}, {"ugrave", 249}, {"Ugrave", 217}, {"uml", 168}, {"uuml", 252},
    {"Uuml", 220}, {"yen", 165}, {"yacute", 253}, {"Yacute", 221}, {"yuml", 255},
};
constexpr int kEscapeCount = sizeof html_escapes / sizeof html_escapes[0];
static_assert(kEscapeCount == 101);

constexpr int kMaxPartLength = 32767;  // the records keep 16-bit lengths

// The C locale's character classes and case, fixed so that no result
// depends on the process locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IsSlashEnd(const char* p) { return p[0] == '/' && p[1] == '>'; }

// Same length, then the upper-cased bytes.
bool SameName(const s_tag_info& attr, const char* name, size_t length) {
  // Attribute names point into the tag and have no terminator, so the length decides first: "hre"
  // does not match "href".
  if (static_cast<size_t>(attr.name_len) != length) {
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    if (Upper(attr.name[i]) != Upper(name[i])) {
      return false;
    }
  }
  return true;
}

// Letters give 10 to 35 whatever the base, so the caller must still compare with it: 'g' gives 16,
// which hexadecimal refuses.
int to_dig(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  const char lower = Lower(c);
  if (lower >= 'a' && lower <= 'z') {
    return lower - 'a' + 10;
  }
  return -1;
}

// How the value of write_html_tag is enclosed: 0 bare, a quote, or -1 when
// the value holds both kinds of quote.
int ChooseQuote(const char* value, int length) {
  bool doubleQuote = false;
  bool apostrophe = false;
  bool needsQuotes = false;
  for (int i = 0; i < length; ++i) {
    const char c = value[i];
    doubleQuote |= c == '"';
    apostrophe |= c == '\'';
    needsQuotes |= c == ' ' || c == '<' || c == '>';
  }
  if (doubleQuote && apostrophe) {
    return -1;
  }
  if (doubleQuote) {
    return '\'';
  }
  if (apostrophe) {
    return '"';
  }
  return needsQuotes ? '\'' : 0;
}

class html_tags_impl final : public IBhtml_tags {
public:
  // Encloses the text in place; size is the whole buffer with its terminator. Text that does not
  // fit loses its tail, not its closing quote: "hello" in a buffer of 6 makes n 5 and leaves hel
  // between the quotes. Sizes under 3 leave the text alone.
  char* quote_word(char* text, int size) override {
    if (text == nullptr || size < 3) {
      return text;
    }
    int n = static_cast<int>(strlen(text)) + 2;
    if (size - 1 < n) {
      n = size - 1;
    }
    memmove(text + 1, text, static_cast<size_t>(n - 1));
    int lastDouble = -1;
    int lastSingle = -1;
    for (int i = 1; i <= n - 2 && text[i] != 0; ++i) {
      if (text[i] == '"') {
        lastDouble = i;
      } else if (text[i] == '\'') {
        lastSingle = i;
      }
    }
    char quote = '"';
    // With both kinds inside, neither could enclose the text, so the double quotes become
    // apostrophes and the double quote is free to enclose it.
    if (lastDouble >= 0 && lastSingle >= 0) {
      for (int i = 1; i <= lastDouble; ++i) {
        if (text[i] == '"') {
          text[i] = '\'';
        }
      }
    } else if (lastDouble >= 0) {
      quote = '\'';
    }
    text[0] = quote;
    text[n - 1] = quote;
    text[n] = 0;
    return text;
  }

  // Walks the text once with p. The attribute loop leaves p at the character that stopped it, and
  // only a '>' there, after an optional slash, makes the call succeed. Attributes that find no
  // slot are still stepped over, so a small array shortens the output without failing the call.
  int parse_html_tag(const char* text, char* name, int nameSize, int* length, s_tag_info* attrs, int capacity,
                     int upper) override {
    int unusedLength = 0;
    int& tagLength = length != nullptr ? *length : unusedLength;
    if (text == nullptr || text[0] != '<') {
      tagLength = 0;
      return 1;
    }
    const char* firstClose = strchr(text + 1, '>');
    // A provisional length for the failing returns: up to the first '>' or the end of the text. A
    // '>' inside a quoted value ends it too early, so success replaces it with the true length.
    tagLength = static_cast<int>(firstClose != nullptr ? firstClose - text + 1 : static_cast<ptrdiff_t>(strlen(text)));
    if (attrs != nullptr && capacity <= 0) {
      attrs = nullptr;  // no room even for the terminator
    }

    const char* p = text + 1;
    int stored = 0;
    for (; *p != 0 && !IsSpace(*p) && *p != '>' && !IsSlashEnd(p); ++p) {
      if (name != nullptr && stored < nameSize - 1) {
        name[stored++] = upper != 0 ? Upper(*p) : *p;
      }
    }
    if (name != nullptr && nameSize > 0) {
      name[stored] = 0;
    }

    int count = 0;
    for (;;) {
      while (IsSpace(*p)) {
        ++p;
      }
      const char* attrName = p;
      while (*p != 0 && !IsSpace(*p) && *p != '>' && *p != '=' && !IsSlashEnd(p)) {
        ++p;
      }
      if (p == attrName) {
        break;
      }
      if (p - attrName > kMaxPartLength) {
        return 1;
      }
      s_tag_info* entry = nullptr;
      // The last slot is kept for the null-name terminator, so an array of 4 takes 3 entries.
      if (attrs != nullptr && count < capacity - 1) {
        entry = &attrs[count];
        *entry = {attrName, static_cast<int16_t>(p - attrName), nullptr, 0};
      }
      while (IsSpace(*p)) {
        ++p;
      }
      if (*p != '=') {
        count += entry != nullptr ? 1 : 0;
        continue;
      }
      ++p;
      while (IsSpace(*p)) {
        ++p;
      }
      const char quote = (*p == '"' || *p == '\'') ? *p++ : 0;
      const char* value = p;
      if (quote != 0) {
        while (*p != 0 && *p != quote) {
          ++p;
        }
      } else {
        // Only a slash directly before '>' ends a bare value, so the slash in a/b stays part of
        // it.
        while (*p != 0 && !IsSpace(*p) && *p != '>' && !IsSlashEnd(p)) {
          ++p;
        }
      }
      if (p - value > kMaxPartLength) {
        return 1;
      }
      if (entry != nullptr) {
        entry->value = value;
        entry->value_len = static_cast<int16_t>(p - value);
        ++count;
      }
      // A quoted value goes on after its closing quote, an unquoted one
      // after whitespace; anything else ends the attributes.
      const bool next = quote != 0 ? *p == quote : IsSpace(*p);
      if (next && quote != 0) {
        ++p;
      }
      if (!next) {
        break;
      }
    }
    // A closing slash becomes an entry of its own, named "/" with no value, so write_html_tag puts
    // it back after a space.
    if (*p == '/') {
      if (attrs != nullptr && count < capacity - 1) {
        attrs[count++] = {p, 1, nullptr, 0};
      }
      ++p;
    }
    if (attrs != nullptr) {
      attrs[count].name = nullptr;
    }
    if (*p != '>') {
      return 1;
    }
    tagLength = static_cast<int>(p - text) + 1;
    return 0;
  }

  // The first entry of that name wins if there are several. An attribute without a value is still
  // found: the result is 0 with a null value and length 0.
  int get_flag_value(s_tag_info* attrs, char* name, const char** value, int* length) override {
    const char* found = nullptr;
    int foundLength = 0;
    int result = 1;
    if (attrs != nullptr && name != nullptr) {
      const size_t nameLength = strlen(name);
      for (s_tag_info* attr = attrs; attr->name != nullptr; ++attr) {
        if (SameName(*attr, name, nameLength)) {
          found = attr->value;
          foundLength = attr->value != nullptr ? attr->value_len : 0;
          result = 0;
          break;
        }
      }
    }
    if (value != nullptr) {
      *value = found;
    }
    if (length != nullptr) {
      *length = foundLength;
    }
    return result;
  }

  int write_html_tag(char* out, char* name, s_tag_info* attrs, int* length, int capacity) override {
    int unusedLength = 0;
    int& written = length != nullptr ? *length : unusedLength;
    written = 0;
    if (out == nullptr || name == nullptr || capacity <= 0) {
      return 1;
    }
    // The worst case of each part decides whether the tag fits before a
    // byte is written.
    size_t needed = 3 + strlen(name);
    // Beyond its own text an attribute can take 4 bytes: a space, '=' and two quotes; the 3 above
    // are the angle brackets and the terminator. For a tag a with href=x that makes 13, though
    // only 11 are written, so a capacity of 12 is refused.
    for (const s_tag_info* attr = attrs; attr != nullptr && attr->name != nullptr; ++attr) {
      needed += 4 + static_cast<size_t>(attr->name_len > 0 ? attr->name_len : 0) +
                static_cast<size_t>(attr->value != nullptr && attr->value_len > 0 ? attr->value_len : 0);
    }
    out[0] = 0;
    if (needed > static_cast<size_t>(capacity)) {
      return 1;
    }
    char* p = out;
    auto put = [&p](const char* bytes, size_t n) {
      memcpy(p, bytes, n);
      p += n;
    };
    *p++ = '<';
    put(name, strlen(name));
    for (const s_tag_info* attr = attrs; attr != nullptr && attr->name != nullptr; ++attr) {
      *p++ = ' ';
      put(attr->name, static_cast<size_t>(attr->name_len > 0 ? attr->name_len : 0));
      if (attr->value == nullptr) {
        continue;
      }
      *p++ = '=';
      const int valueLength = attr->value_len > 0 ? attr->value_len : 0;
      const int quote = ChooseQuote(attr->value, valueLength);
      // A value with both kinds of quote cannot be enclosed. The unfinished tag stays in out,
      // terminated and with its length, and the call fails.
      if (quote < 0) {
        *p = 0;
        written = static_cast<int>(p - out);
        return 1;
      }
      if (quote != 0) {
        *p++ = static_cast<char>(quote);
      }
      put(attr->value, static_cast<size_t>(valueLength));
      if (quote != 0) {
        *p++ = static_cast<char>(quote);
      }
    }
    *p++ = '>';
    *p = 0;
    written = static_cast<int>(p - out);
    return 0;
  }

  // A value replaces that of the first match or goes in as a new last entry; a null value removes
  // the first match. Removing what is not there succeeds.
  int change_html_flag(s_tag_info* attrs, char* name, char* value, int capacity) override {
    if (attrs == nullptr || name == nullptr || capacity <= 0) {
      return 1;
    }
    const size_t nameLength = strlen(name);
    int end = 0;  // the terminator's index
    int found = -1;
    for (; end < capacity && attrs[end].name != nullptr; ++end) {
      if (found < 0 && SameName(attrs[end], name, nameLength)) {
        found = end;
      }
    }
    if (end == capacity) {
      return 1;  // no terminator inside the array
    }
    const size_t valueLength = value != nullptr ? strlen(value) : 0;
    if (nameLength > kMaxPartLength || valueLength > kMaxPartLength) {
      return 1;
    }
    if (found >= 0) {
      if (value != nullptr) {
        attrs[found].value = value;
        attrs[found].value_len = static_cast<int16_t>(valueLength);
      } else {
        // The terminator has to come along, so end - found entries move: removing entry 1 of three
        // moves 2, the last attribute and the terminator.
        memmove(static_cast<void*>(&attrs[found]), &attrs[found + 1],
                static_cast<size_t>(end - found) * sizeof(s_tag_info));
      }
      return 0;
    }
    if (value == nullptr) {
      return 0;
    }
    if (end + 1 >= capacity) {
      return 1;
    }
    attrs[end + 1].name = nullptr;
    attrs[end] = {name, static_cast<int16_t>(nameLength), valueLength != 0 ? value : nullptr,
                  static_cast<int16_t>(valueLength)};
    return 0;
  }

  // Reads the value as a signed decimal or 0x number. A missing or empty value gives 0 with
  // success, while 20 characters or more fail with 0. "-0x1F" skips the sign and prefix, gathers 1
  // and then 31, and gives -31.
  int int_get_flag_value(s_tag_info* attrs, char* name, int* result) override {
    int unused = 0;
    int& out = result != nullptr ? *result : unused;
    out = 0;
    const char* value = nullptr;
    int length = 0;
    if (get_flag_value(attrs, name, &value, &length) != 0 || length >= 20) {
      return 1;
    }
    int i = 0;
    bool negative = false;
    if (i < length && (value[i] == '+' || value[i] == '-')) {
      negative = value[i] == '-';
      ++i;
    }
    uint32_t base = 10;
    if (i + 1 < length && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
      base = 16;
      i += 2;
    }
    uint32_t accumulated = 0;  // wraps like the 32-bit original, without overflow traps
    for (; i < length; ++i) {
      // The number so far is kept on failure: "12px" stops at p, which to_dig makes 25, and leaves
      // 12 with result 1.
      const int digit = to_dig(value[i]);
      if (digit < 0 || static_cast<uint32_t>(digit) >= base) {
        out = static_cast<int>(accumulated);
        return 1;
      }
      accumulated = accumulated * base + static_cast<uint32_t>(digit);
    }
    out = static_cast<int>(negative ? 0u - accumulated : accumulated);
    return 0;
  }

  // Returns one character and puts in span how many bytes of text it stands for, so a caller
  // advances by span. Codes from 128 up come back negative, as a signed char: eacute with its
  // ampersand and semicolon gives -23 for 233, with span 8.
  int html_unescape(const char* text, int* span) override {
    int unused = 0;
    int& covered = span != nullptr ? *span : unused;
    covered = 1;
    if (text == nullptr) {
      return 0;
    }
    if (text[0] == '&') {
      if (text[1] == '#') {
        int value = 0;
        int digits = 0;
        while (digits < 4 && text[2 + digits] >= '0' && text[2 + digits] <= '9') {
          value = value * 10 + (text[2 + digits] - '0');
          ++digits;
        }
        // Numbers outside 1 to 255 are not decoded, so the ampersand stands for itself with span
        // 1; a returned 0 would look like the end of the text.
        if (digits == 0 || value < 1 || value > 255) {
          return '&';
        }
        covered = digits + 2 + (text[2 + digits] == ';' ? 1 : 0);
        return static_cast<signed char>(value);
      }
      const SHtmlEscape* entry = FindEntity(text + 1);
      if (entry == nullptr) {
        return '&';
      }
      const int nameLength = static_cast<int>(strlen(entry->name));
      covered = nameLength + 1 + (text[1 + nameLength] == ';' ? 1 : 0);
      return static_cast<signed char>(entry->code);
    }
    if (IsSpace(text[0])) {
      int n = 1;
      while (IsSpace(text[n])) {
        ++n;
      }
      covered = n;
      return ' ';
    }
    // At the end of the text this gives 0 with span still 1, so a caller has to stop on 0 before
    // it advances.
    return static_cast<signed char>(text[0]);
  }

private:
  // The entity named at the start of `name`: the first candidate that
  // matches with the same case, else the last that matches ignoring case.
  static const SHtmlEscape* FindEntity(const char* name) {
    // Binary search for the first row whose name begins with the wanted letter; the scan below
    // then covers that letter's rows. Rows must therefore stay grouped by first letter, ignoring
    // case.
    const char first = Lower(name[0]);
    int low = 0;
    int high = kEscapeCount;
    while (low < high) {
      const int middle = (low + high) / 2;
      if (Lower(html_escapes[middle].name[0]) < first) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    const SHtmlEscape* caseless = nullptr;
    for (int i = low; i < kEscapeCount && Lower(html_escapes[i].name[0]) == first; ++i) {
      const char* candidate = html_escapes[i].name;
      size_t k = 0;
      // The whole table name must match, but the text may go on after it. A text that ends early
      // stops the loop, since its terminator equals no letter.
      while (candidate[k] != 0 && Lower(candidate[k]) == Lower(name[k])) {
        ++k;
      }
      if (candidate[k] != 0) {
        continue;
      }
      if (strncmp(candidate, name, k) == 0) {
        return &html_escapes[i];
      }
      // Kept while a row with the same case may still follow. EACUTE in capitals matches two rows
      // only without case, so the later one, Eacute with 201, is returned.
      caseless = &html_escapes[i];
    }
    return caseless;
  }
};

}  // namespace

// Made once on the first call, even if several threads arrive together; callers share the object
// and must not delete it.
IBhtml_tags* GetHTImpl() {
  static html_tags_impl service;
  return &service;
}

IBhtml_tags* GetHT() { return GetHTImpl(); }
