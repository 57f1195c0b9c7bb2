// tvo-pixtool: runs the image tools on BMP files: header facts, binarisation,
// connected components, the noise filter, grouping into the scanned line and
// turned crops.

#include "ocr/shared/pixeltools_records.h"
#include "tools/common/args.h"
#include "ocr/bmpcodec/bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pixeltools::_BLIST;
using Node = pixeltools::_BNODE;  // the recognizer has a global _BNODE of its own
using pixeltools::_MYRECT;
using pixeltools::BITMAPINFOHEADER;

constexpr char kProgram[] = "tvo-pixtool";

// Passes on the status from ToolArgs::Fail, so a command can report a problem and leave in one
// return statement.
int Fail(const std::string& problem) { return ToolArgs::Fail(kProgram, problem); }

// Base 0 lets strtol read the prefix: "0x0600" gives 1536 and "010" is octal 8. The whole text
// must be used up, so "12x" is refused, and *out keeps its old value on failure.
bool ParseNumber(const char* text, long lo, long hi, long* out) {
  // strtol sets errno on overflow but does not clear it, so a value left by an earlier call would
  // look like a failure.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Parses "left,bottom,right,top". The numbers are gathered in v first, so *box is untouched unless
// all four are good; the range given to ParseNumber makes the later casts to int16_t lossless.
bool ParseBox(const char* text, _MYRECT* box) {
  long v[4];
  std::string s = text;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = s.find(',', start);
    // A comma must follow each of the first three parts and must not follow the fourth: "1,2,3"
    // fails at i = 2 and "1,2,3,4,5" at i = 3. An empty part, as in "1,,3,4", is caught by
    // ParseNumber.
    if ((i < 3) != (comma != std::string::npos)) return false;
    const std::string part = s.substr(start, i < 3 ? comma - start : std::string::npos);
    if (!ParseNumber(part.c_str(), -32768, 32767, &v[i])) return false;
    start = comma + 1;
  }
  *box = _MYRECT{static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
                 static_cast<int16_t>(v[3]), 0};
  return true;
}

// The image has more components than the library's node pool can hold.
const char kTooManyComponents[] =
    "more components than the image library holds (65,533); the ones listed are whole, the rest are missing";

// Shared input step of the commands, either directly or through SBinary::Load. On failure *error
// holds a message ready for Fail.
bool ReadDib(const std::string& path, std::vector<uint8_t>* dib, std::string* error) {
  std::string data;
  if (!ToolArgs::ReadInput(path, data, *error)) return false;
  if (!bmpcodec::DecodeBmpToDib(reinterpret_cast<const uint8_t*>(data.data()), data.size(), dib, error)) {
    *error = (path == "-" ? std::string("standard input") : path) + ": " + *error;
    return false;
  }
  // Works on the decoded DIB in place, so the commands, info included, see the bitmap as it stands
  // after this step.
  bmpcodec::UseLibraryPalette(dib);
  return true;
}

// The file is encoded in memory first, so a bitmap that cannot be encoded leaves the output
// untouched.
bool WriteDib(const std::string& path, const uint8_t* dib, std::string* error) {
  std::vector<uint8_t> file;
  if (!bmpcodec::EncodeDibToBmp(dib, &file, error)) return false;
  return ToolArgs::WriteOutput(path, std::string(file.begin(), file.end()), *error);
}

// A 1-bpp image from any input file (binarised when it is not 1-bpp), in
// one allocation freed by the destructor.
struct SBinary {
  // Starts out null, so the destructor's free does nothing when Load fails before an image is
  // made. The struct owns this memory and must not be copied, or it would be freed twice.
  _BITMAPPTR image{};
  ~SBinary() { std::free(const_cast<uint8_t*>(image.header)); }
  bool Load(const std::string& path, std::string* error) {
    std::vector<uint8_t> dib;
    if (!ReadDib(path, &dib, error)) return false;
    // The result has its own allocation, so it stays valid when dib goes out of scope here. 1 is
    // the success value.
    if (Binarized(dib.data(), &image) != 1) {
      *error = path + ": the image cannot be binarised";
      return false;
    }
    return true;
  }
};

// Releases the library's list on each way out of a command. Destructor() is an ordinary method
// that the language does not call by itself; it also runs here when Constructor has returned
// false. Like SBinary, this must not be copied.
struct SList {
  _BLIST list{};
  SList() = default;
  ~SList() { list.Destructor(); }
};

// Prints no line break, so that the caller can add fields to the line. With indent and what both
// empty the line still starts with a space, as in " 3 10 7 25".
void PrintBox(const char* indent, const char* what, const _MYRECT& r) {
  std::printf("%s%s %d %d %d %d", indent, what, r.left, r.bottom, r.right, r.top);
}

