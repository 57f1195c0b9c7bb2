/*
 * Turns a block of model bytes into typed table pointers without a copy, so the bytes must stay
 * alive, and aligned for int32_t, as long as the view is used. TablesAt only works out the places
 * from the counts. ViewTemplateFile tests the pointer and size, then the index tables, and hands
 * over the view only after the last test passes. Later tests rely on earlier ones, so their order
 * matters.
 */
#include "ocr/cjkcore/cjk_template_file.h"

#include <bit>

namespace cjkcore {

// On a big-endian host the casts in TablesAt would read multi-byte values with their bytes
// swapped.
static_assert(std::endian::native == std::endian::little, "the model files are read in place");

STemplateFile TablesAt(const uint8_t* data, const STemplateCounts& counts) {
  STemplateFile v;
  v.means = reinterpret_cast<const int32_t*>(data + counts.MeansOffset());
  v.dequantise = reinterpret_cast<const int16_t*>(data + counts.DequantiseOffset());
  v.nodes = reinterpret_cast<const int16_t*>(data + counts.NodesOffset());
  v.nodeStarts = reinterpret_cast<const uint32_t*>(data + counts.NodeStartsOffset());
  v.members = reinterpret_cast<const uint16_t*>(data + counts.MembersOffset());
  v.matrix = reinterpret_cast<const int16_t*>(data + counts.MatrixOffset());
  v.codes = reinterpret_cast<const uint16_t*>(data + counts.CodesOffset());
  v.templates = data + counts.TemplatesOffset();
  v.classStarts = reinterpret_cast<const uint16_t*>(data + counts.ClassStartsOffset());
  v.extra = data + counts.ExtraOffset();
  return v;
}

bool ViewTemplateFile(const uint8_t* data, size_t length, const STemplateCounts& counts, ClassCodeOf classCode,
                      ExtraRecordCheck extraCheck, STemplateFile* view, std::string* why) {
  *view = STemplateFile();
  const auto fail = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
  };
  if (data == nullptr) return fail("no data");
  // The match must come before any table is read, because the offsets follow from the counts and
  // not from the file.
  if (length != counts.FileSize())
    return fail("is " + std::to_string(length) + " bytes, not " + std::to_string(counts.FileSize()));
  const STemplateFile v = TablesAt(data, counts);
  if (v.nodeStarts[0] != 0) return fail("the first map node's list does not start at 0");
  for (int32_t n = 0; n < kMapNodes; ++n)
    if (v.nodeStarts[n + 1] < v.nodeStarts[n] || v.nodeStarts[n + 1] > static_cast<uint32_t>(counts.memberSlots))
      return fail("the list of map node " + std::to_string(n) + " runs out of order or past the member lists");
  // The loop above has bounded the last start by memberSlots, so members is not read past its end.
  for (uint32_t i = 0; i < v.nodeStarts[kMapNodes]; ++i)
    if (v.members[i] >= counts.classes) return fail("member " + std::to_string(i) + " names no class");
  if (v.classStarts[0] != 0) return fail("the first class's templates do not start at 0");
  for (int32_t c = 0; c < counts.classes; ++c)
    if (v.classStarts[c + 1] < v.classStarts[c] || v.classStarts[c + 1] > counts.templates)
      return fail("the templates of class " + std::to_string(c) + " run out of order or past the templates");
  // Starts that begin at 0, never fall and end at templates give each template exactly one class,
  // so the next loop compares every code.
  if (v.classStarts[counts.classes] != counts.templates) return fail("some templates belong to no class");
  for (int32_t c = 0; c < counts.classes; ++c) {
    const uint16_t code = classCode(c);
    for (uint32_t t = v.classStarts[c]; t < v.classStarts[c + 1]; ++t)
      if (v.codes[t] != code) return fail("template " + std::to_string(t) + " has a code not of its class");
  }
  if (extraCheck != nullptr) {
    std::string reason;
    if (!extraCheck(v.extra, &reason)) return fail(reason);
  }
  *view = v;
  return true;
}

}  // namespace cjkcore
