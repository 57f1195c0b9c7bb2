/*
 * Wraps PCRE2 in an object that compiles one pattern and matches subjects against it, and builds
 * on that the search for matches around a byte position. InitRE must succeed before Match can, a
 * later InitRE replaces the pattern, and Close ends the object's life. ParseLineWithRE copies the
 * line, cuts it to the segment between delimiters and hands the listed patterns to GetBestMatch,
 * which compiles one, searches forward for a match covering the position and closes the object
 * again. Match stores its results in the object, so two threads must not share one; the match
 * context is shared by all objects.
 */
#include "engine/services/regex/reg_exp.h"

#include "engine/foundation/threads/crash_guard.h"

// Must come before pcre2.h: it makes the unsuffixed names mean the 8-bit library, which fits char
// strings.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

const char g_szReDefaultDelimiters[] = "~!^*()_+|\\=-[]{};:<>,./ ";

namespace {

// Pairs one classic bit with its PCRE2 bit; the two numberings differ, so options must never be
// passed through untranslated.
struct SOptionBit {
  int classic;
  uint32_t pcre2;
};

constexpr SOptionBit kCompileOptions[] = {
    {kReCaseless, PCRE2_CASELESS},     {kReMultiline, PCRE2_MULTILINE},
    {kReDotAll, PCRE2_DOTALL},         {kReExtended, PCRE2_EXTENDED},
    {kReAnchored, PCRE2_ANCHORED},     {kReDollarEndOnly, PCRE2_DOLLAR_ENDONLY},
    {kReUngreedy, PCRE2_UNGREEDY},     {kReUtf8, PCRE2_UTF},
    {kReNoAutoCapture, PCRE2_NO_AUTO_CAPTURE}, {kReNoUtf8Check, PCRE2_NO_UTF_CHECK},
};

// Bits for Match only. kReNotEmpty is here but not in the compile table, so passing it to InitRE
// makes the compile fail.
constexpr SOptionBit kMatchOptions[] = {
    {kReAnchored, PCRE2_ANCHORED}, {kReNotBol, PCRE2_NOTBOL},
    {kReNotEol, PCRE2_NOTEOL},     {kReNotEmpty, PCRE2_NOTEMPTY},
    {kReNoUtf8Check, PCRE2_NO_UTF_CHECK},
};

// Translates classic option bits; false when a bit is not understood.
template <size_t N>
bool TranslateOptions(int options, const SOptionBit (&table)[N], uint32_t* out) {
  uint32_t translated = 0;
  // Collects the bits of the whole table, so that any option bit left over marks the request as
  // refused.
  int known = 0;
  for (const SOptionBit& bit : table) {
    known |= bit.classic;
    if ((options & bit.classic) != 0) {
      translated |= bit.pcre2;
    }
  }
  *out = translated;
  return (options & ~known) == 0;
}

// The match limits every match runs under; made once, read-only afterwards.
pcre2_match_context* LimitedMatchContext() {
  // The static is initialised once even when several threads match at the same time. Should
  // creation fail, null stays and PCRE2 falls back to its built-in limits.
  static pcre2_match_context* context = [] {
    pcre2_match_context* made = pcre2_match_context_create(nullptr);
    if (made != nullptr) {
      pcre2_set_match_limit(made, kReMatchLimit);
      pcre2_set_depth_limit(made, kReDepthLimit);
    }
    return made;
  }();
  return context;
}

// strchr also finds the terminator of set, so a zero byte has to be ruled out first.
bool InSet(char c, const char* set) { return c != 0 && strchr(set, c) != nullptr; }

}  // namespace

BRegExp::BRegExp()
    : m_tag(kValidTag),
      m_code(nullptr),
      m_matchData(nullptr),
      m_lastResult(0),
      m_hasError(false),
      m_errorText{},
      m_errorOffset(0),
      m_offsets{},
      m_matchCount(0) {
  m_offsets[0] = -1;
}

BRegExp::~BRegExp() { m_tag = 0; }

