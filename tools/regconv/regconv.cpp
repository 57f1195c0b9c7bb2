// tvo_regconv: converts a registry file between its forms and verifies a
// signed one.
//
//   tvo-regconv convert IN OUT --to xml|A|B|C|D [--names FILE|none] [--node IDS] [--signed] [--key KEYFILE]
//   tvo-regconv verify FILE [--key KEYFILE]
//
// IN is registry XML (read against the names tree) or a binary registry file
// in any envelope; the form is told by its first bytes. IN - reads standard
// input and OUT - writes standard output; OUT is replaced whole. Element names come
// from the built-in names schema, from a names-schema FILE, or, with "none",
// from the ids alone (N<id>). IDS picks the names node of the top element
// as a path of ids from the names root, such as 10006/10 for messages; the
// default is the names root itself, whose top element is ROOT (configurations).
// --signed reads IN only when its stamp verifies. KEYFILE holds the public key
// of the stamp as hexadecimal text; without it the built-in stamp key is used.
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/registry/server_reg.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-regconv";

constexpr char kCommands[] =
    "commands:\n"
    "  convert IN OUT --to FORM   converts a registry file between its forms\n"
    "  verify FILE                tells whether FILE carries a valid stamp\n"
    "'tvo-regconv COMMAND --help' explains one command.\n"
    "\n"
    "exit status: 0 done (verify: the stamp is valid), 1 a file cannot be read,\n"
    "written or verified, 2 bad usage.\n";

constexpr char kKeyHelp[] = "the public key of the stamp, as hexadecimal text";
constexpr char kKeyDefault[] = "the built-in project key";

bool UseKeyFile(const std::string& key_file) {
  std::string error;
  if (key_file.empty() || ToolArgs::UseStampKeyFile(key_file, error)) return true;
  ToolArgs::Fail(kProgram, error);
  return false;
}

// XML when the first byte that is not white space (after a byte-order mark) is '<'.
bool LooksLikeXml(const std::string& bytes) {
  size_t i = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  return i < bytes.size() && bytes[i] == '<';
}

// The names node for the top element: a path of ids ("10006/10") from the names root.
IBServerReg* NamesNode(IBServerReg* root, const std::string& ids) {
  IBServerReg* node = root;
  size_t start = 0;
  while (start < ids.size()) {
    size_t end = ids.find('/', start);
    if (end == std::string::npos) end = ids.size();
    char* stop = nullptr;
    std::string part = ids.substr(start, end - start);
    long id = std::strtol(part.c_str(), &stop, 10);
    if (part.empty() || *stop != '\0') return GetSR()->get_null_node();
    node = node->open(static_cast<int>(id));
    start = end + 1;
  }
  return node;
}

struct SOptions {
  std::string to;
  std::string names;
  std::string node;
  std::string key_file;
  bool signed_only = false;
};

