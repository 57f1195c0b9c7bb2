/*
 * Two recursive walks over a registry tree share one driver, the member table of the class a node
 * is read as. DumpInto and DumpMember call each other to turn fields into indented text, while
 * ExerciseInto calls getters for their effect and edits the lists it meets. Both wrap a node in a
 * view made with own set to false and look up the class of a child with FindDomClass before going
 * down. DumpDomFile sits on top: it parses the bytes, picks the root class or classes, appends the
 * text of DumpDom for them and releases the tree itself.
 */
#include "engine/registry/accessors/dom_walk.h"

#include "engine/registry/accessors/dom_node.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Trees from outside may nest deeper than any schema element does; the walk
// stops there rather than follow a hostile depth.
constexpr int kMaxDepth = 64;

// A view of any item class, keyed by the member the walk names; the key id
// is set for the one list being worked on.
thread_local int g_key_id = -1;

class BDomAnyItem : public BDomNode {
 public:
  BDomAnyItem(IBServerReg* node, bool own) : BDomNode(node, own) {}
  static BDomAnyItem* Create(IBServerReg* node, bool own) { return new BDomAnyItem(node, own); }
  // Reads the thread's g_key_id, so the id has to be set before a list is searched or extended by
  // key.
  int SetKey(const BString& key) { return SetStrVal(g_key_id, key.c_str()); }
  // An item whose key can't be read matches nothing, not even an empty key. The comparison is on
  // std::string, so length and embedded NULs count.
  bool IsKey(const BString& key) {
    BString value;
    return GetStrVal(g_key_id, value) == 0 &&
           static_cast<const std::string&>(value) == static_cast<const std::string&>(key);
  }
};

// Gives the first member flagged as key, or null for a class without one; the keyed steps of the
// exercise are then skipped.
const SDomMember* KeyMember(const SDomClass& cls) {
  for (const SDomMember& m : DomClassMembers(cls)) {
    if (m.key) return &m;
  }
  return nullptr;
}

