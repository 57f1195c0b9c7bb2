#pragma once
// What the definition formatting needs of a stored definition: its split
// into text and term-property block, the check of that block, and the list
// of markup events (links, charset switches, file links, oversized image
// dimensions, other tags) with their byte positions.
//
// The glossary format library is growing its own definition splitter and
// markup-events builder; once it lands, the formatting moves onto them and
// this file goes. The names here are kept apart from that library's.

#include "engine/foundation/strings/multibyte_guide.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DefinitionMarkup {

enum EEventType : int32_t {
  kFileLink = 0,
  kCharsetSwitch = 1,
  kOversizedImage = 2,
  kTag = 3,
  kLinkStart = 4,
  kLinkEnd = 5,
  kNoEvent = 6,
};

struct SEvent {
  int32_t type = kNoEvent;
  uint32_t start = 0xFFFFFFFFu;
  uint32_t end = 0xFFFFFFFFu;
  uint32_t fileNumber = 0xFFFFFFFFu;
  uint8_t charset = 0;
  std::string text;         // file name, link target or attribute value
  std::string glossaryURI;  // the link's "glossuri" attribute
  std::string title;        // the link's "title" attribute, or a tag's name
};
using EventList = std::vector<SEvent>;

// Scans markup text once. linkWidth is the byte count of an embedded-file
// number after 0x1e (0: a name ended by 0x1f). Returns the position of a
// 0x14 separator met in free text (the scan stops there), or -1.
int32_t BuildEvents(const unsigned char* text, uint32_t length, const CWinCSMultiByteGuide& guide, uint32_t linkWidth,
                    EventList& events);

// The long layout: u32 L, text, u32 P, property block (big-endian). False
// when L or P overrun the bytes.
bool SplitLongDefinition(const unsigned char* block, uint32_t length, const unsigned char*& text,
                         uint32_t& textLength, const unsigned char*& properties, uint32_t& propertiesLength);

// The packed term-property entries (the bytes after the lead byte): true
// when they end exactly after an entry.
bool CheckTermProperties(const unsigned char* entries, uint32_t length);

}  // namespace DefinitionMarkup
