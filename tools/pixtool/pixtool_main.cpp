// tvo-pixtool: runs the image tools on BMP files: header facts, binarisation,
// connected components, the noise filter, grouping into the scanned line and
// turned crops.

#include "ocr/shared/pixeltools_records.h"
#include "tools/pixtool/bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pixeltools::_BLIST;
using Node = pixeltools::_BNODE;  // the recognizer has a global _BNODE of its own
using pixeltools::_MYRECT;
using pixeltools::BITMAPINFOHEADER;

const char kUsage[] =
    "usage: tvo-pixtool info IN.bmp\n"
    "       tvo-pixtool binarize IN.bmp OUT.bmp\n"
    "       tvo-pixtool cc IN.bmp\n"
    "       tvo-pixtool filter IN.bmp\n"
    "       tvo-pixtool group [--charset N] [--layout N] [--flags N] IN.bmp\n"
    "       tvo-pixtool rotate --code N --box L,T,R,B IN.bmp OUT.bmp\n"
    "BMP files of 1, 8 or 24 bits per pixel; cc, filter, group and rotate\n"
    "binarise other images first. Boxes are left, bottom, right, top in rows\n"
    "counted from the bottom, both ends inclusive. Numbers may be given in hex\n"
    "(0x0600). --charset is the settings' character-set word (default 0x0600),\n"
    "--layout the layout code (default 17), --flags the settings' flags word.\n";

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "tvo-pixtool: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& problem) {
  std::fprintf(stderr, "tvo-pixtool: %s\n", problem.c_str());
  return 1;
}

bool ParseNumber(const char* text, long lo, long hi, long* out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseBox(const char* text, _MYRECT* box) {
  long v[4];
  std::string s = text;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = s.find(',', start);
    if ((i < 3) != (comma != std::string::npos)) return false;
    const std::string part = s.substr(start, i < 3 ? comma - start : std::string::npos);
    if (!ParseNumber(part.c_str(), -32768, 32767, &v[i])) return false;
    start = comma + 1;
  }
  *box = _MYRECT{static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
                 static_cast<int16_t>(v[3]), 0};
  return true;
}

