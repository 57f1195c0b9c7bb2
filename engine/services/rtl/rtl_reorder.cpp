/*
 * Turns a string into a vector of items, gives each a direction, reverses the runs that go against
 * the base direction and prints the result. invert_html runs the CInverter passes in a fixed
 * order: build, close open tags, settle neutrals, settle paired tags, reverse runs, and reverse
 * everything when display and base are opposite. The passes share m_items, where paired tags know
 * each other by index, so a step that moves or inserts items must also renumber partners.
 * invert_rtl is the plain in-place form; invert_rtl_expr calls it on a term without its slashes
 * and tokens and puts those back afterwards.
 */
#include "engine/services/rtl/rtl_reorder.h"

#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/services/rtl/rtl_markup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Item kinds.
constexpr int32_t kMainDirectionTag = 0;
constexpr int32_t kGeneralDirectionTag = 1;
constexpr int32_t kOpeningTag = 2;
constexpr int32_t kClosingTag = 3;
constexpr int32_t kCharacter = 4;
constexpr int32_t kNumberPart = 5;

constexpr unsigned char kHebrewCharset = 177;
constexpr unsigned char kArabicCharset = 178;

constexpr int kTagNameSize = 20;
// While this many names are open, a start tag of a new name is dropped, and its end tag then finds
// no open entry and is dropped too.
constexpr int kMaxOpenTags = 20;
constexpr int kClosingPoolSize = 200;
// An unclosed tag met with less room than this left in the pool gets an
// empty closing text.
constexpr int kClosingPoolReserve = 20;

// Neither / nor $ is in this list, so both count as word characters: of two leading slashes
// invert_rtl_expr takes out only the first, since the second follows no delimiter.
const char g_szCommonDelimitingChars[] = " ~!^*()_+|\\=-[]{};:<>,.@";

// One item of the text: a character (or byte sequence, entity, whitespace
// run), a part of a number, or a tag.
struct s_li {
  const char* text = nullptr;
  int32_t length = 0;
  // Index in m_items of the matching tag, or -1. It survives a reallocation of the vector but must
  // be recomputed whenever items move.
  int32_t partner = -1;
  int32_t direction = DIR_NONE;
  int32_t kind = kCharacter;
};

struct SOpenTag {
  char name[kTagNameSize];
  int32_t item;
};

bool IsAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// 1 for the number separators , - . / : ; and 2 for the number signs # $ %.
int is_dig_punct(unsigned char c) {
  switch (c) {
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
      return 1;
    case '#':
    case '$':
    case '%':
      return 2;
    default:
      return 0;
  }
}

char MirrorBracket(char c) {
  switch (c) {
    case '(':
      return ')';
    case ')':
      return '(';
    case '<':
      return '>';
    case '>':
      return '<';
    case '[':
      return ']';
    case ']':
      return '[';
    case '{':
      return '}';
    case '}':
      return '{';
    default:
      return c;
  }
}

// Texts of the closing tags the reordering adds, in a fixed pool; a text
// already in the pool is reused.
class CClosingTagPool {
public:
  // The pooled "</name>", or null when it does not fit.
  const char* Get(const char* name) {
    char text[kTagNameSize + 4];
    snprintf(text, sizeof(text), "</%s>", name);
    for (int at = 0; at < m_used;) {
      if (strcmp(m_pool + at, text) == 0) {
        return m_pool + at;
      }
      at += static_cast<int>(strlen(m_pool + at)) + 1;
    }
    int need = static_cast<int>(strlen(text)) + 1;
    if (m_used + need > kClosingPoolSize) {
      return nullptr;
    }
    char* placed = m_pool + m_used;
    memcpy(placed, text, static_cast<size_t>(need));
    m_used += need;
    return placed;
  }
  int Free() const { return kClosingPoolSize - m_used; }

private:
  char m_pool[kClosingPoolSize] = {};
  int m_used = 0;
};

// Working state of one invert_html call.
class CInverter {
public:
  CInverter(const char* input, e_dir base, char charsetLetter, bool markup)
      : m_input(input),
        m_inputLength(static_cast<int>(strlen(input))),
        m_base(base),
        m_letterCharset(CharsetOfLetter(charsetLetter)),
        m_markup(markup),
        m_guide(m_letterCharset) {}

