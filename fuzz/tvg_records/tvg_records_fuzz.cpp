// Glossary source files: the first byte chooses the part.
//  even: the rest is a decompressed record stream, read to its end with a
//        handler that looks at every view it is given (the record buffer,
//        the length checks, the building-data keys);
//  odd:  the rest is a whole file, whose header is parsed (fuzzed files
//        never verify, so the records behind it are the even case's job).
// The in-memory file environment is built once and the file is rewritten
// per input, so an input costs no disk access.
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/source/tvg_file_interpreter.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class CTouchingHandler : public IGlossaryRecordsHandler {
public:
  uint32_t sum = 0;
  bool HandleBuildingData(int kind, const unsigned char* data, uint32_t length) override {
    return Touch(data, length) || kind >= 0;
  }
  bool HandleGlossaryProperty(int, const unsigned char* data, uint32_t length) override { return Touch(data, length); }
  bool HandleWord(int, int, const SCommonStringPointer& term, const SCommonStringPointer& definition,
                  const SCommonStringPointer& alternates) override {
    return Touch(term) && Touch(definition) && Touch(alternates);
  }
  bool HandleDeletedWord(int, int, const SCommonStringPointer& term) override { return Touch(term); }
  bool HandleFile(const SCommonStringPointer& name, const unsigned char* data, uint32_t length) override {
    return Touch(name) && Touch(data, length);
  }
  bool HandleDeletedFile(const SCommonStringPointer& name) override { return Touch(name); }

private:
  bool Touch(const unsigned char* data, uint32_t length) {
    if (length > 0) sum += data[0] + data[length - 1];
    return true;
  }
  bool Touch(const SCommonStringPointer& text) {
    return text.length >= 0 && Touch(reinterpret_cast<const unsigned char*>(text.text), static_cast<uint32_t>(text.length));
  }
};

template <typename F>
void Catching(F&& body) {
  try {
    body();
  } catch (BString* error) {
    delete error;
  } catch (BWString* error) {
    delete error;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t* body = data + 1;
  const int length = static_cast<int>(size - 1);
  if ((data[0] & 1) == 0) {
    Catching([&] {
      CTVGFileInterpreter reader(std::make_unique<BufferReader>(body, length), CBufferPointer(), false);
      CTouchingHandler handler;
      reader.Read(handler);
    });
  } else {
    {
      std::unique_ptr<IFile> file = FuzzMemoryFiles().Open("/fuzz.tvg", "wb", 0644);
      if (!file || file->Write(body, static_cast<size_t>(length)) != length) return 0;
    }
    Catching([] { CTVGFileInterpreter reader(WString(L"/fuzz.tvg")); });
  }
  return 0;
}
