#pragma once
// Turns raw glossary property records (an id and its bytes), one at a time
// and in file order, into named text values: numbers as decimal or
// hexadecimal text, languages and charsets as numbers or names, embedded
// files handed to an extractor, texts converted from the glossary's code
// page. On the way it learns the glossary's code pages and the charset of
// its definitions.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/tvd/glossary_log.h"

#include <cstdint>
#include <vector>

// Warning codes and texts.
inline constexpr int32_t kGlossaryWarningUnknownProperty = 4001;
inline constexpr int32_t kGlossaryWarningBadCharsetLength = 4003;
inline constexpr int32_t kGlossaryWarningBadNumberLength = 4004;
inline constexpr int32_t kGlossaryWarningBadBrowseEnableLength = 4005;
// A manual's file name that could leave the extraction folder.
inline constexpr int32_t kGlossaryWarningUnsafeFileName = 4006;

namespace GlossaryPropertyMessages {
inline constexpr const wchar_t kUnknownProperty[] = L"Unknown glossary property id = ";
inline constexpr const wchar_t kBadCharsetLength[] = L"Bad length of character set definition";
inline constexpr const wchar_t kBadNumberLength[] = L"Bad length of numeric data: %d";
inline constexpr const wchar_t kBadBrowseEnableLength[] = L"Bad browse-enable field length: %d";
inline constexpr const wchar_t kUnsafeFileName[] = L"Unsafe file name of an embedded glossary file: ";
inline constexpr const wchar_t kInvalidCharsetIndex[] = L"Invalid character set index: %d";
inline constexpr const wchar_t kNoLogForWarnings[] = L"Error: no log for warnings";
inline constexpr const wchar_t kDateVersion[] = L"Glossary date version: %02d/%02d/%04d %02d:%02d:%02d";
inline constexpr const wchar_t kDateVersionUnknown[] = L"Glossary date version - cannot extract date!";
}  // namespace GlossaryPropertyMessages

// Radices of the dotted client version (property 37): 6123 reads 6.1.23.
inline constexpr int GAPS_FOR_CLIENT_VER[2] = {100, 10};

// Stores an embedded file found among the properties.
class IGlossaryPropertyFilesExtractor {
public:
  virtual ~IGlossaryPropertyFilesExtractor() = default;
  // True when the file was taken and value was set to the text to list.
  virtual bool ExtractPropertyAsFile(int id, const wchar_t* kind, const wchar_t* extensionOrName,
                                     const unsigned char* data, uint32_t length,
                                     TVO::BaseString<wchar_t>& value) = 0;
};

// Declines every file.
class CIgnorantGlossaryPropertyFilesExtractor : public IGlossaryPropertyFilesExtractor {
public:
  bool ExtractPropertyAsFile(int, const wchar_t*, const wchar_t*, const unsigned char*, uint32_t,
                             TVO::BaseString<wchar_t>&) override {
    return false;
  }
};

struct SBinaryGlossaryProperty {
  int32_t id = 0;
  CBufferPointer bytes;
};

class CBinaryGlossPropsKeeper {
public:
  void Add(int32_t id, const unsigned char* data, uint32_t length) {
    properties.push_back({id, CBufferPointer(data, length)});
  }
  std::vector<SBinaryGlossaryProperty> properties;
};

class CBinaryGlossaryPropertiesDecoder {
public:
  enum DecoderTarget : int32_t { kRaw = 0, kReadable = 1 };
  using WString = TVO::BaseString<wchar_t>;

  CBinaryGlossaryPropertiesDecoder(GlossaryPropertiesVector& out, IGlossaryPropertyFilesExtractor& extractor,
                                   DecoderTarget target);
  virtual ~CBinaryGlossaryPropertiesDecoder() = default;

  // Not owned; warnings without a log throw a heap BWString*.
  void SetGlossaryLog(IGlossaryLog* log) { m_log = log; }
  // With attributes, texts are converted at once with their TargetCodePage.
  void SetAttributes(const SCommonDictionaryAttributes* attributes) { m_attributes = attributes; }

  // Decodes one property; throws a heap BWString* for an invalid charset
  // letter of a glossary that is not UTF-8.
  void SetProperty(int id, const unsigned char* data, uint32_t length);
  // Appends the kept text properties; called once after the last SetProperty.
  void Complete();

  uint32_t GetSourceCodePage() const { return m_sourceCodePage; }
  uint32_t GetTargetCodePage() const { return m_targetCodePage; }
  uint8_t GetSourceWinCharset() const { return m_sourceWinCharset; }
  const CWinCSMultiByteGuide& GetDefinitionMBGuide() const { return m_definitionGuide; }
  bool IsUtf8() const { return m_utf8; }

  static void AddPublicKeyProperty(const CBufferPointer& key, GlossaryPropertiesVector& out);
  static void WriteDecUInt(uint32_t value, TVO::BaseString<char>& out);
  static void WriteDecUInt(uint32_t value, WString& out);
  static void WriteHexUInt(uint32_t value, TVO::BaseString<char>& out);
  static void WriteHexUInt(uint32_t value, WString& out);
  static void GetReadableVersionDisplay(uint32_t value, const int radices[2], WString& out);
  static void GuessImageFileExtension(const unsigned char* data, uint32_t length, const wchar_t* defaultExtension,
                                     WString& out);
  // The big-endian value of 1 to 4 bytes; another length warns 4004 and gives 0.
  uint32_t ReadLong(const unsigned char* data, uint32_t length);

private:
  void Warn(int32_t code, const WString& text);
  void Append(const TVO::BaseString<char>& tag, const WString& value);
  void ReadCharsetValue(const unsigned char* data, uint32_t length, WString& text, uint8_t& winCharset,
                        uint32_t& codePage);
  void LanguageValue(int id, const unsigned char* data, uint32_t length, WString& value);
  bool ExtractFile(int id, const wchar_t* kind, const wchar_t* extensionOrName, const unsigned char* data,
                   uint32_t length, WString& value);
  void ReportDateVersion(const unsigned char* data, uint32_t length);

  GlossaryPropertiesVector& m_out;
  IGlossaryLog* m_log = nullptr;
  CBinaryGlossPropsKeeper m_keeper;
  IGlossaryPropertyFilesExtractor& m_extractor;
  uint32_t m_sourceCodePage = 0;
  uint32_t m_targetCodePage = 0;
  uint8_t m_sourceWinCharset = 0;
  CWinCSMultiByteGuide m_definitionGuide{1};
  bool m_utf8 = false;
  DecoderTarget m_target;
  const SCommonDictionaryAttributes* m_attributes = nullptr;
};

inline uint32_t GetSourceCodePage_wrap(const CBinaryGlossaryPropertiesDecoder& decoder) {
  return decoder.GetSourceCodePage();
}
