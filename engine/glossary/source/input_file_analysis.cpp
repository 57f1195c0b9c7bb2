/*
 * Tells from a file's first four bytes whether it is a source or a compiled glossary and fills the
 * attributes with the matching reader. For a source file the reader drives CCompressedFileAnalysis
 * through callbacks, and the collected values are copied over once the read has ended; for a
 * compiled file the reader fills the attributes directly. When the caller gives a list, a decoder
 * is fed the properties on either route and completed after the last one. Path, time and size are
 * set at the end for both routes, before the derived attributes are calculated.
 */
#include "engine/glossary/source/input_file_analysis.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/files/file_times.h"
#include "engine/foundation/files/unicode_services.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"
#include "engine/services/signature/glossary_key_settings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Shifts each byte in from the right, so 01 02 gives 0x0102 = 258. A fifth byte would push the
// first one out of the 32-bit value, so longer values are refused, not cut.
uint32_t Number(const unsigned char* data, uint32_t length) {
  if (length < 1 || length > 4) {
    return 0;
  }
  uint32_t value = 0;
  for (uint32_t i = 0; i < length; ++i) {
    value = (value << 8) | data[i];
  }
  return value;
}

TVO::BaseString<char> Text(const unsigned char* data, uint32_t length) {
  TVO::BaseString<char> text;
  text.assign(reinterpret_cast<const char*>(data), length);
  return text;
}

void Advance(CStackBasedProgressReport* progress, int steps) {
  if (progress != nullptr) {
    progress->AdvanceProgress(steps);
  }
}

// Puts a length byte in front of the key, since the lookup takes a counted record while the
// attributes hold the bare bytes. One byte counts to 255 at most, so longer keys are refused along
// with empty ones.
bool KeyTrusted(const CBufferPointer& key) {
  if (key.GetLength() == 0 || key.GetLength() > 255) {
    return false;
  }
  std::vector<unsigned char> record(1 + key.GetLength());
  record[0] = static_cast<unsigned char>(key.GetLength());
  std::copy(key.Get(), key.Get() + key.GetLength(), record.begin() + 1);
  return TVO::IsTrustedGlossaryKey(record.data(), record.size());
}

}  // namespace

// Lets the read go on whatever the kind. Other kinds are passed over, and a repeated kind
// overwrites the earlier value.
bool CCompressedFileAnalysis::HandleBuildingData(int kind, const unsigned char* data, uint32_t length) {
  if (kind == TVGFormat::kNumberOfWordEntries) {
    m_wordEntries = Number(data, length);
  } else if (kind == TVGFormat::kFromVersion) {
    m_fromVersion = static_cast<int32_t>(Number(data, length));
  }
  return true;
}

// An id without a case here still reaches the decoder below, so the property list is not limited
// to the fields stored. A value may be empty: numbers then become 0, texts become empty and
// charsets keep what they had.
bool CCompressedFileAnalysis::HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length) {
  Advance(m_progress, 1);
  switch (id) {
    case kPropVersionId:
      m_toVersion = static_cast<int32_t>(Number(data, length));
      break;
    case kPropURI:
      m_uri = Text(data, length);
      break;
    case kPropTitle:
      m_title = Text(data, length);
      // A flag of its own, because an empty title also counts as seen.
      m_titleSeen = true;
      break;
    case kPropGlossaryType:
      m_typeFlags = Number(data, length);
      break;
    case kPropTargetCharset:
      if (length > 0) {
        // Takes the last byte, so a one-byte value and a wider big-endian number give the same
        // charset: 55 and 00 00 00 55 in hex are both 'U'.
        m_targetCharset = static_cast<char>(data[length - 1]);
      }
      break;
    case kPropSourceCharset:
      if (length > 0) {
        m_sourceCharset = static_cast<char>(data[length - 1]);
      }
      break;
    case kPropSourceLanguage:
      m_sourceLanguage = static_cast<int32_t>(Number(data, length));
      break;
    case kPropTargetLanguage:
      m_targetLanguage = static_cast<int32_t>(Number(data, length));
      break;
    case kPropMinClientVersion:
      m_minClientVersion = Number(data, length);
      break;
    case kPropDateVersion:
      m_dateVersion = Number(data, length);
      break;
    case kPropNumberOfEntries:
      m_terms = Number(data, length);
      break;
    case kPropMinSubstringMatchLength:
      m_minSubstring = Number(data, length);
      break;
    case kPropMinPrefixMatchLength:
      m_minPrefix = Number(data, length);
      break;
    case kPropPosTable:
      m_posTable = Text(data, length);
      break;
    case kPropRegularExpression:
      m_regularExpression = Text(data, length);
      break;
    case kPropCopyright:
      m_copyright = Text(data, length);
      break;
    default:
      break;
  }
  if (m_decoder != nullptr) {
    m_decoder->SetProperty(id, data, length);
  }
  return true;
}

