// tvo-tvginfo: verifies a glossary source file and describes it: its key
// (trusted or not), its properties raw and readable, and the counts of
// words, the terms that reach a definition, deletions and embedded files;
// with --records every record.
#include "platform/files/file_environment.h"
#include "engine/foundation/strings/string_classes.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"
#include "engine/glossary/source/tvg_file_interpreter.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "tools/common/args.h"
#include "engine/glossary/source/tvg_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-tvginfo";

// The reader reports a file it cannot open without the system's reason;
// the check before it names the cause.
bool Readable(const std::string& path, std::string& error) {
  // Stat returns an errno value, while a failed trial open leaves its cause in errno; both end up
  // in the one variable. Each later test runs only while that is still 0, so the first cause found
  // is the one named. A folder passes Stat, so it is given EISDIR here.
  IFileEnvironment& env = FileEnvironment();
  SFileInfo info;
  int failure = env.Stat(path, info);
  if (failure == 0 && info.isFolder) failure = EISDIR;
  if (failure == 0 && !env.Open(path, "rb", 0)) failure = errno;
  if (failure != 0) {
    error = path + ": " + std::strerror(failure);
    return false;
  }
  return true;
}

// The texts of a word's alternate forms as stored: length bytes and texts
// in a short record, a count and four-byte lengths in a long one. What does
// not fit the record is left out.
std::vector<std::string> AlternatesOf(int type, const SCommonStringPointer& stored) {
  std::vector<std::string> out;
  // A negative length counts as no data. Cast straight to size_t it would become a huge bound for
  // the loops below.
  const size_t length = stored.length > 0 ? static_cast<size_t>(stored.length) : 0;
  if (type != TVGFormat::kLongWord) {
    // The bytes 02 61 62 01 63 give "ab" and "c", with at going 0, 3, 5. A length byte of 0 adds
    // an empty form and still moves on by one byte, so the loop ends.
    for (size_t at = 0; at < length;) {
      const size_t n = static_cast<unsigned char>(stored.text[at]);
      // A text that would run past the end stops the walk; the forms found before it are still
      // returned.
      if (at + 1 + n > length) break;
      out.emplace_back(stored.text + at + 1, n);
      at += 1 + n;
    }
    return out;
  }
  if (length < 4) return out;
  const uint32_t count = GetBeU32(reinterpret_cast<const uint8_t*>(stored.text));
  size_t at = 4;
  // The stored count is only an upper limit, since the loop also ends when no full length field is
  // left. For 00 00 00 01 00 00 00 02 61 62 the count is 1, n is 2, the text starts at byte 8 and
  // at ends as 10.
  for (uint32_t i = 0; i < count && at + 4 <= length; ++i) {
    const uint32_t n = GetBeU32(reinterpret_cast<const uint8_t*>(stored.text + at));
    // Written as a subtraction because at + 4 + n could wrap where size_t has 32 bits. The loop
    // condition keeps the right side from going below zero.
    if (n > length - at - 4) break;
    out.emplace_back(stored.text + at + 4, n);
    at += 4 + n;
  }
  return out;
}

// Whether a definition holds text: a long one its text length, a short one
// anything before its property separator.
bool HasDefinitionText(int type, const SCommonStringPointer& definition) {
  if (definition.length <= 0) return false;
  // A long definition too short to hold its length field has no text. One whose length field is 0
  // has none either, whatever bytes follow it.
  if (type == TVGFormat::kLongWord) return definition.length >= 4 && GetBeU32(reinterpret_cast<const uint8_t*>(definition.text)) > 0;
  return definition.text[0] != 0x14;
}

// Encodes each wchar_t as one code point. The lead byte holds the highest bits and each byte after
// it six more, so U+20AC becomes E2 82 AC.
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
  // Bytes 80 to BF only continue a sequence, and C0 and C1 could only begin overlong forms, so
  // these give 0. A lead above F4 falls into the three-byte case here and is turned away by the
  // next test, which also refuses a sequence cut short by the end of the data.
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
  // The range tests below need unsigned values: where char is signed, bytes from 0x80 up would
  // compare as negative.
  const unsigned char* data = reinterpret_cast<const unsigned char*>(text);
  std::string out;
  size_t i = 0;
  // The limit counts input bytes and is tested only between characters. A three-byte sequence that
  // starts at byte 79 is therefore copied whole and not split at 80.
  while (i < length && i < limit) {
    const unsigned char c = data[i];
    const size_t sequence = c >= 0x80 ? Utf8Sequence(data, length, i) : 0;
    // The backslash is escaped as well, as \x5C, so that an escape in the output cannot be
    // confused with the same characters in the data.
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
  // Two digits and the terminating zero that snprintf writes.
  char digits[3];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(digits, sizeof(digits), "%02x", data[i]);
    out += digits;
  }
  return out;
}

