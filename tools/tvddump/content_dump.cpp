/*
 * Builds a text dump of a compiled glossary by driving the glossary reader and appending to one
 * string. DumpGlossaryContent runs a CContentDump under RunReportingErrors, so what the reader
 * throws becomes a message and a result of 1. The dump, its log and the property-file extractor
 * share that string, which puts warnings next to the lines they arose with. The reader must be
 * prepared before properties or terms are read; properties are then printed raw and decoded, and
 * definitions are walked one after another until the reader has no more.
 */
#include "tools/tvddump/content_dump.h"

#include "platform/files/atomic_file.h"
#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/string_classes.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"
#include "engine/glossary/tvd/glossary_log.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"
#include "tools/tvddump/dump_errors.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tvddump {
namespace {

// Indexed by the event type, so the order must follow the type values from 0. DumpEvents tests
// against the literal 6, which has to change along with this list.
const char* const kEventNames[] = {"file link", "charset", "oversized image", "tag", "link start", "link end"};

// The copy into std::string is made before the temporary UtfString is destroyed. It goes by the
// terminator, so text after an embedded null is not carried over.
std::string Utf8(const TVO::BaseString<wchar_t>& text) { return UtfString(text).c_str(); }

// Printable bytes as they are, others as \xNN, in quotes.
std::string Quoted(const char* bytes, size_t length) {
  std::string out = "\"";
  for (size_t i = 0; i < length; ++i) {
    // Going through unsigned char keeps bytes from 0x80 up positive. As a signed char, 0xE9 would
    // be sign-extended when passed to snprintf and would not print as \xE9.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}
std::string Quoted(const TVO::BaseString<char>& text) { return Quoted(text.data(), text.size()); }

// Pairs are separated by single spaces: the bytes 0x01 0xAB give "01 AB". The buffer of four holds
// exactly a space, two digits and the terminator.
std::string Hex(const unsigned char* bytes, uint32_t length) {
  std::string out;
  for (uint32_t i = 0; i < length; ++i) {
    char hex[4];
    snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", bytes[i]);
    out += hex;
  }
  return out;
}

// Warnings go into the dump where they arise.
class CDumpLog : public IGlossaryLog {
public:
  explicit CDumpLog(std::string& out) : m_out(out) {}
  // Answers only for the log interface itself; any other id sets *out to null and returns -1. No
  // reference is counted, because the dump owns the object.
  int32_t QueryInterface(uint32_t interfaceId, void** out) override {
    if (out == nullptr) {
      return -1;
    }
    *out = interfaceId == kInterfaceId ? static_cast<IGlossaryLog*>(this) : nullptr;
    return *out != nullptr ? 0 : -1;
  }
  // The count is a constant because the log is a plain member of CContentDump. Release must not
  // delete it, however often a holder calls it.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  void AddWarning(int32_t code, BSTR text) override {
    // The length comes from the BSTR and not from a search for a terminator. A null text is logged
    // as an empty warning, so the code still shows.
    const TVO::BaseString<wchar_t> wide(text != nullptr ? std::wstring(text, SysStringLen(text)).c_str() : L"");
    m_out += "  ! warning " + std::to_string(code) + ": " + Utf8(wide) + "\n";
  }
  void AddInformation(const wchar_t* text) override {
    m_out += "  (" + Utf8(TVO::BaseString<wchar_t>(text != nullptr ? text : L"")) + ")\n";
  }

private:
  std::string& m_out;
};

// Writes each property file into the folder as "property<id><extension>"
// (or under its own name, which the decoder has checked), never over a
// file that exists.
class CFolderPropertyFilesExtractor : public IGlossaryPropertyFilesExtractor {
public:
  CFolderPropertyFilesExtractor(const std::string& folder, std::string& out, size_t& unwritten)
      : m_folder(folder), m_out(out), m_unwritten(unwritten) {
    // An empty folder stays empty, since adding a slash would turn it into the root folder.
    if (!m_folder.empty() && m_folder.back() != '/') {
      m_folder += '/';
    }
  }
  bool ExtractPropertyAsFile(int id, const wchar_t* kind, const wchar_t* extensionOrName, const unsigned char* data,
                             uint32_t length, TVO::BaseString<wchar_t>& value) override {
    const std::string given = Utf8(TVO::BaseString<wchar_t>(extensionOrName != nullptr ? extensionOrName : L""));
    // A leading dot marks an extension: id 7 with ".bmp" gives "property7.bmp". Anything else is
    // taken as the full file name, and an empty string stays empty for the check below.
    std::string name = !given.empty() && given[0] == '.' ? "property" + std::to_string(id) + given : given;
    // The check runs on the finished name, so an extension taken from the glossary is judged as
    // well as a full name. A refusal is noted in the dump and counted, and the caller sees false.
    if (!IsSafeFileName(TVO::BaseString<char>(name.c_str()))) {
      m_out += "  ! not written: unsafe name " + Quoted(name.data(), name.size()) + "\n";
      ++m_unwritten;
      return false;
    }
    const std::string path = m_folder + name;
    const TVO::BaseString<wchar_t> widePath(BWString(path.c_str(), kUtf8CodePage).c_str());
    // Whole or not at all, and never over a file that is there.
    CAtomicFileWriter file(path);
    // The steps stop at the first failure, so Error() is asked directly after the step that
    // failed.
    if (!file.Open() || !file.Write(data, length) || !file.Commit(false)) {
      m_out += "  ! could not write " + path + " (" + std::strerror(file.Error()) + ")\n";
      ++m_unwritten;
      return false;
    }
    // On success the value becomes the path of the written file, folder included. On both failure
    // paths it is left as the caller passed it.
    value = widePath;
    (void)kind;
    return true;
  }

private:
  std::string m_folder;
  std::string& m_out;
  size_t& m_unwritten;
};

class CContentDump {
public:
  // The options and the output string are held by reference and must outlive the dump. Opening the
  // reader may throw, so construction has to happen inside RunReportingErrors too.
  CContentDump(const std::string& path, const SContentOptions& options, std::string& out)
      : m_options(options), m_out(out), m_log(out) {
    const TVO::BaseString<wchar_t> widePath(BWString(path.c_str(), kUtf8CodePage).c_str());
    m_reader = std::make_unique<CTVDFileInterpreter>(widePath, nullptr);
    m_reader->SetGlossaryLog(&m_log);
  }

  // The property files that could not be written into the folder.
  size_t Unwritten() const { return m_unwritten; }

  void Run() {
    // Must precede both passes; the argument tells the reader whether the terms will be walked as
    // well.
    m_reader->PrepareForGlossaryExtraction(m_options.terms);
    if (m_options.properties) {
      DumpProperties();
    }
    if (m_options.terms) {
      DumpTerms();
    }
  }

private:
  // Lines of any length (a definition's text is one line).
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up its argument list, so the second pass needs its own copy. The
    // first pass only measures; the string gets one extra byte for the terminator, which is
    // trimmed off again. A zero or negative length adds nothing.
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
      std::string line(static_cast<size_t>(length) + 1, '\0');
      vsnprintf(&line[0], line.size(), format, again);
      line.resize(static_cast<size_t>(length));
      m_out += line;
    }
    va_end(again);
  }

