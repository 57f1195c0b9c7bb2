#!/usr/bin/env python3
"""Checks that the accessor generator stops, naming the schema path, on a
schema whose classes cannot be generated, and applies its rules to a good one."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_accessors  # noqa: E402

GOOD = """<ROOT><DOM_ROOT id="10006" Root="True">
  <DOM_ServerMessage id="10" Class="MessageMain">
    <CSI_A id="2"><CSI_X id="2" Type="Int"/><TVE_Hidden id="4" Type="Int"/><CSI_Untyped id="6"/></CSI_A>
    <CSI_B id="4"><CSI_A id="2"><CSI_Y id="4" Type="Str"/></CSI_A>
      <CSI_ItemList id="6" IsList="True"><CSI_Item id="2"><CSI_Name Type="Str" Self="True" Key="True"/></CSI_Item></CSI_ItemList>
    </CSI_B>
    <TVE_Admin id="100"><CSI_Inner id="2"><CSI_Z id="2" Type="Int"/></CSI_Inner></TVE_Admin>
  </DOM_ServerMessage>
  <TVE_ProgressData id="100"/>
</DOM_ROOT></ROOT>"""

BAD = [
    ("id", '<CSI_B id="4"><CSI_A id="2"><CSI_X id="8" Type="Int"/></CSI_A></CSI_B>',
     "/DOM_ROOT/DOM_ServerMessage/CSI_B/CSI_A/CSI_X"),
    ("kind", '<CSI_B id="4"><CSI_A id="2"><CSI_X id="2" Type="Str"/></CSI_A></CSI_B>',
     "/DOM_ROOT/DOM_ServerMessage/CSI_B/CSI_A/CSI_X"),
    ("element id", '<CSI_B id="4"><CSI_A id="3"><CSI_X id="2" Type="Int"/></CSI_A></CSI_B>',
     "/DOM_ROOT/DOM_ServerMessage/CSI_B/CSI_A"),
    ("two keys", '<CSI_L id="4" IsList="True"><CSI_I id="2"><CSI_K Type="Str" Self="True" Key="True"/>'
     '<CSI_J id="4" Type="Str" Key="True"/></CSI_I></CSI_L>', "/DOM_ROOT/DOM_ServerMessage/CSI_L/CSI_I/CSI_J"),
    ("list item id", '<CSI_L id="4" IsList="True"><CSI_I id="3"><CSI_K id="2" Type="Int"/></CSI_I></CSI_L>',
     "/DOM_ROOT/DOM_ServerMessage/CSI_L"),
]


def load(text):
    with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
        f.write(text)
    try:
        return make_accessors.load(f.name)
    finally:
        os.unlink(f.name)


def main():
    failures = []
    model = load(GOOD)
    a = model.classes["BDomA"]
    if sorted(a.members) != ["X", "Y"]:
        failures.append("union of the occurrences of CSI_A: %s" % sorted(a.members))
    if "BDomInner" in model.classes or "BDomItemList" in model.classes:
        failures.append("TVE_ elements and list elements must give no class")
    item = model.classes.get("BDomItem")
    if item is None or item.members["Name"].id != -1 or not item.members["Name"].key:
        failures.append("a Self key leaf must give id -1 and a key")
    if model.classes["BDomMessageMain"].root is not True:
        failures.append("the Class attribute must make a root class")
    for name, body, path in BAD:
        schema = GOOD.replace('<TVE_ProgressData id="100"/>', "").replace(
            '<TVE_Admin id="100">', body + '<TVE_Admin id="100">')
        try:
            load(schema)
            failures.append("%s: the generator accepted the schema" % name)
        except make_accessors.SchemaError as e:
            if not str(e).startswith(path + ":"):
                failures.append("%s: the message does not name %s: %s" % (name, path, e))
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
