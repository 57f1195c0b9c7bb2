/*
 * Decodes glossary property records into tagged text and tracks the code pages they imply.
 * SetProperty looks up the tag, picks a value form by id and appends one entry; numbers pass
 * through ReadLong, languages and charsets also update the code page members, and embedded files
 * go to the extractor. Plain texts wait in m_keeper until Complete, unless attributes already
 * supply a code page, because a later record may still change the target code page. The order of
 * records therefore matters: an explicit charset overrides a language's default, and the UTF-8
 * flag overrides both.
 */
#include "engine/glossary/properties/glossary_properties_decoder.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/string_classes.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <string>

namespace {

using WString = TVO::BaseString<wchar_t>;

// Property ids with a value form of their own.
enum : int {
  kIdSourceLanguage = 7,
  kIdTargetLanguage = 8,
  kIdBrowseEnable = 10,
  kIdIcon = 11,
  kIdTypeFlags = 17,
  kIdDateVersion = 18,
  kIdSourceCharset = 26,
  kIdTargetCharset = 27,
  kIdIcon2 = 36,
  kIdMinClientVersion = 37,
  kIdConjugation = 60,
  kIdTemplate = 63,
  kIdPropertySheet = 64,
  kIdManual = 65,
  kIdTemplateAddOn = 69,
};

constexpr uint32_t kUtf8Flag = 0x8000;
constexpr uint32_t kCaseSensitiveFlag = 0x1000;
constexpr uint8_t kUtf8WinCharset = 253;
constexpr const char kCaseSensitiveTag[] = "tvo:CaseSensitive";
constexpr const char kPublicKeyTag[] = "tvo:PublicKey";
constexpr const wchar_t kYes[] = L"Yes";
constexpr const wchar_t kNo[] = L"No";
constexpr const wchar_t kDefaultCharsetText[] = L"Default";

// Widens byte by byte without a code page, which suits ASCII tags and digits. The step through
// unsigned char keeps bytes from 0x80 up in the range 0x80 to 0xFF where char is signed, instead
// of sign-extending them.
WString Widen(const char* text) {
  WString out;
  for (; *text != '\0'; ++text) {
    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*text)));
  }
  return out;
}

// The format must take exactly one int, and the result must fit 128 wide characters with its
// terminator.
WString Format(const wchar_t* format, int value) {
  wchar_t text[128];
  swprintf(text, sizeof text / sizeof text[0], format, value);
  return WString(text);
}

WString Converted(const unsigned char* data, uint32_t length, uint32_t codePage) {
  WString out;
  ConvertTextFormat(reinterpret_cast<const char*>(data), length, codePage, out);
  return out;
}

}  // namespace

CBinaryGlossaryPropertiesDecoder::CBinaryGlossaryPropertiesDecoder(GlossaryPropertiesVector& out,
                                                                   IGlossaryPropertyFilesExtractor& extractor,
                                                                   DecoderTarget target)
    : m_out(out), m_extractor(extractor), m_target(target) {}

// A missing log turns a warning into an exception, so without one a malformed record ends the
// decoding instead of being noted and passed over.
void CBinaryGlossaryPropertiesDecoder::Warn(int32_t code, const WString& text) {
  if (m_log == nullptr) {
    throw new BWString(GlossaryPropertyMessages::kNoLogForWarnings);
  }
  BSTRKeeper counted(SysAllocStringLen(text.c_str(), static_cast<uint32_t>(text.size())));
  m_log->AddWarning(code, counted.Get());
}

void CBinaryGlossaryPropertiesDecoder::Append(const TVO::BaseString<char>& tag, const WString& value) {
  m_out.push_back({Widen(tag.c_str()), value});
}

// A caller can't tell the 0 of a bad length from a stored 0, so such a record is still listed,
// with the value 0.
uint32_t CBinaryGlossaryPropertiesDecoder::ReadLong(const unsigned char* data, uint32_t length) {
  if (length < 1 || length > 4) {
    Warn(kGlossaryWarningBadNumberLength,
         Format(GlossaryPropertyMessages::kBadNumberLength, static_cast<int>(length)));
    return 0;
  }
  return static_cast<uint32_t>(GetBeN(data, static_cast<int>(length)));
}

void CBinaryGlossaryPropertiesDecoder::WriteDecUInt(uint32_t value, TVO::BaseString<char>& out) {
  char text[16];
  snprintf(text, sizeof text, "%d", static_cast<int>(value));
  out = text;
}

void CBinaryGlossaryPropertiesDecoder::WriteDecUInt(uint32_t value, WString& out) {
  TVO::BaseString<char> narrow;
  WriteDecUInt(value, narrow);
  out = Widen(narrow.c_str());
}

