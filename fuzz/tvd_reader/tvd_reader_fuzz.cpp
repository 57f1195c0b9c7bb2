// Opens fuzzed bytes as a compiled glossary file and reads everything the
// file reader offers: properties (raw, as integers, as attributes, as
// flags), embedded files, hash buckets, source characters, every section,
// the walks over word records, the reverse links and ReadTerm over the
// definitions with their file links. The reader reads files: the bytes go
// into a file of an in-memory file environment, made once and put in place
// for the whole run, so that no input touches the disk.
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Most entries of one kind read per input, to keep runs short.
constexpr int kMaxEntries = 256;

class CNullGlossaryLog : public IGlossaryLog {
public:
  int32_t QueryInterface(uint32_t, void** out) override {
    if (out != nullptr) *out = nullptr;
    return -1;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  void AddWarning(int32_t, BSTR) override {}
  void AddInformation(const wchar_t*) override {}
};

template <class F>
void Guarded(F f) {
  try {
    f();
  } catch (const COutOfMemoryException&) {
  } catch (...) {
    (void)TakeThrownText();
  }
}

void ReadEverything(CTVDFileInterpreter& reader, bool withLog) {
  CNullGlossaryLog log;
  reader.SetGlossaryLog(withLog ? &log : nullptr);
  Guarded([&] {
    reader.ReadGlossaryPropertyOffsets();
    const int count = reader.GetNumberOfGlossaryProperties();
    for (int id = 0; id < count && id < kMaxEntries; ++id) {
      Guarded([&] {
        CBufferPointer buffer;
        reader.GetGlossaryPropertyBufferByIndex(id, buffer);
        reader.GetIntProp(id, -1);
      });
    }
    Guarded([&] {
      SCommonDictionaryAttributes attributes;
      reader.ReadRawAttributes(attributes);
    });
    Guarded([&] {
      reader.SetTypeFlags();
      reader.SetCharsets();
      reader.SetReverseRTLFlag();
    });
  });
  Guarded([&] {
    reader.ReadEmbeddedFileOffsets();
    const int count = static_cast<int>(reader.GetNumberOfEmbeddedFiles());
    for (int i = 0; i < count && i < kMaxEntries; ++i) {
      reader.GetFileNameByIndex(i);
      reader.GetFileSizeByIndex(i);
      Guarded([&] {
        CBufferPointer buffer;
        reader.GetFileBufferByIndex(i, buffer);
      });
    }
  });
  std::vector<uint32_t> buckets;
  reader.ReadHashTableOffsets(buckets);
  WString characters;
  reader.ReadSourceCharacters(characters);
  for (int n = -1; n <= static_cast<int>(reader.GetNumberOfTables()); ++n) {
    CBufferPointer buffer;
    reader.ReadSectionToBuffer(n, buffer);
  }
}

void Walk(CTVDFileInterpreter& reader) {
  Guarded([&] {
    CBufferPointer words;
    if (!reader.ReadWordsTable(words)) {
      return;
    }
    std::vector<uint64_t> offsets;
    CExpressionWordsMatchVector matches;
    Guarded([&] { reader.ReadWordOffsets(words, offsets, matches); });
    matches.SortByWordOffsets();
    for (size_t i = 0; i < offsets.size() && i < kMaxEntries; ++i) {
      Guarded([&] {
        TVO::BaseString<char> term;
        bool caseSensitive = false;
        std::vector<uint64_t> definitions;
        uint32_t expressions = 0;
        reader.ReadSource(offsets[i], term, caseSensitive, definitions, expressions);
      });
    }
  });
  Guarded([&] {
    reader.PrepareForGlossaryExtraction(true);
    const bool longForm = !TVDFormat::HasShortRecords(reader.GetCompilerVersion());
    for (int i = 0; i < reader.GetNumDefinitions() && i < 4; ++i) {
      Guarded([&] {
        CBufferPointer block;
        if (longForm) {
          reader.ReadLongDefinition(i, block);
        } else {
          reader.ReadShortDefinition(i, block);
        }
      });
    }
    TVO::BaseString<char> term;
    bool caseSensitive = false;
    std::vector<TVO::BaseString<char>> others;
    CBufferPointer definition;
    bool isLong = false;
    for (int n = 0; n < kMaxEntries; ++n) {
      bool more = false;
      Guarded([&] { more = reader.ReadTerm(term, caseSensitive, others, definition, isLong); });
      if (!more) {
        break;  // the end, or a record that cannot be read (the cursor stays)
      }
      Guarded([&] {
        std::vector<SDefFileIndexLinkLocation> links;
        int end = -1;
        reader.MarkDefinitionBinaryData(definition, links, end);
      });
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open("/fuzz.tvd", "wb", 0644);
    if (!file || file->Write(data, size) != static_cast<int64_t>(size)) {
      return 0;
    }
  }
  const WString widePath(L"/fuzz.tvd");
  Guarded([&] {
    CTVDFileInterpreter reader(widePath, nullptr);
    ReadEverything(reader, true);
    ReadEverything(reader, false);
    Walk(reader);
  });
  return 0;
}