// Keeps a value on one line of the dump: a newline becomes \x0A, and quotes and backslashes get a
// backslash. The loop variable is unsigned so that bytes from 0x80 up pass through unchanged
// instead of comparing as negative and landing in the control branch.
std::string Quote(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The bytes 01 02 FF give "3 bytes 01 02 FF". The count is the full length even when the listing
// stops after 32 bytes.
std::string Hex(const unsigned char* bytes, int len) {
  std::string out = std::to_string(len) + " bytes";
  constexpr int kShown = 32;
  for (int i = 0; i < len && i < kShown; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    out += hex;
  }
  if (len > kShown) out += " ...";
  return out;
}

void DumpInto(BDomNode& view, const SDomClass& cls, int depth, std::string& out);

void DumpMember(BDomNode& view, const SDomMember& m, int depth, std::string& out) {
  std::string pad(static_cast<size_t>(2 * depth), ' ');
  if (m.kind == EDomKind::kChild || m.kind == EDomKind::kList) {
    IBServerReg* child = view.GetChild(m.id);
    const SDomClass* item = FindDomClass(m.item_class);
    // A child that is absent, or whose class the table doesn't know, leaves no line at all.
    if (child == nullptr || !child->ok() || item == nullptr) return;
    if (m.kind == EDomKind::kChild) {
      out += pad + m.name + ":\n";
      BDomNode sub(child, false);
      DumpInto(sub, *item, depth + 1, out);
      return;
    }
    out += pad + m.name + ": " + std::to_string(child->num_children()) + " item(s)\n";
    int n = 0;
    // The end of the list is a node whose ok() is false, not a null pointer.
    for (IBServerReg* it = child->get_first_child(); it->ok(); it = it->next()) {
      out += pad + "  [" + std::to_string(n++) + "]\n";
      BDomNode sub(it, false);
      // Two levels deeper, because the index line already stands one level in: for a list at depth
      // 1 the name is indented by 2, "[0]" by 4 and the item's fields by 6.
      DumpInto(sub, *item, depth + 2, out);
    }
    return;
  }
  // Members with id -1 skip the presence test and go straight to their getter.
  if (m.id != -1 && !view.isExist(m.id)) return;
  std::string value;
  switch (m.kind) {
    case EDomKind::kInt:
    case EDomKind::kBool: {
      // A value of another type reads as absent; say so rather than print a default.
      constexpr int kNone = -0x7EADBEEF;
      int v = view.GetIntVal(m.id, kNone);
      if (v == kNone) return;
      value = std::to_string(v);
      break;
    }
    case EDomKind::kInt64: {
      constexpr long long kNone = -0x7EADBEEF12345LL;
      long long v = view.GetIntVal64(m.id, kNone);
      if (v == kNone) return;
      value = std::to_string(v);
      break;
    }
    case EDomKind::kDouble: {
      double v = view.GetDoubleVal(m.id, 0.0);
      char text[64];
      // Seventeen significant digits are enough for any double to be read back unchanged.
      std::snprintf(text, sizeof text, "%.17g", v);
      value = text;
      break;
    }
    case EDomKind::kStr: {
      BString text;
      if (view.GetStrVal(m.id, text) != 0) return;
      value = Quote(text);
      break;
    }
    case EDomKind::kBuff: {
      int len = 0;
      unsigned char* bytes = view.GetBuff(m.id, &len);
      if (bytes == nullptr) return;
      value = Hex(bytes, len);
      // Hex has already copied what it shows into text, so the buffer can be handed back here.
      BDomNode::FreeBuff(bytes);
      break;
    }
    default:
      return;
  }
  // The secret is replaced only at this last step, so a hidden field still shows that it is
  // present, while an absent one prints nothing.
  out += pad + m.name + " = " + (m.secret ? std::string(kHiddenValue) : value) + "\n";
}

void DumpInto(BDomNode& view, const SDomClass& cls, int depth, std::string& out) {
  // DumpDom starts at depth 1 and ExerciseDom at 0; an element at depth 64 is still walked, one at
  // 65 is not.
  if (depth > kMaxDepth) return;
  for (const SDomMember& m : DomClassMembers(cls)) DumpMember(view, m, depth, out);
}

void ExerciseInto(BDomNode& view, const SDomClass& cls, int depth) {
  if (depth > kMaxDepth) return;
  for (const SDomMember& m : DomClassMembers(cls)) {
    switch (m.kind) {
      case EDomKind::kInt:
      case EDomKind::kBool:
        view.GetIntVal(m.id, 0);
        view.isExist(m.id);
        break;
      case EDomKind::kInt64:
        view.GetIntVal64(m.id, 0);
        break;
      case EDomKind::kDouble:
        view.GetDoubleVal(m.id, 0);
        break;
      case EDomKind::kStr: {
        BString narrow;
        BWString wide;
        UtfString utf;
        view.GetStrVal(m.id, narrow);
        view.GetStrVal(m.id, wide);
        view.GetUtfVal(m.id, utf);
        break;
      }
      case EDomKind::kBuff: {
        int len = 0;
        BDomNode::FreeBuff(view.GetBuff(m.id, &len));
        // Kept to five bytes so that longer values meet a destination too small for them.
        unsigned char few[5];
        view.GetBuffLen(m.id, few, sizeof few, &len);
        break;
      }
      case EDomKind::kChild: {
        const SDomClass* item = FindDomClass(m.item_class);
        IBServerReg* child = view.GetChild(m.id);
        if (item == nullptr || child == nullptr || !child->ok()) break;
        BDomNode sub(child, false);
        ExerciseInto(sub, *item, depth + 1);
        break;
      }
      case EDomKind::kList: {
        const SDomClass* item = FindDomClass(m.item_class);
        IBServerReg* child = view.GetChild(m.id);
        if (item == nullptr || child == nullptr || !child->ok()) break;
        BDomList<BDomAnyItem> list(child, false);
        const SDomMember* key = KeyMember(*item);
        BString first_key;
        for (int n = 0; BDomAnyItem* it = list.GetNext(); ++n) {
          ExerciseInto(*it, *item, depth + 1);
          // The first item's key is saved during the walk, for the look-ups that follow it.
          if (key != nullptr && n == 0) it->GetStrVal(key->id, first_key);
          // Cuts out the item the list has just handed over, so the next GetNext must carry on
          // from a removed position. The detached node belongs to this code, hence the Release.
          if (n == 1) it->Detach()->Release();
        }
        list.GetNext();  // past the end
        list.Reset();
        if (key != nullptr) {
          // Set only after the item loop: a nested list inside an item uses the same variable and
          // leaves it at -1.
          g_key_id = key->id;
          list.Find(first_key);
          list.Find(BString(""));
          list.AddKey(first_key);
          list.AddKey(BString("tvd://added"));
          g_key_id = -1;
        }
        list.GetNumberOfItems();
        break;
      }
    }
  }
}

}  // namespace