bool ReadDib(const std::string& path, std::vector<uint8_t>* dib, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
  if (!pixtool::DecodeBmpToDib(data.data(), data.size(), dib, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool WriteDib(const std::string& path, const uint8_t* dib, std::string* error) {
  std::vector<uint8_t> file;
  if (!pixtool::EncodeDibToBmp(dib, &file, error)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// A 1-bpp image from any input file (binarised when it is not 1-bpp), in
// one allocation freed by the destructor.
struct SBinary {
  _BITMAPPTR image{};
  ~SBinary() { std::free(const_cast<uint8_t*>(image.header)); }
  bool Load(const std::string& path, std::string* error) {
    std::vector<uint8_t> dib;
    if (!ReadDib(path, &dib, error)) return false;
    if (Binarized(dib.data(), &image) != 1) {
      *error = path + ": the image cannot be binarised";
      return false;
    }
    return true;
  }
};

struct SList {
  _BLIST list{};
  SList() = default;
  ~SList() { list.Destructor(); }
};

void PrintBox(const char* indent, const char* what, const _MYRECT& r) {
  std::printf("%s%s %d %d %d %d", indent, what, r.left, r.bottom, r.right, r.top);
}

int Components(const std::string& path, bool filter) {
  std::string error;
  SBinary b;
  if (!b.Load(path, &error)) return Fail(error);
  SList s;
  if (!s.list.Constructor(1000, 500)) return Fail("out of memory");
  if (!Extract_Eight_Connected_Components(b.image.header, b.image.palette, b.image.bits, &s.list))
    return Fail("component extraction failed");
  if (filter) Noise_Filter1(b.image.header, b.image.palette, b.image.bits, &s.list, 0, 0);
  std::printf("# left bottom right top pixels\n");
  for (Node* g = s.list.pHead; g; g = g->next)
    for (Node* l = g->child; l; l = l->next)
      for (Node* c = l->child; c; c = c->next) {
        PrintBox("", "", c->rect);
        std::printf(" %u\n", c->dwCustom);
      }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return Usage("");
  std::vector<std::string> files;
  long charSet = 0x0600, layout = 17, flags = 0, code = -1;
  _MYRECT box{};
  bool haveBox = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      files.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value for " + arg);
    const char* value = argv[++i];
    bool ok;
    if (arg == "--charset") ok = ParseNumber(value, 0, 0xFFFF, &charSet);
    else if (arg == "--layout") ok = ParseNumber(value, INT32_MIN, INT32_MAX, &layout);
    else if (arg == "--flags") ok = ParseNumber(value, 0, 0xFFFF, &flags);
    else if (arg == "--code") ok = ParseNumber(value, -32768, 32767, &code);
    else if (arg == "--box") ok = haveBox = ParseBox(value, &box);
    else return Usage("unknown option " + arg);
    if (!ok) return Usage("bad value for " + arg);
  }
  std::string error;
  if (command == "info") {
    if (files.size() != 1) return Usage("info takes one file");
    std::vector<uint8_t> dib;
    if (!ReadDib(files[0], &dib, &error)) return Fail(error);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), 40);
    std::printf("width %d\nheight %d\nbits per pixel %u\ncolours %u\npixel bytes %u\n", h.biWidth, h.biHeight,
                h.biBitCount, h.biClrUsed, h.biSizeImage);
    return 0;
  }
  if (command == "binarize") {
    if (files.size() != 2) return Usage("binarize takes an input and an output file");
    std::vector<uint8_t> dib;
    if (!ReadDib(files[0], &dib, &error)) return Fail(error);
    _BITMAPPTR out{};
    if (Binarized(dib.data(), &out) != 1) return Fail(files[0] + ": the image cannot be binarised");
    const bool written = WriteDib(files[1], out.header, &error);
    std::free(const_cast<uint8_t*>(out.header));
    return written ? 0 : Fail(error);
  }
  if (command == "cc" || command == "filter") {
    if (files.size() != 1) return Usage(command + " takes one file");
    return Components(files[0], command == "filter");
  }
  if (command == "group") {
    if (files.size() != 1) return Usage("group takes one file");
    SBinary b;
    if (!b.Load(files[0], &error)) return Fail(error);
    SList s;
    if (!s.list.Constructor(1000, 500)) return Fail("out of memory");
    const _BITMAPPTR& im = b.image;
    if (!Extract_Eight_Connected_Components(im.header, im.palette, im.bits, &s.list))
      return Fail("component extraction failed");
    Noise_Filter1(im.header, im.palette, im.bits, &s.list, 0, 0);
    SEGMENTATION::_SETTINGS settings{};
    settings.wFlags = static_cast<uint16_t>(flags);
    settings.wCharSet = static_cast<uint16_t>(charSet);
    const uint8_t result = Grouping(im.header, im.palette, im.bits, &s.list, &settings, static_cast<int32_t>(layout));
    std::printf("# groups, lines (count, height) and characters: left bottom right top\n");
    for (Node* g = s.list.pHead; g; g = g->next) {
      PrintBox("", "group", g->rect);
      std::printf("\n");
      for (Node* l = g->child; l; l = l->next) {
        PrintBox("  ", "line", l->rect);
        std::printf(" count %u height %u\n", l->dwCustom, l->dwCustom2);
        for (Node* c = l->child; c; c = c->next) {
          PrintBox("    ", "char", c->rect);
          std::printf("\n");
        }
      }
    }
    if (result != 1) return Fail("grouping left no line");
    return 0;
  }
  if (command == "rotate") {
    if (files.size() != 2) return Usage("rotate takes an input and an output file");
    if (code < 0 || !haveBox) return Usage("rotate needs --code and --box");
    SBinary b;
    if (!b.Load(files[0], &error)) return Fail(error);
    _BITMAPPTR out{};
    if (RotateImageBlock(b.image.header, b.image.palette, b.image.bits, box, static_cast<int16_t>(code), &out) != 1)
      return Fail("the box cannot be cut (is its top below its bottom, or is it too large?)");
    const bool written = WriteDib(files[1], out.header, &error);
    std::free(const_cast<uint8_t*>(out.header));
    return written ? 0 : Fail(error);
  }
  return Usage("unknown command " + command);
}
