#pragma once
// The tag scanner of definition markup. It walks a text once, front to
// back, through a position-based reader and records every tag as a mark
// with its name, attributes, kind and byte positions (one byte a character
// in narrow text, four in wide text), so that callers can cut the text
// between tags, rewrite attributes in place or switch charsets at the right
// offsets. It is forgiving: a malformed tag is skipped to its closing
// bracket, and an unrecoverable error ends the scan with the tags found so
// far and the list marked not valid. Names, values and comment texts are
// kept exactly as read.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/services/markup/xml_text_reader.h"

#include <list>

// The delimiter at which a tag could not be read further.
template <class T>
struct CBasicXMLParsingException {
  T c;
};
// The delimiter that ended the tag where an attribute name was expected.
template <class T>
struct CBasicXMLTagEndException {
  T c;
};
// The input ended inside a tag.
struct CEndOfInputException {};

namespace XMLMarkSets {

// The character sets of the scan; the end of the input (0) counts as a
// member of a stop set wherever a set is tested.
template <class T>
struct Sets;
template <>
struct Sets<char> {
  static constexpr const char* kWhitespace = " \t\r\n";
  static constexpr const char* kFirstNameStop = "! \t\r\n/>";
  static constexpr const char* kClosingNameStop = " \t\r\n/>";
  static constexpr const char* kAttributeNameStop = "/>= \t\r\n";
  static constexpr const char* kUnquotedValueStop = "\"'/> \t\r\n";
  static constexpr const char* kTagOpen = "<";
  static constexpr const char* kTagClose = ">";
  static constexpr const char* kEquals = "=";
  static constexpr const char* kEmpty = "";
  static constexpr const wchar_t* kListTag = L"XMLMA::TList()";
  static constexpr const wchar_t* kMarkTag = L"XMLMA::Tag()";
  static constexpr const wchar_t* kAttributeTag = L"XMLMA::Attr()";
};
template <>
struct Sets<wchar_t> {
  static constexpr const wchar_t* kWhitespace = L" \t\r\n";
  static constexpr const wchar_t* kFirstNameStop = L"! \t\r\n/>";
  static constexpr const wchar_t* kClosingNameStop = L" \t\r\n/>";
  static constexpr const wchar_t* kAttributeNameStop = L"/>= \t\r\n";
  static constexpr const wchar_t* kUnquotedValueStop = L"\"'/> \t\r\n";
  static constexpr const wchar_t* kTagOpen = L"<";
  static constexpr const wchar_t* kTagClose = L">";
  static constexpr const wchar_t* kEquals = L"=";
  static constexpr const wchar_t* kEmpty = L"";
  static constexpr const wchar_t* kListTag = L"XMLMW::TList()";
  static constexpr const wchar_t* kMarkTag = L"XMLMW::Tag()";
  static constexpr const wchar_t* kAttributeTag = L"XMLMW::Attr()";
};

template <class T>
bool IsTagEnd(T c) {
  return c == 0 || c == T('/') || c == T('>');
}
template <class T>
bool IsQuote(T c) {
  return c == T('"') || c == T('\'');
}

}  // namespace XMLMarkSets

template <class T>
class CBasicXMLAttributeMark {
public:
  // Reads one attribute of the tag `tagName`; the reader stands before its
  // name (whitespace allowed).
  CBasicXMLAttributeMark(const TVO::BaseString<T>& tagName, BPositionBasedReader& reader,
                         CBasicInternalXMLTextReader<T>& textReader);
  CBasicXMLAttributeMark(const CBasicXMLAttributeMark&) = default;
  CBasicXMLAttributeMark& operator=(const CBasicXMLAttributeMark&) = default;

  // How reading an attribute stopped. The constructor throws for each stop
  // but kRead; a tag reads its attributes through Read, so that the end of
  // every tag with attributes is not an exception.
  enum class EStop { kRead, kTagEnd, kParsingError, kEndOfInput };
  CBasicXMLAttributeMark() = default;
  // `c` receives the delimiter of a kTagEnd or kParsingError stop.
  EStop Read(const TVO::BaseString<T>& tagName, BPositionBasedReader& reader,
             CBasicInternalXMLTextReader<T>& textReader, T& c);

  // The attribute as text: name=<quote>value<quote>, or name=value when the
  // value was not quoted.
  void GetString(TVO::BaseString<T>& out) const;

  TVO::BaseString<T> m_name;
  TVO::BaseString<T> m_value;  // without quotes
  int32_t m_iInitialPos = 0;   // the first character of the name
  int32_t m_iNextPos = 0;      // after the closing quote or the ending delimiter
  char m_quote = 0;            // the enclosing quote, 0 when unquoted
  char m_end = 0;              // the character that ended the attribute
};

template <class T>
class CBasicXMLAttributeMarksList : public std::list<CBasicXMLAttributeMark<T>> {};

