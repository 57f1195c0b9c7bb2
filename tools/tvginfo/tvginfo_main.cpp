// tvo-tvginfo: verifies a glossary source file and describes it: its key
// (trusted or not), its properties raw and readable, and the counts of
// words, deletions and embedded files; with --records every record.
//
//   tvo-tvginfo [--records] [--version0-key HEX] [--trust HEX]... FILE
//
// --version0-key sets the key that version-0 files are verified with and
// --trust the list of trusted keys (hexadecimal public keys); both default
// to the project's key.
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"
#include "engine/glossary/source/tvg_file_interpreter.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "tools/tvg/tvg_writer.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fputs("usage: tvo-tvginfo [--records] [--version0-key HEX] [--trust HEX]... FILE\n", stderr);
  return 2;
}

std::string Utf8(const std::wstring& wide) {
  std::string out;
  for (wchar_t c : wide) {
    const uint32_t u = static_cast<uint32_t>(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// The length of a valid UTF-8 sequence of two to four bytes at `at`, else 0.
size_t Utf8Sequence(const unsigned char* data, size_t length, size_t at) {
  const unsigned char lead = data[at];
  const size_t count = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (count == 0 || lead > 0xF4 || at + count > length) {
    return 0;
  }
  for (size_t i = 1; i < count; ++i) {
    if ((data[at + i] & 0xC0) != 0x80) {
      return 0;
    }
  }
  return count;
}

// Bytes shown as text: printable ASCII and valid UTF-8 as they are, other
// bytes as \xNN.
std::string Shown(const char* text, size_t length, size_t limit = 80) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(text);
  std::string out;
  size_t i = 0;
  while (i < length && i < limit) {
    const unsigned char c = data[i];
    const size_t sequence = c >= 0x80 ? Utf8Sequence(data, length, i) : 0;
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
      ++i;
    } else if (sequence > 0) {
      out.append(text + i, sequence);
      i += sequence;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
      out += escaped;
      ++i;
    }
  }
  if (length > limit) {
    out += "...";
  }
  return out;
}

std::string Hex(const unsigned char* data, size_t length) {
  std::string out;
  char digits[3];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(digits, sizeof(digits), "%02x", data[i]);
    out += digits;
  }
  return out;
}

class CInfoHandler : public IGlossaryRecordsHandler {
public:
  bool printRecords = false;
  uint64_t words = 0, deletedWords = 0, files = 0, deletedFiles = 0, records = 0;
  CBinaryGlossPropsKeeper properties;

  bool HandleBuildingData(int kind, const unsigned char* data, uint32_t length) override {
    Print("building data kind " + std::to_string(kind) + ": " + Hex(data, length));
    return true;
  }
  bool HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length) override {
    properties.Add(id, data, length);
    Print("property " + std::to_string(id) + ": " + Shown(reinterpret_cast<const char*>(data), length));
    return true;
  }
  bool HandleEndInfoRecord() override {
    Print("end of information");
    return true;
  }
  bool HandleWord(int type, int flags, const SCommonStringPointer& term, const SCommonStringPointer& definition,
                  const SCommonStringPointer& alternates) override {
    ++words;
    Print("word type " + std::to_string(type) + " flags " + std::to_string(flags) + " \"" +
          Shown(term.text, static_cast<size_t>(term.length)) + "\" definition " + std::to_string(definition.length) +
          " bytes: " + Shown(definition.text, static_cast<size_t>(definition.length)) + " alternates " +
          std::to_string(alternates.length) + " bytes");
    return true;
  }
  bool HandleDeletedWord(int type, int flags, const SCommonStringPointer& term) override {
    ++deletedWords;
    Print("deleted word type " + std::to_string(type) + " flags " + std::to_string(flags) + " \"" +
          Shown(term.text, static_cast<size_t>(term.length)) + "\"");
    return true;
  }
  bool HandleFile(const SCommonStringPointer& name, const unsigned char*, uint32_t length) override {
    ++files;
    Print("file \"" + Shown(name.text, static_cast<size_t>(name.length)) + "\" " + std::to_string(length) + " bytes");
    return true;
  }
  bool HandleDeletedFile(const SCommonStringPointer& name) override {
    ++deletedFiles;
    Print("deleted file \"" + Shown(name.text, static_cast<size_t>(name.length)) + "\"");
    return true;
  }
  bool HandleGlossaryEndRecord() override {
    Print("glossary end");
    return true;
  }

