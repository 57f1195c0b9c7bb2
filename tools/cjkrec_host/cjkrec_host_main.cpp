// tvo-cjkrec-host: loads a CJK character recognizer library the way the
// segmentation does (dlopen, entries bound by name), reads one character
// image, from a BMP file or rendered from text, and prints its candidates;
// or reads a line image (a BMP, a list of them, or text rendered in a face)
// through the block tree of the image tools and prints the text, the boxes
// and the distances.

#include "ocr/shared/cjk_records.h"
#include "ocr/shared/pixeltools_records.h"
#include "testsupport/linerender/line_image.h"
#include "testsupport/linerender/line_renderer.h"
#include "tools/common/args.h"

#include <dlfcn.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-cjkrec-host";
// The number after the colon is the face within the font collection and is split off before the
// file is read.
constexpr char kDefaultFont[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc:1";

using PFN_RecogSpecify = int16_t (*)(CharInfo*, _RECOGRESULT*, const uint16_t*);
using PFN_DetectAngle = int16_t (*)(CharInfo*, uint8_t*, int32_t);

// The kernels this host knows, by their character entry and code page.
struct SKernel {
  const char* recogChar;
  const char* recogSpecify;
  // Null where the kernel has no such entry; --angle is then refused.
  const char* detectAngle;
  const char* codePage;
  const char* recogLine;
  uint16_t charSet;  // the character-set word a line is read with by default
  // The face used when --font is not given, written as path and face number.
  const char* heldOutFont;
  // Besides the line entry's signature, this decides the default flag word, whether --big5 has an
  // effect and whether wSubset is set.
  bool chinese = false;  // RecogLine with the GB flag; GB2312 or BIG5-HKSCS codes
};
// main takes the first row whose recogChar name the library exports, and the other names are then
// looked up from that same row.
const SKernel kKernels[] = {
    {"RecogCharKSC", "RecogSpecifyCharSetKSC", "DetectAngleVerKSC", "CP949", "RecogLineKSC", 0x05F0, kDefaultFont},
    {"RecogCharJAP", "RecogSpecifyCharSetJAP", "DetectAngleVerJAP", "CP932", "RecogLineJAP", 0x04F0,
     "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc:0"},
    {"RecogChar", "RecogSpecifyCharSet", nullptr, "GB2312", "RecogLine", 0x03D0,
     "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc:2", true},
};

// Converts the whole string in one iconv call. ok becomes true only when all the input was
// consumed without an error; an unknown pair of encodings gives an empty string, and a bad
// character leaves the part converted before it.
std::string Convert(const char* to, const char* from, const std::string& in, bool* ok) {
  *ok = false;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  // The output must fit at once, as the call is not repeated with more room. The largest growth
  // among the conversions used here is ASCII to UTF-32LE, one byte to four.
  std::string out(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  *ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  // ol now holds the room left over, so this trims the string to the bytes written.
  out.resize(out.size() - ol);
  return out;
}

// A result code as text: ASCII, a single byte of code page 1252 (the trade
// mark, copyright and registered signs), or the code page's two bytes.
std::string CodeText(uint16_t code, const char* codePage) {
  if (code < 128) return std::string(1, static_cast<char>(code));
  if (code < 256) {
    bool ok = false;
    const std::string text = Convert("UTF-8", "CP1252", std::string(1, static_cast<char>(code)), &ok);
    return ok ? text : "?";
  }
  // The lead byte is the low one and must come first in the text: 0xA1B0 becomes the bytes B0 A1,
  // which CP949 reads as 가.
  const std::string bytes = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  bool ok = false;
  const std::string text = Convert("UTF-8", codePage, bytes, &ok);
  return ok ? text : "?";
}

// The ink of a line image cropped to its ink, rows top first.
bool CropInk(const linerender::SLineImage& line, std::vector<uint8_t>* pixels, int16_t* width, int16_t* height) {
  // The bounds start inside out, so the first ink pixel sets all four, and an image without ink
  // leaves right at -1. y counts upwards: bottom is the smallest y with ink and top the largest.
  int32_t left = line.width, right = -1, bottom = line.height, top = -1;
  for (int32_t y = 0; y < line.height; ++y)
    for (int32_t x = 0; x < line.width; ++x)
      if (line.IsInk(x, y)) left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
  // A difference of at most 32766 makes a side of at most 32767, the largest value an int16_t
  // holds.
  if (right < 0 || right - left >= 32767 || top - bottom >= 32767) return false;
  *width = static_cast<int16_t>(right - left + 1);
  *height = static_cast<int16_t>(top - bottom + 1);
  pixels->assign(static_cast<size_t>(*width) * *height, 0);
  // Rows run from the largest y down to put the top row first. With ink in x 3 to 5 and y 2 to 4,
  // the pixel (3,4) goes to index 0 and (5,2) to (4 - 2) * 3 + 2 = 8.
  for (int32_t y = top; y >= bottom; --y)
    for (int32_t x = left; x <= right; ++x) (*pixels)[static_cast<size_t>(top - y) * *width + (x - left)] = line.IsInk(x, y);
  return true;
}

// The count is printed as the recognizer gave it, though at most ten candidates are listed. The
// hexadecimal code still identifies a candidate whose text comes out as a question mark.
void Print(const _RECOGRESULT& r, const char* codePage) {
  std::printf("count %u\n", r.wCount);
  for (int i = 0; i < r.wCount && i < 10; ++i)
    std::printf("%d. %s (%04X) %u\n", i + 1, CodeText(r.wCodes[i], codePage).c_str(), r.wCodes[i], r.wDistances[i]);
  std::printf("reject %u\n", r.dwReject);
}

// The 40-byte header and palette of a 1-bit line image.
struct SLineBitmap {
  uint8_t header[40] = {};
  // Two entries of four bytes: index 0 is black and index 1 white.
  uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  explicit SLineBitmap(const linerender::SLineImage& image) {
    // The first three header fields are 32-bit and little-endian: the header's own size, the width
    // and the height. Writing them byte by byte makes the result independent of the host's byte
    // order.
    const uint32_t words[] = {40, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height)};
    for (int w = 0; w < 3; ++w)
      for (int i = 0; i < 4; ++i) header[4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
    // The plane count at 12 and the bits per pixel at 14 are 16-bit fields, both 1, so their high
    // bytes stay 0. The compression field at 16 also stays 0, which means uncompressed.
    header[12] = 1;
    header[14] = 1;
    // The size of the pixel data, at offset 20. A stride of 16 and a height of 40 make 640 or
    // 0x280, stored as 80 02 00 00.
    const uint32_t size = image.stride * static_cast<uint32_t>(image.height);
    for (int i = 0; i < 4; ++i) header[20 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
};

// Reads a line image: its components and grouping through libpixeltools.so,
// then the recognizer's line entry; prints the
// text in reading order (right to left for orientation 3), then a box and
// the first candidates of every character.
int ReadLine(void* kernelHandle, const SKernel& kernel, const std::string& library, linerender::SLineImage& image,
             int32_t orientation, uint16_t charSet, uint8_t extSet, const char* name) {
  // The address is kept untyped as well, because the Chinese entry is called below through a
  // different function type.
  void* const entry = dlsym(kernelHandle, kernel.recogLine);
  const auto recogLine = reinterpret_cast<PFN_RecogLineCjk>(entry);
  if (recogLine == nullptr) return ToolArgs::Fail(kProgram, library + ": reads no lines (no " + kernel.recogLine + ")");
  SLineBitmap bitmap(image);
  // The list owns the block tree. Once Constructor has succeeded, Destructor has to run on each
  // way out.
  pixeltools::_BLIST list{};
  if (list.Constructor(1000, 500) == 0) return ToolArgs::Fail(kProgram, "out of memory for the block tree");
  SEGMENTATION::_SETTINGS settings{};
  // The same character-set word goes to the grouping here and to the recognizer's line entry
  // later.
  settings.wCharSet = charSet;
  pixeltools::_BNODE* line = nullptr;
  // Each step works on the tree the one before it left: components are collected, noise is
  // filtered out, then the rest is grouped. A step that returns 0 ends the chain and line stays
  // null. The line read is the child of the head node.
  if (Extract_Eight_Connected_Components(bitmap.header, bitmap.palette, image.bits.data(), &list) != 0 &&
      Noise_Filter1(bitmap.header, bitmap.palette, image.bits.data(), &list, 0, 0) != 0 &&
      Grouping(bitmap.header, bitmap.palette, image.bits.data(), &list, &settings, 17) != 0 && list.pHead != nullptr)
    line = list.pHead->child;
  if (line == nullptr) {
    list.Destructor();
    return ToolArgs::Fail(kProgram, std::string(name) + ": no line of characters found");
  }
  // The Chinese entry takes three more arguments: the extended-set value a second time, a flag
  // that is 1 for GB 2312 and 0 for Big5, and a final 0. Calling either entry through the other's
  // type would pass the wrong arguments.
  if (kernel.chinese)
    reinterpret_cast<PFN_RecogLineChina>(entry)(bitmap.header, bitmap.palette, image.bits.data(), &list, line,
                                                orientation, 0, charSet, extSet, extSet,
                                                std::strcmp(kernel.codePage, "GB2312") == 0 ? 1 : 0, 0);
  else
    recogLine(bitmap.header, bitmap.palette, image.bits.data(), &list, line, orientation, 0, charSet, extSet);
  // The characters are collected only after the recognizer has run, as its results are read from
  // the nodes. The vector holds pointers, so reversing it changes the order of printing and leaves
  // the links of the tree alone.
  std::vector<pixeltools::_BNODE*> nodes;
  for (pixeltools::_BNODE* c = line->child; c != nullptr; c = c->next) nodes.push_back(c);
  if (orientation == 3) std::reverse(nodes.begin(), nodes.end());
  std::string text;
  // A character without candidates adds a question mark, which keeps its place in the text.
  for (const pixeltools::_BNODE* c : nodes) text += c->wCandNum > 0 ? CodeText(c->wCandCode[0], kernel.codePage) : "?";
  std::printf("%s\n", text.c_str());
  for (const pixeltools::_BNODE* c : nodes) {
    std::printf("%s (%d,%d)-(%d,%d)", c->wCandNum > 0 ? CodeText(c->wCandCode[0], kernel.codePage).c_str() : "?",
                c->rect.left, c->rect.bottom, c->rect.right, c->rect.top);
    for (int i = 0; i < c->wCandNum && i < 3; ++i)
      std::printf(" %s %u", CodeText(c->wCandCode[i], kernel.codePage).c_str(), c->wCandScore[i]);
    // A nonzero dwMark2 only adds the word to the row; the character's candidates and its place in
    // the text are printed all the same.
    std::printf("%s\n", c->dwMark2 != 0 ? " rejected" : "");
  }
  // The nodes belong to the list, so it is destroyed only after the last of them has been printed.
  list.Destructor();
  return 0;
}

// Reads and decodes one BMP file. A decoding error gets the path put before it, because the
// decoder sees only the bytes; a reading error is passed on as ReadInput worded it.
bool ReadBmp(const std::string& path, linerender::SLineImage* line, std::string* error) {
  std::string bytes;
  if (!ToolArgs::ReadInput(path, bytes, *error)) return false;
  if (!linerender::DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), line, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// "PATH" or "PATH:N", N the face within a collection.
void SplitFont(const std::string& font, std::string* path, int32_t* face) {
  *path = font;
  *face = 0;
  // The suffix counts as a face only if one to nine digits follow the last colon; nine digits
  // still fit std::stoi. So "a.ttc:1" gives face 1 of a.ttc, while "a:b.ttc" stays whole with face
  // 0.
  if (const size_t colon = font.rfind(':'); colon != std::string::npos && colon + 1 < font.size() &&
                                            font.size() - colon - 1 <= 9 &&
                                            font.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
    *path = font.substr(0, colon);
    *face = std::stoi(font.substr(colon + 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string library, character, font, favour, specify, lineText, bmp, batch, explain;
  // -1 stands for an option that was not given. The defaults of flags and charSet depend on the
  // library and are filled in once it is loaded; a negative angle means no turned reading.
  int64_t size = 40, flags = -1, angle = -1, orient = 0, charSet = -1;
  bool hanja = false, trace = false, firstPath = false, gb = false, big5 = false;
  ToolArgs::CParser args(kProgram,
                         "Loads a CJK character recognizer library by path, as the segmentation loads it, and reads "
                         "one character image, printing its candidates: the code, its distance (smaller is nearer) "
                         "and the reject flag; or reads line images through the image tools' block tree, printing "
                         "the text, then each character's box (left, bottom)-(right, top) and first candidates.");
  args.Positional("LIBRARY", &library,
                  "the recognizer library, e.g. libhangulrec.so, libkanjirec.so or libhanzirec.so (its data files "
                  "beside it)");
  args.OptionalPositional("TEXT", &lineText,
                          "a line to render in the --font face and read as a line (orientations 1 and 3 render "
                          "it as a vertical column turned counter-clockwise or clockwise)");
  args.Text("bmp", 0, "FILE.bmp", &bmp, "a 1-bit BMP line image to read as a line");
  args.Text("batch", 0, "LIST", &batch,
            "a file naming one 1-bit BMP line image a line; each is read as a line, its name printed first (a line "
            "that cannot be read prints an empty text, and the exit status is 1 after the last)");
  args.Integer("orient", 0, "N", &orient, 0, 3,
               "the orientation code of a line: 0 horizontal, 1 a vertical line turned counter-clockwise (its "
               "first character at the left), 2 upside down (BMP lines only), 3 turned clockwise");
  args.Integer("charset", 0, "N", &charSet, -1, 0xFFFF,
               "the character-set word a line is read with (decimal or 0x hex); -1: the library's own with "
               "kana, kanji or Hangul, Latin letters and digits (0x04F0 Japanese, 0x05F0 Korean, 0x03D0 simplified "
               "and 0x02D0 traditional Chinese)");
  args.Flag("gb", 0, &gb, "libhanzirec.so: simplified Chinese, GB 2312 codes (the default)");
  args.Flag("big5", 0, &big5, "libhanzirec.so: traditional Chinese, Big5 codes (read through BIG5-HKSCS)");
  args.Flag("trace", 0, &trace,
            "sets TVO_OCR_TRACE: the recognizer prints a line a step on standard error (the Japanese one also "
            "each rule of its final check that changed the path, with the path before and after)");
  args.Flag("first-path", 0, &firstPath,
            "sets TVO_KANJIREC_FINAL_CHECK=0: the Japanese recognizer keeps its first path, without the final "
            "check's split and merge rules (off by default: the final check runs)");
  args.Text("char", 0, "IMAGE.bmp|TEXT", &character,
            "the character: a 1-bit BMP file (name ending .bmp), or text whose first character is rendered (give one "
            "of --char, --bmp, --batch or TEXT)");
  args.Text("explain", 0, "IMAGE.bmp|TEXT", &explain,
            "reads a character as --char does and prints on standard error why the Korean recognizer's detail "
            "matching kept or changed the order: the candidates before and after, the strokes of each family "
            "(number and box) with the stroke thicknesses tH and tV, each layout analysed (the cut lines tried, "
            "the components read, the strokes left unclaimed; 240 where the image could not be decomposed) and "
            "the decision (the candidate promoted, or the pair compared and what it measured, or why nothing ran)");
  args.Text("font", 0, "FILE[:FACE]", &font, "the face a text character or line is rendered in",
            "a face the library's model was not trained on: Noto Sans CJK KR (" + std::string(kDefaultFont) +
                ") for the Korean library, Noto Serif CJK JP (face 0 of NotoSerifCJK-Regular.ttc) for the Japanese one, "
                "Noto Serif CJK SC or TC (faces 2 and 3) for the Chinese one");
  args.Integer("size", 0, "PX", &size, 8, 400, "the em size a text character or line is rendered at, pixels");
  args.Integer("flags", 0, "N", &flags, -1, 255,
               "the flag word: 0x30 Hangul and Hanja (Chinese: 0x10 hanzi), 0x40 Latin letters, 0x80 digits "
               "(decimal or 0x hex); -1: 0xF0, or 0xD0 for the Chinese library");
  args.Flag("hanja", 0, &hanja, "admits the extended set: the Hanja classes, or the second kanji level");
  args.Text("favour", 0, "TEXT", &favour, "favoured characters (of the library's code page), in this order");
  args.Text("specify", 0, "TEXT", &specify, "reads with only these characters as candidates");
  args.Integer("angle", 0, "K", &angle, 0, 3,
               "ranks the candidates of the character turned by K quarter turns clockwise (K 1 to 3 reuse the "
               "features of turn 0, which is read first)");
  // Parse returns a status only when the program is to end here, with that status as its exit
  // code.
  if (const auto status = args.Parse(argc, argv)) return *status;
  // --explain is --char with one environment variable set: the text moves into character, so
  // everything below treats both alike. The environment is set before the library is loaded, so
  // that its code finds the variable whenever it looks.
  if (!explain.empty()) {
    if (!character.empty()) return args.UsageError("give --char or --explain, not both");
    character = explain;
    setenv("TVO_HANGULREC_EXPLAIN", "1", 1);
  }
  // Each option that was given adds 1, and --explain counts through character, so none at all and
  // two at once are both refused.
  const int modes = !character.empty() + !lineText.empty() + !bmp.empty() + !batch.empty();
  if (modes != 1) return args.UsageError("give one of --char, --bmp, --batch or a TEXT line");
  if (trace) setenv("TVO_OCR_TRACE", "1", 1);
  if (firstPath) setenv("TVO_KANJIREC_FINAL_CHECK", "0", 1);

  // RTLD_NOW resolves the library's functions at load, so an unresolved one is reported here and
  // not in the middle of a reading. The handle stays open until the program exits, as the entries
  // are called through it.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return ToolArgs::Fail(kProgram, dlerror());
  const SKernel* found = nullptr;
  // The exported name alone tells which kernel this is; the file name of the library plays no
  // part.
  for (const SKernel& k : kKernels)
    if (found == nullptr && dlsym(handle, k.recogChar) != nullptr) found = &k;
  if (found == nullptr) return ToolArgs::Fail(kProgram, library + ": not a recognizer this host knows");
  // --gb does no more than rule out --big5, since the Chinese row already stands for GB 2312.
  if (gb && big5) return args.UsageError("give one of --gb and --big5");
  // A copy, because the table is constant and --big5 replaces the code page, the character-set
  // word and the default face.
  SKernel kernel = *found;
  if (kernel.chinese && big5) {
    kernel.codePage = "BIG5-HKSCS";
    kernel.charSet = 0x02D0;
    kernel.heldOutFont = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc:3";
  }
  // By the bits the help lists, 0xF0 is 0x30 + 0x40 + 0x80 and 0xD0 is 0x10 + 0x40 + 0x80, each
  // admitting the library's own characters, Latin letters and digits.
  if (flags < 0) flags = kernel.chinese ? 0xD0 : 0xF0;
  // This comes after the --big5 change, so a Big5 run gets its own default face; a face given with
  // --font stays.
  if (font.empty()) font = kernel.heldOutFont;
  if (!lineText.empty() && orient == 2) return args.UsageError("--orient 2: a TEXT line is rendered in 0, 1 or 3 only");
  // Without a character the program reads lines and returns from within this block; what follows
  // it handles a single character.
  if (character.empty()) {
    // An explicit --charset 0 is kept, as only a negative value selects the kernel's default.
    const uint16_t word = static_cast<uint16_t>(charSet >= 0 ? charSet : kernel.charSet);
    // Lines are read with the extended set admitted; --hanja bears on single characters alone.
    const uint8_t extSet = 1;
    std::string error;
    if (!lineText.empty()) {
      std::string path;
      int32_t face = 0;
      SplitFont(font, &path, &face);
      std::string bytes;
      if (!ToolArgs::ReadInput(path, bytes, error)) return ToolArgs::Fail(kProgram, error);
      bool ok = false;
      const std::string utf32 = Convert("UTF-32LE", "UTF-8", lineText, &ok);
      if (!ok) return args.UsageError("TEXT: not UTF-8 text");
      // Four bytes make one character. They are copied as they stand, which relies on a
      // little-endian host to match UTF-32LE.
      std::u32string text(utf32.size() / 4, U' ');
      std::memcpy(text.data(), utf32.data(), text.size() * 4);
      linerender::CLineRenderer renderer;
      if (!renderer.Open(path, face, &error)) return ToolArgs::Fail(kProgram, error);
      linerender::SRenderOptions options;
      options.pixelSize = static_cast<int32_t>(size);
      // Orientations 1 and 3 lay the text out as a column and then turn it by the same code, which
      // gives the line image that ReadLine expects for that orientation.
      options.vertical = orient == 1 || orient == 3;
      options.turn = static_cast<int32_t>(orient == 2 ? 0 : orient);
      linerender::SLineImage line;
      if (!renderer.Render(text, options, &line, &error)) return ToolArgs::Fail(kProgram, error);
      return ReadLine(handle, kernel, library, line, static_cast<int32_t>(orient), word, extSet, "TEXT");
    }
    std::vector<std::string> files;
    // One BMP and a batch share the loop below; as only one mode can be given, files holds either
    // the single path or the names from the list.
    if (!bmp.empty()) files.push_back(bmp);
    if (!batch.empty()) {
      std::string list;
      if (!ToolArgs::ReadInput(batch, list, error)) return ToolArgs::Fail(kProgram, error);
      std::istringstream in(list);
      for (std::string name; std::getline(in, name);)
        if (!name.empty()) files.push_back(name);
    }
    // A batch goes on past a line that fails: its text is printed empty,
    // the cause goes to standard error and the exit status is 1 at the end.
    int failed = 0;
    for (const std::string& file : files) {
      linerender::SLineImage line;
      if (!ReadBmp(file, &line, &error)) return ToolArgs::Fail(kProgram, error);
      // Names are printed only when there are several files, so a list with a single name prints
      // like --bmp.
      if (files.size() > 1) std::printf("%s\n", file.c_str());
      // Flushing puts the name ahead of anything written to standard error while the line is read,
      // even when standard output is buffered.
      std::fflush(stdout);
      if (const int status = ReadLine(handle, kernel, library, line, static_cast<int32_t>(orient), word, extSet,
                                      file.c_str());
          status != 0) {
        // A single file ends with its own status at once; in a longer list an empty line stands
        // where the text would be, so the following names keep their place.
        if (files.size() == 1) return status;
        std::printf("\n");
        failed = status;
      }
    }
    return failed;
  }
  linerender::SLineImage line;
  std::string error;
  // The ending must be in lower case with something before it; ".bmp" alone, being four bytes
  // long, is rendered as text.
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
    // The first character is put together from its bytes, lowest first: 가 arrives as 00 AC 00 00
    // and becomes 0xAC00. Characters after it are ignored.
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
  // The recognizer gets the character without margins, and the cropped size goes straight into its
  // record.
  if (!CropInk(line, &pixels, &info.width, &info.height)) return ToolArgs::Fail(kProgram, "the character image has no ink");
  // The record only points at the pixels, so the vector must stay alive and unchanged until the
  // last recognizer call has returned.
  info.pImage = pixels.data();
  info.wFlag = static_cast<uint16_t>(flags);
  info.wHanja = hanja ? 1 : 0;
  info.wExtSet = hanja ? 1 : 0;
  // This second record serves only to work out wCharType from the width, the height and the longer
  // side; the recognizer is given info.
  _CHARINFO box{};
  box.Determine_wCharType(static_cast<uint16_t>(info.width), static_cast<uint16_t>(info.height),
                          static_cast<uint16_t>(std::max(info.width, info.height)));
  info.wCharType = box.wCharType;
  // 16 selects Big5 and 32 GB 2312; for the other kernels the field keeps its initial value.
  if (kernel.chinese) info.wSubset = big5 ? 16 : 32;

  const auto recogChar = reinterpret_cast<PFN_RecogChar>(dlsym(handle, kernel.recogChar));
  const auto recogSpecify = reinterpret_cast<PFN_RecogSpecify>(dlsym(handle, kernel.recogSpecify));
  const auto detectAngle =
      kernel.detectAngle != nullptr ? reinterpret_cast<PFN_DetectAngle>(dlsym(handle, kernel.detectAngle)) : nullptr;
  // The Chinese row names no orientation entry, so --angle ends here for that library.
  if (angle >= 0 && detectAngle == nullptr)
    return ToolArgs::Fail(kProgram, library + ": has no orientation probe (--angle)");
  // Each entry the row names must have been found before one is called, whichever mode was chosen.
  if (recogChar == nullptr || recogSpecify == nullptr || (kernel.detectAngle != nullptr && detectAngle == nullptr))
    return ToolArgs::Fail(kProgram, library + ": not a recognizer this host knows (no " + kernel.recogChar + ")");

  _RECOGRESULT result{};
  int16_t status = 0;
  // --angle comes first: when it is given, --specify and --favour are not looked at.
  if (angle >= 0) {
    std::vector<uint8_t> buffer(928, 0);
    status = detectAngle(&info, buffer.data(), 0);
    // Turn 0 has to fill the buffer first, as the later turns reuse its features; if it fails, the
    // requested turn is not tried and its status is kept.
    if (status == 0 && angle > 0) status = detectAngle(&info, buffer.data(), static_cast<int32_t>(angle));
    // The result of turn K begins at 648 + 68 * K, so turn 0 is at 648 and turn 3 at 852 of the
    // 928 bytes.
    if (status == 0) std::copy_n(buffer.data() + 648 + 68 * angle, sizeof result, reinterpret_cast<uint8_t*>(&result));
  } else if (!specify.empty()) {
    bool ok = false;
    const std::string bytes = Convert(kernel.codePage, "UTF-8", specify, &ok);
    if (!ok) return args.UsageError("--specify: a character the code page lacks");
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      // A byte below 0x80, or the last one, is a code by itself; otherwise two bytes make one code
      // with the lead byte low. In CP949 "A가" is 41 B0 A1 and gives 0x0041 and 0xA1B0.
      if (b < 0x80 || i + 1 == bytes.size()) codes.push_back(b);
      else codes.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i + 1]) << 8 | b)), ++i;
    }
    // The entry receives no length, so a 0 ends the list of codes.
    codes.push_back(0);
    status = recogSpecify(&info, &result, codes.data());
  } else {
    // ok starts as true because without --favour nothing is converted; the entry then gets a null
    // pointer and not an empty list.
    bool ok = true;
    std::string pairs = favour.empty() ? std::string() : Convert(kernel.codePage, "UTF-8", favour, &ok);
    if (!ok) return args.UsageError("--favour: a character the code page lacks");
    // Together with the string's own terminator, two zero bytes now follow the favoured
    // characters.
    pairs.push_back('\0');
    status = recogChar(&info, &result, favour.empty() ? nullptr : reinterpret_cast<const uint8_t*>(pairs.data()));
  }
  // -2 is the recognizer's status for its template file, so it gets its own message; the remaining
  // nonzero values are reported by number.
  if (status == -2) return ToolArgs::Fail(kProgram, library + ": its template file is missing or damaged");
  if (status != 0) return ToolArgs::Fail(kProgram, "the character could not be read (" + std::to_string(status) + ")");
  Print(result, kernel.codePage);
  return 0;
}
