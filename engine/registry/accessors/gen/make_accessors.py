#!/usr/bin/env python3
"""Generates the typed accessor classes from the names schema.

Every element of the names schema that has child elements becomes one class
BDom<Name> (<Name> the Class attribute, or the tag without its CSI_/DOM_
prefix); an element that occurs in several places gives one class with the
union of its children. Its members forward to BDomNode with the child's id
(-1 for a Self leaf): value members by the leaf's Type, New/Open members for
child elements and lists (BDomList<item class>; the list's single item has
id 2), SetKey/IsKey for a Key leaf. TVE_ elements and everything under them,
and leaves without a Type, give nothing. Elements with a Class attribute are
root classes.

The build stops, naming the schema path, when two occurrences of a class
disagree on a member's id or kind or on the element id, when a class has two
keys, when a list item is not id 2, or when a member name would hide a
member of BDomNode.

Usage:
  make_accessors.py SCHEMA OUTDIR       writes the family headers and the member table
  make_accessors.py SCHEMA --rows       prints the model as table rows (for checks)
"""
import os
import sys
import xml.etree.ElementTree as ET

KINDS = ("Int", "Int64", "Double", "Bool", "Str", "Buff")
FAMILIES = {
    "MessageMain": "message",
    "CSConfig": "config",
    "CSLocalize": "localize",
    "Persist": "persist",
}
FAMILY_ORDER = ("message", "config", "localize", "persist")
# Leaves whose values are never shown (passwords and keys of the security
# context and of the configuration).
SECRET_TAGS = {"DOM_Password", "CSI_DatabaseUserPassword", "CSI_DocTransWebServerKey"}
# Names of BDomNode members a generated member must not hide.
RESERVED = {
    "Create", "Release", "Free", "Detach", "GetRoot", "Safe", "CreateEmpty", "GetNullNode",
    "GetChild", "CreateChild", "AddNewChild", "Duplicate", "DuplicateDom", "isExist", "SetKey",
    "IsKey", "GetIntVal", "SetIntVal", "GetIntVal64", "SetIntVal64", "GetDoubleVal", "SetDoubleVal",
    "SetStrVal", "GetStrVal", "GetUtfVal", "SetBuff", "GetBuff", "GetBuffLen", "FreeBuff",
    "SaveAsXmlFile", "SaveAsFile", "LoadFromFile", "Parent", "ChildViewCount", "Target",
}


class SchemaError(Exception):
    pass


def short_name(tag):
    for prefix in ("CSI_", "DOM_"):
        if tag.startswith(prefix):
            return tag[len(prefix):]
    return tag


def element_children(elem):
    return [c for c in elem if isinstance(c.tag, str)]


class Member:
    def __init__(self, name, tag, mid, kind, item=None, key=False, secret=False):
        self.name, self.tag, self.id, self.kind = name, tag, mid, kind
        self.item, self.key, self.secret = item, key, secret

    def signature(self):
        return (self.id, self.kind, self.item, self.key)


class Klass:
    def __init__(self, name, tag, eid, family, root):
        self.name, self.tag, self.id, self.family, self.root = name, tag, eid, family, root
        self.members = {}  # name -> Member, in schema order
        self.paths = []