BRegExp* BRegExp::Create() { return new (std::nothrow) BRegExp(); }

int BRegExp::Create(const char* pattern, BRegExp** out, int options) {
  if (pattern == nullptr || out == nullptr) {
    return kReInvalidArgument;
  }
  *out = Create();
  if (*out == nullptr) {
    return kReOutOfMemory;
  }
  return (*out)->InitRE(pattern, options) == kReOk ? 0 : 1;
}

// Both PCRE2 free functions accept null, so this also works before the first compile. The match
// data goes too, and Match makes it anew.
void BRegExp::FreePattern() {
  pcre2_match_data_free(static_cast<pcre2_match_data*>(m_matchData));
  m_matchData = nullptr;
  pcre2_code_free(static_cast<pcre2_code*>(m_code));
  m_code = nullptr;
  m_hasError = false;
  m_errorText[0] = 0;
}

int BRegExp::InitRE(const char* pattern, int options) {
  m_lastResult = 0;
  if (m_tag != kValidTag || pattern == nullptr) {
    return kReInvalidObject;
  }
  // The old pattern is dropped before the options are checked, so any failure from here on leaves
  // an object whose Match returns kReFailure. A null pattern returned earlier and keeps the old
  // one.
  FreePattern();
  uint32_t compileOptions = 0;
  if (!TranslateOptions(options, kCompileOptions, &compileOptions)) {
    m_hasError = true;
    snprintf(m_errorText, sizeof(m_errorText), "unsupported option bits 0x%X", static_cast<unsigned>(options));
    m_errorOffset = 0;
    return kReFailure;
  }
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, compileOptions,
                                   &errorCode, &errorOffset, nullptr);
  if (code == nullptr) {
    m_hasError = true;
    pcre2_get_error_message(errorCode, reinterpret_cast<PCRE2_UCHAR*>(m_errorText), sizeof(m_errorText));
    m_errorOffset = static_cast<int32_t>(errorOffset);
    return kReFailure;
  }
  m_code = code;
  return kReOk;
}

// The buffer is written only after a failed compile and is otherwise left as it was. The result is
// the raw PCRE2 code of the last Match, which tells a plain mismatch from a limit that was hit.
int BRegExp::GetError(char* buffer, int size, int* result) {
  if (m_hasError && buffer != nullptr && size >= 1) {
    size_t n = strnlen(m_errorText, static_cast<size_t>(size) - 1);
    memcpy(buffer, m_errorText, n);
    buffer[n] = 0;
  }
  if (result != nullptr) {
    *result = m_lastResult;
  }
  return 0;
}

// The destructor does not free the pattern, so that happens here first. The object must come from
// Create, and no pointer to it may be used afterwards.
int BRegExp::Close() {
  if (m_tag == kValidTag) {
    FreePattern();
    delete this;
  }
  return 0;
}

int BRegExp::Match(const char* subject, int options, _rng* range) {
  m_lastResult = 0;
  m_matchCount = 0;
  if (subject == nullptr || range == nullptr) {
    return kReInvalidArgument;
  }
  if (m_tag != kValidTag || m_code == nullptr) {
    return kReFailure;
  }
  uint32_t matchOptions = 0;
  if (!TranslateOptions(options, kMatchOptions, &matchOptions)) {
    return kReInvalidArgument;
  }
  if (m_matchData == nullptr) {
    // 45 / 3 gives room for 15 pairs: the whole match and 14 groups.
    m_matchData = pcre2_match_data_create(kOffsetEntries / 3, nullptr);
    if (m_matchData == nullptr) {
      return kReOutOfMemory;
    }
  }
  pcre2_match_data* data = static_cast<pcre2_match_data*>(m_matchData);
  int rc = pcre2_match(static_cast<pcre2_code*>(m_code), reinterpret_cast<PCRE2_SPTR>(subject), strlen(subject), 0,
                       matchOptions, data, LimitedMatchContext());
  m_lastResult = rc;
  // Zero is a match too: it means the pattern captured more groups than the pairs can hold. The
  // whole match is still in pair 0, but GetMatchCount then returns 0.
  if (rc >= 0) {
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
    uint32_t pairs = pcre2_get_ovector_count(data);
    for (uint32_t i = 0; i < pairs && 2 * i + 1 < static_cast<uint32_t>(kOffsetEntries); ++i) {
      m_offsets[2 * i] = vector[2 * i] == PCRE2_UNSET ? -1 : static_cast<int32_t>(vector[2 * i]);
      m_offsets[2 * i + 1] = vector[2 * i + 1] == PCRE2_UNSET ? -1 : static_cast<int32_t>(vector[2 * i + 1]);
    }
  }
  if (rc < 0) {
    return kReNoMatch;  // no match, a matcher error or a limit reached
  }
  m_matchCount = rc;
  range->start = m_offsets[0];
  range->end = m_offsets[1];
  return kReOk;
}