  bool BuildItems();
  void CloseUnclosedTags(bool& failed);
  void ResolveNeutralRuns();
  void ResolvePairedTags();
  void ReverseRunsAgainstBase();
  void ReverseAll();
  int Print(char** output, int size, int* positions, int positionsCapacity);

private:
  void AddCharacter(int& at);
  bool AddTag(const SRtlTag& tag, int span, bool& failed);
  int FindOpen(const char* name) const;
  bool AddClosingFor(int stackIndex, bool allowEmpty);
  void OpenTwoItemsAt(size_t at);
  void SetBorderPair(size_t at, size_t first, int32_t firstDirection, size_t second, int32_t secondDirection);

  const char* m_input;
  int m_inputLength;
  e_dir m_base;
  // Must be declared before m_guide: members are initialized in declaration order, and the guide
  // is built from this charset.
  unsigned char m_letterCharset;
  bool m_markup;
  CWinCSMultiByteGuide m_guide;
  std::vector<s_li> m_items;
  SOpenTag m_open[kMaxOpenTags] = {};
  int m_openCount = 0;
  CClosingTagPool m_pool;

  // Tracks how the last character relates to a number. kSeparatorPending holds a sign or separator
  // until the next character shows whether a digit follows.
  enum { kOutside, kInNumber, kSeparatorPending, kSignAfterNumber } m_numberState = kOutside;
  // Index in m_items of the held sign or separator, read only in kSeparatorPending. Items are only
  // appended while building, so it stays right even when a tag comes between.
  size_t m_pending = 0;
};

// Classifies the character by its first byte or, in markup mode, by its decoded value. In
// "1,000.50" the comma and the dot wait as pending and become number parts at the next digit; in
// "5- " the minus stays neutral because a space follows.
void CInverter::AddCharacter(int& at) {
  s_li item;
  item.text = m_input + at;
  unsigned char c = static_cast<unsigned char>(m_input[at]);
  int span = 1;
  int sequence = m_guide.GetByteSequenceLength(c);
  if (sequence >= 2) {
    // A lead byte near the end never takes the terminator into its sequence.
    span = static_cast<int>(strnlen(m_input + at, static_cast<size_t>(sequence)));
  } else if (m_markup) {
    c = static_cast<unsigned char>(RtlUnescape(m_input + at, &span));
    span = std::max(span, 1);
  }
  item.length = span;
  at += span;

  size_t index = m_items.size();
  if (m_guide.IsRTLLetter(c)) {
    item.direction = DIR_RTL;
    m_numberState = kOutside;
  } else if (c >= '0' && c <= '9') {
    item.kind = kNumberPart;
    // Only the latest pending item joins the number: in "$$5" the second sign replaces the first
    // as pending, so the first stays neutral.
    if (m_numberState == kSeparatorPending) {
      m_items[m_pending].kind = kNumberPart;
    }
    m_numberState = kInNumber;
  } else if (IsAlpha(c)) {
    item.direction = DIR_LTR;
    m_numberState = kOutside;
  } else if (is_dig_punct(c) == 2) {
    if (m_numberState == kInNumber || m_numberState == kSignAfterNumber) {
      item.kind = kNumberPart;
      m_numberState = kSignAfterNumber;
    } else {
      m_numberState = kSeparatorPending;
      m_pending = index;
    }
  } else if (is_dig_punct(c) == 1) {
    // A separator counts only directly after a digit: ".5" leaves the dot neutral, and "1,,2" ends
    // the number at the second comma.
    if (m_numberState == kInNumber) {
      m_numberState = kSeparatorPending;
      m_pending = index;
    } else {
      m_numberState = kOutside;
    }
  } else {
    m_numberState = kOutside;
  }
  m_items.push_back(item);
}

