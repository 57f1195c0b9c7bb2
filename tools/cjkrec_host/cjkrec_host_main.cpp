// tvo-cjkrec-host: loads a CJK character recognizer library the way the
// segmentation does (dlopen, entries bound by name), reads one character
// image, from a BMP file or rendered from text, and prints its candidates.

#include "ocr/shared/cjk_records.h"
#include "testsupport/linerender/line_image.h"
#include "testsupport/linerender/line_renderer.h"
#include "tools/common/args.h"

#include <dlfcn.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-cjkrec-host";
constexpr char kDefaultFont[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc:1";

using PFN_RecogSpecify = int16_t (*)(CharInfo*, _RECOGRESULT*, const uint16_t*);
using PFN_DetectAngle = int16_t (*)(CharInfo*, uint8_t*, int32_t);

// The kernels this host knows, by their character entry and code page.
struct SKernel {
  const char* recogChar;
  const char* recogSpecify;
  const char* detectAngle;
  const char* codePage;
};
const SKernel kKernels[] = {{"RecogCharKSC", "RecogSpecifyCharSetKSC", "DetectAngleVerKSC", "CP949"}};

std::string Convert(const char* to, const char* from, const std::string& in, bool* ok) {
  *ok = false;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  *ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// A result code as text: ASCII, or the code page's two bytes.
std::string CodeText(uint16_t code, const char* codePage) {
  if (code < 128) return std::string(1, static_cast<char>(code));
  const std::string bytes = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  bool ok = false;
  const std::string text = Convert("UTF-8", codePage, bytes, &ok);
  return ok ? text : "?";
}

// The ink of a line image cropped to its ink, rows top first.
bool CropInk(const linerender::SLineImage& line, std::vector<uint8_t>* pixels, int16_t* width, int16_t* height) {
  int32_t left = line.width, right = -1, bottom = line.height, top = -1;
  for (int32_t y = 0; y < line.height; ++y)
    for (int32_t x = 0; x < line.width; ++x)
      if (line.IsInk(x, y)) left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
  if (right < 0 || right - left >= 32767 || top - bottom >= 32767) return false;
  *width = static_cast<int16_t>(right - left + 1);
  *height = static_cast<int16_t>(top - bottom + 1);
  pixels->assign(static_cast<size_t>(*width) * *height, 0);
  for (int32_t y = top; y >= bottom; --y)
    for (int32_t x = left; x <= right; ++x) (*pixels)[static_cast<size_t>(top - y) * *width + (x - left)] = line.IsInk(x, y);
  return true;
}

void Print(const _RECOGRESULT& r, const char* codePage) {
  std::printf("count %u\n", r.wCount);
  for (int i = 0; i < r.wCount && i < 10; ++i)
    std::printf("%d. %s (%04X) %u\n", i + 1, CodeText(r.wCodes[i], codePage).c_str(), r.wCodes[i], r.wDistances[i]);
  std::printf("reject %u\n", r.dwReject);
}

}  // namespace

int main(int argc, char** argv) {
  std::string library, character, font = kDefaultFont, favour, specify;
  int64_t size = 40, flags = 0xF0, angle = -1;
  bool hanja = false;
  ToolArgs::CParser args(kProgram,
                         "Loads a CJK character recognizer library by path, as the segmentation loads it, reads one "
                         "character image and prints its candidates: the code, its distance (smaller is nearer) and "
                         "the reject flag.");
  args.Positional("LIBRARY", &library, "the recognizer library, e.g. libhangulrec.so (its data files beside it)");
  args.Text("char", 0, "IMAGE.bmp|TEXT", &character,
            "the character: a 1-bit BMP file (name ending .bmp), or text whose first character is rendered (required)");
  args.Text("font", 0, "FILE[:FACE]", &font, "the face a text character is rendered in", kDefaultFont);
  args.Integer("size", 0, "PX", &size, 8, 400, "the em size a text character is rendered at, pixels");
  args.Integer("flags", 0, "N", &flags, 0, 255,
               "the flag word: 0x30 Hangul and Hanja, 0x40 Latin letters, 0x80 digits (decimal or 0x hex)");
  args.Flag("hanja", 0, &hanja, "admits the Hanja classes");
  args.Text("favour", 0, "TEXT", &favour, "favoured characters (Hangul of the code page), in this order");
  args.Text("specify", 0, "TEXT", &specify, "reads with only these characters as candidates");
  args.Integer("angle", 0, "K", &angle, 0, 3,
               "ranks the candidates of the character turned by K quarter turns clockwise (K 1 to 3 reuse the "
               "features of turn 0, which is read first)");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (character.empty()) return args.UsageError("--char is required");

  const SKernel& kernel = kKernels[0];
  linerender::SLineImage line;
  std::string error;
  if (character.size() > 4 && character.compare(character.size() - 4, 4, ".bmp") == 0) {
    std::string bytes;
    if (!ToolArgs::ReadInput(character, bytes, error)) return ToolArgs::Fail(kProgram, error);
    if (!linerender::DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &line, &error))
      return ToolArgs::Fail(kProgram, character + ": " + error);
  } else {
    std::string path = font;
    int32_t face = 0;
    if (const size_t colon = font.rfind(':'); colon != std::string::npos && colon + 1 < font.size() &&
                                              font.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
      path = font.substr(0, colon);
      face = std::stoi(font.substr(colon + 1));
    }
    std::string bytes;
    if (!ToolArgs::ReadInput(path, bytes, error)) return ToolArgs::Fail(kProgram, error);
    bool ok = false;
    const std::string utf32 = Convert("UTF-32LE", "UTF-8", character, &ok);
    if (!ok || utf32.size() < 4) return args.UsageError("--char: not UTF-8 text");
    const char32_t first = static_cast<char32_t>(static_cast<uint8_t>(utf32[0]) | static_cast<uint8_t>(utf32[1]) << 8 |
                                                 static_cast<uint8_t>(utf32[2]) << 16 | static_cast<uint8_t>(utf32[3]) << 24);
    linerender::CLineRenderer renderer;
    if (!renderer.Open(path, face, &error)) return ToolArgs::Fail(kProgram, error);
    linerender::SRenderOptions options;
    options.pixelSize = static_cast<int32_t>(size);
    if (!renderer.Render(std::u32string(1, first), options, &line, &error)) return ToolArgs::Fail(kProgram, error);
  }
  std::vector<uint8_t> pixels;
  CharInfo info{};
  if (!CropInk(line, &pixels, &info.width, &info.height)) return ToolArgs::Fail(kProgram, "the character image has no ink");
  info.pImage = pixels.data();
  info.wFlag = static_cast<uint16_t>(flags);
  info.wHanja = hanja ? 1 : 0;
  _CHARINFO box{};
  box.Determine_wCharType(static_cast<uint16_t>(info.width), static_cast<uint16_t>(info.height),
                          static_cast<uint16_t>(std::max(info.width, info.height)));
  info.wCharType = box.wCharType;

  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return ToolArgs::Fail(kProgram, dlerror());
  const auto recogChar = reinterpret_cast<PFN_RecogChar>(dlsym(handle, kernel.recogChar));
  const auto recogSpecify = reinterpret_cast<PFN_RecogSpecify>(dlsym(handle, kernel.recogSpecify));
  const auto detectAngle = reinterpret_cast<PFN_DetectAngle>(dlsym(handle, kernel.detectAngle));
  if (recogChar == nullptr || recogSpecify == nullptr || detectAngle == nullptr)
    return ToolArgs::Fail(kProgram, library + ": not a recognizer this host knows (no " + kernel.recogChar + ")");

  _RECOGRESULT result{};
  int16_t status = 0;
  if (angle >= 0) {
    std::vector<uint8_t> buffer(928, 0);
    status = detectAngle(&info, buffer.data(), 0);
    if (status == 0 && angle > 0) status = detectAngle(&info, buffer.data(), static_cast<int32_t>(angle));
    if (status == 0) std::copy_n(buffer.data() + 648 + 68 * angle, sizeof result, reinterpret_cast<uint8_t*>(&result));
  } else if (!specify.empty()) {
    bool ok = false;
    const std::string bytes = Convert(kernel.codePage, "UTF-8", specify, &ok);
    if (!ok) return args.UsageError("--specify: a character the code page lacks");
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b < 0x80 || i + 1 == bytes.size()) codes.push_back(b);
      else codes.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i + 1]) << 8 | b)), ++i;
    }
    codes.push_back(0);
    status = recogSpecify(&info, &result, codes.data());
  } else {
    bool ok = true;
    std::string pairs = favour.empty() ? std::string() : Convert(kernel.codePage, "UTF-8", favour, &ok);
    if (!ok) return args.UsageError("--favour: a character the code page lacks");
    pairs.push_back('\0');
    status = recogChar(&info, &result, favour.empty() ? nullptr : reinterpret_cast<const uint8_t*>(pairs.data()));
  }
  if (status == -2) return ToolArgs::Fail(kProgram, library + ": its template file is missing or damaged");
  if (status != 0) return ToolArgs::Fail(kProgram, "the character could not be read (" + std::to_string(status) + ")");
  Print(result, kernel.codePage);
  return 0;
}