// Uses nothing of the object, so it works without a prior InitRE and leaves the object's pattern
// alone.
int BRegExp::ParseLine(const char* text, int textLength, const char* patterns, int patternsLength, int position,
                       char insert, const char* delimiters, _rng* ranges, int count, int options) {
  return ParseLineWithRE(text, textLength, patterns, patternsLength, position, insert, delimiters, ranges, count,
                         options);
}

int CreateRegExpObjectImpl(IBRegExp** out) {
  TVO_CRASH_GUARD(guard, L"RE_init()");
  if (out == nullptr) {
    return kReInvalidArgument;
  }
  *out = BRegExp::Create();
  return *out != nullptr ? kReOk : kReOutOfMemory;
}

int CreateRegExpObject(IBRegExp** out) { return CreateRegExpObjectImpl(out); }

// The entries point into texts, which must outlive the list. With count or more texts no null
// entry ends the list, so callers must check the index as well.
void generateListOfsubString(const char** list, int count, const char* texts) {
  for (int i = 0; i < count; ++i) {
    list[i] = nullptr;
  }
  if (texts == nullptr) {
    return;
  }
  for (int i = 0; i < count && *texts != 0; ++i) {
    list[i] = texts;
    texts += strlen(texts) + 1;
  }
}

// A null set means the default set here, whereas null delimiters in ParseLineWithRE mean no
// cutting at all.
const char* FindNextDelim(const char* text, int, const char* set) {
  if (text == nullptr || *text == 0) {
    return nullptr;
  }
  if (set == nullptr) {
    set = g_szReDefaultDelimiters;
  }
  for (; *text != 0; ++text) {
    if (InSet(*text, set)) {
      return text;
    }
  }
  return nullptr;
}

bool IsDelim(const char* text, int, const char* set) {
  if (text == nullptr || *text == 0) {
    return false;
  }
  return InSet(*text, set != nullptr ? set : g_szReDefaultDelimiters);
}

int GetBestMatch(const char* text, const char* pattern, _rng* range, int position, int options) {
  BRegExp* object = nullptr;
  int created = BRegExp::Create(pattern, &object, options);
  // Closes the object on every return below, including after a failed compile, which still leaves
  // an object to close.
  auto_close closer(object);
  if (object == nullptr || created != 0) {
    if (object != nullptr) {
      char error[100];
      object->GetError(error, sizeof(error), nullptr);
    }
    return 0;
  }
  return GetBestMatch(object, text, range, position, (options & kReUtf8) != 0);
}