template <class T>
class CBasicXMLTagMark {
public:
  // Reads one tag; the reader stands just after its opening bracket.
  CBasicXMLTagMark(BPositionBasedReader& reader, CBasicInternalXMLTextReader<T>& textReader);
  CBasicXMLTagMark(const CBasicXMLTagMark&) = default;
  CBasicXMLTagMark& operator=(const CBasicXMLTagMark&) = default;

  TVO::BaseString<T> m_name;  // without the slash of an end tag; empty for a comment
  TVO::BaseString<T> m_text;  // the body of a comment
  int32_t m_iInitialPos = 0;  // the opening bracket
  int32_t m_iNextPos = 0;     // just after the final closing bracket
  bool m_bOpening = false;
  bool m_bClosing = false;
  bool m_bComment = false;
  CBasicXMLAttributeMarksList<T> m_attributes;

private:
  // After the slash of an empty-element tag: passes over everything up to
  // the closing bracket and completes the tag.
  void SkipToTagEnd(BPositionBasedReader& reader);
};

// Reads the tags of a text in document order, handing each to the text
// reader, and keeps them in *keep when it is given. False when the scan did
// not reach the end of the input outside any tag.
template <class T>
bool ScanXMLTags(BPositionBasedReader& reader, CBasicInternalXMLTextReader<T>& textReader,
                 std::list<CBasicXMLTagMark<T>>* keep);

// The tags of a text in document order; scanning happens in the constructor.
template <class T>
class CBasicXMLTagMarksList : public std::list<CBasicXMLTagMark<T>> {
public:
  CBasicXMLTagMarksList(BPositionBasedReader& reader, CBasicInternalXMLTextReader<T>& textReader);

  // The scan reached the end of the input outside any tag.
  bool m_bValid = true;
};

// ---------------------------------------------------------------------------

template <class T>
constexpr int32_t kMarkUnit = static_cast<int32_t>(sizeof(T));

template <class T>
CBasicXMLAttributeMark<T>::CBasicXMLAttributeMark(const TVO::BaseString<T>& tagName, BPositionBasedReader& reader,
                                                  CBasicInternalXMLTextReader<T>& textReader) {
  T c = 0;
  switch (Read(tagName, reader, textReader, c)) {
    case EStop::kRead:
      return;
    case EStop::kTagEnd:
      throw CBasicXMLTagEndException<T>{c};
    case EStop::kParsingError:
      throw CBasicXMLParsingException<T>{c};
    case EStop::kEndOfInput:
      throw CEndOfInputException{};
  }
}

template <class T>
typename CBasicXMLAttributeMark<T>::EStop CBasicXMLAttributeMark<T>::Read(const TVO::BaseString<T>& tagName,
                                                                         BPositionBasedReader& reader,
                                                                         CBasicInternalXMLTextReader<T>& textReader,
                                                                         T& c) {
  using S = XMLMarkSets::Sets<T>;
  TVO_CRASH_GUARD(guard, S::kAttributeTag);
  c = reader.ReadUntilDelimiter(S::kWhitespace, m_name, S::kAttributeNameStop);
  if (XMLMarkSets::IsTagEnd(c)) {
    // An empty name ends the tag; a name without a value is an error.
    return m_name.empty() ? EStop::kTagEnd : EStop::kParsingError;
  }
  m_iInitialPos = reader.GetPosition() - static_cast<int32_t>(m_name.size() + 1) * kMarkUnit<T>;
  if (c != T('=')) {
    // Whatever stands between the name and the next equals sign is passed
    // over, even past the end of the tag.
    TVO::BaseString<T> scratch;
    c = reader.ReadUntilDelimiter(S::kWhitespace, scratch, S::kEquals);
  }
  if (c == 0) {
    return EStop::kEndOfInput;
  }
  c = textReader.ReadXMLAttributeValue(m_iInitialPos, tagName, m_name, S::kWhitespace, m_value,
                                       S::kUnquotedValueStop);
  if (c == 0) {
    return EStop::kEndOfInput;
  }
  if (XMLMarkSets::IsQuote(c)) {
    if (!m_value.empty()) {
      return EStop::kParsingError;  // a value glued to text before its quote
    }
    m_quote = static_cast<char>(c);
    const T only[2] = {c, 0};
    c = textReader.ReadXMLAttributeValue(m_iInitialPos, tagName, m_name, S::kEmpty, m_value, only);
    if (c == 0) {
      return EStop::kEndOfInput;
    }
  }
  m_end = static_cast<char>(c);
  m_iNextPos = reader.GetPosition();
  return EStop::kRead;
}

template <class T>
void CBasicXMLAttributeMark<T>::GetString(TVO::BaseString<T>& out) const {
  out = m_name;
  out.push_back(T('='));
  if (m_quote != 0) {
    out.push_back(T(m_quote));
    out += m_value;
    out.push_back(T(m_quote));
  } else {
    out += m_value;
  }
}