// A name is stacked at most once, because AddTag drops or repoints a start tag of an open name, so
// the first match is the only one.
int CInverter::FindOpen(const char* name) const {
  for (int i = 0; i < m_openCount; ++i) {
    if (strcmp(m_open[i].name, name) == 0) {
      return i;
    }
  }
  return -1;
}

// Appends a closing item for the stacked tag and partners the pair. With
// allowEmpty, a nearly full pool gives an empty closing text instead.
bool CInverter::AddClosingFor(int stackIndex, bool allowEmpty) {
  s_li closing;
  closing.kind = kClosingTag;
  // Print writes nothing for the empty text, but the item still partners its start tag, so
  // ReverseRunsAgainstBase can balance the element as usual.
  if (allowEmpty && m_pool.Free() < kClosingPoolReserve) {
    closing.text = "";
  } else {
    closing.text = m_pool.Get(m_open[stackIndex].name);
    if (closing.text == nullptr) {
      return false;
    }
  }
  closing.length = static_cast<int32_t>(strlen(closing.text));
  closing.partner = m_open[stackIndex].item;
  m_items[static_cast<size_t>(closing.partner)].partner = static_cast<int32_t>(m_items.size());
  m_items.push_back(closing);
  return true;
}

// Records a tag as an item or drops it by returning false. BuildItems skips the tag's bytes in
// both cases and stops only when failed is set, which means the pool had no room for a closing
// text.
bool CInverter::AddTag(const SRtlTag& tag, int span, bool& failed) {
  const char* name = tag.name;
  const char* bare = name[0] == '/' ? name + 1 : name;
  s_li item;
  item.text = tag.text;
  item.length = span;
  // These breaks carry the base direction from the start, so they bound the neutral runs around
  // them and never lie in a run that ReverseRunsAgainstBase turns.
  if (strcmp(bare, "BR") == 0 || strcmp(bare, "P") == 0 || strcmp(bare, "HR") == 0) {
    item.kind = kMainDirectionTag;
    item.direction = m_base;
    m_items.push_back(item);
    return true;
  }
  if (strcmp(bare, "IMG") == 0 || strcmp(bare, "POS") == 0 || strncmp(bare, "!--", 3) == 0) {
    item.kind = kGeneralDirectionTag;
    m_items.push_back(item);
    return true;
  }
  if (name[0] == '/') {
    int open = FindOpen(bare);
    if (open < 0) {
      return false;  // an end tag without its start tag is dropped
    }
    if (strcmp(bare, "CHARSET") == 0) {
      m_guide.SetCharset(m_letterCharset);
    }
    item.kind = kClosingTag;
    item.partner = m_open[open].item;
    m_items[static_cast<size_t>(item.partner)].partner = static_cast<int32_t>(m_items.size());
    m_items.push_back(item);
    std::copy(m_open + open + 1, m_open + m_openCount, m_open + open);
    --m_openCount;
    return true;
  }

  int open = FindOpen(name);
  if (strcmp(name, "CHARSET") == 0 && tag.charsetLetter != 0) {
    m_guide.SetCharset(CharsetOfLetter(tag.charsetLetter));
  }
  bool multipleStart = strcmp(name, "CHARSET") == 0 || strcmp(name, "FONT") == 0;
  item.kind = kOpeningTag;
  // A second FONT or CHARSET ends the first: the closing item goes in just before the new start
  // tag, and the stack entry is pointed at the new tag, so a later end tag pairs with that one.
  if (multipleStart && open >= 0) {
    if (!AddClosingFor(open, false)) {
      failed = true;
      return false;
    }
    m_open[open].item = static_cast<int32_t>(m_items.size());
  } else if (open < 0 && m_openCount < kMaxOpenTags) {
    snprintf(m_open[m_openCount].name, kTagNameSize, "%s", name);
    m_open[m_openCount].item = static_cast<int32_t>(m_items.size());
    ++m_openCount;
  } else {
    return false;  // nested start of an open name, or too many open tags
  }
  m_items.push_back(item);
  return true;
}