  void DumpProperties() {
    Print("# Properties, raw\n");
    std::vector<std::pair<int, CBufferPointer>> present;
    for (int id = 0; id < m_reader->GetNumberOfGlossaryProperties(); ++id) {
      CBufferPointer bytes;
      m_reader->GetGlossaryPropertyBufferByIndex(id, bytes);
      if (bytes.GetLength() > 0) {
        Print("  %d: %s\n", id, Hex(bytes.Get(), bytes.GetLength()).c_str());
        // Kept for the second pass, so the readable part decodes the same bytes that were shown
        // raw and skips the ids without data.
        present.emplace_back(id, bytes);
      }
    }
    Print("# Properties, readable\n");
    GlossaryPropertiesVector readable;
    CIgnorantGlossaryPropertyFilesExtractor ignorant;
    CFolderPropertyFilesExtractor folder(m_options.extractFolder, m_out, m_unwritten);
    // Both extractors are built, but only the chosen one is handed to the decoder. Without a
    // folder that is the ignorant one, and no file is written.
    IGlossaryPropertyFilesExtractor& extractor =
        m_options.extractFolder.empty() ? static_cast<IGlossaryPropertyFilesExtractor&>(ignorant) : folder;
    CBinaryGlossaryPropertiesDecoder decoder(readable, extractor, CBinaryGlossaryPropertiesDecoder::kReadable);
    decoder.SetGlossaryLog(&m_log);
    for (const auto& [id, bytes] : present) {
      // Caught for each property, so one that cannot be decoded costs a single line and the others
      // still appear. The thrown string is on the heap and is freed here. Only wide strings are
      // handled; other exceptions end the dump in RunReportingErrors.
      try {
        decoder.SetProperty(id, bytes.Get(), bytes.GetLength());
      } catch (BWString* text) {
        std::unique_ptr<BWString> owned(text);
        Print("  ! property %d: %s\n", id, UtfString(*owned).c_str());
      }
    }
    // Has to come after the last SetProperty and before the list is read.
    decoder.Complete();
    for (const GlossaryProperty& property : readable) {
      Print("  %s = %s\n", Utf8(property.Name).c_str(), Utf8(property.Value).c_str());
    }
  }

