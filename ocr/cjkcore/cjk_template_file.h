#pragma once

// The template file of a CJK recognizer: a headerless little-endian file
// whose counts come from the recognizer build (see cjk_data_format.md).
// A file is viewed only when it is exactly the build's size and every index
// in it stays inside its tables.

#include <cstddef>
#include <cstdint>
#include <string>

namespace cjkcore {

inline constexpr int32_t kMapNodes = 256;

struct STemplateCounts {
  int32_t classes = 0;
  int32_t templates = 0;
  int32_t memberSlots = 0;       // entries of the pre-classifier's member lists
  int32_t extraRecords = 0;      // records at the end (the Korean build: Hangul components)
  int32_t extraRecordSize = 0;   // bytes of one

  constexpr size_t MeansOffset() const { return 0; }
  constexpr size_t DequantiseOffset() const { return 256; }
  constexpr size_t NodesOffset() const { return 768; }
  constexpr size_t NodeStartsOffset() const { return NodesOffset() + kMapNodes * 64 * 2; }
  constexpr size_t MembersOffset() const { return NodeStartsOffset() + (kMapNodes + 1) * 4; }
  constexpr size_t MatrixOffset() const { return MembersOffset() + static_cast<size_t>(memberSlots) * 2; }
  constexpr size_t CodesOffset() const { return MatrixOffset() + 64 * 640 * 2; }
  constexpr size_t TemplatesOffset() const { return CodesOffset() + static_cast<size_t>(templates) * 2; }
  constexpr size_t ClassStartsOffset() const { return TemplatesOffset() + static_cast<size_t>(templates) * 64; }
  constexpr size_t ExtraOffset() const { return ClassStartsOffset() + (static_cast<size_t>(classes) + 1) * 2; }
  constexpr size_t FileSize() const { return ExtraOffset() + static_cast<size_t>(extraRecords) * extraRecordSize; }
};

// Typed views of the tables of a checked file.
struct STemplateFile {
  const int32_t* means = nullptr;        // 64
  const int16_t* dequantise = nullptr;   // 256
  const int16_t* nodes = nullptr;        // 256 x 64
  const uint32_t* nodeStarts = nullptr;  // 257
  const uint16_t* members = nullptr;     // class numbers
  const int16_t* matrix = nullptr;       // 64 x 640
  const uint16_t* codes = nullptr;       // per template
  const uint8_t* templates = nullptr;    // 64 bytes each
  const uint16_t* classStarts = nullptr; // classes + 1
  const uint8_t* extra = nullptr;        // the build's records
  // The templates' bytes through the dequantisation table, 64 values each,
  // when the recognizer holds them (see DequantiseTemplates); else null.
  const int16_t* values = nullptr;
};

// Tests a build's own records; false with the reason.
using ExtraRecordCheck = bool (*)(const uint8_t* records, std::string* why);
// The character code of a class of the build.
using ClassCodeOf = uint16_t (*)(int32_t cls);

// Checks the whole file and fills the view; false with a reason when the
// size, a node start, a member, a class start, a template's code or a
// record of the build is out of place (the view is then left empty).
bool ViewTemplateFile(const uint8_t* data, size_t length, const STemplateCounts& counts, ClassCodeOf classCode,
                      ExtraRecordCheck extraCheck, STemplateFile* view, std::string* why);

// The file's tables at their places, unchecked (for the writer and tests).
STemplateFile TablesAt(const uint8_t* data, const STemplateCounts& counts);

}  // namespace cjkcore
