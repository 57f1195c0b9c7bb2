#pragma once
// Test-only helpers of the compiler's tests: definitions and embedded files
// held in memory, a silent progress report, a builder over a scratch folder
// with the test phonetic data, the expected bytes of a compiled glossary
// laid out by hand, and a walk of a written file through the reader.

#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/compiler/tvd_writer.h"
#include "engine/glossary/testing/recording_glossary_log.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace compiler_test {

class CMemoryDefinition : public IGlossDefinitionParser {
public:
  explicit CMemoryDefinition(std::string text, std::string properties = "", CEmbeddedFilesLocation links = {})
      : m_text(std::move(text)), m_properties(std::move(properties)), m_links(std::move(links)) {}
  void GetDefinition(TVO::BaseString<char>& text, CEmbeddedFilesLocation& links, CBufferPointer& properties) override {
    text.assign(m_text.data(), m_text.size());
    links = m_links;
    if (m_properties.empty()) {
      properties.Clear();
    } else {
      properties.Assign(m_properties.data(), m_properties.size());
    }
  }
  void Release() override { delete this; }

private:
  std::string m_text;
  std::string m_properties;
  CEmbeddedFilesLocation m_links;
};

class CMemoryFile : public IExternalFileFetcher {
public:
  explicit CMemoryFile(std::string bytes) : m_bytes(std::move(bytes)) {}
  int64_t GetFileSize() const override { return static_cast<int64_t>(m_bytes.size()); }
  void GetFileBuffer(CBufferPointer& buffer) const override {
    if (m_bytes.empty()) {
      buffer.Clear();
    } else {
      buffer.Assign(m_bytes.data(), m_bytes.size());
    }
  }

private:
  std::string m_bytes;
};

class CSilentProgress : public CStackBasedProgressReport {
public:
  ~CSilentProgress() = default;

protected:
  void SetGlobalProgress(double) override {}
};

inline SCommonStringPointer Term(const std::string& text) {
  return SCommonStringPointer(text.data(), static_cast<int32_t>(text.size()));
}

// Big-endian and little-endian byte strings.
inline std::string Be(uint64_t value, int width) {
  std::string out(static_cast<size_t>(width), '\0');
  PutBeN(reinterpret_cast<uint8_t*>(out.data()), value, width);
  return out;
}
inline std::string Le16(uint32_t value) {
  std::string out(2, '\0');
  PutLeU16(reinterpret_cast<uint8_t*>(out.data()), value);
  return out;
}
inline std::string Scrambled(const std::string& plain, uint64_t start) {
  std::string out(plain.size(), '\0');
  TVDFormat::Scramble(plain.data(), out.data(), plain.size(), start);
  return out;
}
// Units of a words-sequence entry: the form, 0, the key, 0.
inline std::string SequenceEntry(const std::u16string& form, const std::u16string& key = u"") {
  std::string out;
  for (char16_t c : form) {
    out += Le16(c);
  }
  out += Le16(0);
  for (char16_t c : key) {
    out += Le16(c);
  }
  return out + Le16(0);
}

// The expected file: the header of the writer, the section table and the
// sections in the writer's physical order.
struct SExpectedFile {
  uint32_t entries = 0;
  uint32_t versionStamp = 0;
  std::string publicKey;
  std::map<int, std::string> sections;

  std::string Bytes() const {
    std::string header(TVDFormat::kHeaderSize, '\0');
    auto* h = reinterpret_cast<uint8_t*>(header.data());
    PutBeU32(h, TVDFormat::kStamp64);
    PutBeU32(h + 4, versionStamp);
    PutBeU32(h + 8, entries);
    h[12] = static_cast<uint8_t>(publicKey.size());
    std::copy(publicKey.begin(), publicKey.end(), header.begin() + 13);
    PutBeU32(h + 50, TVDFormat::kCompilerVersion);
    PutLeU32(h + 100, 4);
    PutBeU32(h + 104, 16);
    std::string table(256, '\0');
    std::string data;
    uint64_t offset = TVDFormat::kFirstSectionOffset;
    for (uint32_t section : TVDFormat::kPhysicalSectionOrder) {
      const auto it = sections.find(static_cast<int>(section));
      const std::string bytes = it == sections.end() ? std::string() : it->second;
      auto* entry = reinterpret_cast<uint8_t*>(table.data()) + 16 * section;
      PutBeU64(entry, offset);
      PutBeU64(entry + 8, bytes.size());
      data += bytes;
      offset += bytes.size();
    }
    return header + table + data;
  }
};