bool CInverter::BuildItems() {
  m_items.reserve(static_cast<size_t>(m_inputLength) + 16);
  int at = 0;
  while (at < m_inputLength) {
    if (m_markup && m_input[at] == '<') {
      SRtlTag tag;
      int span = 0;
      if (RtlParseTag(m_input + at, &tag, &span) && span > 0) {
        bool failed = false;
        AddTag(tag, span, failed);
        if (failed) {
          return false;
        }
        at += span;
        continue;
      }
    }
    AddCharacter(at);
  }
  return true;
}

void CInverter::CloseUnclosedTags(bool& failed) {
  for (int i = 0; i < m_openCount; ++i) {
    if (!AddClosingFor(i, true)) {
      failed = true;
      return;
    }
  }
  m_openCount = 0;
}

// Gives the neutrals of a run one direction: that of the neighbours on both sides when they agree,
// else the base, which also stands in for a missing neighbour. With a right-to-left base, the
// space between a Hebrew and a Latin word becomes right-to-left.
void CInverter::ResolveNeutralRuns() {
  int32_t prev = m_base;
  size_t i = 0;
  while (i < m_items.size()) {
    if (m_items[i].direction != DIR_NONE) {
      prev = m_items[i].direction;
      ++i;
      continue;
    }
    size_t end = i;
    // Digits have no direction yet, so they neither end the run nor influence it. Between Hebrew
    // letters, " 5- " is one run: the 5 becomes left-to-right, the spaces and the minus
    // right-to-left, and a left-to-right display shows " -5 ".
    while (end < m_items.size() && m_items[end].direction == DIR_NONE) {
      ++end;
    }
    int32_t next = end < m_items.size() ? m_items[end].direction : m_base;
    int32_t direction = prev == next ? prev : m_base;
    for (size_t k = i; k < end; ++k) {
      s_li& item = m_items[k];
      if (item.kind == kOpeningTag || item.kind == kClosingTag) {
        continue;
      }
      item.direction = item.kind == kNumberPart ? DIR_LTR : direction;
    }
    prev = next;
    i = end;
  }
}

// Ties tags to the content they enclose: a closing tag takes the direction before it, an opening
// tag the direction after it. An element wholly inside a run then lies in it with both tags and
// needs no border pair. Closing tags go first, so an opening tag directly followed by its closing
// tag finds a direction there.
void CInverter::ResolvePairedTags() {
  int32_t last = m_base;
  for (s_li& item : m_items) {
    if (item.kind == kClosingTag && item.direction == DIR_NONE) {
      item.direction = last;
    }
    if (item.direction != DIR_NONE) {
      last = item.direction;
    }
  }
  int32_t following = m_base;
  for (size_t i = m_items.size(); i-- > 0;) {
    s_li& item = m_items[i];
    if (item.kind == kOpeningTag && item.direction == DIR_NONE) {
      item.direction = following;
    }
    if (item.direction != DIR_NONE) {
      following = item.direction;
    }
  }
}

// Makes room for two items before index `at`, first moving up the partners at or past it.
// SetBorderPair must fill the new items next. The insertion can reallocate the vector, so
// references into it must not be used afterwards.
void CInverter::OpenTwoItemsAt(size_t at) {
  for (s_li& item : m_items) {
    if (item.partner >= static_cast<int32_t>(at)) {
      item.partner += 2;
    }
  }
  m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), 2, s_li{});
}

// Items at and at + 1 become copies of the tags `first` and `second` with
// the given directions, each copy partnered with the other original; the
// originals are partnered with the copies.
void CInverter::SetBorderPair(size_t at, size_t first, int32_t firstDirection, size_t second,
                              int32_t secondDirection) {
  s_li firstCopy = m_items[first];
  firstCopy.direction = firstDirection;
  firstCopy.partner = static_cast<int32_t>(second);
  s_li secondCopy = m_items[second];
  secondCopy.direction = secondDirection;
  secondCopy.partner = static_cast<int32_t>(first);
  m_items[at] = firstCopy;
  m_items[at + 1] = secondCopy;
  m_items[first].partner = static_cast<int32_t>(at + 1);
  m_items[second].partner = static_cast<int32_t>(at);
}

