/*
 * Collects charset runs and file link positions as side results of the reads made while markup is
 * scanned. Each reader class forwards reads to a shared position-based reader and notes what
 * passes by, in m_runs or m_links. The narrow classes also change the charset of the guide that
 * their later reads use, so calls must come in text order. The link logic is written once as
 * templates over the character type, and the narrow and wide classes supply the read and record
 * steps.
 */
#include "engine/services/markup/xml_links_charsets.h"

#include "engine/foundation/languages/language_tables.h"

#include <algorithm>

namespace {

// The text must be in lower case, because only the characters of the link are lowered before the
// comparison.
struct SLinkPrefix {
  const char* text;
  int type;
};

// Tried in this order; the first that starts the link (ignoring case) wins.
constexpr SLinkPrefix kLinkPrefixes[] = {
    {"file:", kLinkToFile},      {"tvword://", kLinkToWord}, {"mailto:", kLinkExternal},
    {"http:", kLinkExternal},    {"ftp:", kLinkExternal},    {"gopher:", kLinkExternal},
    {"news:", kLinkExternal},    {"https:", kLinkExternal},  {"javascript:", kLinkExternal},
    {"nttp:", kLinkExternal},    {"help:", kLinkExternal},
};

// Changes A to Z only; other bytes and wide characters compare as they are.
template <class T>
T LowerAscii(T c) {
  return c >= T('A') && c <= T('Z') ? static_cast<T>(c + 32) : c;
}

// An empty or null link leaves prefixLength untouched, so callers that use it set it first.
// "HTTP:x" gives kLinkExternal with length 5. Text that matches no prefix is kLinkRelative with
// length 0, and that includes an unlisted scheme such as "c:".
template <class T>
int LinkType(const T* link, int& prefixLength) {
  if (link == nullptr || *link == 0) {
    return kLinkNone;
  }
  for (const SLinkPrefix& prefix : kLinkPrefixes) {
    int i = 0;
    // The link's terminator differs from each prefix character, so a link shorter than the prefix
    // ends the loop without reading past its end.
    while (prefix.text[i] != 0 && LowerAscii(link[i]) == static_cast<T>(prefix.text[i])) {
      ++i;
    }
    if (prefix.text[i] == 0) {
      prefixLength = i;
      return prefix.type;
    }
  }
  prefixLength = 0;
  return kLinkRelative;
}

template <class T>
bool SameName(const TVO::BaseString<T>& name, const T* expected) {
  return name.CompareI(TVO::BaseString<T>(expected)) == 0;
}

// Membership as the reads test it: the end of the input (0) belongs to
// every set.
template <class T>
bool InSet(const T* set, T c) {
  if (c == 0) {
    return true;
  }
  for (; *set != 0; ++set) {
    if (*set == c) {
      return true;
    }
  }
  return false;
}

template <class T>
bool IsQuote(T c) {
  return c == T('"') || c == T('\'');
}

// Records a link to a file (or, when allowed, a file name without scheme):
// the scheme is passed over with "//" behind it, the file part ends at an
// anchor; positions count bytes (four a character in wide text).
template <class T>
void AppendLink(std::list<SFileLinkLocation>& links, const TVO::BaseString<T>& link, int start, bool relative) {
  // Must start at 0, since LinkType does not set it for an empty link.
  int prefix = 0;
  const int type = LinkType(link.c_str(), prefix);
  if (type != kLinkToFile && !(type == kLinkRelative && relative)) {
    return;
  }
  const size_t at = static_cast<size_t>(prefix);
  if (prefix != 0 && link.size() >= at + 2 && link[at] == T('/') && link[at + 1] == T('/')) {
    prefix += 2;
  }
  size_t end = link.find(T('#'), static_cast<size_t>(prefix));
  if (end == TVO::BaseString<T>::npos) {
    end = link.size();
  }
  // Only wide text drops a link that is nothing but an anchor. In narrow text "#top" is recorded
  // when relative links are allowed, with end equal to start, so users of that list must expect
  // empty ranges.
  if constexpr (sizeof(T) > 1) {
    if (prefix == 0 && end == 0) {
      return;  // a bare anchor
    }
  }
  links.push_back({start, start + static_cast<int32_t>(end * sizeof(T)), prefix});
}

// Reads up to one of the caller's delimiters; quotes start quoted strings
// that only their own quote (or the caller's outer quote) ends. `read`
// reads one piece without skipping; `append` records a link.
template <class T, class Read, class Append>
T ParseQuoted(BPositionBasedReader& reader, const T* delimiters, bool quotedAreLinks, bool wholeIsLink,
              TVO::BaseString<T>& result, Read read, Append append) {
  // Quotes are added to the stops so that an opening quote inside the text is noticed even when
  // the caller did not ask for it.
  const TVO::BaseString<T> all = TVO::BaseString<T>(delimiters) + T('"') + T('\'');
  TVO::BaseString<T> working = all;
  int start = reader.GetPosition();
  result.clear();
  bool first = true;
  // The quote that encloses the whole text, the apostrophe first if both are delimiters, or 0 if
  // neither is.
  const T outer = InSet(delimiters, T('\'')) ? T('\'') : InSet(delimiters, T('"')) ? T('"') : T(0);
  T open = 0;
  TVO::BaseString<T> piece;
  for (;;) {
    // With the delimiter " and the text a 'file:x' b" the first read stops at the apostrophe, the
    // second delivers file:x as a quoted string, and the third ends at the double quote. The
    // result is a 'file:x' b, without the final delimiter.
    const T c = read(working.c_str(), piece);
    result += piece;
    // Either a delimiter that is no quote or the end of the input. Inside a quoted string it can
    // only be the end of the input, and the unfinished string is then not recorded as a link.
    if (!IsQuote(c)) {
      return c;
    }
    if (InSet(delimiters, c)) {
      // No quote has been passed yet, so the piece is the whole text. It counts only with the
      // "file:" scheme, as relative links are not allowed here.
      if (first && wholeIsLink) {
        append(piece, start, false);
      }
      return c;
    }
    // Inner quotes stay in the result, so the caller gets the text as it was written.
    result.push_back(c);
    if (c == open) {
      if (quotedAreLinks) {
        append(piece, start, false);
      }
      working = all;
      open = 0;
    } else {
      open = c;
      // From here the other delimiters are plain text until the string closes. The outer quote
      // stays a stop, so an unclosed inner quote cannot carry the read beyond the enclosing value.
      working.assign(1, c);
      if (outer != 0) {
        working.push_back(outer);
      }
      // Just behind the opening quote, where the quoted piece begins; a link found in it is
      // positioned from here.
      start = reader.GetPosition();
    }
    first = false;
  }
}

// The attributes whose values are file links.
template <class T>
bool IsLinkAttribute(const TVO::BaseString<T>& tag, const TVO::BaseString<T>& attribute) {
  // The names are spelled letter by letter because a string literal has a fixed character type,
  // while T is char or wchar_t.
  static const T kA[] = {'a', 0};
  static const T kHref[] = {'h', 'r', 'e', 'f', 0};
  static const T kImg[] = {'i', 'm', 'g', 0};
  static const T kEmbed[] = {'e', 'm', 'b', 'e', 'd', 0};
  static const T kSrc[] = {'s', 'r', 'c', 0};
  static const T kBody[] = {'b', 'o', 'd', 'y', 0};
  static const T kBackground[] = {'b', 'a', 'c', 'k', 'g', 'r', 'o', 'u', 'n', 'd', 0};
  // Tag and attribute must fit as a pair. Other pairs, such as href on another tag, take the
  // quoted-string route, which records "file:" links only.
  return (SameName(tag, kA) && SameName(attribute, kHref)) ||
         ((SameName(tag, kImg) || SameName(tag, kEmbed)) && SameName(attribute, kSrc)) ||
         (SameName(tag, kBody) && SameName(attribute, kBackground));
}

template <class T>
bool IsScript(const TVO::BaseString<T>& element) {
  static const T kScript[] = {'s', 'c', 'r', 'i', 'p', 't', 0};
  return SameName(element, kScript);
}

constexpr char kCharsetTag[] = "charset";
constexpr char kCharsetAttribute[] = "c";

}  // namespace

