#include "engine/glossary/search/glossary_files.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/source/glossary_icons.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

constexpr int kIconProperty = 11;
constexpr int kSecondIconProperty = 36;

bool IsIconExtension(const wchar_t* extension) {
  if (extension == nullptr || std::wcslen(extension) != 4) {
    return false;
  }
  const wchar_t* expected = L".ico";
  for (int i = 0; i < 4; ++i) {
    if (std::towlower(static_cast<wint_t>(extension[i])) != static_cast<wint_t>(expected[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool CFileToBufferPropertyExtractor::ExtractPropertyAsFile(int id, const wchar_t* kind, const wchar_t* extensionOrName,
                                                           const unsigned char* data, uint32_t length,
                                                           TVO::BaseString<wchar_t>& value) {
  (void)kind;
  (void)value;
  m_extension.clear();
  if (extensionOrName != nullptr) {
    ConvertTextFormat(extensionOrName, static_cast<uint32_t>(std::wcslen(extensionOrName)), 65001, m_extension);
  }
  if ((id == kIconProperty || id == kSecondIconProperty) && IsIconExtension(extensionOrName) && data != nullptr) {
    BufferReader reader(data, static_cast<int>(length));
    CDynamicBufferWriter writer;
    bool converted = false;
    try {
      converted = length <= INT32_MAX && icons::ConvertIcon8To24(reader, writer);
    } catch (...) {
      converted = false;
    }
    if (converted) {
      m_buffer.Assign(writer.GetBuffer(), writer.GetPosition());
      m_extracted = true;
      return true;
    }
  }
  if (length == 0 || data == nullptr) {
    m_buffer.Clear();
  } else {
    m_buffer.Assign(data, length);
  }
  m_extracted = true;
  return true;
}

void CGlossarySearch::ExtractEmbeddedFiles() {
  std::unique_ptr<BRandomAccessReader64> records(CreateTableReader(kEmbeddedFileRecordsTable));
  const uint64_t count =
      CTVDEmbeddedFileExtractor::GetNumberOfEmbeddedFiles(records != nullptr ? records->GetSize() : 0, 4);
  if (count == 0) {
    return;
  }
  CTVDEmbeddedFileExtractor extractor(this);
  for (uint64_t i = 0; i < count && i <= INT32_MAX; ++i) {
    if (extractor.ReadFileEntry(static_cast<int32_t>(i))) {
      // The extractor checks the name and the entry and writes only where
      // the file callback says.
      TVO::BaseString<wchar_t> link;
      extractor.DispatchFile(link);
    }
  }
}

bool CGlossarySearch::ExtractFileToBuffer(ExtractedFileType type, int index, CBufferPointer& file,
                                          TVO::BaseString<char>& extension) {
  bool ok = false;
  if (type == kExtractedEmbeddedFile) {
    CTVDEmbeddedFileExtractor extractor(this);
    if (extractor.ReadFileEntry(index)) {
      const char* name = extractor.GetFileName();
      const char* dot = std::strchr(name, '.');
      extension = dot != nullptr ? TVO::BaseString<char>(dot) : TVO::BaseString<char>();
      ok = extractor.ReadFileToBuffer(file);
    }
  } else if (type == kExtractedPropertyFile) {
    CFileToBufferPropertyExtractor extractor(file, extension);
    GlossaryPropertiesVector properties;
    CBinaryGlossaryPropertiesDecoder decoder(properties, extractor, CBinaryGlossaryPropertiesDecoder::kRaw);
    CBufferPointer bytes;
    GetBinaryGlossaryPropertyBufferByIndex(index, bytes);
    // An absent property is no file.
    if (bytes.GetLength() > 0) {
      try {
        decoder.SetProperty(index, bytes.Get(), bytes.GetLength());
        ok = extractor.IsExtracted();
      } catch (BString* failure) {
        delete failure;
      } catch (BWString* failure) {
        delete failure;
      }
    }
  }
  if (!ok) {
    file.Clear();
    extension.clear();
  }
  return ok;
}