class Model:
    def __init__(self):
        self.classes = {}  # name -> Klass, in order of first occurrence

    def class_for(self, elem, path, family, root):
        cls_attr = elem.get("Class")
        name = "BDom" + (cls_attr if cls_attr else short_name(elem.tag))
        eid = int(elem.get("id", "0"))
        klass = self.classes.get(name)
        if klass is None:
            klass = Klass(name, elem.tag, eid, family, root)
            self.classes[name] = klass
        elif klass.id != eid:
            raise SchemaError("%s: %s has id %d here and %d at %s" % (path, name, eid, klass.id, klass.paths[0]))
        klass.paths.append(path)
        return klass

    def add_member(self, klass, member, path):
        old = klass.members.get(member.name)
        if old is None:
            if member.key and any(m.key for m in klass.members.values()):
                raise SchemaError("%s: %s has a second key %s" % (path, klass.name, member.name))
            for fn in member_functions(member):
                if fn in RESERVED:
                    raise SchemaError("%s: member %s of %s hides a BDomNode member" % (path, fn, klass.name))
            klass.members[member.name] = member
        elif old.signature() != member.signature():
            raise SchemaError("%s: %s.%s is %s here and %s elsewhere" %
                              (path, klass.name, member.name, describe(member), describe(old)))
        old = klass.members[member.name]
        old.secret = old.secret or member.secret

    def walk_class(self, elem, path, family, root=False):
        klass = self.class_for(elem, path, family, root)
        for child in element_children(elem):
            tag = child.tag
            if tag.startswith("TVE_"):
                continue
            cpath = path + "/" + tag
            name = short_name(tag)
            if child.get("IsList") == "True":
                items = [i for i in element_children(child) if not i.tag.startswith("TVE_")]
                if len(items) != 1 or items[0].get("id") != "2":
                    raise SchemaError("%s: a list needs exactly one item element with id 2" % cpath)
                item = self.walk_class(items[0], cpath + "/" + items[0].tag, family)
                self.add_member(klass, Member(name, tag, int(child.get("id")), "list", item.name), cpath)
            elif element_children(child):
                sub = self.walk_class(child, cpath, family)
                self.add_member(klass, Member(name, tag, int(child.get("id")), "child", sub.name), cpath)
            elif child.get("Type"):
                kind = child.get("Type")
                if kind not in KINDS:
                    raise SchemaError("%s: unknown Type %s" % (cpath, kind))
                if child.get("Self") == "True":
                    mid = -1
                elif child.get("id") is None:
                    raise SchemaError("%s: a leaf without id" % cpath)
                else:
                    mid = int(child.get("id"))
                key = child.get("Key") == "True"
                if key and kind != "Str":
                    raise SchemaError("%s: a key must be Str" % cpath)
                self.add_member(klass, Member(name, tag, mid, kind, None, key, tag in SECRET_TAGS), cpath)
        return klass


def describe(m):
    text = ("own value" if m.id == -1 else "id %d" % m.id) + " " + m.kind
    if m.item:
        text += " of " + m.item
    if m.key:
        text += ", key"
    return text


def member_functions(m):
    n = m.name
    if m.kind in ("Int", "Int64", "Double"):
        return ["Set" + n, "Get" + n]
    if m.kind == "Bool":
        return ["Set" + n, "Is" + n, "is" + n, "isExist" + n]
    if m.kind == "Str":
        return ["Set" + n, "SetUtf" + n, "Get" + n, "GetUtf" + n]
    if m.kind == "Buff":
        return ["Set%sBuff" % n, "Get%sBuff" % n, "Get%sBuffLen" % n]
    return ["New" + n, "Open" + n]


def load(schema_path):
    root = ET.parse(schema_path).getroot()
    model = Model()

    def visit(elem, path):
        for child in element_children(elem):
            if child.tag.startswith("TVE_"):
                continue
            cpath = path + "/" + child.tag
            cls_attr = child.get("Class")
            if cls_attr:
                family = FAMILIES.get(cls_attr)
                if family is None:
                    raise SchemaError("%s: no family for the root class %s" % (cpath, cls_attr))
                model.walk_class(child, cpath, family, root=True)
            elif child.get("Root") == "True" or not child.get("id"):
                visit(child, cpath)
            elif element_children(child):
                raise SchemaError("%s: an element outside every root class" % cpath)

    visit(root, "")
    return model


# ---- rows (the form the checks compare) ----

def model_rows(model):
    classes, members = [], []
    for k in model.classes.values():
        classes.append((k.name, k.tag, k.id, "root" if k.root else ""))
        for m in k.members.values():
            members.append((k.name, m.name, "own" if m.id == -1 else str(m.id), m.kind, m.item or "",
                            "key" if m.key else ""))
    return classes, members


# ---- C++ ----