// Receives what the reader's Read delivers, one call per item, and gathers the totals and
// properties that main prints afterwards. Each method returns true, so the handler itself never
// reports a failure to the reader.
class CInfoHandler : public IGlossaryRecordsHandler {
public:
  // Set by main before Read. The totals of words, deletions and files do not depend on it.
  bool printRecords = false;
  uint64_t words = 0, deletedWords = 0, files = 0, deletedFiles = 0, records = 0;
  // Kept apart so that main can show both and their sum. A word with text and 3 alternates adds 1
  // and 3; the same word without text adds nothing to either.
  uint64_t wordsWithText = 0, alternatesWithText = 0;
  CBinaryGlossPropsKeeper properties;

  bool HandleBuildingData(int kind, const unsigned char* data, uint32_t length) override {
    Print("building data kind " + std::to_string(kind) + ": " + Hex(data, length));
    return true;
  }
  bool HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length) override {
    // The bytes are kept undecoded because PrintProperties goes through them twice after Read,
    // once for each target.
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
    // Parsed even when nothing is listed, because the number of forms goes into the totals.
    const std::vector<std::string> forms = AlternatesOf(type, alternates);
    if (HasDefinitionText(type, definition)) {
      ++wordsWithText;
      alternatesWithText += forms.size();
    }
    if (!printRecords) return true;
    std::string shownForms;
    for (const std::string& form : forms) {
      // Shown is applied to each form by itself, so the 80-byte limit holds for one form and not
      // for the joined list.
      shownForms += (shownForms.empty() ? "" : ", ") + ("\"" + Shown(form.data(), form.size()) + "\"");
    }
    // The byte count and the text cover the whole stored definition, so a long record shows its
    // four-byte length field as escapes before the text.
    Print("word type " + std::to_string(type) + " flags " + std::to_string(flags) + " \"" +
          Shown(term.text, static_cast<size_t>(term.length)) + "\" definition " + std::to_string(definition.length) +
          " bytes: " + Shown(definition.text, static_cast<size_t>(definition.length)) + " alternates " +
          std::to_string(forms.size()) + (forms.empty() ? "" : ": " + shownForms));
    return true;
  }
  bool HandleDeletedWord(int type, int flags, const SCommonStringPointer& term) override {
    ++deletedWords;
    Print("deleted word type " + std::to_string(type) + " flags " + std::to_string(flags) + " \"" +
          Shown(term.text, static_cast<size_t>(term.length)) + "\"");
    return true;
  }
  // Only the name and size of an embedded file are used; its data stay unread.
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

// Decodes the kept properties for one target and prints them as name and value. Each call has its
// own list and decoder, so the raw and the readable pass share only the stored bytes.
void PrintProperties(const char* heading, const CBinaryGlossPropsKeeper& kept,
                     CBinaryGlossaryPropertiesDecoder::DecoderTarget target) {
  GlossaryPropertiesVector list;
  CIgnorantGlossaryPropertyFilesExtractor extractor;
  CBinaryGlossaryPropertiesDecoder decoder(list, extractor, target);
  try {
    // The properties go in as they were kept, and Complete follows only after the last one.
    for (const SBinaryGlossaryProperty& property : kept.properties) {
      decoder.SetProperty(property.id, property.bytes.Get(), property.bytes.GetLength());
    }
    decoder.Complete();
  } catch (BWString* failure) {
    // A decoding failure does not end the program: whatever reached the list before it is still
    // printed below. The exception is thrown as a pointer, so it is deleted here.
    std::printf("  (decoding stopped: %s)\n", Utf8(*failure).c_str());
    delete failure;
  }
  std::printf("%s:\n", heading);
  for (const GlossaryProperty& property : list) {
    std::printf("  %s = %s\n", Utf8(property.Name).c_str(), Utf8(property.Value).c_str());
  }
}

}  // namespace

