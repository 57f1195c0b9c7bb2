#pragma once
// The parameters of one query-string request and the small pieces every
// query-string reply shares: the map of parameters with names compared
// without regard to letter case, the three header blocks, and the writer
// that streams bytes into a request context's reply.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <map>

class IBRequestContext;

// The header blocks of the replies, each complete with its empty line.
inline constexpr char s_szHttpHtmlHeader[] = "Content-type: text/html\r\n\r\n";
inline constexpr char s_szHttpXMLHeader[] = "Content-type: text/xml\r\n\r\n";
inline constexpr char s_szPlainHeader[] = "Content-type: text/plain\r\n\r\n";

const char* GetHttpHtmlHeader();

// Sends a whole header block or body through the context; what it answered.
bool SendHeaderText(IBRequestContext* context, const char* text);
bool SendBodyBytes(IBRequestContext* context, const TVO::BaseString<char>& body);

// The engine's byte-wise case-insensitive order of names.
struct SCaseInsensitiveComparison {
  bool operator()(const TVO::BaseString<char>& a, const TVO::BaseString<char>& b) const;
};

// Names and values are UTF-8 as received. A name keeps the letter case in
// which it was first stored; a later parameter of the same name in any
// case replaces the value.
class CWRParametersMap : public std::map<TVO::BaseString<char>, TVO::BaseString<char>, SCaseInsensitiveComparison> {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  // True and the value; else false with value emptied.
  bool GetParameter(const char* name, NString& value) const;
  // True with the value decoded from UTF-8; a value that is not UTF-8 is
  // logged and answered as absent. When absent, value stays as it was.
  bool GetParameter(const char* name, WString& value) const;
  // The value as a decimal number (leading blanks and a sign accepted, the
  // rest after the digits ignored, no number 0), or the default when absent.
  int32_t GetParameter(const char* name, int32_t defaultValue) const;

  // One "name=value" text: leading spaces and NUL bytes are skipped, the
  // name runs to the first "=" and the value to the end; a text without
  // "=" adds nothing.
  void AddParameterText(const char* text, size_t length);
  // The parameters of one packed string, split at each "&" that follows an
  // "=" of the current piece, each piece URL-unescaped when asked.
  void InitFromString(const char* data, int length, bool unescape);
};

// Streams bytes into the reply of a request context.
class CRequestContextWriter : public BWriter {
public:
  // Borrowed.
  explicit CRequestContextWriter(IBRequestContext* context) : m_context(context) {}

  // The length when the send succeeded, 0 otherwise.
  int WriteBytes(const void* data, int count) override;
  ~CRequestContextWriter() override = default;
  WriterType GetWriterType() const override { return communication; }
  const wchar_t* GetWriterID() const override { return L"RCW"; }

private:
  IBRequestContext* m_context;
};