// Reverses each maximal run whose direction differs from the base. With a right-to-left base,
// "<B>ab " followed by a Hebrew letter and "</B>" has the run "<B>ab"; the run gets its own
// "</B>", and a new "<B>" starts the rest.
void CInverter::ReverseRunsAgainstBase() {
  size_t k = 0;
  while (k < m_items.size()) {
    int32_t direction = m_items[k].direction;
    size_t m = k;
    while (m + 1 < m_items.size() && m_items[m + 1].direction == direction) {
      ++m;
    }
    if (direction == m_base) {
      k = m + 1;
      continue;
    }
    // Close and reopen every element that crosses a border of the run, so
    // the run holds balanced tags only.
    for (size_t p = k; p <= m; ++p) {
      const s_li& tag = m_items[p];
      if ((tag.kind != kOpeningTag && tag.kind != kClosingTag) || tag.partner < 0) {
        continue;
      }
      // Copied before the insertions below, which can leave `tag` dangling.
      size_t q = static_cast<size_t>(tag.partner);
      if (q < k) {
        // The run closes an element opened before it: close it at the
        // border and reopen it inside the run.
        OpenTwoItemsAt(k);
        // The new items go in before the run, so its end and this tag move up by 2, while q lies
        // before k and stays.
        p += 2;
        m += 2;
        SetBorderPair(k, p, m_base, q, direction);
        ++k;  // the run now starts at the reopened tag and ends 2 later
      } else if (q > m) {
        // The run opens an element closed after it: close it inside the
        // run and reopen it after the border.
        OpenTwoItemsAt(m + 1);
        q += 2;
        SetBorderPair(m + 1, q, direction, p, m_base);
        // Takes the added closing tag into the run; the reopened tag after it has the base
        // direction and stays outside.
        ++m;
      }
    }
    std::reverse(m_items.begin() + static_cast<std::ptrdiff_t>(k), m_items.begin() + static_cast<std::ptrdiff_t>(m + 1));
    int32_t low = static_cast<int32_t>(k);
    int32_t high = static_cast<int32_t>(m);
    // Only partners that point into the run change: with low 2 and high 5, index 3 becomes 4.
    for (s_li& item : m_items) {
      if (item.partner >= low && item.partner <= high) {
        item.partner = low + high - item.partner;
      }
    }
    k = m + 1;
  }
}

// Turns the order for a display opposite to the base. Runs against the base were reversed before,
// so this second reversal restores their reading order: Hebrew letters 1 2, a space and "ab" first
// became "12 ba" and now become "ab 21".
void CInverter::ReverseAll() {
  std::reverse(m_items.begin(), m_items.end());
  int32_t last = static_cast<int32_t>(m_items.size()) - 1;
  for (s_li& item : m_items) {
    if (item.partner >= 0) {
      item.partner = last - item.partner;
    }
  }
}