// A builder over a scratch folder; the phonetic data of the build tree.
class CompilerTest : public ScratchFolderTest {
protected:
  static void SetUpTestSuite() {
#ifdef TVO_TEST_METAPHONE_DAT
    // The build signs the test phonetic data with the test-only key.
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    CMetaphone::Get().Terminate();
    ASSERT_EQ(CMetaphone::Get().SetDataFilePath(WideFromBytes(TVO_TEST_METAPHONE_DAT)), 0);
#endif
  }

  std::unique_ptr<CCommonLookupBuilder> NewBuilder(const std::string& name = "out.tvd", int mode = 0) {
    auto builder = std::make_unique<CCommonLookupBuilder>(WideFromBytes(P(name)), m_progress, mode);
    builder->SetGlossaryLog(&m_log);
    return builder;
  }
  // A Western (code page 1252) glossary in the given language.
  static void SetWestern(CCommonLookupBuilder& builder, int language = -1) {
    SCommonDictionaryAttributes attributes;
    attributes.SourceCodePage = 1252;
    attributes.SourceWinCharset = 0;
    attributes.SourceLanguageIndex = language;
    builder.SetDictionaryAttributes(attributes);
  }
  static void SetTypeFlags(CCommonLookupBuilder& builder, uint32_t flags) {
    const std::string value = Be(flags, 4);
    builder.SetGlossaryProperty(17, value.data(), 4);
  }
  static int Add(CCommonLookupBuilder& builder, const std::string& term, const std::string& definition,
                 bool caseSensitive = false, const MBAlternatesVector* alternates = nullptr) {
    return builder.AddTerm(caseSensitive, Term(term), new CMemoryDefinition(definition), alternates);
  }

  CSilentProgress m_progress;
  CRecordingGlossaryLog m_log;
};

inline std::string BufferBytes(const CBufferPointer& buffer) {
  return buffer.GetLength() == 0 ? std::string()
                                 : std::string(reinterpret_cast<const char*>(buffer.Get()), buffer.GetLength());
}

// The bytes of one section of a file, through its table.
inline std::string Section(const std::string& file, int section) {
  const auto* entry = reinterpret_cast<const uint8_t*>(file.data()) + 108 + 16 * section;
  return file.substr(GetBeU64(entry), GetBeU64(entry + 8));
}
inline uint32_t HeaderEntries(const std::string& file) {
  return GetBeU32(reinterpret_cast<const uint8_t*>(file.data()) + 8);
}

// The words sequence as (form, key) pairs of 16-bit units.
inline std::vector<std::pair<std::u16string, std::u16string>> SequenceOf(const std::string& file) {
  std::string plain = Section(file, 11);
  TVDFormat::Scramble(plain.data(), plain.data(), plain.size(), 0);
  std::vector<std::pair<std::u16string, std::u16string>> out;
  std::u16string parts[2];
  int part = 0;
  for (size_t i = 0; i + 1 < plain.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(GetLeU16(reinterpret_cast<const uint8_t*>(plain.data()) + i));
    if (unit != 0) {
      parts[part].push_back(unit);
    } else if (part == 0) {
      part = 1;
    } else {
      out.emplace_back(parts[0], parts[1]);
      parts[0].clear();
      parts[1].clear();
      part = 0;
    }
  }
  return out;
}

// Every definition of a file through the reader, as "term | definition
// text", in file order.
inline std::vector<std::string> ReadDefinitions(const std::string& path) {
  CTVDFileInterpreter reader(WideFromBytes(path), nullptr);
  reader.PrepareForGlossaryExtraction(true);
  std::vector<std::string> out;
  TVO::BaseString<char> term;
  bool caseSensitive = false;
  std::vector<TVO::BaseString<char>> others;
  CBufferPointer definition;
  bool longForm = false;
  while (reader.ReadTerm(term, caseSensitive, others, definition, longForm)) {
    std::string text = BufferBytes(definition);
    const uint32_t length = GetBeU32(reinterpret_cast<const uint8_t*>(text.data()));
    out.push_back(std::string(term.c_str()) + " | " + text.substr(4, length));
  }
  return out;
}

}  // namespace compiler_test