private:
  void Print(const std::string& line) {
    ++records;
    if (printRecords) {
      std::printf("  %s\n", line.c_str());
    }
  }
};

void PrintProperties(const char* heading, const CBinaryGlossPropsKeeper& kept,
                     CBinaryGlossaryPropertiesDecoder::DecoderTarget target) {
  GlossaryPropertiesVector list;
  CIgnorantGlossaryPropertyFilesExtractor extractor;
  CBinaryGlossaryPropertiesDecoder decoder(list, extractor, target);
  try {
    for (const SBinaryGlossaryProperty& property : kept.properties) {
      decoder.SetProperty(property.id, property.bytes.Get(), property.bytes.GetLength());
    }
    decoder.Complete();
  } catch (BWString* failure) {
    std::printf("  (decoding stopped: %s)\n", Utf8(*failure).c_str());
    delete failure;
  }
  std::printf("%s:\n", heading);
  for (const GlossaryProperty& property : list) {
    std::printf("  %s = %s\n", Utf8(property.Name).c_str(), Utf8(property.Value).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool records = false;
  std::string path;
  std::vector<std::string> trusted;
  bool trustGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--records") {
      records = true;
    } else if (arg == "--version0-key" && i + 1 < argc) {
      if (!TVO::SetGlossaryVersion0PublicKey(argv[++i])) {
        std::fprintf(stderr, "tvo-tvginfo: %s is not a public key\n", argv[i]);
        return 2;
      }
    } else if (arg == "--trust" && i + 1 < argc) {
      trusted.push_back(argv[++i]);
      trustGiven = true;
    } else if (arg.rfind("--", 0) == 0 || !path.empty()) {
      return Usage();
    } else {
      path = arg;
    }
  }
  if (path.empty()) {
    return Usage();
  }
  if (trustGiven && !TVO::SetTrustedGlossaryKeys(trusted)) {
    std::fprintf(stderr, "tvo-tvginfo: a --trust value is not a public key\n");
    return 2;
  }
  std::wstring wide;
  if (!TVGWriter::Utf8ToWide(path, wide)) {
    std::fprintf(stderr, "tvo-tvginfo: the path is not UTF-8\n");
    return 2;
  }
  CInfoHandler handler;
  handler.printRecords = records;
  try {
    CTVGFileInterpreter reader{WString(wide.c_str())};
    std::printf("file: %s\nversion: %d, records at byte %d\nverified: yes\n", path.c_str(), reader.GetVersion(),
                reader.GetStreamOffset());
    const CBufferPointer& key = reader.GetPublicKey();
    std::printf("public key: %s (%s)\n", Hex(key.Get(), key.GetLength()).c_str(),
                reader.IsPublicKeyTrusted() ? "trusted" : "not trusted: the file is intact, its maker unknown");
    if (records) {
      std::printf("records:\n");
    }
    reader.Read(handler);
  } catch (BString* failure) {
    std::fprintf(stderr, "tvo-tvginfo: %s: %s\n", path.c_str(), failure->c_str());
    delete failure;
    return 1;
  } catch (BWString* failure) {
    std::fprintf(stderr, "tvo-tvginfo: %s\n", Utf8(*failure).c_str());
    delete failure;
    return 1;
  }
  PrintProperties("properties (raw)", handler.properties, CBinaryGlossaryPropertiesDecoder::kRaw);
  PrintProperties("properties (readable)", handler.properties, CBinaryGlossaryPropertiesDecoder::kReadable);
  std::printf("records: %llu\nwords: %llu\ndeleted words: %llu\nfiles: %llu\ndeleted files: %llu\n",
              static_cast<unsigned long long>(handler.records), static_cast<unsigned long long>(handler.words),
              static_cast<unsigned long long>(handler.deletedWords), static_cast<unsigned long long>(handler.files),
              static_cast<unsigned long long>(handler.deletedFiles));
  return 0;
}