int GetLinkType(const char* link, int& prefixLength) { return LinkType(link, prefixLength); }
int GetLinkType(const wchar_t* link, int& prefixLength) { return LinkType(link, prefixLength); }

// --- charset runs ----------------------------------------------------------

CXMLTextCharsetsList::CXMLTextCharsetsList(BPositionBasedReader& reader, CWinCSMultiByteGuide& guide)
    : m_guide(guide), m_reader(&reader) {}

// Only reads the value. The charset changes later, in Tag, when the positions of the whole tag are
// known.
char CXMLTextCharsetsList::ReadXMLAttributeValue(int, const TVO::BaseString<char>&, const TVO::BaseString<char>&,
                                                 const char* skip, TVO::BaseString<char>& value,
                                                 const char* delimiters) {
  return m_reader->ReadUntilDelimiter(skip, value, delimiters, m_guide);
}

// The text itself is dropped; what matters is that the reader moves on to the next stop.
char CXMLTextCharsetsList::ReadFreeText(const TVO::BaseString<char>& element, const char* delimiters) {
  TVO::BaseString<char> scratch;
  if (IsScript(element)) {
    return ParseQuotedStrings(delimiters, scratch);
  }
  return m_reader->ReadUntilDelimiter("", scratch, delimiters, m_guide);
}

