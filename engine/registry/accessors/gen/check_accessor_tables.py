#!/usr/bin/env python3
"""Checks the classes and members that the names schema gives against the
committed accessor tables (accessor_tables.md, extracted from the design
documents). Prints every difference with its class, member and the
document(s) that list the row; exits 1 when there is any.

Usage: check_accessor_tables.py SCHEMA TABLES
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_accessors  # noqa: E402


def read_tables(path):
    classes, members, section = [], [], None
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
                classes.append(tuple(cells))
            elif section == "Members":
                members.append(tuple(cells))
    return classes, members


def docs(text):
    return "document " + " and ".join(text.split())


def compare(model, classes, members):
    problems = []
    schema_classes = {k.name: k for k in model.classes.values()}
    listed = set()
    for name, element, eid, root, where in classes:
        listed.add(name)
        k = schema_classes.get(name)
        if k is None:
            problems.append("%s (%s): class not in the schema" % (name, docs(where)))
            continue
        if element and element != k.tag:
            problems.append("%s (%s): element %s, schema %s" % (name, docs(where), element, k.tag))
        if eid != str(k.id):
            problems.append("%s (%s): element id %s, schema %d" % (name, docs(where), eid, k.id))
        if (root == "root") != k.root:
            problems.append("%s (%s): root class %s, schema %s" % (name, docs(where), root == "root", k.root))
    for name in schema_classes:
        if name not in listed:
            problems.append("%s: class in the schema, listed by no document" % name)

    listed = set()
    for cls, member, mid, kind, item, key, where in members:
        listed.add((cls, member))
        k = schema_classes.get(cls)
        m = k.members.get(member) if k else None
        if m is None:
            problems.append("%s.%s (%s): %s %s not in the schema" % (cls, member, docs(where), mid, kind))
            continue
        want = ("own" if m.id == -1 else str(m.id), m.kind, m.item or "", "key" if m.key else "")
        if (mid, kind, item, key) != want:
            problems.append("%s.%s (%s): %s, schema %s" % (cls, member, docs(where), " ".join(
                x for x in (mid, kind, item, key) if x), " ".join(x for x in want if x)))
    for k in schema_classes.values():
        for m in k.members.values():
            if (k.name, m.name) not in listed:
                problems.append("%s.%s: in the schema, listed by no document" % (k.name, m.name))
    return problems


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    model = make_accessors.load(argv[1])
    classes, members = read_tables(argv[2])
    problems = compare(model, classes, members)
    for p in problems:
        print(p)
    if problems:
        print("%d difference(s) between the names schema and %s" % (len(problems), argv[2]))
        sys.exit(1)
    print("%d classes and %d members agree" % (len(model.classes), sum(len(k.members) for k in model.classes.values())))


if __name__ == "__main__":
    main(sys.argv)
