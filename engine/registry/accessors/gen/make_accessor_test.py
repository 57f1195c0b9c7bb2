#!/usr/bin/env python3
"""Writes the member test of the accessor classes from the accessor tables.

The test is made from accessor_tables.md, not from the names schema, so a
member that the tables list and the generated classes lack (or spell, type
or shape otherwise) stops the test build by name. For every class it checks
creation, every member against the registry node, absent values, a view of
the null node, child and list members and keyed lists; for every root class
it fills the whole tree, writes it as XML and in the binary form 'A', reads
both back and compares every value.

The test is written as COUNT files of class tests of about the same size
(accessor_members_test_K.cpp), beside the Fill and Verify functions of every
class that the round trips share (accessor_members_fill.h and .cpp): in one
file it took over a minute to compile.

Usage: make_accessor_test.py TABLES OUTDIR COUNT
"""
import os
import sys


def read_tables(path):
    classes, members, section = {}, {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("## "):
                section = line[3:].strip()
                continue
            if not line.startswith("| ") or line.startswith("| class |") or line.startswith("|---"):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if section == "Classes":
                name, _element, eid, root, _docs = cells
                classes[name] = (int(eid), root == "root")
            elif section == "Members":
                cls, member, mid, kind, item, key, _docs = cells
                members.setdefault(cls, []).append(
                    (member, -1 if mid == "own" else int(mid), kind, item, key == "key"))
    return classes, members


def member_checks(cls, root, members, keyed):
    out = []
    fresh = "C o;" if root else "Owned<C> owned(C::Create());\n    C& o = *owned;"
    for name, mid, kind, item, key in members:
        if kind == "Int":
            call = "CheckInt<C>(o, nullv, %d, &C::Set%s, &C::Get%s);" % (mid, name, name)
        elif kind == "Int64":
            call = "CheckInt64<C>(o, nullv, %d, &C::Set%s, &C::Get%s);" % (mid, name, name)
        elif kind == "Double":
            call = "CheckDouble<C>(o, nullv, %d, &C::Set%s, &C::Get%s);" % (mid, name, name)
        elif kind == "Bool":
            call = ("CheckBool<C>(o, nullv, %d, &C::Set%s, &C::Set%s, &C::Is%s, &C::is%s, &C::isExist%s);"
                    % (mid, name, name, name, name, name))
        elif kind == "Str":
            call = ("CheckStr<C>(o, nullv, %d, &C::Set%s, &C::Set%s, &C::SetUtf%s, &C::Get%s, &C::Get%s, &C::GetUtf%s);"
                    % (mid, name, name, name, name, name, name))
        elif kind == "Buff":
            call = ("CheckBuff<C>(o, nullv, %d, &C::Set%sBuff, &C::Get%sBuff, &C::Get%sBuffLen);"
                    % (mid, name, name, name))
        elif kind == "child":
            call = "CheckChild<C, %s>(o, nullv, %d, &C::New%s, &C::Open%s);" % (item, mid, name, name)
        elif kind == "list":
            call = "CheckList<C, %s>(o, nullv, %d, &C::New%s, &C::Open%s);" % (item, mid, name, name)
            if item in keyed:
                call += "\n  }\n  {\n    %s\n    CheckKeyedList<C, %s>(o, &C::New%s);" % (fresh, item, name)
        else:
            sys.exit("unknown kind %s of %s.%s" % (kind, cls, name))
        out.append("  {  // %s\n    %s\n    %s\n  }" % (name, fresh, call))
        if key:
            out.append("  {  // key\n    %s\n    CheckKey<C>(o, &C::SetKey, &C::IsKey);\n  }" % fresh)
    return out


def class_test(cls, eid, root, members, keyed):
    out = ["TEST(AccessorMembers, %s) {" % cls, "  using C = %s;" % cls]
    if root:
        out += ["  static_assert(std::is_constructible_v<C, IBServerReg*, bool>);",
                "  {",
                "    C o;",
                "    EXPECT_TRUE(o.Safe());",
                "    EXPECT_EQ(o.GetRoot(false)->get_id(), %d);" % eid,
                "    o.Release();",
                "    EXPECT_TRUE(o.Safe()) << \"Release of a root view does nothing\";",
                "  }"]
    else:
        out += ["  C* (*create)() = &C::Create;",
                "  C* (*create_over)(IBServerReg*, bool) = &C::Create;",
                "  C* (C::*duplicate)(bool) = &C::DuplicateDom;",
                "  {",
                "    Owned<C> o(create());",
                "    EXPECT_TRUE(o->Safe());",
                "    EXPECT_EQ(o->GetRoot(false)->get_id(), %d);" % eid,
                "    Owned<C> copy((*o.*duplicate)(true));",
                "    EXPECT_TRUE(copy->Safe());",
                "    EXPECT_NE(copy->GetRoot(false), o->GetRoot(false));",
                "    Owned<C> over(create_over(GetSR()->get_null_node(), false));",
                "    EXPECT_FALSE(over->Safe());",
                "  }"]
    out.append("  C nullv(GetSR()->get_null_node(), false);")
    out += member_checks(cls, root, members, keyed)
    out.append("}")
    return out


def fill_verify(cls, members):
    fill = ["void Fill(%s* o) {" % cls]
    verify = ["void Verify(%s* o) {" % cls]
    for name, _mid, kind, item, _key in members:
        where = '"%s.%s"' % (cls, name)
        if kind == "Int":
            fill.append("  o->Set%s(INT_MIN);" % name)
            verify.append("  EXPECT_EQ(o->Get%s(7), INT_MIN) << %s;" % (name, where))
        elif kind == "Int64":
            fill.append("  o->Set%s(kNegative64);" % name)
            verify.append("  EXPECT_EQ(o->Get%s(7), kNegative64) << %s;" % (name, where))
        elif kind == "Double":
            fill.append("  o->Set%s(0.1);" % name)
            verify.append("  EXPECT_EQ(o->Get%s(7.0), 0.1) << %s;" % (name, where))
        elif kind == "Bool":
            fill.append("  o->Set%s(5);" % name)
            verify.append("  EXPECT_EQ(o->Is%s(7), 1) << %s;" % (name, where))
        elif kind == "Str":
            fill.append("  o->Set%s(kText);" % name)
            verify.append("  { BString s; EXPECT_EQ(o->Get%s(s), 0) << %s; EXPECT_EQ(static_cast<const std::string&>(s), kText) << %s; }"
                          % (name, where, where))
        elif kind == "Buff":
            fill.append("  o->Set%sBuff(Bytes(200).data(), 200);" % name)
            verify.append("  { int len = 0; unsigned char* bytes = o->Get%sBuff(&len); ExpectBytes(bytes, len, %s); }"
                          % (name, where))
        elif kind == "child":
            fill.append("  Fill(o->New%s());" % name)
            verify.append("  if (auto* child = o->Open%s()) Verify(child); else ADD_FAILURE() << %s;" % (name, where))
        elif kind == "list":
            fill.append("  { auto* list = o->New%s(); Fill(list->AddNew()); Fill(list->AddNew()); }" % name)
            verify.append("  if (auto* list = o->Open%s()) ExpectItems(list, %s); else ADD_FAILURE() << %s;"
                          % (name, where, where))
    fill.append("}")
    verify.append("}")
    return fill, verify


HEADER = ["// Generated by engine/registry/accessors/gen/make_accessor_test.py from",
          "// engine/registry/accessors/accessor_tables.md. Do not edit."]


def fill_file(classes, members):
    """Fill and Verify of every class, which the round trips share."""
    out = HEADER + ['#include "accessor_members_fill.h"',
                    "",
                    "#include <climits>",
                    "",
                    "using namespace TVO::AccessorChecks;",
                    "",
                    "namespace TVO::AccessorFill {",
                    "namespace {",
                    "",
                    "void ExpectBytes(unsigned char* bytes, int len, const char* where) {",
                    "  if (bytes == nullptr) {",
                    "    ADD_FAILURE() << where;",
                    "    return;",
                    "  }",
                    "  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + len), Bytes(200)) << where;",
                    "  BDomNode::FreeBuff(bytes);",
                    "}",
                    "",
                    "template <class Y>",
                    "void ExpectItems(BDomList<Y>* list, const char* where) {",
                    "  EXPECT_EQ(list->GetNumberOfItems(), 2) << where;",
                    "  int n = 0;",
                    "  list->Reset();",
                    "  while (Y* item = list->GetNext()) {",
                    "    Verify(item);",
                    "    ++n;",
                    "  }",
                    "  EXPECT_EQ(n, 2) << where;",
                    "}",
                    "",
                    "}  // namespace",
                    ""]
    for cls in classes:
        fill, verify = fill_verify(cls, members.get(cls, []))
        out += fill + verify + [""]
    out += ["}  // namespace TVO::AccessorFill", ""]
    return out


def fill_header(classes):
    out = HEADER + ["#pragma once",
                    '#include "engine/registry/accessors/accessor_checks.h"',
                    "",
                    "namespace TVO::AccessorFill {",
                    ""]
    for cls in classes:
        out.append("void Fill(%s* o);" % cls)
        out.append("void Verify(%s* o);" % cls)
    out += ["", "}  // namespace TVO::AccessorFill", ""]
    return out


def test_file(shard, classes, members, keyed):
    out = HEADER + ['#include "accessor_members_fill.h"',
                    "",
                    "#include <climits>",
                    "#include <type_traits>",
                    "",
                    "using namespace TVO::AccessorChecks;",
                    "using TVO::AccessorFill::Fill;",
                    "using TVO::AccessorFill::Verify;",
                    ""]
    for cls, (eid, root) in shard:
        out += class_test(cls, eid, root, members.get(cls, []), keyed) + [""]
        if root:
            out += ["TEST(AccessorRoundTrip, %s) {" % cls,
                    "  %s built;" % cls,
                    "  Fill(&built);",
                    "  {",
                    "    SCOPED_TRACE(\"XML\");",
                    "    %s back(ThroughXml(built, NamesFor(%s::kElementId)), true);" % (cls, cls),
                    "    ASSERT_TRUE(back.Safe());",
                    "    Verify(&back);",
                    "  }",
                    "  {",
                    "    SCOPED_TRACE(\"binary form\");",
                    "    %s back;" % cls,
                    "    ASSERT_EQ(ThroughFile(built, back), 0);",
                    "    Verify(&back);",
                    "  }",
                    "}",
                    ""]
    return out


def shards_of(classes, members, count):
    """Splits the classes into count parts of about the same number of
    members, so that no one file takes much longer to compile than another."""
    parts = [[] for _ in range(count)]
    weights = [0] * count
    order = sorted(classes.items(), key=lambda c: -(len(members.get(c[0], [])) + 1))
    for cls, info in order:
        k = weights.index(min(weights))
        parts[k].append((cls, info))
        weights[k] += len(members.get(cls, [])) + 1
    # Within a part the tests keep the tables' order.
    rank = {cls: i for i, cls in enumerate(classes)}
    return [sorted(p, key=lambda c: rank[c[0]]) for p in parts]


def write(path, lines):
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main(argv):
    if len(argv) != 4 or not argv[3].isdigit() or int(argv[3]) < 1:
        sys.exit(__doc__)
    classes, members = read_tables(argv[1])
    keyed = {c for c, ms in members.items() if any(m[4] for m in ms)}
    outdir, count = argv[2], int(argv[3])
    write(os.path.join(outdir, "accessor_members_fill.h"), fill_header(classes))
    write(os.path.join(outdir, "accessor_members_fill.cpp"), fill_file(classes, members))
    for k, shard in enumerate(shards_of(classes, members, count)):
        write(os.path.join(outdir, "accessor_members_test_%d.cpp" % k),
              test_file(shard, classes, members, keyed))


if __name__ == "__main__":
    main(sys.argv)
