/*
 * Answers TestSegment from a script instead of recognizing anything: the number before the colon
 * becomes the layout byte, and the rest is dealt out code by code while the groups, lines and
 * characters are walked in list order. The script, its set flag and the call count are plain
 * globals with no locking, so a test sets the script before running the pipeline. With no script
 * set, the first call reads the environment once and keeps that text until SetScript replaces it.
 */
#include "ocr/glyphcut/test_glyphcut.h"

#include "ocr/glyphcut/glyphcut.h"

#include <cstdlib>
#include <string>

namespace testglyphcut {

namespace {
std::string g_script;
bool g_set = false;
int g_calls = 0;
int32_t g_penVersion = 0;

// The result 0 means the code has no other case, and TestSegment then adds no second candidate.
uint16_t OtherCase(uint16_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 32);
  if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(c + 32);
  return 0;
}

// The code at codes[*at], stepping past it: "{HHHH}" is one code of those
// four hex digits, any other byte is its own code.
uint16_t NextCode(const std::string& codes, size_t* at) {
  const size_t i = *at;
  // The search must stop exactly at the closing brace, which proves four hex digits: "{4E2D}"
  // gives 0x4E2D and steps 6 bytes. A malformed group falls through and yields the brace itself.
  if (codes[i] == '{' && i + 5 < codes.size() && codes[i + 5] == '}' &&
      codes.find_first_not_of("0123456789abcdefABCDEF", i + 1) == i + 5) {
    *at += 6;
    return static_cast<uint16_t>(std::stoul(codes.substr(i + 1, 4), nullptr, 16));
  }
  ++*at;
  return static_cast<uint16_t>(static_cast<unsigned char>(codes[i]));
}
}  // namespace

void SetScript(const std::string& script) {
  g_script = script;
  g_set = true;
  g_calls = 0;
}

int Calls() { return g_calls; }

}  // namespace testglyphcut

using namespace testglyphcut;
using Node = pixeltools::_BNODE;

extern "C" uint32_t TestSegment(_BITMAPPTR**, pixeltools::_BLIST* blocks, SEGMENTATION::_SETTINGS* settings,
                                SProgressInfo*, uint8_t* layout, int16_t) {
  ++g_calls;
  if (!g_set) {
    const char* env = std::getenv("TVO_TEST_GLYPHCUT");
    g_script = env ? env : "0:";
    g_set = true;
  }
  if (g_script == "fail" || !blocks || !settings || !layout) return 0;
  // Without a colon the whole text is read as the number and no codes are left, so every character
  // loses its candidates.
  const size_t colon = g_script.find(':');
  *layout = static_cast<uint8_t>(std::atoi(g_script.substr(0, colon).c_str()));
  const std::string codes = colon == std::string::npos ? "" : g_script.substr(colon + 1);
  const bool latin = (settings->wCharSet & 0xFF00) >= 0x0600;
  size_t at = 0;
  for (Node* g = blocks->GetHead(); g; g = g->next) {
    for (Node* l = g->child; l; l = l->next) {
      l->wAttr = latin ? 64 : 128;
      for (Node* c = l->child; c; c = c->next) {
        // Spaces are used up before the character takes its code, so those after the last code
        // appear only if another character follows.
        while (at < codes.size() && codes[at] == ' ') {
          // A one-column box just left of the character, so that sorting
          // keeps the space in front of it.
          pixeltools::_MYRECT box = c->rect;
          box.left = box.right = static_cast<int16_t>(c->rect.left - 1);
          Node* space = blocks->RequestCharacter(l, c->prev, c, box);
          if (space) space->type = pixeltools::BLOCK_SPACE;
          ++at;
        }
        // Cleared before the end-of-script test, so that characters past the end drop candidates
        // from earlier stages.
        c->wCandNum = 0;
        if (at >= codes.size()) continue;
        const uint16_t code = NextCode(codes, &at);
        if (code == '~') continue;
        c->wCandNum = 1;
        c->wCandCode[0] = code;
        c->wCandScore[0] = 90;
        c->wCandAux[0] = 1;
        if (const uint16_t other = OtherCase(code)) {
          c->wCandNum = 2;
          c->wCandCode[1] = other;
          c->wCandScore[1] = 40;
          c->wCandAux[1] = 2;
        }
      }
    }
  }
  return 1;
}

extern "C" int32_t SetPenVersionC(int32_t version) {
  g_penVersion = version;
  return g_penVersion;
}

extern "C" int32_t IniOCRFeature() { return 1; }
extern "C" int32_t FreeOCRFeature() { return 1; }
