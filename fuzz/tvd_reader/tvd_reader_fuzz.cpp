// Opens fuzzed bytes as a compiled glossary file and reads everything the
// file reader offers: properties (raw, as integers, as attributes, as
// flags), embedded files, hash buckets, source characters, every section,
// the walks over word records, the reverse links and ReadTerm over the
// definitions with their file links. The bytes go through a file of this process's own in the
// temporary folder, since the reader reads files.
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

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

const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* folder = getenv("TMPDIR");
    std::string p = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tvo_tvd_reader_fuzz_" +
                    std::to_string(getpid()) + ".tvd";
    atexit([] { unlink(ScratchPath().c_str()); });
    return p;
  }();
  return path;
}

template <class F>
void Guarded(F f) {
  try {
    f();
  } catch (BString* e) {
    delete e;
  } catch (BWString* e) {
    delete e;
  } catch (const COutOfMemoryException&) {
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
  const std::string& path = ScratchPath();
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  const bool written = size == 0 || fwrite(data, 1, size, file) == size;
  fclose(file);
  if (!written) {
    return 0;
  }
  const WString widePath(std::wstring(path.begin(), path.end()).c_str());
  Guarded([&] {
    CTVDFileInterpreter reader(widePath, nullptr);
    ReadEverything(reader, true);
    ReadEverything(reader, false);
    Walk(reader);
  });
  return 0;
}