// Pads to eight lower-case digits, so 0x1234 gives 00001234; a uint32_t never needs more than
// eight.
void CBinaryGlossaryPropertiesDecoder::WriteHexUInt(uint32_t value, TVO::BaseString<char>& out) {
  char text[16];
  snprintf(text, sizeof text, "%08x", value);
  out.assign(text, 8);
}

void CBinaryGlossaryPropertiesDecoder::WriteHexUInt(uint32_t value, WString& out) {
  TVO::BaseString<char> narrow;
  WriteHexUInt(value, narrow);
  out = Widen(narrow.c_str());
}

// Splits the number from the right: radices[0] bounds the last part and radices[1] the middle one.
// With {100, 10}, 12345 gives 12345 % 100 = 45, then 123 % 10 = 3, then 12, so 12.3.45. A radix of
// 0 or less counts as 1, which avoids a division by zero.
void CBinaryGlossaryPropertiesDecoder::GetReadableVersionDisplay(uint32_t value, const int radices[2], WString& out) {
  const uint32_t r0 = radices[0] > 0 ? static_cast<uint32_t>(radices[0]) : 1;
  const uint32_t r1 = radices[1] > 0 ? static_cast<uint32_t>(radices[1]) : 1;
  wchar_t text[64];
  swprintf(text, sizeof text / sizeof text[0], L"%d.%d.%d", static_cast<int>(value / r0 / r1),
           static_cast<int>((value / r0) % r1), static_cast<int>(value % r0));
  out = text;
}

// Looks only at the leading signature bytes, and tests the length first so that short data is
// never read past its end. The data must be longer than the signature: three bytes "GIF" alone get
// the default extension. JPEG data is recognized only when its fourth byte is 0xE0.
void CBinaryGlossaryPropertiesDecoder::GuessImageFileExtension(const unsigned char* data, uint32_t length,
                                                               const wchar_t* defaultExtension, WString& out) {
  if (length > 3 && data[0] == 0x47 && data[1] == 0x49 && data[2] == 0x46) {
    out = L".gif";
  } else if (length > 4 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && data[3] == 0xE0) {
    out = L".jpg";
  } else {
    out = defaultExtension;
  }
}

void CBinaryGlossaryPropertiesDecoder::AddPublicKeyProperty(const CBufferPointer& key,
                                                            GlossaryPropertiesVector& out) {
  WString hex;
  GetHexStringFromBuffer(key.Get(), static_cast<int>(key.GetLength()), hex);
  out.push_back({Widen(kPublicKeyTag), hex});
}

// Turns a charset letter into an index, 'A' being 0 and 'B' 1. With a length other than 1 it
// returns before touching winCharset and codePage, so callers must pass in their current values to
// keep them.
void CBinaryGlossaryPropertiesDecoder::ReadCharsetValue(const unsigned char* data, uint32_t length, WString& text,
                                                        uint8_t& winCharset, uint32_t& codePage) {
  if (length != 1) {
    Warn(kGlossaryWarningBadCharsetLength, GlossaryPropertyMessages::kBadCharsetLength);
    text = kDefaultCharsetText;
    return;
  }
  const int index = static_cast<int>(data[0]) - 'A';
  const char* name = GetCharsetNameByIndex(index);
  if (name == nullptr) {
    if (!m_utf8) {
      throw new BWString(Format(GlossaryPropertyMessages::kInvalidCharsetIndex, index).c_str());
    }
    // Only the listed name falls back to index 1; winCharset below still comes from the original
    // index, and the callers discard it for a UTF-8 glossary.
    name = GetCharsetNameByIndex(1);
  }
  winCharset = static_cast<uint8_t>(GetWindowsCharsetByIndex(index));
  // Index 0 is the default charset and says nothing definite, so it fills in a code page only
  // where none is known. Any other letter replaces what a language set earlier.
  if (!m_utf8 && (index != 0 || codePage == 0)) {
    codePage = CStoCP(winCharset);
  }
  if (m_target == kRaw) {
    // The raw form lists the stored byte, not the index: 'B' reads 66, not 1.
    WriteDecUInt(data[0], text);
  } else {
    text = Widen(name);
  }
}