bool CCompressedFileAnalysis::HandleEndInfoRecord() { return !m_titleSeen; }

bool AnalyzeInputFile(SInputFileBasicProperties& properties, const WString& path, CStackBasedProgressReport* progress,
                      IGlossaryLog* log, GlossaryPropertiesVector* list, bool* publicKeyTrusted) {
  TVO_CRASH_GUARD(guard, L"IFBP::Analyze file=\"%ls\"", path.c_str());
  properties.FilePath = path;
  // Set first, so that a file given up on below is left marked as no glossary.
  properties.InputFileType = SInputFileBasicProperties::kNotGlossary;
  if (publicKeyTrusted != nullptr) {
    *publicKeyTrusted = false;
  }
  if (progress != nullptr) {
    // The compiled route uses 10 of these 20 steps here; the source route takes one per property.
    progress->SetDivisionExtent(20);
  }
  unsigned char stamp[4];
  {
    // The inner block closes the file before a reader opens the same path again.
    std::string narrow;
    std::unique_ptr<IFile> file;
    if (NarrowFilePath(path, narrow)) {
      file = FileEnvironment().Open(narrow, "rb", 0);
    }
    if (!file || file->Read(stamp, 4) != 4) {
      return false;
    }
  }
  BFileTime time;
  if (!BFile::GetFileModificationTime(path, time)) {
    return false;
  }
  long long size = 0;
  UnicodeServices::GetFileSize64(path, size);

  // Clears what an earlier use of the structure may have left; -1 stands for a version or language
  // that the file does not state. A false return above this point leaves these fields as the
  // caller passed them.
  properties.GlossaryTypeFlags = 0;
  properties.DateVersion = 0;
  properties.ToVersionID = -1;
  properties.SourceCharset = properties.TargetCharset = 0;
  properties.SourceLanguageIndex = properties.TargetLanguageIndex = -1;
  properties.MinClientVersion = 0;
  properties.ShortRecordForms = false;
  properties.NumberOfWordEntries = 0;
  properties.NumberOfTerms = 0;
  properties.MinSubStringMatchLength = properties.MinPrefixMatchLength = 0;
  properties.PartOfSpeechTable.clear();
  properties.RegularExpression.clear();
  properties.CopyrightMessage.clear();

  // Declared before the decoder that is built on it, so it is destroyed after it.
  CIgnorantGlossaryPropertyFilesExtractor extractor;
  std::optional<CBinaryGlossaryPropertiesDecoder> decoder;
  if (list != nullptr) {
    decoder.emplace(*list, extractor, CBinaryGlossaryPropertiesDecoder::kRaw);
    decoder->SetGlossaryLog(log);
  }

  // The stamp is big-endian. The casts come before the shifts because a byte of 0x80 or more
  // shifted by 24 does not fit a signed int.
  const uint32_t kind = (uint32_t(stamp[0]) << 24) | (uint32_t(stamp[1]) << 16) | (uint32_t(stamp[2]) << 8) | stamp[3];
  if (TVDFormat::IsKnownStamp(kind)) {
    // Set before the reader is built, so the type can still be read when the reader throws.
    properties.InputFileType = SInputFileBasicProperties::kCompiledGlossary;
    CTVDFileInterpreter reader(path, progress);
    reader.SetGlossaryLog(log);
    Advance(progress, 5);
    reader.ReadGlossaryPropertyOffsets();
    Advance(progress, 5);
    reader.ReadRawAttributes(properties);
    if (decoder) {
      CBufferPointer bytes;
      for (int id = 0; id < reader.GetNumberOfGlossaryProperties(); ++id) {
        reader.GetGlossaryPropertyBufferByIndex(id, bytes);
        // The index serves as the property id, and an empty buffer is taken to mean that the
        // property is absent.
        if (bytes.GetLength() > 0) {
          decoder->SetProperty(id, bytes.Get(), bytes.GetLength());
        }
      }
      decoder->Complete();
    }
    if (publicKeyTrusted != nullptr) {
      *publicKeyTrusted = KeyTrusted(properties.PublicKey);
    }
  } else if (kind == TVGFormat::kStampVersion0 || kind == TVGFormat::kStampVersion1 ||
             kind == TVGFormat::kStampVersion2) {
    properties.InputFileType = SInputFileBasicProperties::kSourceGlossary;
    CCompressedFileAnalysis analysis(progress);
    if (decoder) {
      analysis.SetGlossaryPropertiesDecoder(&*decoder);
    }
    // The constructor already checks header and signature, so a file that does not verify throws
    // before a record is read.
    CTVGFileInterpreter reader(path);
    reader.SetGlossaryLog(log);
    // Returns at the end record, or earlier when the analysis has its title and meets the end of
    // the information.
    reader.Read(analysis);
    if (decoder) {
      decoder->Complete();
    }
    // Taken after Read, because a record may replace the header's key while the file is read.
    properties.PublicKey = reader.GetPublicKey();
    if (publicKeyTrusted != nullptr) {
      *publicKeyTrusted = reader.IsPublicKeyTrusted();
    }
    properties.FromVersionID = analysis.GetFromVersionID();
    properties.ToVersionID = analysis.GetToVersionID();
    properties.DateVersion = analysis.GetDateVersion();
    properties.GlossaryURI = analysis.GetURI();
    properties.Title = analysis.GetTitle();
    properties.GlossaryTypeFlags = analysis.GetGlossaryTypeFlags();
    properties.SourceCharset = analysis.GetSourceCharset();
    properties.TargetCharset = analysis.GetTargetCharset();
    properties.SourceLanguageIndex = analysis.GetSourceLanguage();
    properties.TargetLanguageIndex = analysis.GetTargetLanguage();
    properties.MinClientVersion = analysis.GetMinClientVersion();
    properties.NumberOfWordEntries = analysis.GetNumberOfWordEntries();
    properties.NumberOfTerms = analysis.GetNumberOfTerms();
    properties.PartOfSpeechTable = analysis.GetPartOfSpeechTable();
    properties.MinSubStringMatchLength = analysis.GetMinSubStringMatchLength();
    properties.MinPrefixMatchLength = analysis.GetMinPrefixMatchLength();
    properties.RegularExpression = analysis.GetRegularExpression();
    properties.CopyrightMessage = analysis.GetCopyrightMessage();
  } else {
    // By now the attributes have been cleared, and the type is still kNotGlossary.
    return false;
  }
  // The compiled reader fills these from its own look at the file; the
  // analysis's look decides.
  properties.FilePath = path;
  properties.FileTime = time.GetTime();
  properties.FileSize = static_cast<uint64_t>(size);
  // Runs last, once either branch has filled the raw fields.
  properties.CalculateComplexAttributes();
  return true;
}
