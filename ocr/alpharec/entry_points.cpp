// The recognition entry points: each runs the pipeline over one image with a
// fresh engine record and turns the block list into the result array the
// exported functions hand back.
#include "ocr/alpharec/engine.h"

#include "ocr/alpharec/steps.h"

#include <cstdlib>
#include <cstring>

namespace {

// A block list as a fresh call hands it in: no pool yet.
_BLIST_GRR FreshList() {
  _BLIST_GRR list;
  // The zeroed head is what the callers' null tests and EngineFreeBlist see when recognition fails
  // before building anything.
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  return list;
}

// The character result: the count, the candidates' codes and the score byte
// of the first.
void WriteCharResult(const _RESULT& r, int32_t count, uint8_t* result) {
  // An empty result becomes one candidate, a space with score byte 0, in builds with this setting;
  // otherwise the count byte is 0 and the score byte follows it directly.
  if (count == 0 && Steps().line.unreadCharAsSpace) {
    result[0] = 1;
    result[1] = 0x20;
    result[2] = 0;
    return;
  }
  // With 3 candidates, byte 0 holds 3, bytes 1 to 3 the codes and byte 4 the score, so the buffer
  // needs room for kMaxCandidates + 2 bytes.
  const int32_t k = count <= kMaxCandidates ? count : kMaxCandidates;
  result[0] = static_cast<uint8_t>(k);
  for (int32_t i = 0; i < k; ++i) result[1 + i] = static_cast<uint8_t>(r.codes[i] & 0xFF);
  result[1 + k] = ScoreByte(r.scores[0]);
}

}  // namespace

// The caller's array needs room for 1 + 5 * 256 = 1281 values: the count, then five per character.
// On a return of 0 it is left untouched.
int32_t EngineGetResult(_BITMAPPTR image, int16_t* result, int16_t flags, int16_t subset) {
  int32_t width = 0, height = 0;
  if (result == nullptr || !ImageSize(image, &width, &height)) return 0;
  _OCRENGINE engine{};
  if (InitialOcrEngine_grr(&engine) == 0) return 0;
  _BLIST_GRR list = FreshList();
  if (EngineRecogLine(&engine, &image, &list, flags, subset) == 0) {
    EngineFreeBlist(&list);
    CloseOcrEngine_grr(&engine);
    return 0;
  }
  const bool pastTheEnd = AlphaBuild().lineBoxes == ELineBoxes::kPastTheEnd;
  int16_t count = 0;
  // Only the first child of the list's head is walked; a missing head or line gives a count of 0
  // and still returns 1.
  const _BNODE* line = list.head != nullptr ? list.head->child : nullptr;
  for (const _BNODE* c = line != nullptr ? line->child : nullptr; c != nullptr && count < 256; c = c->next) {
    int16_t* rec = result + 1 + 5 * count;
    uint16_t codeAndScore = 0x20;
    if (c->blank == 0) {
      // Code in the low byte, score in the high byte: code 0x41 with score byte 0x50 gives 0x5041.
      // A blank keeps 0x20 with score 0.
      codeAndScore = static_cast<uint16_t>((c->result.codes[0] & 0xFF) | ScoreByte(c->result.scores[0]) << 8);
    }
    const int16_t past = pastTheEnd ? 1 : 0;
    rec[0] = static_cast<int16_t>(codeAndScore);
    rec[1] = c->box.left;
    rec[2] = static_cast<int16_t>(c->box.right + past);
    // Boxes count rows from the bottom, the result from the top: at height 40, a top of 39 becomes
    // 0 with past 1 and 1 with past 0.
    rec[3] = static_cast<int16_t>(height - past - c->box.top);
    rec[4] = static_cast<int16_t>(height - c->box.bottom);
    ++count;
  }
  result[0] = count;
  EngineFreeBlist(&list);
  CloseOcrEngine_grr(&engine);
  return 1;
}

// A node without candidates still counts as success; 0 means no node was produced, and result is
// then unwritten.
int32_t EngineGetCharResult(_BITMAPPTR image, uint8_t* result, int16_t flags, int16_t subset) {
  if (result == nullptr) return 0;
  _OCRENGINE engine{};
  if (InitialOcrEngine_grr(&engine) == 0) return 0;
  _BLIST_GRR list = FreshList();
  int32_t ok = EngineRecogChar(&engine, &image, &list, flags, subset);
  const _BNODE* node = ok != 0 && list.head != nullptr && list.head->child != nullptr ? list.head->child->child : nullptr;
  if (node != nullptr) {
    WriteCharResult(node->result, node->result.count, result);
  } else {
    ok = 0;
  }
  EngineFreeBlist(&list);
  CloseOcrEngine_grr(&engine);
  return ok != 0 ? 1 : 0;
}

int32_t EngineRecogWholeChar(_OCRENGINE* engine, _BNODE* node, int16_t kind, int16_t flags, int16_t subset) {
  if (engine == nullptr || node == nullptr) return 0;
  flags = ExpandFlags(flags, subset);
  if (AlphaBuild().countries.letters != nullptr) engine->country = subset;
  uint16_t valid[kMaxClasses];
  DecideCharSet(valid, subset);
  // Kinds outside 1 to 3 fall back to selector 0.
  const uint16_t selector = kind >= 1 && kind <= 3 ? static_cast<uint16_t>(kind) : 0;
  RecogOneChar_grr(engine, node, selector, valid, flags);
  // Recognition leaves class numbers in the node, so they are converted exactly once, here.
  if (node->blank == 0) NodeClassesToCodes(node);
  return 1;
}

int32_t EngineGetWholeCharResult(_BITMAPPTR image, uint8_t* result, int16_t kind, int16_t flags, int16_t subset) {
  int32_t width = 0, height = 0;
  if (result == nullptr || !ImageSize(image, &width, &height)) return 0;
  _OCRENGINE engine{};
  if (InitialOcrEngine_grr(&engine) == 0) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
  if (bytes == nullptr) {
    CloseOcrEngine_grr(&engine);
    return 0;
  }
  myImageBit2Byte_grr(image, bytes);
  // The whole picture is the character, without components.
  _BNODE node{};
  node.kind = BLOCK_CHARACTER;
  node.box = MYRECT{0, static_cast<int16_t>(height - 1), static_cast<int16_t>(width - 1), 0};
  node.image = bytes;
  node.result.count = 0;
  for (uint16_t& s : node.result.scores) s = 10000;
  EngineRecogWholeChar(&engine, &node, kind, flags, subset);
  // A blank node is passed as count 0, so it takes the same path as an unread character.
  WriteCharResult(node.result, node.blank != 0 ? 0 : node.result.count, result);
  // The node only borrows this buffer, so it is freed after its last use.
  std::free(bytes);
  CloseOcrEngine_grr(&engine);
  return 1;
}
