#!/usr/bin/env python3
"""Extracts the accessor tables of the design documents into one rows file.

Reads the sections of each design document whose heading names accessors,
and collects every accessor class (element, element id, root or not) and
every member (name, child id or own value, kind, item class, key) from their
tables and from the sentences that give class ids. Each row is marked with
the number of the document(s) that list it (1 for the first file given, 2
for the second, ...). Rows that the documents give differently stay apart,
so a check against the names schema shows each difference.

Usage: extract_accessor_tables.py DOC1 [DOC2 ...] > accessor_tables.md
"""
import re
import sys

SECTION = re.compile(r"^# .*\baccessor", re.IGNORECASE)
CLASS_HEAD = re.compile(r"`(BDom\w+)` \(`((?:CSI|DOM)_\w+)`, id (\d+)([^)]*)\)")
CLASS_ELEMENT_ID = re.compile(r"`(BDom\w+)` \(element id (\d+)\)")
CLASS_ROOT = re.compile(r"`(BDom\w+)` \(root class\)")
CREATE_IDS = re.compile(r"The ids that `Create\(\)` sets: (.*)")
CLASS_ID = re.compile(r"`(BDom\w+)` (\d+)")
TICKS = re.compile(r"`([^`]+)`")
KINDS = ("Int", "Int64", "Double", "Bool", "Str", "Buff")


def short_name(tag):
    for prefix in ("CSI_", "DOM_"):
        if tag.startswith(prefix):
            return tag[len(prefix):]
    return tag


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


class Rows:
    def __init__(self):
        self.classes = {}  # (name, element, id, root) -> docs
        self.members = {}  # (class, member, id, kind, item, key) -> docs
        self.class_facts = {}  # (doc, name) -> dict

    def fact(self, doc, name, **facts):
        entry = self.class_facts.setdefault((doc, name), {})
        for k, v in facts.items():
            if v is not None and (k not in entry or entry[k] in ("", None)):
                entry[k] = v

    def member(self, doc, cls, name, mid, kind, item="", key=False):
        row = (cls, name, mid, kind, item or "", "key" if key else "")
        self.members.setdefault(row, set()).add(doc)
        self.fact(doc, cls)
        if item:
            self.fact(doc, item)
            # A list's items and a child element have the ids their parent gives.
            if kind == "list":
                self.fact(doc, item, id="2")
            elif kind == "child":
                self.fact(doc, item, id=mid)

    def finish(self):
        for (doc, name), f in self.class_facts.items():
            row = (name, f.get("element", ""), f.get("id", ""), "root" if f.get("root") else "")
            self.classes.setdefault(row, set()).add(doc)


def parse_kind(text, elsewhere=""):
    """The kind and item class of a type cell; a bare "child" names its class elsewhere in the row."""
    if text.startswith("child"):
        ticks = [t for t in TICKS.findall(text + " " + elsewhere) if t.startswith("BDom")]
        return ("child", ticks[0]) if ticks else (None, "")
    if text.startswith("list"):
        ticks = [t for t in TICKS.findall(text) if t.startswith("BDom")]
        return "list", ticks[-1] if ticks else ""
    first = text.split()[0].strip(",`") if text.split() else ""
    ticks = TICKS.findall(text)
    word = first if first in KINDS or not ticks else ticks[0]
    if word in KINDS:
        return word, ""
    if word.startswith("BDom"):
        return "child", word
    return None, ""


def parse_id(text):
    """The id cell: a number or own value, and the key mark."""
    key = "key" in text
    if "own value" in text:
        return "own", key
    m = re.match(r"(\d+)", text)
    return (m.group(1) if m else None), key


def name_from_members(text, kind):
    for t in TICKS.findall(text):
        m = re.match(r"(?:Set|New|Open)(\w+)$", t)
        if m:
            name = m.group(1)
            if kind == "Buff" and name.endswith("Buff"):
                name = name[:-4]
            return name
    return None


def table_tag_rows(rows, doc, head, body, context):
    """Tables with a tag column: one class per table, or a class column."""
    ctx_classes = CLASS_HEAD.findall(context)
    default_cls = ctx_classes[0][0] if ctx_classes else None
    ix = {h: i for i, h in enumerate(head)}
    members_col = ix.get("members", ix.get("class members"))
    for r in body:
        if len(r) < len(head):
            continue
        cls = TICKS.findall(r[ix["class"]])[0] if "class" in ix else default_cls
        tags = TICKS.findall(r[ix["tag"]])
        type_cell = r[ix["type"]]
        if type_cell.startswith("element under"):
            # The root element of a family: its class is named in the members cell.
            name = TICKS.findall(r[members_col])[-1]
            rows.fact(doc, name, element=tags[0], id=r[ix["id"]], root="DOM_ROOT" in type_cell)
            default_cls = name
            continue
        if not tags or cls is None:
            continue
        kind, item = parse_kind(type_cell, r[-1])
        mid, key = parse_id(r[ix["id"]])
        if kind is None or mid is None:
            continue
        if kind == "list" and not item:
            continue
        rows.member(doc, cls, short_name(tags[0]), mid, kind, item, key)


