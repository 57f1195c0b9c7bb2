#!/usr/bin/env python3
"""Regenerates the Hebrew analyser's tables and fails when they differ from
the ones kept in the tree (run make_hebrew_tables.py and commit its output
to fix). Usage: check_hebrew_tables.py <source dir> <scratch output>"""
import filecmp
import os
import subprocess
import sys

root, scratch = sys.argv[1], sys.argv[2]
here = os.path.join(root, "tools", "morphology_tables")
folder = os.path.join(root, "engine", "linguistics", "morphology", "hebrew")
subprocess.run([sys.executable, os.path.join(here, "make_hebrew_tables.py"), os.path.join(here, "hebrew.md"),
                os.path.join(folder, "hebrew_feature_codes.h"), scratch], check=True)
if not filecmp.cmp(scratch, os.path.join(folder, "hebrew_tables.cpp"), shallow=False):
    sys.exit("hebrew_tables.cpp is out of date with tools/morphology_tables/hebrew.md")