// Derives a code page in steps, from language to its default charset index, to the Windows
// charset, to the code page. It is only a fallback: a code page that is already set, by a charset
// letter or the UTF-8 flag, stays. For the target language the charset of the definitions is set
// along with the code page.
void CBinaryGlossaryPropertiesDecoder::LanguageValue(int id, const unsigned char* data, uint32_t length,
                                                     WString& value) {
  const int index = static_cast<int>(ReadLong(data, length));
  if (m_target == kRaw) {
    WriteDecUInt(static_cast<uint32_t>(index), value);
  } else {
    value = TargetLanguage::GetName(index);
  }
  const auto winCharset = static_cast<uint32_t>(GetWindowsCharsetByIndex(GetDefaultCharsetIndexByLanguage(index)));
  if (id == kIdSourceLanguage) {
    if (m_sourceCodePage == 0) {
      m_sourceCodePage = CStoCP(winCharset);
    }
  } else if (m_targetCodePage == 0) {
    m_targetCodePage = CStoCP(winCharset);
    m_definitionGuide.SetCharset(static_cast<unsigned char>(winCharset));
  }
}

bool CBinaryGlossaryPropertiesDecoder::ExtractFile(int id, const wchar_t* kind, const wchar_t* extensionOrName,
                                                   const unsigned char* data, uint32_t length, WString& value) {
  return m_extractor.ExtractPropertyAsFile(id, kind, extensionOrName, data, length, value);
}

