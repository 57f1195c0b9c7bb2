#!/usr/bin/env python3
"""Writes the committed list of phonetic keys that a test checks.

For each language of word_lists.txt, about 300 words spread evenly over its
word list are keyed with tvo-phonkey; the list records each language's rules
version too. A change of the rules that alters a key must bump that version,
and the list is then made again with this script.

Usage: make_key_list.py TVO_PHONKEY DATA_FILE KEY_FILE OUTPUT
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PER_LANGUAGE = 300


def word_lists():
    with open(os.path.join(HERE, "word_lists.txt"), encoding="ascii") as lists:
        for line in lists:
            line = line.split("#")[0].split()
            if line:
                yield int(line[0]), line[1], line[2]


def read_words(path, encoding):
    with open(path, encoding=encoding, errors="strict") as text:
        lines = text.read().splitlines()
    if path.endswith(".dic"):
        lines = [line.split("/")[0].split("\t")[0] for line in lines[1:]]
    return [w for w in lines if w and " " not in w]


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    phonkey, data, key, output = sys.argv[1:]
    rows = []
    listing = subprocess.run([os.path.join(os.path.dirname(phonkey), "..", "mkphon", "tvo-mkphon"), "list", data,
                              "--key", key], capture_output=True, text=True, check=True).stdout
    versions = {}
    for line in listing.splitlines():
        f = line.split()
        if f[0] == "language" and len(f) == 8:
            versions[int(f[1])] = f[7]
    for language, path, encoding in word_lists():
        words = read_words(path, encoding)
        step = max(1, len(words) // PER_LANGUAGE)
        sample = words[::step][:PER_LANGUAGE]
        run = subprocess.run([phonkey, "--data", data, "--key", key, "--lang", str(language)] + sample,
                             capture_output=True, check=False)
        rows.append(f"version\t{language}\t{versions[language]}")
        for line in run.stdout.decode("utf-8").splitlines():
            rows.append(f"{language}\t{line}")
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write("# Phonetic keys the data file must give: language, word, key (made by make_key_list.py).\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
