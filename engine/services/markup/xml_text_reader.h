#pragma once
// The reader objects behind the markup scanner. The scanner reads tag names
// itself but hands the text between tags, comment bodies and attribute
// values to a reader object, and gives it every finished tag; a subclass
// thereby decides how those pieces are read (plainly, by multibyte
// characters, with quoted strings tracked) and what is done with the tags.
//
// Every read consumes the delimiter that ends it and returns it; 0 when the
// input ended first (what was read until then is still delivered).

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/io/stream_interfaces.h"

template <class T>
class CBasicXMLTagMark;

template <class T>
class CBasicInternalXMLTextReader {
public:
  virtual ~CBasicInternalXMLTextReader() = default;

  // Reads an attribute value: `position` is where the attribute's name
  // begins; `skip` is passed over first; the value ends at one of
  // `delimiters`. The scanner calls it once unquoted and, when that stops
  // at a quote, again with the quote as the only delimiter.
  virtual T ReadXMLAttributeValue(int position, const TVO::BaseString<T>& tagName,
                                  const TVO::BaseString<T>& attributeName, const T* skip,
                                  TVO::BaseString<T>& value, const T* delimiters) = 0;
  // Passes over the text up to the next tag; `element` is the most recently
  // opened element (empty after an end tag), so that a script body can be
  // read differently.
  virtual T ReadFreeText(const TVO::BaseString<T>& element, const T* delimiters) = 0;
  // Reads the body of a comment or declaration.
  virtual T ReadCommentText(TVO::BaseString<T>& text, const T* delimiters) = 0;
  // Receives each finished tag before the scanner stores it.
  virtual void Tag(const CBasicXMLTagMark<T>& tag) = 0;
};

// Reads wide text plainly and ignores tags: for callers that only want the
// tag list with its positions. The reader must outlive the object.
class CBasicInternalXMLTextReaderImpl : public CBasicInternalXMLTextReader<wchar_t> {
public:
  explicit CBasicInternalXMLTextReaderImpl(BPositionBasedReader& reader) : m_reader(&reader) {}

  wchar_t ReadXMLAttributeValue(int, const TVO::BaseString<wchar_t>&, const TVO::BaseString<wchar_t>&,
                                const wchar_t* skip, TVO::BaseString<wchar_t>& value,
                                const wchar_t* delimiters) override {
    return m_reader->ReadUntilDelimiter(skip, value, delimiters);
  }
  wchar_t ReadFreeText(const TVO::BaseString<wchar_t>&, const wchar_t* delimiters) override {
    TVO::BaseString<wchar_t> scratch;
    return m_reader->ReadUntilDelimiter(L"", scratch, delimiters);
  }
  wchar_t ReadCommentText(TVO::BaseString<wchar_t>& text, const wchar_t* delimiters) override {
    return m_reader->ReadUntilDelimiter(L"", text, delimiters);
  }
  void Tag(const CBasicXMLTagMark<wchar_t>&) override {}

private:
  BPositionBasedReader* m_reader;
};