char CXMLTextCharsetsList::ReadCommentText(TVO::BaseString<char>& text, const char* delimiters) {
  return ParseQuotedStrings(delimiters, text);
}

// A single read up to the first stop, without following nested quotes as the link readers do. The
// delimiters '"> become '>, whereas a set without an apostrophe keeps its double quote.
char CXMLTextCharsetsList::ParseQuotedStrings(const char* delimiters, TVO::BaseString<char>& result) {
  // With both quotes among the delimiters only the apostrophe ends the read.
  TVO::BaseString<char> stops(delimiters);
  if (stops.find('\'') != TVO::BaseString<char>::npos) {
    stops.erase(std::remove(stops.begin(), stops.end(), '"'), stops.end());
  }
  return m_reader->ReadUntilDelimiter("", result, stops.c_str(), m_guide);
}

// The tag's own bytes belong to no run: with a run begun at 0 and a tag from 10 to 23, the run is
// [0, 10) and the next one starts at 23. The old charset must be recorded before the guide gets
// the new one. Adjacent tags produce an empty run.
void CXMLTextCharsetsList::EndRun(const CBasicXMLTagMark<char>& tag, unsigned char next) {
  m_runs.push_back({m_guide.GetCharset(), m_runStart, tag.m_iInitialPos});
  m_runStart = tag.m_iNextPos;
  m_guide.SetCharset(next);
}

// Keeps a stack of charsets so that tags can nest. Going from A into B, then into C and out of
// both again gives the runs A, B, C, B, and CompleteCharsetList adds the final A.
void CXMLTextCharsetsList::Tag(const CBasicXMLTagMark<char>& tag) {
  if (!SameName(tag.m_name, kCharsetTag)) {
    return;
  }
  if (tag.m_bOpening && !tag.m_bClosing) {
    for (const CBasicXMLAttributeMark<char>& attribute : tag.m_attributes) {
      if (SameName(attribute.m_name, kCharsetAttribute) && attribute.m_value.size() == 1) {
        m_saved.push_back(m_guide.GetCharset());
        // The letter is raised to upper case first, so either case selects the charset. Returning
        // at once keeps a repeated attribute from switching twice for one tag.
        EndRun(tag, CharsetOfLetter(TVO::TypeManipulate<char>::ToUp(attribute.m_value[0])));
        return;
      }
    }
  } else if (tag.m_bClosing && !tag.m_bOpening && !m_saved.empty()) {
    // An end tag with nothing saved does not get here, so the current run simply continues across
    // it.
    const unsigned char saved = m_saved.back();
    m_saved.pop_back();
    EndRun(tag, saved);
  }
}

// Needed after the scan, because runs are otherwise stored only when a tag ends them; text without
// charset tags gives its single run here. Call it once, as a second call would append the last run
// again.
void CXMLTextCharsetsList::CompleteCharsetList() {
  m_runs.push_back({m_guide.GetCharset(), m_runStart, m_reader->GetPosition()});
}

// --- narrow links ----------------------------------------------------------

CXMLTextLinksList::CXMLTextLinksList(BPositionBasedReader& reader, CWinCSMultiByteGuide& guide)
    : m_guide(guide), m_reader(&reader) {}

char CXMLTextLinksList::Read(const char* skip, TVO::BaseString<char>& result, const char* delimiters) {
  return m_reader->ReadUntilDelimiter(skip, result, delimiters, m_guide);
}

// Sorts values three ways: a charset letter switches the guide, a known link attribute is one link
// as a whole, and other values are searched for quoted links.
char CXMLTextLinksList::ReadXMLAttributeValue(int, const TVO::BaseString<char>& tagName,
                                              const TVO::BaseString<char>& attributeName, const char* skip,
                                              TVO::BaseString<char>& value, const char* delimiters) {
  // Taken before the read, which moves the position past the value.
  const int start = m_reader->GetPosition();
  if (SameName(tagName, kCharsetTag) && SameName(attributeName, kCharsetAttribute)) {
    const char c = Read(skip, value, delimiters);
    if (value.size() == 1) {
      // Only an upper-case letter names a charset here.
      m_saved.push_back(m_guide.GetCharset());
      // Takes effect at once, not in Tag as in the charset list, so the rest of this tag is
      // already read in the new charset. The end tag restores the saved one.
      m_guide.SetCharset(CharsetOfLetter(value[0]));
    }
    return c;
  }
  if (IsLinkAttribute(tagName, attributeName)) {
    const char c = Read(skip, value, delimiters);
    AppendIfLinkToFile(value, start, true);
    return c;
  }
  // Finds links inside script-like values: in "open('file:a.htm')" the string in apostrophes is
  // recorded.
  return ParseQuotedStrings(delimiters, true, true, value);
}

