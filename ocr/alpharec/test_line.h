#pragma once

// A line of hand-made nodes for the tests of the steps that read a line's
// classes and boxes (the build the test links gives the classes).

#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace alpharec_test {

// A line of hand-made nodes, each with a top class (and optional further
// candidates), 10 x 20 boxes two columns apart unless given.
class SLine {
 public:
  SLine() {
    std::memset(static_cast<void*>(&list), 0, sizeof(list));
    EXPECT_EQ(list.Constructor(100, 50), 1);
    _BNODE* group = list.RequestGroup(nullptr, nullptr, MYRECT{0, 0, 0, 0});
    line = list.RequestLine(group, nullptr, nullptr, MYRECT{0, 0, 0, 0});
  }
  ~SLine() { EngineFreeBlist(&list); }
  SLine(const SLine&) = delete;
  SLine& operator=(const SLine&) = delete;

  _BNODE* Add(uint16_t code, MYRECT box, uint16_t score = 1500, bool withImage = true) {
    _BNODE* last = line->child;
    while (last != nullptr && last->next != nullptr) last = last->next;
    _BNODE* n = list.RequestCharacter(line, last, nullptr, box);
    n->result.count = 1;
    if (code == ' ') {
      n->blank = 1;
      n->result.codes[0] = 0x20;
      n->result.scores[0] = 1;
    } else {
      n->result.codes[0] = ClassOfCode(code);
      n->result.scores[0] = score;
      if (withImage) {
        const size_t size = static_cast<size_t>(BoxWidth(box)) * static_cast<size_t>(BoxHeight(box));
        n->image = static_cast<uint8_t*>(std::malloc(size));
        std::memset(n->image, 0, size);
        n->pixelCount = static_cast<uint32_t>(size);
      }
    }
    line->box = n == line->child ? box : MYRECT{std::min(line->box.left, box.left), std::max(line->box.top, box.top),
                                                std::max(line->box.right, box.right),
                                                std::min(line->box.bottom, box.bottom)};
    next_ = static_cast<int16_t>(box.right + 3);
    return n;
  }
  // Letters of 10 x 20, spaces of the given width.
  void AddText(const std::string& text, int16_t spaceWidth = 8) {
    for (char c : text) {
      const int16_t w = c == ' ' ? spaceWidth : 10;
      Add(static_cast<uint8_t>(c), MYRECT{next_, 20, static_cast<int16_t>(next_ + w - 1), 1});
    }
  }
  static void Also(_BNODE* n, uint16_t code, uint16_t score) {
    n->result.codes[n->result.count] = ClassOfCode(code);
    n->result.scores[n->result.count] = score;
    ++n->result.count;
  }
  std::string Text() const {
    std::string out;
    for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
      out += c->blank != 0 ? ' ' : static_cast<char>(CodeOfClass(c->result.codes[0]));
    }
    return out;
  }
  _BNODE* At(int32_t i) const {
    _BNODE* n = line->child;
    while (i-- > 0 && n != nullptr) n = n->next;
    return n;
  }

  _BLIST_GRR list;
  _BNODE* line = nullptr;

 private:
  int16_t next_ = 0;
};

// An engine record with the major size and reference lines of the lines
// SLine makes (10 x 20 letters standing on row 1).
inline void PrepareTestEngine(_OCRENGINE& engine) {
  engine.majorWidth = 10;
  engine.majorHeight = 20;
  engine.refLines[0] = 20;
  engine.refLines[1] = 14;
  engine.refLines[2] = 1;
  engine.refLines[3] = -4;
}

// A case of the dictionary proof: the line, the node read poorly and the
// class close behind it, and the line expected afterwards.
struct SProofCase {
  const char* text;
  int32_t at;
  uint16_t right;
  const char* expected;
};

// The text of a line after the dictionary proof, its node at `at` read
// poorly (2600) with `right` close behind (2650).
inline std::string ProofWithCloseSecond(const char* text, int32_t at, uint16_t right) {
  SLine l;
  l.AddText(text);
  _BNODE* n = l.At(at);
  n->result.scores[0] = 2600;
  SLine::Also(n, right, 2650);
  DictProof(l.line, l.list, nullptr, false);
  return l.Text();
}

}  // namespace alpharec_test