// Serves both cc and filter, which differ in whether the noise filter runs between extraction and
// printing.
int Components(const std::string& path, bool filter) {
  std::string error;
  SBinary b;
  if (!b.Load(path, &error)) return Fail(error);
  SList s;
  if (!s.list.Constructor(1000, 500)) return Fail("out of memory");
  // Zero means failure. kComponentsTruncated is non-zero, so a partial list passes the next test
  // and is dealt with after printing.
  const uint8_t found = Extract_Eight_Connected_Components(b.image.header, b.image.palette, b.image.bits, &s.list);
  if (!found) return Fail("component extraction failed");
  if (filter) Noise_Filter1(b.image.header, b.image.palette, b.image.bits, &s.list, 0, 0);
  std::printf("# left bottom right top pixels\n");
  // Components hang at the third level, below groups and lines, even though no grouping has run
  // yet.
  for (Node* g = s.list.pHead; g; g = g->next)
    for (Node* l = g->child; l; l = l->next)
      for (Node* c = l->child; c; c = c->next) {
        PrintBox("", "", c->rect);
        std::printf(" %u\n", c->dwCustom);
      }
  // Comes after the printing on purpose: the components that were found are still listed, and the
  // exit status then says that the list is incomplete.
  if (found == pixeltools::kComponentsTruncated) return Fail(path + ": " + kTooManyComponents);
  return 0;
}

// A whole number option that may be given in hex (0x0600).
void Number(ToolArgs::CParser& args, const std::string& name, long lo, long hi, long* out, const std::string& help,
            const std::string& defaultText) {
  // The lambda runs during Parse, after this function has returned, so it captures copies; the
  // variable behind out must still exist then. An empty string accepts the value, any other is the
  // complaint, such as "is not a whole number in 0..32767".
  args.Custom(name, 0, "N", [=](const std::string& value) -> std::string {
    return ParseNumber(value.c_str(), lo, hi, out) ? "" : "is not a whole number in " + std::to_string(lo) + ".." +
                                                              std::to_string(hi);
  }, help, defaultText);
}

