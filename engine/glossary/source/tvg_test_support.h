#pragma once
// Test-only helpers for source-file tests: write a file from records into
// the current file environment, signed with the test key, and a handler
// that writes every call down as a line of text.

#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/source/tvg_file_interpreter.h"
#include "engine/services/signature/test_keys.h"
#include "engine/glossary/source/tvg_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TVGTest {

inline std::string TestPrivateKey() { return TVGWriter::PrivateKeyRecordOf(TVO::TestKeys::kTestOnlyPassPhrase); }

inline void WriteFile(const std::string& path, const std::string& records, int version = 1) {
  std::string error;
  ASSERT_TRUE(TVGWriter::WriteTVGFile(path, version, records, TestPrivateKey(), error)) << error;
}

// The information block of a small English-German Unicode word list (type
// flags 0x8000) with the title, URI and version, its end included: the
// records follow.
inline void WordListInformation(TVGWriter::CTVGRecordBuffer& r, const std::string& title, const std::string& uri,
                                uint32_t version) {
  r.Property(kPropTitle, title);
  r.NumberProperty(kPropSourceLanguage, 0);
  r.NumberProperty(kPropTargetLanguage, 6);
  r.NumberProperty(kPropGlossaryType, 0x8000);
  r.Property(kPropSourceCharset, "U");
  r.Property(kPropTargetCharset, "U");
  r.NumberProperty(kPropVersionId, version);
  r.Property(kPropURI, uri);
  r.EndOfInformation();
}

inline std::string Text(const SCommonStringPointer& text) { return std::string(text.text, static_cast<size_t>(text.length)); }
inline std::string Text(const unsigned char* data, uint32_t length) {
  return std::string(reinterpret_cast<const char*>(data), length);
}

// Each call as one line; returns false at the call named by stopAt.
class CRecordingHandler : public IGlossaryRecordsHandler {
public:
  std::vector<std::string> calls;
  std::string stopAt;

  bool HandleBuildingData(int kind, const unsigned char* data, uint32_t length) override {
    return Note("data " + std::to_string(kind) + " " + Text(data, length));
  }
  bool HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length) override {
    return Note("property " + std::to_string(id) + " " + Text(data, length));
  }
  bool HandleEndInfoRecord() override { return Note("end info"); }
  bool HandleWord(int type, int flags, const SCommonStringPointer& term, const SCommonStringPointer& definition,
                  const SCommonStringPointer& alternates) override {
    return Note("word " + std::to_string(type) + "/" + std::to_string(flags) + " " + Text(term) + " = " +
                Text(definition) + " | " + Text(alternates));
  }
  bool HandleDeletedWord(int type, int flags, const SCommonStringPointer& term) override {
    return Note("deleted " + std::to_string(type) + "/" + std::to_string(flags) + " " + Text(term));
  }
  bool HandleFile(const SCommonStringPointer& name, const unsigned char* data, uint32_t length) override {
    return Note("file " + Text(name) + " " + Text(data, length));
  }
  bool HandleDeletedFile(const SCommonStringPointer& name) override { return Note("deleted file " + Text(name)); }
  bool HandleGlossaryEndRecord() override { return Note("glossary end"); }

private:
  bool Note(const std::string& call) {
    calls.push_back(call);
    return call != stopAt;
  }
};

// The text of a thrown heap BString* or BWString*, deleting it; empty when
// nothing was thrown.
template <typename F>
std::string Thrown(F&& body) {
  try {
    body();
  } catch (...) {
    return TakeThrownUtf8();
  }
  return std::string();
}

}  // namespace TVGTest
