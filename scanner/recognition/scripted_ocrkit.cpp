// A scripted stand-in for libocrkit.so, for the scanner's tests: each
// LMLX_DoRecognize answers with the next line of its script, cycling.
//
// The script is TVO_TEST_OCRKIT (one answer) or the lines of the file
// TVO_TEST_OCRKIT_SCRIPT. An answer is UTF-8 text, "{HHHH}" standing for
// the code of four hex digits, optionally led by "status=N;" (the status
// returned; a negative one leaves the result untouched) and "type=N;" (the
// result type, 1 when not given). Character i gets the box left 10i, top
// 0, right 10i + 9, bottom 15. When TVO_TEST_OCRKIT_LOG names a file, each
// call appends the request it got.

#include "platform/files/file_environment.h"
#include "ocr/shared/ocrkit_records.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

int32_t g_penVersion = 0, g_hand = 0;
size_t g_call = 0;

std::vector<std::string> Script() {
  std::vector<std::string> lines;
  if (const char* one = std::getenv("TVO_TEST_OCRKIT")) lines.emplace_back(one);
  if (const char* file = std::getenv("TVO_TEST_OCRKIT_SCRIPT")) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

// Reads "key=N;" at the front of line.
bool TakeNumber(std::string& line, const std::string& key, long& value) {
  if (line.compare(0, key.size() + 1, key + "=") != 0) return false;
  const size_t end = line.find(';');
  if (end == std::string::npos) return false;
  value = std::strtol(line.substr(key.size() + 1, end).c_str(), nullptr, 10);
  line.erase(0, end + 1);
  return true;
}

std::vector<uint16_t> Codes(const std::string& text) {
  std::vector<uint16_t> codes;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '{' && i + 5 < text.size() && text[i + 5] == '}') {
      codes.push_back(static_cast<uint16_t>(std::strtoul(text.substr(i + 1, 4).c_str(), nullptr, 16)));
      i += 6;
      continue;
    }
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0) cp = c & 0x07, n = 4;
    else if (c >= 0xE0) cp = c & 0x0F, n = 3;
    else if (c >= 0xC0) cp = c & 0x1F, n = 2;
    for (size_t k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      codes.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      codes.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      codes.push_back(static_cast<uint16_t>(cp));
    }
  }
  return codes;
}

}  // namespace

extern "C" OCRKIT_API int32_t LMLX_SetPenVersion_Hand(int32_t penVersion, int32_t hand) {
  g_penVersion = penVersion;
  g_hand = hand;
  return 0;
}

extern "C" OCRKIT_API int32_t LMLX_DoRecognize(LMLX_INPUTINFO* request, LMLX_RETURNTYPE* result) {
  if (!request || !request->pDib) return -100;
  const std::vector<std::string> script = Script();
  std::string line = script.empty() ? std::string() : script[g_call % script.size()];
  ++g_call;
  if (const char* log = std::getenv("TVO_TEST_OCRKIT_LOG")) {
    const auto* header = static_cast<const uint8_t*>(request->pDib);
    auto le32 = [header](int at) {
      return static_cast<int32_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                                  static_cast<uint32_t>(header[at + 3]) << 24);
    };
    if (FILE* f = FileEnvironment().OpenStream(log, "a", 0644)) {
      std::fprintf(f, "flags=%u mode=%u lang=%u out=%u dir=%u rot=%u pen=%d hand=%d width=%d height=%d size=%d\n",
                   request->dwFlags, request->dwMode, request->dwLanguage, request->dwOutLanguage,
                   request->dwDirection, request->dwRotation, g_penVersion, g_hand, le32(4), le32(8), le32(20));
      std::fclose(f);
    }
  }
  long status = 0, type = 1;
  TakeNumber(line, "status", status);
  TakeNumber(line, "type", type);
  if (status < 0) return static_cast<int32_t>(status);
  *result = LMLX_RETURNTYPE{};
  if (status > 0) return static_cast<int32_t>(status);
  result->dwType = static_cast<uint32_t>(type);
  auto* list = new (std::nothrow) COCRCharList();
  if (!list) return 0xEC01;
  int32_t i = 0;
  for (uint16_t code : Codes(line)) {
    auto* c = new (std::nothrow) COCRChar();
    if (!c) break;
    c->wCode = code;
    c->wKind = code == ' ' ? 2 : 1;
    c->rcBox = tagRECT{10 * i, 0, 10 * i + 9, 15};
    list->AddTail(c);
    ++i;
  }
  result->pList = list;
  return 0;
}

extern "C" OCRKIT_API int32_t LMLX_FreeResult(LMLX_RETURNTYPE* result) {
  if (!result) return -1;
  if (result->pList) {
    for (auto* node = result->pList->GetHead(); node; node = node->pNext) delete node->data;
    delete result->pList;
  }
  std::free(result->pDib);
  *result = LMLX_RETURNTYPE{};
  return 0;
}