const char kCommands[] =
    "commands:\n"
    "  info IN.bmp           the header's facts: size, bits per pixel, colours\n"
    "  binarize IN.bmp OUT.bmp\n"
    "                        the image binarised to 1 bit a pixel\n"
    "  cc IN.bmp             the eight-connected components: box and pixels\n"
    "  filter IN.bmp         the components left by the noise filter\n"
    "  group [--charset N] [--layout N] [--flags N] IN.bmp\n"
    "                        the groups, lines and characters of the scanned line\n"
    "  rotate --code N --box L,B,R,T IN.bmp OUT.bmp\n"
    "                        a box of the image cut out and turned\n"
    "BMP files of 1, 8 or 24 bits per pixel; cc, filter, group and rotate binarise\n"
    "other images first. Boxes are left, bottom, right, top in rows counted from the\n"
    "bottom, both ends inclusive. - reads standard input and writes standard output.";

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool known = command == "info" || command == "binarize" || command == "cc" || command == "filter" ||
                     command == "group" || command == "rotate";
  if (!known) {
    std::string word;
    ToolArgs::CParser top(kProgram, "Runs the image tools on BMP files: header facts, binarisation, connected "
                                    "components, the noise filter, grouping into the scanned line and turned crops.");
    top.Positional("COMMAND", &word, "one of the commands below; COMMAND --help explains its arguments");
    top.Epilog(kCommands);
    // With no command, or an option in its place, the whole command line is parsed, which lets
    // --help work. After an unknown word only the program name and that word are passed, so in
    // "tvo-pixtool crop --box 1,2,3,4" the complaint is about crop and not about --box.
    if (const auto status = top.Parse(command.empty() || command[0] == '-' ? argc : 2, argv)) return *status;
    return top.UsageError("unknown command '" + command + "'");
  }
  const bool writes = command == "binarize" || command == "rotate";
  std::string in, out;
  // The first three must agree with the default texts given to Number below. code accepts 0 to
  // 32767, so -1 can mark it as missing.
  long charSet = 0x0600, layout = 17, flags = 0, code = -1;
  _MYRECT box{};
  bool haveBox = false;
  ToolArgs::CParser args(std::string(kProgram) + " " + command,
                         command == "info"       ? "Prints the header's facts of a BMP file."
                         : command == "binarize" ? "Binarises a BMP file to 1 bit a pixel (a 1-bit file is copied)."
                         : command == "cc"       ? "Lists the eight-connected components of the binarised image: "
                                                   "left bottom right top pixels."
                         : command == "filter"   ? "Lists the components the noise filter leaves."
                         : command == "group"    ? "Groups the components into lines and picks the scanned line; "
                                                   "prints the groups, lines (count, height) and characters."
                                                 : "Cuts a box out of the binarised image and turns it.");
  // Options are registered for the command that uses them, so another command does not accept
  // them. The ranges match the casts to uint16_t and int32_t made further down.
  if (command == "group") {
    Number(args, "charset", 0, 0xFFFF, &charSet,
           "the settings' character-set word: high byte the character set (0x02 to 0x05 the CJK ones, 0x06 and up "
           "alphabetic), low byte flags 0x10, 0x40, 0x80", "0x0600");
    Number(args, "layout", INT32_MIN, INT32_MAX, &layout, "the layout code", "17");
    Number(args, "flags", 0, 0xFFFF, &flags,
           "the settings' flags word: 0x4000 merges lines side by side before the scanned line is chosen, 0x8000 "
           "keeps every line", "0");
  }
  if (command == "rotate") {
    Number(args, "code", 0, 32767, &code, "how to turn the box: the rotation code (required)", "");
    // Captures by reference, which holds because box and haveBox live in main beyond the parse.
    // haveBox is needed because a box of four zeros is valid input and cannot mean "not given".
    args.Custom("box", 0, "L,B,R,T", [&](const std::string& value) -> std::string {
      haveBox = ParseBox(value.c_str(), &box);
      return haveBox ? "" : "is not four whole numbers left,bottom,right,top";
    }, "the box to cut out, rows counted from the bottom, both ends inclusive (required)");
  }
  args.Positional("IN.bmp", &in, "the image; - reads standard input");
  if (writes) args.Positional("OUT.bmp", &out, "the image written (replaced atomically); - writes standard output");
  args.Epilog("Numbers may be given in hex (0x0600).");
  // Parsing starts after the command word, which would otherwise be taken for IN.bmp.
  if (const auto status = args.Parse(argc, argv, 2)) return *status;

  std::string error;
  if (command == "info") {
    std::vector<uint8_t> dib;
    if (!ReadDib(in, &dib, &error)) return Fail(error);
    BITMAPINFOHEADER h;
    // The DIB begins with its 40-byte info header; copying it out avoids reading a struct through
    // a pointer to bytes.
    std::memcpy(&h, dib.data(), 40);
    std::printf("width %d\nheight %d\nbits per pixel %u\ncolours %u\npixel bytes %u\n", h.biWidth, h.biHeight,
                h.biBitCount, h.biClrUsed, h.biSizeImage);
    return 0;
  }
  if (command == "binarize") {
    std::vector<uint8_t> dib;
    if (!ReadDib(in, &dib, &error)) return Fail(error);
    _BITMAPPTR image{};
    if (Binarized(dib.data(), &image) != 1) return Fail(in + ": the image cannot be binarised");
    const bool written = WriteDib(out, image.header, &error);
    // Freed before the result is looked at, so that both outcomes release the image; WriteDib has
    // finished with it by then.
    std::free(const_cast<uint8_t*>(image.header));
    return written ? 0 : Fail(error);
  }
  if (command == "cc" || command == "filter") return Components(in, command == "filter");
  if (command == "group") {
    SBinary b;
    if (!b.Load(in, &error)) return Fail(error);
    SList s;
    if (!s.list.Constructor(1000, 500)) return Fail("out of memory");
    const _BITMAPPTR& im = b.image;
    const uint8_t found = Extract_Eight_Connected_Components(im.header, im.palette, im.bits, &s.list);
    if (!found) return Fail("component extraction failed");
    // Stops before grouping, unlike cc and filter, which still list what they have.
    if (found == pixeltools::kComponentsTruncated) return Fail(in + ": " + kTooManyComponents);
    // Has to come before Grouping, which works on the same list and so sees the components as the
    // filter left them.
    Noise_Filter1(im.header, im.palette, im.bits, &s.list, 0, 0);
    // Value-initialised, so the fields not set below start at zero.
    SEGMENTATION::_SETTINGS settings{};
    settings.wFlags = static_cast<uint16_t>(flags);
    settings.wCharSet = static_cast<uint16_t>(charSet);
    // The result is kept and tested after the listing, so whatever remains in the list is shown
    // even when no line was chosen.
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
  // The parser does not enforce these two options, so they are checked here, before the image is
  // read. Code 0 is a valid value, hence the test for a negative one.
  if (code < 0 || !haveBox) return args.UsageError("rotate needs --code and --box");
  SBinary b;
  if (!b.Load(in, &error)) return Fail(error);
  _BITMAPPTR turned{};
  // The turned image is a separate allocation: b still frees the source image, while turned is
  // freed by hand after it is written. The option's range keeps the cast of code to int16_t
  // lossless.
  if (RotateImageBlock(b.image.header, b.image.palette, b.image.bits, box, static_cast<int16_t>(code), &turned) != 1)
    return Fail("the box cannot be cut (is its top below its bottom, or is it too large?)");
  const bool written = WriteDib(out, turned.header, &error);
  std::free(const_cast<uint8_t*>(turned.header));
  return written ? 0 : Fail(error);
}