// The root flag is tested along with the id, so a class that isn't a root is not returned even if
// its id matches.
const SDomClass* FindRootDomClass(int element_id) {
  for (const SDomClass& cls : DomClasses()) {
    if (cls.root && cls.element_id == element_id) return &cls;
  }
  return nullptr;
}

std::string DumpDom(IBServerReg* node, const SDomClass& cls) {
  std::string out = std::string(cls.name) + " (" + cls.tag + ")\n";
  BDomNode view(node, false);
  // Starts at depth 1 so that the fields stand two spaces in from the heading line.
  DumpInto(view, cls, 1, out);
  return out;
}

void ExerciseDom(IBServerReg* node, const SDomClass& cls) {
  BDomNode view(node, false);
  ExerciseInto(view, cls, 0);
}

namespace {

// The first element name of an XML text, skipping declarations and comments.
std::string FirstElement(const std::string& text) {
  // For "<?xml?><DOM_ROOT a>" the first '<' is stepped over and "DOM_ROOT" is returned. The result
  // is empty when no element is found.
  size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string::npos) {
    if (text.compare(pos, 2, "<?") == 0 || text.compare(pos, 2, "<!") == 0) {
      ++pos;
      continue;
    }
    size_t end = pos + 1;
    while (end < text.size() && text[end] != '>' && text[end] != '/' && text[end] != ' ' && text[end] != '\n' &&
           text[end] != '\t' && text[end] != '\r')
      ++end;
    return text.substr(pos + 1, end - pos - 1);
  }
  return std::string();
}

}  // namespace

std::string DumpDomFile(const std::string& bytes, std::string* error) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = why;
    return std::string();
  };
  if (bytes.empty()) return fail("the file is empty");
  IBServerReg* names = BuildEmbeddedNamesTree();
  // Starting from the null node lets an input that no parser takes fall into the same ok() check
  // as a failed parse.
  IBServerReg* tree = GetSR()->get_null_node();
  const SDomClass* parsed_as = nullptr;  // the root class an XML text starts with
  bool xml = bytes.find('<') != std::string::npos && bytes[0] != 'A' && bytes[0] != 'B' && bytes[0] != 'C' &&
             bytes[0] != 'D';
  if (xml) {
    // from_xml receives a C string, which would end at the first NUL and drop the rest unnoticed.
    if (bytes.find('\0') != std::string::npos) {
      names->Release();
      return fail("the text holds a NUL byte");
    }
    std::string first = FirstElement(bytes);
    // The names node must match the level at which the text starts: the whole names tree for ROOT,
    // its element 10006 for DOM_ROOT, and otherwise the entry of the root class whose tag is the
    // first element.
    IBServerReg* names_node = first == "ROOT" ? names : names->open(10006);
    if (first != "DOM_ROOT" && first != "ROOT") {
      names_node = GetSR()->get_null_node();
      for (const SDomClass& cls : DomClasses()) {
        if (cls.root && first == cls.tag) {
          parsed_as = &cls;
          names_node = names->open(10006, cls.element_id);
          // Root elements may be described under 10006 or directly at the top of the names tree.
          if (!names_node->ok()) names_node = names->open(cls.element_id);
        }
      }
    }
    if (names_node->ok()) tree = GetSR()->from_xml(bytes.c_str(), nullptr, names_node, nullptr);
  } else if (bytes.size() < 0x7FFFFFFF) {
    // The reader takes an int length, which is why larger input is kept out by the size test.
    tree = GetSR()->from_buffer(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                nullptr);
  }
  names->Release();
  if (!tree->ok()) return fail("not a message, configuration, localisation or stored-map file");
  std::string out;
  // The class found from the XML tag wins over the id of the parsed node.
  if (const SDomClass* cls = parsed_as != nullptr ? parsed_as : FindRootDomClass(tree->get_id())) {
    out = DumpDom(tree, *cls);
  } else {
    // A whole names-schema document: the root elements stand under DOM_ROOT
    // or beside it.
    for (IBServerReg* child = tree->get_first_child(); child->ok(); child = child->next()) {
      if (child->get_id() == 10006) {
        for (IBServerReg* top = child->get_first_child(); top->ok(); top = top->next()) {
          if (const SDomClass* root = FindRootDomClass(top->get_id())) out += DumpDom(top, *root);
        }
      } else if (const SDomClass* root = FindRootDomClass(child->get_id())) {
        out += DumpDom(child, *root);
      }
    }
  }
  tree->Release();
  // Reached when the tree parsed well but none of its elements matched a root class.
  if (out.empty()) return fail("the file holds no element with typed accessors");
  return out;
}
