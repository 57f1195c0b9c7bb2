/*
 * Gets files out of a glossary and walks through its definitions. Embedded files are either all
 * sent to the file callback or read singly into a buffer; files held in properties reach the
 * buffer through CFileToBufferPropertyExtractor, which the properties decoder calls while it
 * decodes. Dump is separate: it follows the table of definition offsets and adds each definition
 * to a result. The table readers and lookup sizes of CGlossarySearch serve both jobs.
 */
#include "engine/glossary/search/glossary_files.h"
#include "engine/foundation/strings/thrown_text.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/table_readers.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/source/glossary_icons.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

constexpr int kIconProperty = 11;
constexpr int kSecondIconProperty = 36;

// The dot belongs to the extension and the length must be exactly 4: ".ICO" matches, "ico" and
// ".icon" do not.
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

// Takes the file into the buffer instead of writing it out, and leaves value untouched. Icons of
// the two icon properties are converted first; if that fails, the original bytes are kept, so a
// failed conversion does not lose the file.
bool CFileToBufferPropertyExtractor::ExtractPropertyAsFile(int id, const wchar_t* kind, const wchar_t* extensionOrName,
                                                           const unsigned char* data, uint32_t length,
                                                           TVO::BaseString<wchar_t>& value) {
  (void)kind;
  (void)value;
  // Cleared first, so that a null name leaves an empty extension and not that of an earlier file.
  m_extension.clear();
  if (extensionOrName != nullptr) {
    ConvertTextFormat(extensionOrName, static_cast<uint32_t>(std::wcslen(extensionOrName)), kUtf8CodePage, m_extension);
  }
  if ((id == kIconProperty || id == kSecondIconProperty) && IsIconExtension(extensionOrName) && data != nullptr) {
    BufferReader reader(data, static_cast<int>(length));
    CDynamicBufferWriter writer;
    bool converted = false;
    try {
      // The length is tested first, so data too long for the reader's int never reaches the
      // converter and is copied as it is.
      converted = length <= INT32_MAX && icons::ConvertIcon8To24(reader, writer);
    } catch (...) {
      // An exception counts as a failed conversion and must not leave this method, since the raw
      // copy below still has to run.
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
  // Set for empty data too: an empty file is extracted, with an empty buffer.
  m_extracted = true;
  return true;
}

void CGlossarySearch::ExtractEmbeddedFiles() {
  std::unique_ptr<BRandomAccessReader64> records(CreateTableReader(kEmbeddedFileRecordsTable));
  // A missing table is treated as one of size 0.
  const uint64_t count =
      CTVDEmbeddedFileExtractor::GetNumberOfEmbeddedFiles(records != nullptr ? records->GetSize() : 0, 4);
  if (count == 0) {
    return;
  }
  CTVDEmbeddedFileExtractor extractor(this);
  // Entry numbers are passed as int32_t, so the loop ends before the cast could overflow. An entry
  // that cannot be read is skipped and the rest still follow.
  for (uint64_t i = 0; i < count && i <= INT32_MAX; ++i) {
    if (extractor.ReadFileEntry(static_cast<int32_t>(i))) {
      // The extractor checks the name and the entry and writes only where
      // the file callback says.
      TVO::BaseString<wchar_t> link;
      extractor.DispatchFile(link);
    }
  }
}

// The index is an entry number for embedded files and a property number for property files. On
// failure, or for another type, both outputs are emptied.
bool CGlossarySearch::ExtractFileToBuffer(IBSInternalFileCallback::ExtractedFileType type, int index, CBufferPointer& file,
                                          TVO::BaseString<char>& extension) {
  bool ok = false;
  if (type == IBSInternalFileCallback::kExtractedEmbeddedFile) {
    CTVDEmbeddedFileExtractor extractor(this);
    if (extractor.ReadFileEntry(index)) {
      const char* name = extractor.GetFileName();
      // The extension starts at the first dot and includes it, so "a.b.c" gives ".b.c"; a name
      // without a dot gives an empty one.
      const char* dot = std::strchr(name, '.');
      extension = dot != nullptr ? TVO::BaseString<char>(dot) : TVO::BaseString<char>();
      ok = extractor.ReadFileToBuffer(file);
    }
  } else if (type == IBSInternalFileCallback::kExtractedPropertyFile) {
    CFileToBufferPropertyExtractor extractor(file, extension);
    GlossaryPropertiesVector properties;
    CBinaryGlossaryPropertiesDecoder decoder(properties, extractor, CBinaryGlossaryPropertiesDecoder::kRaw);
    CBufferPointer bytes;
    GetBinaryGlossaryPropertyBufferByIndex(index, bytes);
    // An absent property is no file.
    if (bytes.GetLength() > 0) {
      try {
        // The decoder calls the extractor back during this call, so IsExtracted has its answer
        // only afterwards. A property that is not a file leaves it false.
        decoder.SetProperty(index, bytes.Get(), bytes.GetLength());
        ok = extractor.IsExtracted();
      } catch (...) {
        // The exception is taken here and ok is still false, so the caller sees a plain failure.
        TakeThrownText();
      }
    }
  }
  // A failed read may have filled part of the outputs, so they are cleared before returning.
  if (!ok) {
    file.Clear();
    extension.clear();
  }
  return ok;
}

// Returns 0 at the end, and also when the table is missing or an offset is cut short. A negative
// answer from the controller or a record read stops the walk and is passed on.
int CGlossarySearch::Dump(IBGlossaryInstallationController* controller, BXMLResult& result) {
  std::unique_ptr<BRandomAccessReader64> index(CreateTableReader(kTranslationOffsetsTable));
  if (index == nullptr) {
    return 0;
  }
  // One offset into the definitions per definition: four bytes, or eight
  // once the definitions pass 4 GiB.
  const uint32_t width = GetLookupOffsetSizes().DefinitionOffsetSize == 8 ? 8 : 4;
  const uint64_t size = index->GetSize();
  uint64_t entry = 0;
  for (uint64_t p = 0; p < size; p += width, ++entry) {
    if (controller != nullptr) {
      // Progress runs in thousandths of the table: at byte 4000 of 8000 it reports 500. The size
      // cannot be 0 inside the loop.
      const int answer = controller->NotifyProgress(static_cast<int>(p * 1000 / size));
      if (answer < 0) {
        return answer;
      }
    }
    // Emptied at every thousandth definition to limit its growth. After 2500 definitions it holds
    // the last 500.
    if (entry % 1000 == 0) {
      result.DeleteAll();
    }
    unsigned char bytes[8];
    if (index->Read(p, bytes, width, kReadDumpTVD) < width) {
      return 0;
    }
    uint64_t offset = 0;
    for (uint32_t i = 0; i < width; ++i) {
      // The highest byte comes first: 00 00 01 2C gives 300. The same loop serves both widths.
      offset = (offset << 8) | bytes[i];
    }
    CTVDTranslationRecord record(this);
    const int32_t read = record.ReadTranslationRecord(offset, GetDefinitionsTableReader());
    if (read < 0) {
      return read;
    }
    TVO::BaseString<wchar_t> source;
    const int32_t named = record.GetSourceWord(source);
    if (named < 0) {
      return named;
    }
    TVO::BaseString<wchar_t> plain;
    TVO::BaseString<wchar_t> xml;
    CBinaryTermPropertiesMap properties;
    const int32_t got = record.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, xml, properties);
    // The span covers the whole source word with an inclusive end, so a word of 5 characters runs
    // from 0 to 4.
    result.AddTerm(this, nullptr, source, source, plain, xml, properties, offset, 0,
                   static_cast<int32_t>(source.size()) - 1, true, false, 0, -1);
    if (got < 0) {
      return got;
    }
  }
  return 0;
}
