// tvo_regconv: converts a registry file between its forms and verifies a
// signed one.
//
//   tvo-regconv convert IN OUT --to xml|A|B|C|D [--names FILE|none] [--node IDS] [--signed] [--key KEYFILE]
//   tvo-regconv verify FILE [--key KEYFILE]
//
// IN is registry XML (read against the names tree) or a binary registry file
// in any envelope; the form is told by its first bytes. Element names come
// from the built-in names schema, from a names-schema FILE, or, with "none",
// from the ids alone (N<id>). IDS picks the names node of the top element
// as a path of ids from the names root, such as 10006/10 for messages; the
// default is the names root itself, whose top element is ROOT (configurations).
// --signed reads IN only when its stamp verifies. KEYFILE holds the public key
// of the stamp as hexadecimal text; without it the built-in stamp key is used.
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/registry/server_reg.h"
#include "engine/services/signature/stamp_key_setting.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fputs(
      "usage: tvo-regconv convert IN OUT --to xml|A|B|C|D [--names FILE|none] [--node IDS] [--signed] [--key KEYFILE]\n"
      "       tvo-regconv verify FILE [--key KEYFILE]\n"
      "Forms: xml, A (with CRC-32), B (plain), C (compressed), D (compressed 6-bit text).\n",
      stderr);
  return 2;
}

std::wstring Wide(const std::string& utf8) {
  std::vector<wchar_t> out(utf8.size() + 1);
  UTF8toWide(utf8.c_str(), out.data(), static_cast<int>(out.size()));
  return std::wstring(out.data());
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

bool UseKeyFile(const std::string& key_file) {
  if (key_file.empty()) return true;
  std::string text;
  if (!ReadText(key_file, text)) {
    std::fprintf(stderr, "tvo-regconv: cannot read the key file %s\n", key_file.c_str());
    return false;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!TVO::SetStampPublicKey(text)) {
    std::fprintf(stderr, "tvo-regconv: %s does not hold a public key\n", key_file.c_str());
    return false;
  }
  return true;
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

int Convert(const std::string& in, const std::string& out, const SOptions& options) {
  int form = 0;
  if (options.to.size() == 1 && options.to[0] >= 'A' && options.to[0] <= 'D') {
    form = options.to[0];
  } else if (options.to != "xml") {
    return Usage();
  }
  if (!UseKeyFile(options.key_file)) return 1;

  IBServerReg* names_root = GetSR()->get_null_node();
  if (options.names.empty()) {
    names_root = BuildEmbeddedNamesTree();
  } else if (options.names != "none") {
    names_root = GetSR()->name_from_xml_file(Wide(options.names).c_str(), nullptr, nullptr);
    if (!names_root->ok()) {
      std::fprintf(stderr, "tvo-regconv: cannot read the names schema %s\n", options.names.c_str());
      return 1;
    }
  }
  IBServerReg* names = names_root->ok() ? NamesNode(names_root, options.node) : names_root;
  if (names_root->ok() && !names->ok()) {
    std::fprintf(stderr, "tvo-regconv: the names tree has no node %s\n", options.node.c_str());
    names_root->Release();
    return 1;
  }

  std::string bytes;
  if (!ReadText(in, bytes)) {
    std::fprintf(stderr, "tvo-regconv: cannot read %s\n", in.c_str());
    names_root->Release();
    return 1;
  }
  IBServerReg* tree = GetSR()->get_null_node();
  if (options.signed_only) {
    tree = GetSR()->from_signed_file(Wide(in).c_str(), true);
    if (!tree->ok()) std::fprintf(stderr, "tvo-regconv: %s is not a valid signed registry file\n", in.c_str());
  } else if (LooksLikeXml(bytes)) {
    int line = 0;
    tree = GetSR()->from_xml_file(Wide(in).c_str(), names, &line);
    if (!tree->ok()) std::fprintf(stderr, "tvo-regconv: %s: registry XML refused at line %d\n", in.c_str(), line);
  } else {
    tree = GetSR()->from_file(Wide(in).c_str());
    if (!tree->ok()) std::fprintf(stderr, "tvo-regconv: %s is not a valid binary registry file\n", in.c_str());
  }
  int result = 1;
  if (tree->ok()) {
    result = form == 0 ? tree->to_xml_file(Wide(out).c_str(), names, false) : tree->to_file(Wide(out).c_str(), form, false);
    if (result != 0) std::fprintf(stderr, "tvo-regconv: cannot write %s\n", out.c_str());
  }
  tree->Release();
  names_root->Release();
  return result == 0 ? 0 : 1;
}

int Verify(const std::string& path, const std::string& key_file) {
  if (!UseKeyFile(key_file)) return 1;
  IBServerReg* tree = GetSR()->from_signed_file(Wide(path).c_str(), true);
  bool valid = tree->ok();
  tree->Release();
  std::printf("%s: %s\n", path.c_str(), valid ? "valid signed registry file" : "NOT a valid signed registry file");
  return valid ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  std::vector<std::string> files;
  SOptions options;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--to" || arg == "--names" || arg == "--node" || arg == "--key") && i + 1 < argc) {
      std::string value = argv[++i];
      (arg == "--to" ? options.to : arg == "--names" ? options.names : arg == "--node" ? options.node : options.key_file) =
          value;
    } else if (arg == "--signed") {
      options.signed_only = true;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      files.push_back(arg);
    }
  }
  if (command == "convert" && files.size() == 2 && !options.to.empty()) return Convert(files[0], files[1], options);
  if (command == "verify" && files.size() == 1 && options.to.empty()) return Verify(files[0], options.key_file);
  return Usage();
}