template <class T>
void CBasicXMLTagMark<T>::SkipToTagEnd(BPositionBasedReader& reader) {
  TVO::BaseString<T> scratch;
  const T c = reader.ReadUntilDelimiter(XMLMarkSets::Sets<T>::kWhitespace, scratch, XMLMarkSets::Sets<T>::kTagClose);
  if (c == 0) {
    throw CEndOfInputException{};
  }
  if constexpr (sizeof(T) > 1) {
    // Wide text allows nothing between the slash of an empty-element tag
    // and its closing bracket.
    if (!scratch.empty()) {
      throw CBasicXMLParsingException<T>{scratch[0]};
    }
  }
  m_iNextPos = reader.GetPosition();
}

template <class T>
CBasicXMLTagMark<T>::CBasicXMLTagMark(BPositionBasedReader& reader, CBasicInternalXMLTextReader<T>& textReader) {
  using S = XMLMarkSets::Sets<T>;
  TVO_CRASH_GUARD(guard, S::kMarkTag);
  m_iInitialPos = reader.GetPosition() - kMarkUnit<T>;
  T c = reader.ReadUntilDelimiter(S::kWhitespace, m_name, S::kFirstNameStop);
  if (m_name.empty()) {
    if (c == T('!')) {
      m_bComment = true;
      // A comment that runs to the end of the input keeps the rest as its text.
      textReader.ReadCommentText(m_text, S::kTagClose);
      m_iNextPos = reader.GetPosition();
      return;
    }
    m_bClosing = true;
    c = reader.ReadUntilDelimiter(S::kWhitespace, m_name, S::kClosingNameStop);
  } else {
    m_bOpening = true;
  }
  if (c == 0) {
    throw CEndOfInputException{};
  }
  for (;;) {
    if (c == T('>')) {
      m_iNextPos = reader.GetPosition();
      return;
    }
    if (c == T('/')) {
      m_bClosing = true;
      SkipToTagEnd(reader);
      return;
    }
    // A stop of the attribute read, reported or thrown by a reader object.
    T e = 0;
    typename CBasicXMLAttributeMark<T>::EStop stop;
    CBasicXMLAttributeMark<T> attribute;
    try {
      stop = attribute.Read(m_name, reader, textReader, e);
    } catch (const CBasicXMLTagEndException<T>& end) {
      stop = CBasicXMLAttributeMark<T>::EStop::kTagEnd;
      e = end.c;
    } catch (const CBasicXMLParsingException<T>& error) {
      stop = CBasicXMLAttributeMark<T>::EStop::kParsingError;
      e = error.c;
    }
    switch (stop) {
      case CBasicXMLAttributeMark<T>::EStop::kRead:
        c = static_cast<T>(static_cast<unsigned char>(attribute.m_end));
        m_attributes.push_back(std::move(attribute));
        continue;
      case CBasicXMLAttributeMark<T>::EStop::kEndOfInput:
        throw CEndOfInputException{};
      case CBasicXMLAttributeMark<T>::EStop::kTagEnd:
        if (e == T('>')) {
          m_iNextPos = reader.GetPosition();
        } else {
          m_bClosing = true;
          SkipToTagEnd(reader);
        }
        return;
      case CBasicXMLAttributeMark<T>::EStop::kParsingError:
        if (e != T('>')) {
          TVO::BaseString<T> scratch;
          if (reader.ReadUntilDelimiter(S::kWhitespace, scratch, S::kTagClose) == 0) {
            throw CEndOfInputException{};
          }
        }
        m_iNextPos = reader.GetPosition();
        return;
    }
  }
}

template <class T>
bool ScanXMLTags(BPositionBasedReader& reader, CBasicInternalXMLTextReader<T>& textReader,
                 std::list<CBasicXMLTagMark<T>>* keep) {
  using S = XMLMarkSets::Sets<T>;
  TVO_CRASH_GUARD(guard, S::kListTag);
  TVO::BaseString<T> element;
  // What the reader object throws while passing over free text is the
  // caller's business; errors inside a tag end the scan.
  while (textReader.ReadFreeText(element, S::kTagOpen) != 0) {
    try {
      CBasicXMLTagMark<T> tag(reader, textReader);
      if (tag.m_iNextPos < tag.m_iInitialPos) {
        throw new BWString(L"Assertion failure: tag.m_iNextPos >= tag.m_iInitialPos");
      }
      if (tag.m_bOpening && !tag.m_bClosing) {
        element = tag.m_name;
      } else if (tag.m_bClosing && !tag.m_bOpening) {
        element.clear();
      }
      textReader.Tag(tag);
      if (keep != nullptr) {
        keep->push_back(std::move(tag));
      }
    } catch (const CBasicXMLParsingException<T>&) {
      return false;
    } catch (const CEndOfInputException&) {
      return false;
    }
  }
  return true;
}

template <class T>
CBasicXMLTagMarksList<T>::CBasicXMLTagMarksList(BPositionBasedReader& reader,
                                                CBasicInternalXMLTextReader<T>& textReader) {
  m_bValid = ScanXMLTags<T>(reader, textReader, this);
}
