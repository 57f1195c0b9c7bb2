#pragma once
// Reader objects that ride on the tag scanner: the charset runs of a
// definition (charset tags switch the charset of the text up to their end
// tag) and the file links of a markup text (images, sounds and pages stored
// inside or beside a glossary).
//
// Charset runs: build a BufferReader over the definition bytes, a guide for
// the glossary's charset, a CXMLTextCharsetsList over both, then a
// CBasicXMLTagMarksList<char> over the reader and the list; then call
// CompleteCharsetList and take the runs in order.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/services/markup/xml_tag_marks.h"
#include "engine/services/markup/xml_text_reader.h"

#include <cstdint>
#include <list>
#include <vector>

// Link types of GetLinkType.
enum : int {
  kLinkNone = 0,
  kLinkToFile = 1,      // "file:"
  kLinkExternal = 2,    // mailto:, http:, ftp: ...
  kLinkToWord = 3,      // "tvword://"
  kLinkRelative = 4,    // a file name without scheme
};

// The type of a zero-terminated link text; `prefixLength` receives the
// length of its scheme (left alone for an empty text).
int GetLinkType(const char* link, int& prefixLength);
int GetLinkType(const wchar_t* link, int& prefixLength);

// A run of text in one charset: bytes [start, end).
struct SCharsetLocation {
  unsigned char charset;
  int32_t start;
  int32_t end;
};

// A link to a file: the link text from `start`; `end` just after its file
// part (without an anchor); `prefixLength` characters of scheme.
struct SFileLinkLocation {
  int32_t start;
  int32_t end;
  int32_t prefixLength;
};

class CXMLTextCharsetsList : public CBasicInternalXMLTextReader<char> {
public:
  CXMLTextCharsetsList(BPositionBasedReader& reader, CWinCSMultiByteGuide& guide);

  char ReadXMLAttributeValue(int position, const TVO::BaseString<char>& tagName,
                             const TVO::BaseString<char>& attributeName, const char* skip,
                             TVO::BaseString<char>& value, const char* delimiters) override;
  char ReadFreeText(const TVO::BaseString<char>& element, const char* delimiters) override;
  char ReadCommentText(TVO::BaseString<char>& text, const char* delimiters) override;
  void Tag(const CBasicXMLTagMark<char>& tag) override;

  // Appends the last run, up to the reader's position.
  void CompleteCharsetList();
  char ParseQuotedStrings(const char* delimiters, TVO::BaseString<char>& result);

  std::list<SCharsetLocation> m_runs;

private:
  void EndRun(const CBasicXMLTagMark<char>& tag, unsigned char next);

  CWinCSMultiByteGuide& m_guide;
  std::vector<unsigned char> m_saved;
  BPositionBasedReader* m_reader;
  int32_t m_runStart = 0;
};

// Narrow markup in a glossary's charset, following charset tags.
class CXMLTextLinksList : public CBasicInternalXMLTextReader<char> {
public:
  CXMLTextLinksList(BPositionBasedReader& reader, CWinCSMultiByteGuide& guide);

  char ReadXMLAttributeValue(int position, const TVO::BaseString<char>& tagName,
                             const TVO::BaseString<char>& attributeName, const char* skip,
                             TVO::BaseString<char>& value, const char* delimiters) override;
  char ReadFreeText(const TVO::BaseString<char>& element, const char* delimiters) override;
  char ReadCommentText(TVO::BaseString<char>& text, const char* delimiters) override;
  void Tag(const CBasicXMLTagMark<char>& tag) override;

  void AppendIfLinkToFile(const TVO::BaseString<char>& link, int start, bool relative);
  // Reads up to one of `delimiters`, which do not end a quoted string inside
  // the text; the strings quoted inside (and the whole text) may be taken
  // as links.
  char ParseQuotedStrings(const char* delimiters, bool quotedAreLinks, bool wholeIsLink,
                          TVO::BaseString<char>& result);

  std::list<SFileLinkLocation> m_links;

private:
  char Read(const char* skip, TVO::BaseString<char>& result, const char* delimiters);

  CWinCSMultiByteGuide& m_guide;
  std::vector<unsigned char> m_saved;
  BPositionBasedReader* m_reader;
};

// Wide markup: the same without charsets.
class CWXMLTextLinksList : public CBasicInternalXMLTextReader<wchar_t> {
public:
  explicit CWXMLTextLinksList(BPositionBasedReader& reader);

  wchar_t ReadXMLAttributeValue(int position, const TVO::BaseString<wchar_t>& tagName,
                                const TVO::BaseString<wchar_t>& attributeName, const wchar_t* skip,
                                TVO::BaseString<wchar_t>& value, const wchar_t* delimiters) override;
  wchar_t ReadFreeText(const TVO::BaseString<wchar_t>& element, const wchar_t* delimiters) override;
  wchar_t ReadCommentText(TVO::BaseString<wchar_t>& text, const wchar_t* delimiters) override;
  void Tag(const CBasicXMLTagMark<wchar_t>&) override {}

  void AppendIfLinkToFile(const TVO::BaseString<wchar_t>& link, int start, bool relative);
  wchar_t ParseQuotedStrings(const wchar_t* delimiters, bool quotedAreLinks, bool wholeIsLink,
                             TVO::BaseString<wchar_t>& result);

  std::list<SFileLinkLocation> m_links;

private:
  BPositionBasedReader* m_reader;
};