// Sets the keys, reads the file in one pass through CInfoHandler, then prints the properties and
// totals. A failure during Read skips those last parts, though the lines about version and key may
// already be out.
int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Verifies the glossary source file FILE and describes it: its key, its properties, and "
                         "the counts of its records, of its words and of the terms (headwords and alternate "
                         "forms) that reach a definition.");
  bool records = false;
  std::string path;
  std::vector<std::string> trusted;
  std::string version0Key;
  args.Flag("records", 0, &records, "also list every record");
  args.Text("version0-key", 0, "HEX", &version0Key,
            "the public key (hexadecimal) that checks version-0 files, which carry none",
            "the project's key");
  // The callback only collects values, and its empty string means accepted. The keys are checked
  // together once the whole command line has been parsed.
  args.Custom(
      "trust", 0, "HEX",
      [&](const std::string& value) {
        trusted.push_back(value);
        return std::string();
      },
      "a trusted public key (hexadecimal), repeatable: a file of versions 1 and 2 is from a known maker when "
      "the key it carries is one of them",
      "the project's key", true);
  args.Positional("FILE", &path, "the glossary source file (.tvg)");
  args.Epilog("Exit status: 0 described, 1 the file cannot be read or fails its check, 2 a wrong command line.");
  // A returned status means that the program ends here; without one it goes on.
  if (const auto status = args.Parse(argc, argv)) return *status;
  // Both key settings come before the reader is built, since the reader judges the file by them.
  // When an option is absent its setter is not called and the default stays.
  if (!version0Key.empty() && !TVO::SetGlossaryVersion0PublicKey(version0Key)) {
    return args.UsageError("--version0-key " + version0Key + " is not a public key");
  }
  if (!trusted.empty() && !TVO::SetTrustedGlossaryKeys(trusted)) {
    return args.UsageError("a --trust value is not a public key");
  }
  std::string error;
  if (!Readable(path, error)) return ToolArgs::Fail(kProgram, error);
  std::wstring wide;
  // Readable takes the path as bytes but the reader wants wide text, so a path that is not UTF-8
  // can pass the first and still stop here.
  if (!TVGWriter::Utf8ToWide(path, wide)) {
    return ToolArgs::Fail(kProgram, path + ": the path is not UTF-8");
  }
  CInfoHandler handler;
  handler.printRecords = records;
  try {
    // The line "verified: yes" rests on the constructor having returned without throwing.
    CTVGFileInterpreter reader{WString(wide.c_str())};
    std::printf("file: %s\nversion: %d, records at byte %d\nverified: yes\n", path.c_str(), reader.GetVersion(),
                reader.GetStreamOffset());
    const CBufferPointer& key = reader.GetPublicKey();
    // A key that is not among the known ones is only reported. The file is still described and the
    // exit status stays 0.
    std::printf("public key: %s (%s)\n", Hex(key.Get(), key.GetLength()).c_str(),
                reader.IsPublicKeyTrusted() ? "trusted" : "not trusted: the file is intact, its maker unknown");
    if (records) {
      std::printf("records:\n");
    }
    // The handler is declared outside the try block so that its totals outlive the reader.
    reader.Read(handler);
  } catch (BString* failure) {
    // Failures arrive as pointers to narrow or wide strings, so each type has its own handler,
    // which prints the text and then frees it.
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), failure->c_str());
    delete failure;
    return ToolArgs::kExitFailure;
  } catch (BWString* failure) {
    std::fprintf(stderr, "%s: %s\n", kProgram, Utf8(*failure).c_str());
    delete failure;
    return ToolArgs::kExitFailure;
  }
  PrintProperties("properties (raw)", handler.properties, CBinaryGlossaryPropertiesDecoder::kRaw);
  PrintProperties("properties (readable)", handler.properties, CBinaryGlossaryPropertiesDecoder::kReadable);
  // The subtraction cannot wrap, because HandleWord raises words before wordsWithText. With 10
  // words, 8 of them with text and 5 alternates among those 8, this prints 13 terms and 2 words
  // without a definition.
  std::printf("records: %llu\nwords: %llu\nterms that reach a definition: %llu (%llu headwords, %llu alternate "
              "forms)\nwords without a definition: %llu\ndeleted words: %llu\nfiles: %llu\ndeleted files: %llu\n",
              static_cast<unsigned long long>(handler.records), static_cast<unsigned long long>(handler.words),
              static_cast<unsigned long long>(handler.wordsWithText + handler.alternatesWithText),
              static_cast<unsigned long long>(handler.wordsWithText),
              static_cast<unsigned long long>(handler.alternatesWithText),
              static_cast<unsigned long long>(handler.words - handler.wordsWithText),
              static_cast<unsigned long long>(handler.deletedWords), static_cast<unsigned long long>(handler.files),
              static_cast<unsigned long long>(handler.deletedFiles));
  return ToolArgs::kExitOk;
}