def cpp_members(k):
    out = []
    for m in k.members.values():
        n, i = m.name, m.id
        if m.kind == "Int":
            out.append("  int Set%s(int v) { return SetIntVal(%d, v); }" % (n, i))
            out.append("  int Get%s(int def) { return GetIntVal(%d, def); }" % (n, i))
        elif m.kind == "Int64":
            out.append("  int Set%s(long long v) { return SetIntVal64(%d, v); }" % (n, i))
            out.append("  long long Get%s(long long def) { return GetIntVal64(%d, def); }" % (n, i))
        elif m.kind == "Double":
            out.append("  int Set%s(double v) { return SetDoubleVal(%d, v); }" % (n, i))
            out.append("  double Get%s(double def) { return GetDoubleVal(%d, def); }" % (n, i))
        elif m.kind == "Bool":
            out.append("  int Set%s(int v) { return SetIntVal(%d, v != 0 ? 1 : 0); }" % (n, i))
            out.append("  int Set%s(bool v) { return SetIntVal(%d, v ? 1 : 0); }" % (n, i))
            out.append("  int Is%s(int def) { return GetIntVal(%d, def); }" % (n, i))
            out.append("  bool is%s(bool def) { return GetIntVal(%d, def ? 1 : 0) != 0; }" % (n, i))
            out.append("  bool isExist%s() { return isExist(%d); }" % (n, i))
        elif m.kind == "Str":
            out.append("  int Set%s(const char* s) { return SetStrVal(%d, s); }" % (n, i))
            out.append("  int Set%s(const wchar_t* s) { return SetStrVal(%d, s); }" % (n, i))
            out.append("  int SetUtf%s(const UtfString& s) { return SetStrVal(%d, s.c_str()); }" % (n, i))
            out.append("  int Get%s(TVO::BaseString<char>& out) { return GetStrVal(%d, out); }" % (n, i))
            out.append("  int Get%s(TVO::BaseString<wchar_t>& out) { return GetStrVal(%d, out); }" % (n, i))
            out.append("  int GetUtf%s(UtfString& out) { return GetUtfVal(%d, out); }" % (n, i))
            if m.key:
                out.append("  static constexpr int kKeyId = %d;" % i)
                out.append("  int SetKey(const BString& key) { return Set%s(key.c_str()); }" % n)
                out.append("  bool IsKey(const BString& key) {")
                out.append("    BString value;")
                out.append("    return Get%s(value) == 0 && static_cast<const std::string&>(value) ==" % n)
                out.append("                                   static_cast<const std::string&>(key);")
                out.append("  }")
        elif m.kind == "Buff":
            out.append("  int Set%sBuff(const unsigned char* p, int n) { return SetBuff(%d, p, n); }" % (n, i))
            out.append("  unsigned char* Get%sBuff(int* len) { return GetBuff(%d, len); }" % (n, i))
            out.append("  int Get%sBuffLen(unsigned char* dst, int cap, int* len) { return GetBuffLen(%d, dst, cap, len); }"
                       % (n, i))
        elif m.kind == "child":
            out.append("  %s* New%s();" % (m.item, n))
            out.append("  %s* Open%s();" % (m.item, n))
        elif m.kind == "list":
            out.append("  BDomList<%s>* New%s();" % (m.item, n))
            out.append("  BDomList<%s>* Open%s();" % (m.item, n))
    return out


def cpp_child_bodies(k):
    out = []
    for m in k.members.values():
        if m.kind not in ("child", "list"):
            continue
        t = m.item if m.kind == "child" else "BDomList<%s>" % m.item
        out.append("inline %s* %s::New%s() {" % (t, k.name, m.name))
        out.append("  %s* view = %s::Create(CreateChild(%d), false);" % (t, t, m.id))
        out.append("  __AddNodeChild(view);")
        out.append("  return view;")
        out.append("}")
        out.append("inline %s* %s::Open%s() {" % (t, k.name, m.name))
        out.append("  IBServerReg* child = GetChild(%d);" % m.id)
        out.append("  if (child == nullptr || !child->ok()) return nullptr;")
        out.append("  %s* view = %s::Create(child, false);" % (t, t))
        out.append("  __AddNodeChild(view);")
        out.append("  return view;")
        out.append("}")
    return out


