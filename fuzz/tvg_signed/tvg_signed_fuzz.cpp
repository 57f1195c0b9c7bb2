// Glossary source files that pass the signature check: each input is made
// into a file signed with the test key before it is read, so the fuzzer
// reaches what lies behind the check (the gzip stream, the threaded
// read-ahead and the records) through the reader's own path.
//  byte 0, bits 0-1  version (0, 1, 2; 3 reads as 1)
//          bit 2     the rest is the stream as stored (a gzip member, or
//                    plain bytes, which the stream reads as they are);
//                    clear: the rest is the record stream, compressed here
//          bit 3     the test key is a trusted key (replacement keys taken)
//          bit 4     the test pass phrase is the private key (private-key
//                    records deciphered)
//          bits 5-7  spare header bytes before the stream (times 3)
// Every read runs twice, the second time after RestartRecords, and must
// give the same calls and end the same way; a compressed record stream must
// also read exactly as the same records read from memory.
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/source/tvg_file_interpreter.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "engine/services/signature/test_keys.h"
#include "fuzz/tvg_signed/signed_source_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// A digest of every call and every byte it was shown.
class CDigestHandler : public IGlossaryRecordsHandler {
public:
  uint64_t digest = 1469598103934665603ull;
  bool HandleBuildingData(int kind, const unsigned char* data, uint32_t length) override {
    return Mix(1, kind) && Mix(data, length);
  }
  bool HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length) override {
    return Mix(2, id) && Mix(data, length);
  }
  bool HandleEndInfoRecord() override { return Mix(3, 0); }
  bool HandleWord(int type, int flags, const SCommonStringPointer& term, const SCommonStringPointer& definition,
                  const SCommonStringPointer& alternates) override {
    return Mix(4, type * 256 + flags) && Mix(term) && Mix(definition) && Mix(alternates);
  }
  bool HandleDeletedWord(int type, int flags, const SCommonStringPointer& term) override {
    return Mix(5, type * 256 + flags) && Mix(term);
  }
  bool HandleFile(const SCommonStringPointer& name, const unsigned char* data, uint32_t length) override {
    return Mix(6, 0) && Mix(name) && Mix(data, length);
  }
  bool HandleDeletedFile(const SCommonStringPointer& name) override { return Mix(7, 0) && Mix(name); }
  bool HandleGlossaryEndRecord() override { return Mix(8, 0); }

private:
  bool Mix(int call, int value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(call), static_cast<unsigned char>(value)};
    return Mix(bytes, 2);
  }
  bool Mix(const unsigned char* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) digest = (digest ^ data[i]) * 1099511628211ull;
    digest = (digest ^ length) * 1099511628211ull;
    return true;
  }
  bool Mix(const SCommonStringPointer& text) {
    if (text.length < 0) std::abort();  // a view never has a negative length
    return Mix(reinterpret_cast<const unsigned char*>(text.text), static_cast<uint32_t>(text.length));
  }
};

// How one read went: the digest of its calls and what it threw.
struct SOutcome {
  uint64_t digest = 0;
  std::string thrown;
  bool operator==(const SOutcome& other) const { return digest == other.digest && thrown == other.thrown; }
};

template <typename F>
std::string Thrown(F&& body) {
  try {
    body();
  } catch (BString* error) {
    std::string text = error->c_str();
    delete error;
    return text.empty() ? "?" : text;
  } catch (BWString* error) {
    delete error;
    return "(wide)";
  }
  return std::string();
}

SOutcome ReadRecords(CTVGFileInterpreter& reader) {
  CDigestHandler handler;
  SOutcome outcome;
  outcome.thrown = Thrown([&] { reader.Read(handler); });
  outcome.digest = handler.digest;
  return outcome;
}

[[noreturn]] void Differ(const char* what, const SOutcome& a, const SOutcome& b) {
  std::fprintf(stderr, "%s: %016llx \"%s\" against %016llx \"%s\"\n", what, static_cast<unsigned long long>(a.digest),
               a.thrown.c_str(), static_cast<unsigned long long>(b.digest), b.thrown.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A stored stream can inflate a thousandfold; records are read as given.
  if (size < 1 || size > 16384) return 0;
  FuzzSourceFiles::PrepareSignedSourceFiles();
  const int version = (data[0] & 3) == 3 ? 1 : data[0] & 3;
  const bool stored = (data[0] & 4) != 0;
  const bool trusted = (data[0] & 8) != 0;
  const bool privateKey = (data[0] & 16) != 0;
  const size_t gap = static_cast<size_t>(data[0] >> 5) * 3;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  // The settings change only when an input asks for others.
  static int settings = -1;
  if (settings != (data[0] & 24)) {
    settings = data[0] & 24;
    if (!TVO::SetTrustedGlossaryKeys(trusted ? std::vector<std::string>{TVO::TestKeys::kTestOnlyPublicKey}
                                             : std::vector<std::string>{})) {
      std::abort();
    }
    if (privateKey) {
      if (!TVO::SetGlossaryPrivateKeyPassPhrase(TVO::TestKeys::kTestOnlyPassPhrase)) std::abort();
    } else {
      TVO::ClearGlossaryPrivateKey();
    }
  }
  const std::string path = "/fuzz.tvg";
  if (!FuzzSourceFiles::WriteSignedSourceFile(path, version, stored ? std::string(body) : FuzzSourceFiles::Gzip(body),
                                              gap)) {
    std::abort();
  }
  std::unique_ptr<CTVGFileInterpreter> reader;
  const std::string opened = Thrown([&] { reader = std::make_unique<CTVGFileInterpreter>(WString(L"/fuzz.tvg")); });
  if (!reader) {
    // A signed file always verifies; only a stored stream may fail to open.
    if (!stored) {
      std::fprintf(stderr, "signed file refused: %s\n", opened.c_str());
      std::abort();
    }
    return 0;
  }
  if (reader->GetVersion() != version || reader->IsPublicKeyTrusted() != trusted) {
    std::abort();
  }
  const SOutcome first = ReadRecords(*reader);
  reader->RestartRecords();
  const SOutcome again = ReadRecords(*reader);
  if (!(first == again)) Differ("second read differs", first, again);
  if (!stored) {
    CTVGFileInterpreter memory(std::make_unique<BufferReader>(data + 1, static_cast<int>(size - 1)),
                               reader->GetPublicKey(), reader->IsPublicKeyTrusted());
    // The public key may have been replaced by the first read; the records
    // read the same with either.
    const SOutcome direct = ReadRecords(memory);
    if (!(first == direct)) Differ("file and memory differ", first, direct);
  }
  return 0;
}
