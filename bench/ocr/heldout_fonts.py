"""The fonts that no template set of the alphabetic recognizers is trained on.

The list lives beside the trainer (tools/alpharec_train/heldout_fonts.txt):
one path a line, '#' starts a comment. A benchmark that reads lines in a
font the models were trained on measures memory, not reading, so the
comparisons refuse any font that is not on the list.
"""

import os
import sys

LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "alpharec_train",
                    "heldout_fonts.txt")


def held_out_fonts(path=LIST):
    fonts = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                fonts.append(line)
    return fonts


def require_held_out(fonts, path=LIST):
    held = set(held_out_fonts(path))
    trained = [f for f in fonts if f not in held]
    if trained:
        sys.exit("%s: not held out of training (%s): %s" % (sys.argv[0], os.path.normpath(path), ", ".join(trained)))