def table_under_rows(rows, doc, head, body):
    """The table of the stored-map tree: element, id, parent class, type."""
    for r in body:
        element, ids, under, type_cell, members = r[0], r[1], r[2], r[3], r[4]
        if element.startswith("`BDom"):
            # A class row: the root, or an element child of the class under it.
            name = TICKS.findall(element)[0]
            if not under.startswith("`"):
                rows.fact(doc, name, id=ids, root="root" in type_cell)
            else:
                rows.member(doc, TICKS.findall(under)[0], name[len("BDom"):], ids, "child", name)
            continue
        cls = TICKS.findall(under)[0]
        if type_cell.startswith("list"):
            item = TICKS.findall(element)[0]
            name = name_from_members(members, "list") or item[len("BDom"):] + "List"
            rows.member(doc, cls, name, ids.split()[0], "list", item)
            continue
        kind, item = parse_kind(type_cell)
        if kind is None:
            continue
        names = [n.strip() for n in element.split(",")]
        id_list = [i.strip() for i in ids.split(",")]
        if len(names) > 1:
            for n, i in zip(names, id_list):
                rows.member(doc, cls, n, i, kind)
            continue
        name = name_from_members(members, kind) or names[0]
        rows.member(doc, cls, name, id_list[0], kind, item)


MEMBER_ENTRY = re.compile(r"^(\w+)(?: \(`(\w+)`\))?(?: (\d+))?: (.+)$")


def table_class_rows(rows, doc, head, body):
    """Tables with one class a row and its members as 'name id: kind' entries."""
    for r in body:
        cls = TICKS.findall(r[0])[0]
        place = r[1]
        stands = r[2]
        root = "root class" in stands or "`DOM_ROOT`" in stands
        ticks = TICKS.findall(place)
        m = re.search(r"(\d+)", place)
        rows.fact(doc, cls, element=ticks[0] if ticks else "", id=m.group(1) if m else None, root=root)
        for entry in r[3].split(";"):
            entry = entry.strip()
            mm = MEMBER_ENTRY.match(entry)
            if not mm:
                continue
            name, mid, rest = mm.group(1), mm.group(3), mm.group(4)
            parts = [p.strip() for p in rest.split(",")]
            kind, item = parse_kind(parts[0])
            if kind is None:
                continue
            own = "own value" in parts
            key = "key" in parts
            if own:
                mid = "own"
            if mid is None:
                continue
            rows.member(doc, cls, name, mid, kind, item, key)


def table_field_rows(rows, doc, body, context):
    """A table of one class's fields: member, id, kind."""
    ctx = TICKS.findall(context)
    cls = next((t for t in ctx if t.startswith("BDom")), None)
    if cls is None:
        return
    for r in body:
        kind, item = parse_kind(r[2])
        if kind is None:
            continue
        rows.member(doc, cls, r[0], r[1], kind, item)


def class_sentences(rows, doc, line):
    for name, tag, eid, rest in CLASS_HEAD.findall(line):
        rows.fact(doc, name, element=tag, id=eid, root="root class" in rest or "under `DOM_ROOT`" in rest)
    for name, eid in CLASS_ELEMENT_ID.findall(line):
        rows.fact(doc, name, id=eid)
    for name in CLASS_ROOT.findall(line):
        rows.fact(doc, name, root=True)
    m = CREATE_IDS.search(line)
    if m:
        for name, eid in CLASS_ID.findall(m.group(1)):
            rows.fact(doc, name, id=eid)


def extract(path, doc, rows):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    in_section = False
    context = ""
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("# "):
            in_section = bool(SECTION.match(line))
            i += 1
            continue
        if not in_section:
            i += 1
            continue
        if line.startswith("|"):
            head = [h.lower() for h in cells(line)]
            body = []
            i += 2  # the header and its rule
            while i < len(lines) and lines[i].startswith("|"):
                body.append(cells(lines[i]))
                i += 1
            if "tag" in head and "type" in head:
                table_tag_rows(rows, doc, head, body, context)
            elif head[:3] == ["element (class)", "id", "under"]:
                table_under_rows(rows, doc, head, body)
            elif head and head[0] == "class" and head[-1].startswith("members (name id"):
                table_class_rows(rows, doc, head, body)
            elif head[:3] == ["member", "id", "kind"]:
                table_field_rows(rows, doc, body, context)
            continue
        if line.strip():
            context = line
            class_sentences(rows, doc, line)
        i += 1


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    rows = Rows()
    for n, path in enumerate(argv[1:], 1):
        extract(path, str(n), rows)
    rows.finish()
    out = ["# Accessor classes and members",
           "",
           "Made by tools/accessor_tables/extract_accessor_tables.py from the accessor tables of the",
           "design documents; the names schema must give exactly these classes and members",
           "(checked by tvo_accessor_tables_match_schema). The last column names the document(s)",
           "that list a row. An id `own` is the element's own value.",
           "",
           "## Classes",
           "",
           "| class | element | id | root | docs |",
           "|---|---|---|---|---|"]
    for row, docs in sorted(rows.classes.items()):
        out.append("| " + " | ".join(row) + " | " + " ".join(sorted(docs)) + " |")
    out += ["",
            "## Members",
            "",
            "| class | member | id | kind | item | key | docs |",
            "|---|---|---|---|---|---|---|"]
    for row, docs in sorted(rows.members.items()):
        out.append("| " + " | ".join(row) + " | " + " ".join(sorted(docs)) + " |")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv)