// Writes the items in order. In positions, all output bytes of a tag, entity or multibyte
// character get the offset of its first input byte. An allocated buffer is handed over only on
// success, so *output keeps its value on failure.
int CInverter::Print(char** output, int size, int* positions, int positionsCapacity) {
  bool allocated = size < 1;
  size_t capacity = allocated ? static_cast<size_t>(m_inputLength) + 1 : static_cast<size_t>(size);
  char* buffer = allocated ? static_cast<char*>(malloc(capacity)) : *output;
  if (buffer == nullptr) {
    return 1;
  }
  size_t positionsLeft = positionsCapacity >= 0 ? static_cast<size_t>(positionsCapacity)
                         : allocated            ? static_cast<size_t>(m_inputLength)
                                                : capacity - 1;
  size_t written = 0;
  for (size_t k = 0; k < m_items.size(); ++k) {
    const s_li& at = m_items[k];
    const s_li* item = &at;
    // A reversal puts a closing tag before its opening tag. Each of the two then prints the
    // other's text with the other's offset, so the element opens first again although the items
    // stay in place.
    if (at.partner >= 0 && ((at.kind == kOpeningTag && static_cast<size_t>(at.partner) < k) ||
                            (at.kind == kClosingTag && static_cast<size_t>(at.partner) > k))) {
      item = &m_items[static_cast<size_t>(at.partner)];
    }
    int offset = item->text >= m_input && item->text <= m_input + m_inputLength
                     ? static_cast<int>(item->text - m_input)
                     : -1;
    char one[8];
    const char* text = item->text;
    size_t length = static_cast<size_t>(item->length);
    // Only single characters and entities are mirrored and escaped; tags, longer whitespace runs
    // and multibyte sequences are copied as they are.
    if (length == 1 || (length > 0 && text[0] == '&')) {
      int span = 1;
      char c = length == 1 ? text[0] : static_cast<char>(RtlUnescape(text, &span));
      if (item->direction == DIR_RTL) {
        c = MirrorBracket(c);
      }
      const char* escaped = nullptr;
      if (m_markup) {
        escaped = c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : nullptr;
      }
      if (escaped != nullptr) {
        text = escaped;
        length = strlen(escaped);
      } else {
        one[0] = c;
        text = one;
        length = 1;
      }
    }
    // Items are written whole or not at all, and one byte beyond the terminator stays free: with a
    // capacity of 4, "ab" is written and the third character stops at 2 + 1 + 1.
    if (written + length + 1 >= capacity) {
      if (!allocated) {
        break;
      }
      size_t wanted = std::max(written + length + (m_items.size() - k) + 1, capacity * 2);
      char* grown = static_cast<char*>(realloc(buffer, wanted));
      if (grown == nullptr) {
        free(buffer);
        return 1;
      }
      buffer = grown;
      capacity = wanted;
    }
    if (positions != nullptr) {
      for (size_t i = 0; i < length && positionsLeft > 0; ++i, --positionsLeft) {
        positions[written + i] = offset;
      }
    }
    memcpy(buffer + written, text, length);
    written += length;
  }
  buffer[written] = 0;
  if (allocated) {
    *output = buffer;
  }
  return 0;
}

}  // namespace

int invert_html(char** output, int size, const char* input, e_dir baseDirection, char charsetLetter, bool markup,
                e_dir displayDirection, int* positions, int positionsCapacity) {
  TVO_CRASH_GUARD(guard, L"IH_invh %s", input);
  if (output == nullptr || input == nullptr || (size >= 1 && *output == nullptr)) {
    return 1;
  }
  CInverter inverter(input, baseDirection, charsetLetter, markup);
  bool failed = false;
  if (!inverter.BuildItems()) {
    return 1;
  }
  inverter.CloseUnclosedTags(failed);
  if (failed) {
    return 1;
  }
  inverter.ResolveNeutralRuns();
  inverter.ResolvePairedTags();
  inverter.ReverseRunsAgainstBase();
  bool opposite = (displayDirection == DIR_RTL && baseDirection == DIR_LTR) ||
                  (displayDirection == DIR_LTR && baseDirection == DIR_RTL);
  if (opposite) {
    inverter.ReverseAll();
  }
  return inverter.Print(output, size, positions, positionsCapacity);
}

int invert_rtl(char* text, char charsetLetter, e_dir baseDirection, e_dir displayDirection, int* positions) {
  TVO_CRASH_GUARD(guard, L"IH_invr %s", text);
  if (text == nullptr) {
    return 1;
  }
  size_t length = strlen(text);
  // Plain mode keeps the length, so this buffer always suffices.
  std::vector<char> buffer(length + 20);
  // Print stops once the written bytes, the next item and the terminator reach the capacity, so a
  // buffer of length + 1 would lose the last item; the spare bytes prevent that.
  char* out = buffer.data();
  int result = invert_html(&out, static_cast<int>(buffer.size()), text, baseDirection, charsetLetter, false,
                           displayDirection, positions, static_cast<int>(length));
  if (result == 0) {
    memcpy(text, out, length);
    text[length] = 0;
  }
  return result;
}

namespace {

bool IsCommonDelimiter(char c) {
  static const CWordDelimitersMap delimiters(g_szCommonDelimitingChars);
  return delimiters.InlineIsDelimiter(c);
}

struct SToken {
  std::string text;
  int before;  // working-text index of the character before the token, or -1
};

}  // namespace