def cpp_class(k):
    out = ["// %s (element %s, id %d)." % (k.name, k.tag, k.id)]
    if k.root:
        out.append("class %s : public BDomRootNode {" % k.name)
        out.append(" public:")
        out.append("  static constexpr int kElementId = %d;" % k.id)
        out.append("  explicit %s(IBServerReg* node = nullptr, bool own = false) : BDomRootNode(node, own, kElementId) {}"
                   % k.name)
    else:
        out.append("class %s : public BDomNode {" % k.name)
        out.append(" public:")
        out.append("  static constexpr int kElementId = %d;" % k.id)
        out.append("  %s(IBServerReg* node, bool own) : BDomNode(node, own) {}" % k.name)
        out.append("  static %s* Create(IBServerReg* node, bool own) {" % k.name)
        out.append("    CheckNode(kElementId, node);")
        out.append("    return new %s(node, own);" % k.name)
        out.append("  }")
        out.append("  static %s* Create() {" % k.name)
        out.append("    IBServerReg* node = GetSR()->new_node();")
        out.append("    node->set_id(kElementId);")
        out.append("    return Create(node, true);")
        out.append("  }")
        out.append("  %s* DuplicateDom(bool own) { return Create(Duplicate(), own); }" % k.name)
    out.extend(cpp_members(k))
    out.append("};")
    return out


def family_header(model, family, deps):
    classes = [k for k in model.classes.values() if k.family == family]
    out = ["#pragma once",
           "// Generated by engine/registry/accessors/gen/make_accessors.py from the names schema.",
           "// Do not edit: change engine/registry/names_schema.xml.",
           "",
           '#include "engine/registry/accessors/dom_node.h"']
    for d in deps:
        out.append('#include "engine/registry/accessors/dom_%s.h"' % d)
    out += ["", "#include <string>", ""]
    for k in classes:
        out.append("class %s;" % k.name)
    out.append("")
    for k in classes:
        out.extend(cpp_class(k))
        out.append("")
    for k in classes:
        out.extend(cpp_child_bodies(k))
    return "\n".join(out) + "\n"


def cxx_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def member_table(model):
    out = ["// Generated by engine/registry/accessors/gen/make_accessors.py from the names schema.",
           '#include "engine/registry/accessors/dom_member_table.h"',
           "",
           "namespace {", "",
           "const SDomMember kMembers[] = {"]
    index, ranges = 0, []
    for k in model.classes.values():
        ranges.append((k, index))
        for m in k.members.values():
            out.append("    {%s, %s, %d, EDomKind::k%s, %s, %s, %s}," % (
                cxx_string(k.name), cxx_string(m.name), m.id, m.kind[0].upper() + m.kind[1:],
                cxx_string(m.item) if m.item else "nullptr", "true" if m.key else "false",
                "true" if m.secret else "false"))
            index += 1
    out.append("};")
    out.append("")
    out.append("const SDomClass kClasses[] = {")
    for k, start in ranges:
        out.append("    {%s, %s, %d, %s, %s, %d, %d}," % (
            cxx_string(k.name), cxx_string(k.tag), k.id, cxx_string(k.family), "true" if k.root else "false",
            start, len(k.members)))
    out.append("};")
    out += ["", "}  // namespace", "",
            "std::span<const SDomMember> DomMembers() { return kMembers; }",
            "std::span<const SDomClass> DomClasses() { return kClasses; }"]
    return "\n".join(out) + "\n"


def family_deps(model):
    deps = {f: set() for f in FAMILY_ORDER}
    for k in model.classes.values():
        for m in k.members.values():
            if m.item and model.classes[m.item].family != k.family:
                deps[k.family].add(model.classes[m.item].family)
    for f in FAMILY_ORDER:
        for d in deps[f]:
            if f in deps[d]:
                raise SchemaError("the families %s and %s use each other's classes" % (f, d))
    return deps


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    try:
        model = load(argv[1])
        deps = family_deps(model)
    except (SchemaError, ET.ParseError) as e:
        sys.exit("%s: %s" % (argv[1], e))
    if argv[2] == "--rows":
        classes, members = model_rows(model)
        for row in classes:
            print("| " + " | ".join(str(c) for c in row) + " |")
        for row in members:
            print("| " + " | ".join(row) + " |")
        return
    outdir = os.path.join(argv[2], "engine", "registry", "accessors")
    os.makedirs(outdir, exist_ok=True)
    for f in FAMILY_ORDER:
        write_if_changed(os.path.join(outdir, "dom_%s.h" % f), family_header(model, f, sorted(deps[f])))
    write_if_changed(os.path.join(argv[2], "dom_member_table.cpp"), member_table(model))


if __name__ == "__main__":
    main(sys.argv)