int GetBestMatch(BRegExp* compiled, const char* text, _rng* range, int position, bool utf8) {
  int offset = 0;
  // Ruling out empty matches keeps end above start, so a step to the next character never passes
  // the end of the match or the position.
  int options = kReNotEmpty;
  for (;;) {
    if (compiled->Match(text, options, range) != kReOk) {
      return 0;
    }
    // The first match checked the subject's UTF-8; later subjects are its
    // tails from a character start.
    if (utf8) {
      options |= kReNoUtf8Check;
    }
    // The matcher reports the leftmost match, so when that one starts after the position, no later
    // one can cover it.
    if (range->start > position) {
      return 0;
    }
    if (range->end > position) {
      range->start += offset;
      range->end += offset;
      return 1;
    }
    // The match lies before the position: search again from one character
    // after its start, as a new subject. In UTF-8 mode the step covers the
    // whole character, so the new subject never starts inside one.
    int step = range->start + 1;
    if (utf8) {
      while ((static_cast<unsigned char>(text[step]) & 0xC0) == 0x80) {
        ++step;
      }
    }
    // For "ab cd", position 3 and [a-z]+, the match 0..2 ends too early. Two steps of one byte
    // leave " cd" with position 1 and offset 2, where the match 1..3 becomes 3..5.
    offset += step;
    text += step;
    position -= step;
  }
}

int ParseLineWithRE(const char* text, int, const char* patterns, int, int position, char insert,
                    const char* delimiters, _rng* ranges, int count, int options) {
  TVO_CRASH_GUARD(guard, L"RE_Prsln(%s)", text);
  if (text == nullptr || ranges == nullptr || count <= 0) {
    return -1;
  }
  // Reads at most 257 bytes, enough to tell that a line is too long. An empty line is refused
  // below, since no position fits it.
  const int length = static_cast<int>(strnlen(text, kReMaxLineLength + 1));
  if (length > kReMaxLineLength || position < 0 || position > length - 1) {
    return -1;
  }
  std::string copy;
  // The inserted character takes the index position and moves the rest up by one, so the searches
  // below must cover that character.
  if (insert != 0) {
    copy.assign(text, static_cast<size_t>(position));
    copy.push_back(insert);
    copy.append(text + position);
  } else {
    copy.assign(text);
  }

  int segmentStart = 0;
  // The default marker is the address 1, not a string, so it must be compared before delimiters is
  // dereferenced.
  const char* set = nullptr;
  if (delimiters == ReDefaultDelimiters()) {
    set = g_szReDefaultDelimiters;
  } else if (delimiters != nullptr && *delimiters != 0) {
    set = delimiters;
  }
  if (set != nullptr) {
    int before = -1;
    int after = -1;
    for (const char* hit = FindNextDelim(copy.c_str(), 0, set); hit != nullptr;
         hit = FindNextDelim(hit + 1, 0, set)) {
      int at = static_cast<int>(hit - copy.c_str());
      if (at == position) {
        return -1;
      }
      // Hits come in ascending order: the last one before the position and the first one after it
      // bound the segment.
      if (at < position) {
        before = at;
      } else if (after < 0) {
        after = at;
      }
    }
    if (before >= 0) {
      segmentStart = before + 1;
    }
    if (after >= 0) {
      // Shortening the copy also terminates the segment there, which matters because Match takes
      // the subject's length from strlen.
      copy.resize(static_cast<size_t>(after));
    }
  }
  const char* segment = copy.c_str() + segmentStart;
  const int segmentLength = static_cast<int>(copy.size()) - segmentStart;

  if (patterns == nullptr) {
    ranges[0].start = segmentStart;
    ranges[0].end = segmentStart + segmentLength - 1;
    return 1;
  }
  const char* list[kReMaxPatterns];
  generateListOfsubString(list, kReMaxPatterns, patterns);
  int filled = 0;
  for (int i = 0; i < kReMaxPatterns && list[i] != nullptr && filled < count; ++i) {
    // A failed search may already have written to this slot, so entries from the returned count
    // onwards mean nothing.
    _rng* range = &ranges[filled];
    if (GetBestMatch(segment, list[i], range, position - segmentStart, options) == 1) {
      range->start += segmentStart;
      range->end += segmentStart;
      if (insert != 0) {
        // The match covers the inserted character, which the caller's text lacks: "ab cd" with x
        // at 2 matches "abx" as 0..3 and reports 0..2. The start is never after the position and
        // needs no change.
        range->end -= 1;
      }
      ++filled;
    }
  }
  return filled;
}