// Reinserts slashes and tokens by following a neighbouring character to its displayed place. Take
// Hebrew words 12 and 34 with a slash before the second: the working text "12 34" becomes "43 21",
// the character 3 after the slash is now at index 1, the walk left ends at 0, and the result is
// "/43 21".
int invert_rtl_expr(char* text, char charsetLetter) {
  TVO_CRASH_GUARD(guard, L"IH_IRE_999 %s", text);
  unsigned char charset = CharsetOfLetter(charsetLetter);
  if (text == nullptr || (charset != kHebrewCharset && charset != kArabicCharset)) {
    return 0;
  }
  const size_t length = strlen(text);

  // Take out word-leading slashes and $tokens$, remembering where they stood.
  std::string working;
  std::vector<int> slashes;
  std::vector<SToken> tokens;
  size_t i = 0;
  while (i < length) {
    char c = text[i];
    if (c == '/' && (i == 0 || IsCommonDelimiter(text[i - 1]))) {
      slashes.push_back(static_cast<int>(working.size()));
      ++i;
      continue;
    }
    if (c == '$') {
      size_t start = i;
      size_t j = i + 1;
      bool found = false;
      while (j < length && !IsCommonDelimiter(text[j])) {
        if (text[j] == '$') {
          // A token ends only at a dollar followed by a delimiter or the end. In "$a$b$" the
          // dollar before b starts the token again, so "$a" stays in the working text and "$b$" is
          // the token.
          if (j + 1 == length || IsCommonDelimiter(text[j + 1])) {
            found = true;
            break;
          }
          start = j;  // a dollar followed by a word character starts the token again
        }
        ++j;
      }
      if (found) {
        working.append(text + i, start - i);
        tokens.push_back({std::string(text + start, j + 1 - start), static_cast<int>(working.size()) - 1});
        i = j + 1;
        continue;
      }
    }
    working.push_back(c);
    ++i;
  }

  std::vector<int> visualToWorking(working.size() + 1);
  if (invert_rtl(working.data(), charsetLetter, DIR_RTL, DIR_LTR, visualToWorking.data()) != 0) {
    return 1;
  }
  // Inverts the positions to working index to visual index; from here on it follows each
  // character's current index in result.
  std::vector<int> map(working.size());
  for (size_t v = 0; v < working.size(); ++v) {
    int w = visualToWorking[v];
    if (w < 0 || static_cast<size_t>(w) >= working.size()) {
      return 1;
    }
    map[static_cast<size_t>(w)] = static_cast<int>(v);
  }
  std::string result = working;
  // Must follow each insertion with the same index and length, otherwise later slashes and tokens
  // land beside their words.
  auto shift = [&map](int from, int by) {
    for (int& v : map) {
      if (v >= from) {
        v += by;
      }
    }
  };

  for (int slash : slashes) {
    int v = static_cast<size_t>(slash) < map.size() ? map[static_cast<size_t>(slash)]
                                                    : static_cast<int>(result.size());
    while (v > 0 && !IsCommonDelimiter(result[static_cast<size_t>(v) - 1])) {
      --v;
    }
    result.insert(static_cast<size_t>(v), 1, '/');
    shift(v, 1);
  }
  // Tokens go in after the slashes: they contain no delimiter, so a slash's walk to the left would
  // run past a token placed at the start.
  for (const SToken& token : tokens) {
    int at = 0;
    if (token.before >= 0) {
      int v = map[static_cast<size_t>(token.before)];
      // Walks right to the end of the displayed word. For Hebrew "12$x$ 3" the visual text is "3
      // 21"; character 2 is at index 2, the walk ends at 3, and the token goes in at 4.
      while (static_cast<size_t>(v) + 1 < result.size() && !IsCommonDelimiter(result[static_cast<size_t>(v) + 1])) {
        ++v;
      }
      at = v + 1;
    }
    result.insert(static_cast<size_t>(at), token.text);
    shift(at, static_cast<int>(token.text.size()));
  }
  if (result.size() != length) {
    return 1;
  }
  memcpy(text, result.data(), length);
  return 0;
}