// The tree of IN, or the null node after saying why.
IBServerReg* ReadTree(const std::string& in, const std::string& bytes, IBServerReg* names, bool signed_only) {
  IBServerReg* tree = GetSR()->get_null_node();
  if (signed_only) {
    tree = GetSR()->from_signed_file(WideFromUtf8(in).c_str(), true);
    if (!tree->ok()) ToolArgs::Fail(kProgram, in + ": not a valid signed registry file");
  } else if (LooksLikeXml(bytes)) {
    int line = 0;
    const char* text = bytes.c_str() + (bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
    tree = GetSR()->from_xml(text, nullptr, names, &line);
    if (!tree->ok()) ToolArgs::Fail(kProgram, in + ": registry XML refused at line " + std::to_string(line));
  } else if (bytes.size() <= static_cast<size_t>(INT32_MAX)) {
    tree = GetSR()->from_buffer(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                nullptr);
    if (!tree->ok()) {
      const SRegReadFailure& failure = GetRegistryReadFailure();
      ToolArgs::Fail(kProgram, in + ": not a valid binary registry file" +
                                   (failure.reason ? std::string(" (") + failure.reason + " at byte " +
                                                         std::to_string(failure.offset) + ")"
                                                   : std::string()));
    }
  } else {
    ToolArgs::Fail(kProgram, in + ": too large for a registry file");
  }
  return tree;
}

// The bytes of tree in form (0: XML), or false.
bool Encode(IBServerReg* tree, int form, IBServerReg* names, std::string& bytes) {
  if (form == 0) {
    char* text = nullptr;
    int length = 0;
    if (tree->to_xml(&text, &length, names, false) != 0 || text == nullptr) return false;
    bytes.assign(text, static_cast<size_t>(length > 0 ? length - 1 : 0));
    GetSR()->sr_free(text);
    return true;
  }
  unsigned char* data = nullptr;
  int length = 0;
  if (tree->to_buffer(&data, &length, form, nullptr, 0) != 0 || data == nullptr) return false;
  bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  GetSR()->sr_free(data);
  return true;
}

int Convert(const std::string& in, const std::string& out, const SOptions& options) {
  const int form = options.to == "xml" ? 0 : options.to[0];
  if (!UseKeyFile(options.key_file)) return 1;

  std::string bytes, error;
  if (!ToolArgs::ReadInput(in, bytes, error)) return ToolArgs::Fail(kProgram, error);
  IBServerReg* names_root = GetSR()->get_null_node();
  if (options.names.empty()) {
    names_root = BuildEmbeddedNamesTree();
  } else if (options.names != "none") {
    if (!ToolArgs::CheckDataFile(options.names, error)) return ToolArgs::Fail(kProgram, error);
    names_root = GetSR()->name_from_xml_file(WideFromUtf8(options.names).c_str(), nullptr, nullptr);
    if (!names_root->ok()) {
      return ToolArgs::Fail(kProgram, options.names + ": not a names schema");
    }
  }
  IBServerReg* names = names_root->ok() ? NamesNode(names_root, options.node) : names_root;
  if (names_root->ok() && !names->ok()) {
    names_root->Release();
    return ToolArgs::Fail(kProgram, "the names tree has no node " + options.node);
  }

  IBServerReg* tree = ReadTree(in, bytes, names, options.signed_only);
  int result = 1;
  if (tree->ok()) {
    std::string encoded;
    if (!Encode(tree, form, names, encoded)) {
      ToolArgs::Fail(kProgram, in + ": cannot be written in form " + options.to);
    } else if (!ToolArgs::WriteOutput(out, encoded, error)) {
      ToolArgs::Fail(kProgram, error);
    } else {
      result = 0;
    }
  }
  tree->Release();
  names_root->Release();
  return result;
}

int Verify(const std::string& path, const std::string& key_file) {
  if (!UseKeyFile(key_file)) return 1;
  std::string error;
  if (!ToolArgs::CheckDataFile(path, error)) return ToolArgs::Fail(kProgram, error);
  IBServerReg* tree = GetSR()->from_signed_file(WideFromUtf8(path).c_str(), true);
  bool valid = tree->ok();
  tree->Release();
  std::printf("%s: %s\n", path.c_str(), valid ? "valid signed registry file" : "NOT a valid signed registry file");
  return valid ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  SOptions options;
  if (command == "convert") {
    std::string in, out;
    ToolArgs::CParser args("tvo-regconv convert", "Converts a registry file between its XML and binary forms.");
    args.Choice("to", 0, {"xml", "A", "B", "C", "D"}, &options.to,
                "the form to write (required): xml, A (with CRC-32), B (plain), C (compressed), D (compressed "
                "6-bit text)");
    args.Text("names", 0, "FILE|none", &options.names,
              "the names schema that gives the elements their names; none names them by id alone (N<id>)",
              "the built-in names schema");
    args.Text("node", 0, "IDS", &options.node,
              "the names node of the top element, as a path of ids from the names root (10006/10 for messages)",
              "the names root, whose top element is ROOT (configurations)");
    args.Flag("signed", 0, &options.signed_only, "read IN only when its stamp verifies (IN must be a file)");
    args.Text("key", 0, "KEYFILE", &options.key_file, kKeyHelp, kKeyDefault);
    args.Positional("IN", &in, "the registry file to read, XML or binary (told by its first bytes); - reads "
                               "standard input");
    args.Positional("OUT", &out, "the file to write, replaced whole; - writes standard output");
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    if (options.to.empty()) return args.UsageError("missing --to FORM");
    if (options.signed_only && in == "-") return args.UsageError("--signed reads a file, not standard input");
    return Convert(in, out, options);
  }
  if (command == "verify") {
    std::string file;
    ToolArgs::CParser args("tvo-regconv verify",
                           "Tells whether a registry file carries a valid stamp of the key; exit 0 when it does.");
    args.Text("key", 0, "KEYFILE", &options.key_file, kKeyHelp, kKeyDefault);
    args.Positional("FILE", &file, "the stamped registry file");
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    return Verify(file, options.key_file);
  }
  return ToolArgs::CommandLevel(argc, argv, kProgram,
                                "Converts a registry file between its forms and verifies a signed one.",
                                "convert or verify", kCommands);
}