// In a script the quoted strings may be links, and a delimiter inside them does not end the text.
// The script as a whole is not taken as a link.
char CXMLTextLinksList::ReadFreeText(const TVO::BaseString<char>& element, const char* delimiters) {
  TVO::BaseString<char> scratch;
  if (IsScript(element)) {
    return ParseQuotedStrings(delimiters, true, false, scratch);
  }
  return Read("", scratch, delimiters);
}

// Records no links, but still follows quotes, so a delimiter within a quoted string does not end
// the comment.
char CXMLTextLinksList::ReadCommentText(TVO::BaseString<char>& text, const char* delimiters) {
  return ParseQuotedStrings(delimiters, false, false, text);
}

// Undoes the switch made in ReadXMLAttributeValue; the stack brings back the enclosing charset
// when tags nest.
void CXMLTextLinksList::Tag(const CBasicXMLTagMark<char>& tag) {
  if (tag.m_bClosing && !tag.m_bOpening && SameName(tag.m_name, kCharsetTag) && !m_saved.empty()) {
    m_guide.SetCharset(m_saved.back());
    m_saved.pop_back();
  }
}

void CXMLTextLinksList::AppendIfLinkToFile(const TVO::BaseString<char>& link, int start, bool relative) {
  AppendLink(m_links, link, start, relative);
}

char CXMLTextLinksList::ParseQuotedStrings(const char* delimiters, bool quotedAreLinks, bool wholeIsLink,
                                           TVO::BaseString<char>& result) {
  return ParseQuoted(
      *m_reader, delimiters, quotedAreLinks, wholeIsLink, result,
      [this](const char* stops, TVO::BaseString<char>& piece) { return Read("", piece, stops); },
      [this](const TVO::BaseString<char>& link, int start, bool relative) {
        AppendIfLinkToFile(link, start, relative);
      });
}

// --- wide links ------------------------------------------------------------

CWXMLTextLinksList::CWXMLTextLinksList(BPositionBasedReader& reader) : m_reader(&reader) {}

// Works as the narrow reader does but has no charset case, because wide text needs no guide.
wchar_t CWXMLTextLinksList::ReadXMLAttributeValue(int, const TVO::BaseString<wchar_t>& tagName,
                                                  const TVO::BaseString<wchar_t>& attributeName,
                                                  const wchar_t* skip, TVO::BaseString<wchar_t>& value,
                                                  const wchar_t* delimiters) {
  // A byte position, which AppendLink extends by the link's length times the character size.
  const int start = m_reader->GetPosition();
  if (IsLinkAttribute(tagName, attributeName)) {
    const wchar_t c = m_reader->ReadUntilDelimiter(skip, value, delimiters);
    AppendIfLinkToFile(value, start, true);
    return c;
  }
  return ParseQuotedStrings(delimiters, true, true, value);
}

wchar_t CWXMLTextLinksList::ReadFreeText(const TVO::BaseString<wchar_t>& element, const wchar_t* delimiters) {
  TVO::BaseString<wchar_t> scratch;
  if (IsScript(element)) {
    return ParseQuotedStrings(delimiters, true, false, scratch);
  }
  return m_reader->ReadUntilDelimiter(L"", scratch, delimiters);
}

// Both link flags are off: quotes are followed but no links are recorded.
wchar_t CWXMLTextLinksList::ReadCommentText(TVO::BaseString<wchar_t>& text, const wchar_t* delimiters) {
  return ParseQuotedStrings(delimiters, false, false, text);
}

void CWXMLTextLinksList::AppendIfLinkToFile(const TVO::BaseString<wchar_t>& link, int start, bool relative) {
  AppendLink(m_links, link, start, relative);
}

// Binds the shared quote logic to this object; the pieces are read without a guide and the links
// go to m_links.
wchar_t CWXMLTextLinksList::ParseQuotedStrings(const wchar_t* delimiters, bool quotedAreLinks, bool wholeIsLink,
                                               TVO::BaseString<wchar_t>& result) {
  return ParseQuoted(
      *m_reader, delimiters, quotedAreLinks, wholeIsLink, result,
      [this](const wchar_t* stops, TVO::BaseString<wchar_t>& piece) {
        return m_reader->ReadUntilDelimiter(L"", piece, stops);
      },
      [this](const TVO::BaseString<wchar_t>& link, int start, bool relative) {
        AppendIfLinkToFile(link, start, relative);
      });
}