// Purely informational, so a missing log makes it return quietly where Warn would throw.
void CBinaryGlossaryPropertiesDecoder::ReportDateVersion(const unsigned char* data, uint32_t length) {
  if (m_log == nullptr) {
    return;
  }
  const uint32_t v = static_cast<uint32_t>(GetBeN(data, static_cast<int>(std::min<uint32_t>(length, 4))));
  // The stored unit is 1/1024 of an hour: 2048 gives 2048 * 3600 / 1024 = 7200 seconds.
  // Calculating in double keeps the product from overflowing 32 bits.
  const auto seconds = static_cast<time_t>(static_cast<double>(v) * 3600.0 / 1024.0);
  struct tm parts {};
  if (localtime_r(&seconds, &parts) == nullptr) {
    m_log->AddInformation(GlossaryPropertyMessages::kDateVersionUnknown);
    return;
  }
  wchar_t text[128];
  // struct tm counts months from 0 and years from 1900, hence the two additions. The time shown is
  // local time.
  swprintf(text, sizeof text / sizeof text[0], GlossaryPropertyMessages::kDateVersion, parts.tm_mday,
           parts.tm_mon + 1, parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  m_log->AddInformation(text);
}

void CBinaryGlossaryPropertiesDecoder::SetProperty(int id, const unsigned char* data, uint32_t length) {
  TVO_CRASH_GUARD(guard, L"BGPD::SP id=%d", id);
  // Later branches read data[0] without another check and rely on this one.
  if (length == 0 || data == nullptr) {
    return;
  }
  TVO::BaseString<char> tag;
  // The range test must come before the cast, or id 65537 would wrap to 1 and be decoded as
  // another property. Ids without a tag never reach the output: the date version goes to the log,
  // 28 to 30 are dropped silently and the others give a warning.
  if (id < 0 || id > 0xFFFF || !ConvertGeneralInfoID2XML(static_cast<uint16_t>(id), tag)) {
    if (id == kIdDateVersion) {
      ReportDateVersion(data, length);
    } else if (id < 28 || id > 30) {
      Warn(kGlossaryWarningUnknownProperty, GlossaryPropertyMessages::kUnknownProperty + std::to_wstring(id));
    }
    return;
  }
  WString value;
  switch (id) {
    case 5:
    case 21:
    case 34:
      WriteHexUInt(ReadLong(data, length), value);
      break;
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 19:
    case 20:
    case 51:
    case 67:
    case 68:
      WriteDecUInt(ReadLong(data, length), value);
      break;
    case kIdSourceLanguage:
    case kIdTargetLanguage:
      LanguageValue(id, data, length, value);
      break;
    case kIdBrowseEnable: {
      bool yes = false;
      if (length == 1) {
        yes = data[0] != 0;
      } else {
        // A wrong length is reported, yet the property is still listed, as 0 or No.
        Warn(kGlossaryWarningBadBrowseEnableLength,
             Format(GlossaryPropertyMessages::kBadBrowseEnableLength, static_cast<int>(length)));
      }
      value = m_target == kRaw ? (yes ? L"1" : L"0") : (yes ? kYes : kNo);
      break;
    }
    case kIdIcon: {
      WString extension;
      GuessImageFileExtension(data, length, L".ico", extension);
      // A declined file returns before Append, so no entry with an empty value is listed. The
      // other embedded files follow the same rule.
      if (!ExtractFile(id, L"glossary_icon", extension.c_str(), data, length, value)) return;
      break;
    }
    case kIdTypeFlags: {
      const uint32_t flags = ReadLong(data, length);
      m_utf8 = (flags & kUtf8Flag) != 0;
      if (m_utf8) {
        // Overwrites what earlier records set. Languages that follow find a nonzero code page and
        // charset letters skip theirs while m_utf8 is set, so UTF-8 holds whichever of these
        // records comes first.
        m_sourceCodePage = m_targetCodePage = kUtf8CodePage;
        m_sourceWinCharset = kUtf8WinCharset;
        m_definitionGuide.SetCharset(kUtf8WinCharset);
      }
      if (m_target == kRaw) {
        WriteDecUInt(flags, value);
      } else {
        // The readable form lists two entries for this one record: the case-sensitivity word
        // first, then the flags under their own tag.
        Append(kCaseSensitiveTag, (flags & kCaseSensitiveFlag) != 0 ? kYes : kNo);
        WriteHexUInt(flags, value);
      }
      break;
    }
    case kIdSourceCharset: {
      // Starts from the current charset, so a record of bad length writes the same value back.
      uint8_t charset = m_sourceWinCharset;
      ReadCharsetValue(data, length, value, charset, m_sourceCodePage);
      if (!m_utf8) m_sourceWinCharset = charset;
      break;
    }
    case kIdTargetCharset: {
      // The target charset has no member of its own; it is kept in the definition guide, which
      // also serves readers of the definitions.
      uint8_t charset = m_definitionGuide.GetCharset();
      ReadCharsetValue(data, length, value, charset, m_targetCodePage);
      if (!m_utf8) m_definitionGuide.SetCharset(charset);
      break;
    }
    case kIdIcon2:
      if (!ExtractFile(id, L"glossary_icon2", L".ico", data, length, value)) return;
      break;
    case kIdMinClientVersion:
      GetReadableVersionDisplay(ReadLong(data, length), GAPS_FOR_CLIENT_VER, value);
      break;
    case kIdConjugation:
      if (!ExtractFile(id, L"conj_instructions", L".conj", data, length, value)) return;
      break;
    case kIdTemplate:
      if (!ExtractFile(id, L"template", L".xsl", data, length, value)) return;
      break;
    case kIdPropertySheet:
      if (!ExtractFile(id, L"property_sheet", L".xsl", data, length, value)) return;
      break;
    case kIdManual: {
      // A file name ending with a 0 byte, then the file's bytes.
      uint32_t nameLength = 0;
      while (nameLength < length && data[nameLength] != 0) ++nameLength;
      // Steps over the 0 byte only if there is one. For "manual.pdf", a 0 byte and "%PDF",
      // nameLength is 10, skip is 11 and 4 of the 15 bytes remain. Without a 0 byte the whole
      // record is the name and the file is empty, so length - skip can't wrap below zero.
      const uint32_t skip = nameLength < length ? nameLength + 1 : nameLength;
      const WString name = Converted(data, nameLength, 0);
      // The name comes from the file: it must not lead out of the folder the
      // extractor writes into.
      if (!IsSafeFileName(name)) {
        Warn(kGlossaryWarningUnsafeFileName, GlossaryPropertyMessages::kUnsafeFileName + name);
        return;
      }
      if (!ExtractFile(id, L"glossary_manual", name.c_str(), data + skip, length - skip, value)) return;
      break;
    }
    case kIdTemplateAddOn:
      if (!ExtractFile(id, L"template_addon", L".htm", data, length, value)) return;
      break;
    // The remaining tagged ids are texts. Without attributes their bytes are stored and nothing is
    // appended yet, which puts these texts after all other entries in the output.
    default:
      if (m_attributes != nullptr) {
        value = Converted(data, length, static_cast<uint32_t>(m_attributes->TargetCodePage));
      } else {
        m_keeper.Add(id, data, length);
        return;
      }
      break;
  }
  Append(tag, value);
}

// Converts the stored texts, in the order they arrived, with the target code page as it stands
// after the last record. The stored list isn't emptied, so a second call would append every text
// again.
void CBinaryGlossaryPropertiesDecoder::Complete() {
  TVO_CRASH_GUARD(guard, L"BGPD::Complete()");
  for (const SBinaryGlossaryProperty& property : m_keeper.properties) {
    TVO::BaseString<char> tag;
    // The cast loses nothing, because SetProperty stores only ids it has already checked to be
    // within 16 bits.
    if (!ConvertGeneralInfoID2XML(static_cast<uint16_t>(property.id), tag)) continue;
    Append(tag, Converted(property.bytes.Get(), property.bytes.GetLength(), m_targetCodePage));
  }
}