  void DumpTermProperties(const SCommonStringPointer& block) {
    // Also guards the subtraction below: a length of 0 less the lead byte would become 4294967295
    // as a uint32_t.
    if (block.length == 0) {
      return;
    }
    // The block's lead byte is not part of the entries.
    CBinaryTermPropertiesMap map;
    // The result is kept and reported after the loop, so the entries decoded before the damage are
    // still printed.
    const bool ok = map.FromBinaryEncoding(reinterpret_cast<const unsigned char*>(block.text) + 1,
                                           static_cast<uint32_t>(block.length - 1));
    for (const auto& [id, value] : map) {
      TVO::BaseString<char> tag;
      TermPropertyType type = kTermPropertyText;
      // The range is tested before the cast, which would otherwise turn an id such as 65537 into 1
      // and print another property's tag.
      if (id < 0 || id > 0xFFFF || !ConvertTermPropertyID2XML(static_cast<uint16_t>(id), tag, type)) {
        tag = "?";
      }
      const auto* bytes = value.Get();
      const uint32_t length = value.GetLength();
      // Numbers are stored with the high byte first, so 01 02 prints as 258. A numeric property
      // that is empty or longer than four bytes is shown as quoted bytes instead.
      if (type == kTermPropertyNumber && length >= 1 && length <= 4) {
        Print("  property %s (%d) = %" PRIu64 "\n", tag.c_str(), id, GetBeN(bytes, static_cast<int>(length)));
      } else {
        Print("  property %s (%d) = %s\n", tag.c_str(), id,
              Quoted(reinterpret_cast<const char*>(bytes), length).c_str());
      }
    }
    if (!ok) {
      Print("  ! damaged term-property block\n");
    }
  }

  void DumpEvents(const XMLLookupEventsList& events) {
    for (const SLookupXMLEvent& e : events) {
      const char* name = e.type >= 0 && e.type < 6 ? kEventNames[e.type] : "?";
      std::string extra;
      switch (e.type) {
        case kLookupEventFileLink:
          // A link without a name is identified by its file number.
          extra = e.text.empty() ? " file " + std::to_string(e.fileNumber) : " file " + Quoted(e.text);
          break;
        case kLookupEventCharset:
          extra = " charset " + std::to_string(e.charset);
          break;
        case kLookupEventOversizedImage:
          extra = " value " + Quoted(e.text);
          break;
        case kLookupEventTag:
          extra = " " + Quoted(e.title);
          break;
        case kLookupEventLinkStart:
          extra = " href " + Quoted(e.text) + (e.glossaryURI.empty() ? "" : " glossuri " + Quoted(e.glossaryURI)) +
                  (e.title.empty() ? "" : " title " + Quoted(e.title));
          break;
        default:
          break;
      }
      Print("  event %s %" PRIu32 "-%" PRIu32 "%s\n", name, e.start, e.end, extra.c_str());
    }
  }

  void DumpTerms() {
    Print("# Definitions (%d)\n", m_reader->GetNumDefinitions());
    const CBinaryTranslationDecoder decoder(m_reader->GetNumberOfBytesPerPointer());
    TVO::BaseString<char> term;
    bool caseSensitive = false;
    std::vector<TVO::BaseString<char>> others;
    CBufferPointer definition;
    bool longForm = false;
    for (int index = 0;; ++index) {
      try {
        // The reader keeps the position; each call moves to the next definition, and false ends
        // the walk. The index here serves only to label the lines.
        if (!m_reader->ReadTerm(term, caseSensitive, others, definition, longForm)) {
          return;
        }
      } catch (BString* text) {
        std::unique_ptr<BString> owned(text);
        Print("definition %d: ! %s\n", index, owned->c_str());
        return;  // the walk cannot step over a record it could not read
      }
      Print("definition %d: term %s%s\n", index, Quoted(term).c_str(), caseSensitive ? " case-sensitive" : "");
      for (const auto& other : others) {
        Print("  also %s\n", Quoted(other).c_str());
      }
      SCommonStringPointer text;
      SCommonStringPointer properties;
      XMLLookupEventsList events;
      // The record has already been read at this point, so a definition that cannot be split is
      // reported and the walk goes on. The pieces are printed before the next ReadTerm reuses the
      // definition buffer.
      if (!decoder.SplitTranslation(longForm, kAllEvents, definition.Get(), definition.GetLength(),
                                    m_reader->GetDefinitionMBGuide(), text, properties, events)) {
        Print("  ! damaged definition\n");
        continue;
      }
      Print("  text %s\n", Quoted(text.text, static_cast<size_t>(text.length)).c_str());
      DumpTermProperties(properties);
      DumpEvents(events);
    }
  }

  const SContentOptions& m_options;
  std::string& m_out;
  // Declared before m_reader so that it is destroyed after it: the reader holds a pointer to this
  // log.
  CDumpLog m_log;
  size_t m_unwritten = 0;
  std::unique_ptr<CTVDFileInterpreter> m_reader;
};

}  // namespace

int DumpGlossaryContent(const std::string& path, const SContentOptions& options, std::string& out,
                        std::string& error, size_t* unwritten) {
  // Cleared first, so the caller has a defined count even when the run throws before the real one
  // is copied. Text already appended to out stays there in that case.
  if (unwritten != nullptr) *unwritten = 0;
  return RunReportingErrors(
      [&] {
        CContentDump dump(path, options, out);
        dump.Run();
        if (unwritten != nullptr) *unwritten = dump.Unwritten();
      },
      error);
}

}  // namespace tvddump
