#!/usr/bin/env python3
"""The alphabetic recognizer's builds beside Tesseract on the same rendered lines.

--build NAME picks a row of BUILDS (english, greek, russian, western; all
reads every built library in one run, one after the other). The western
build is read country by country (--lines lines each, default 100 there):
lines of each country's word list read with `--country N` beside Tesseract
with that country's language; its table adds the folded error rate (case
and the build's look-alike groups folded for both readers) and ends with
the folded rates over all countries; its pen variant passes over the first
--passes lines of each country. For each build the script
makes a seeded set of text lines in the build's languages (dictionary words
mixed with Latin words, numbers, punctuation and e-mail addresses; a fifth
of the word tokens are not dictionary words), renders each in Liberation
Serif regular and bold at 32 and 48 pixels:
  clean;
  degraded: rotation of 1-3 degrees either way, blur, then 0.4 % salt and
            0.4 % pepper on the 1-bit image;
  touching: letters pushed together and inked heavily;
  broken:   a one-pixel gap cut through some strokes;
and, with tvo-penstream and tvo-penreplay found, "pen": --passes pen passes
over the first lines in Liberation Serif regular at 40 pixels, written by
`tvo-penstream` with the skew, jitter, speed wave and noise of PEN_PASS and
delivered by `tvo-penreplay --image` (a pass that delivers no image counts
as read empty by every reader).

Readers of every variant, in one run: our batch host (`tvo-alpharec-host
LIBRARY --batch LIST`, one process per variant) with the build's library
and any --also library, and `tesseract LIST stdout --psm 7 -l LANGS` with
OMP_THREAD_LIMIT=1 once for each language set of the build (Russian: rus
and rus+eng, as rus alone turns the lines' Latin words into Cyrillic).

Reports per variant: the strict character error rate (sum of edit distances
over the sum of ground-truth lengths, white-space runs collapsed; case and
look-alikes count as errors; Tesseract's output after NFKC, which only
folds its ligatures and compatibility forms), lines per second of wall time
and lines per CPU second (user and system time of the reading process: the
rate of one core, which a loaded machine leaves comparable), our speed over
the faster Tesseract reading per core, and our errors by kind (case,
look-alike, other substitution, split, merge, space), counted apart for
dictionary tokens (the token, less punctuation, is in the build's word
list) and other tokens.

With --ocrline the whole pipeline reads the English and Greek variants as
one more reader: `tvo-ocrline --batch LIST --text --lang en|el` (entry
library, segmentation dispatch, the build, the corrections), staged in the
bundle folder that --bin's tvo-ocrline loads. Its column "- ours" is its
error rate less the batch host's; its lines per CPU second leave out
loading the libraries (a batch of the first image alone is taken off the
batch of all of them; what every line costs, the word list that each line
reloads included, stays in), and "x per core" then compares it, not the
host, with Tesseract. Its errors by kind follow ours.

The training fonts named at the head of the build's model files are
refused, as is any font not on the held-out list.

usage: alpharec_tesseract_compare.py --build english|greek|russian|western|all
           [--bin DIR] [--linerender BIN] [--host BIN] [--library SO]
           [--penstream BIN] [--penreplay BIN] [--passes 100] [--no-pen]
           [--also NAME=SO ...] [--lines 200] [--seed N] [--work DIR]
           [--variants clean,degraded] [--no-tesseract] [--running-text [FOLDER]]
           [--ocrline [BIN]]
"""

import argparse
import glob
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import textwrap
import time
import unicodedata

from heldout_fonts import require_held_out

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))

FONTS = {
    "regular": "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "bold": "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
}
SIZES = (32, 48)
VARIANTS = ("clean", "degraded", "touching", "broken")
LATIN_WORDS = "/usr/share/dict/american-english"
PUNCTUATION = [",", ".", "!", ";", ":", "?"]
LATIN_LETTERS = "abcdefghijklmnopqrstuvwxyz"

# The pen variant: one font and size, and a hand that is fixed here so that
# every run reads the same delivered lines.
PEN_FONT, PEN_SIZE = FONTS["regular"], 40
PEN_PASS = ["--skew", "1.5", "--jitter", "0.6", "--speed-wave", "0.2", "--noise", "0.06"]


def look_alike_table(groups):
    table = {}
    for group in groups:
        for ch in group:
            table.setdefault(ch, set()).update(group)
    return table


def read_latin(limit=10):
    words = []
    with open(LATIN_WORDS, encoding="utf-8", errors="replace") as f:
        for line in f:
            word = line.strip()
            if 2 <= len(word) <= limit and word.isascii() and word.isalpha():
                words.append(word)
    return words


def read_greek():
    words = []
    with open("/usr/share/hunspell/el_GR.dic", encoding="iso-8859-7", errors="replace") as f:
        for i, line in enumerate(f):
            word = line.strip().split("/")[0]
            if i == 0 and word.isdigit():
                continue
            if 2 <= len(word) <= 12 and all(unicodedata.category(c).startswith("L") for c in word):
                words.append(word)
    return words


def read_length_indexed(path, encoding):
    """The words of a dictionary in the recognizers' length-indexed layout:
    32 little-endian integers, the word area's offset in integer 1 and the
    offset of the words of length L in integer L."""
    with open(path, "rb") as f:
        data = f.read()
    table = struct.unpack_from("<32i", data, 0)
    base = table[1]
    words = []
    for length in range(2, 26):
        start, end = base + table[length], base + table[length + 1]
        for at in range(start, end, length):
            words.append(data[at:at + length].decode(encoding))
    return words


def russian_words(library):
    """The Cyrillic forms of the dictionary beside the library: the forms
    the library itself looks up."""
    path = os.path.join(os.path.dirname(library), "dict_rus.dat")
    if not os.path.exists(path):
        sys.exit("%s: %s is missing (it is made at build time from hunspell-ru)" % (sys.argv[0], path))
    return [w for w in read_length_indexed(path, "cp1251") if w.isalpha() and not w.isascii() and len(w) <= 12]


def english_token(rng, words, latin):
    r = rng.random()
    if r < 0.20:
        return "".join(rng.choice(LATIN_LETTERS) for _ in range(rng.randint(3, 8))), False
    if r < 0.78:
        return rng.choice(latin), True
    if r < 0.90:
        return rng.choice([str(rng.randint(0, 9999)), "%d.%02d" % (rng.randint(1, 999), rng.randint(0, 99)),
                           str(rng.randint(1900, 2030))]), False
    user, host = rng.choice(latin).lower(), rng.choice(latin).lower()
    if rng.random() < 0.5:
        return "%s@%s.%s" % (user, host, rng.choice(["com", "org", "net", "edu"])), False
    return "www.%s.%s" % (host, rng.choice(["com", "org", "net"])), False


def greek_token(rng, words, latin):
    r = rng.random()
    if r < 0.20:
        return "".join(rng.choice("αβγδεζηθικλμνξοπρστυφχψω") for _ in range(rng.randint(3, 8))), False
    if r < 0.62:
        return rng.choice(words), True
    if r < 0.80:
        return rng.choice(latin), True
    if r < 0.92:
        return rng.choice([str(rng.randint(0, 9999)), "%d,%02d" % (rng.randint(1, 999), rng.randint(0, 99)),
                           str(rng.randint(1900, 2030))]), False
    return "%s@%s.%s" % (rng.choice(latin).lower(), rng.choice(latin).lower(),
                         rng.choice(["com", "gr", "org", "net"])), False


RUSSIAN_LETTERS = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"


def russian_token(rng, words, latin):
    r = rng.random()
    if r < 0.20:
        return "".join(rng.choice(RUSSIAN_LETTERS) for _ in range(rng.randint(3, 8))), False
    if r < 0.64:
        word = rng.choice(words)
        if rng.random() < 0.15:
            word = word[0].upper() + word[1:]
        elif rng.random() < 0.04:
            word = word.upper()
        if rng.random() < 0.06:
            word = "«" + word + "»"
        return word, True
    if r < 0.78:
        return rng.choice(latin), True
    if r < 0.92:
        return rng.choice([str(rng.randint(0, 9999)), "%d,%02d" % (rng.randint(1, 999), rng.randint(0, 99)),
                           "%02d.%02d" % (rng.randint(1, 28), rng.randint(1, 12)), "№%d" % rng.randint(1, 999),
                           str(rng.randint(1900, 2030))]), False
    return "%s@%s.%s" % (rng.choice(latin).lower(), rng.choice(latin).lower(),
                         rng.choice(["ru", "com", "org", "net"])), False


def letters_token(letters, words_known_only=False):
    """A token maker over a word list and its language's small letters."""
    def token(rng, words, latin):
        r = rng.random()
        if r < 0.20:
            return "".join(rng.choice(letters) for _ in range(rng.randint(3, 8))), False
        if r < 0.78:
            word = rng.choice(words)
            if rng.random() < 0.12:
                word = word[0].upper() + word[1:]
            return word, True
        if r < 0.90:
            return rng.choice([str(rng.randint(0, 9999)), "%d,%02d" % (rng.randint(1, 999), rng.randint(0, 99)),
                               "%02d.%02d" % (rng.randint(1, 28), rng.randint(1, 12)),
                               str(rng.randint(1900, 2030))]), False
        user, host = rng.choice(latin).lower(), rng.choice(latin).lower()
        return "%s@%s.%s" % (user, host, rng.choice(["com", "org", "net", "eu"])), False
    return token


def western_words(path, finnish_index=False):
    """The words of a country's list that code page 1252 holds, of 2 to 12
    letters; the Finnish list is the headword column of the freedict index."""
    words = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            word = line.split("\t")[0].strip() if finnish_index else line.strip()
            if not (2 <= len(word) <= 12) or not word.isalpha() or word.startswith("00"):
                continue
            try:
                word.encode("cp1252")
            except UnicodeEncodeError:
                continue
            words.append(word)
    return words


# The Western European countries: number, Tesseract language, word list,
# the small letters of random tokens.
WESTERN_COUNTRIES = [
    (2, "fra", "/usr/share/dict/french", "abcdefghijlmnopqrstuvéèàçêù"),
    (3, "deu", "/usr/share/dict/ngerman", "abcdefghiklmnoprstuwzäöüß"),
    (4, "nld", "/usr/share/dict/dutch", "abcdefghijklmnoprstuvwzë"),
    (5, "ita", "/usr/share/dict/italian", "abcdefghilmnopqrstuvzàèéìòù"),
    (6, "spa", "/usr/share/dict/spanish", "abcdefghijlmnopqrstuvyzáéíóúñ"),
    (7, "swe", "/usr/share/dict/swedish", "abdefghijklmnoprstuvyåäö"),
    (8, "por", "/usr/share/dict/portuguese", "abcdefghijlmnopqrstuvxzãáâçéêíóõú"),
    (9, "nor", "/usr/share/dict/bokmaal", "abdefghijklmnoprstuvyæøå"),
    (10, "dan", "/usr/share/dict/danish", "abdefghijklmnoprstuvyæøå"),
    (11, "fin", "/usr/share/dictd/freedict-fin-eng.index", "adehijklmnoprstuvyäö"),
]


# One row a build: its library (found under --bin), the languages Tesseract
# reads its lines with, its model files, its line words and its look-alikes.
BUILDS = {
    "english": {
        "library": "ocr/alpharecEN/libalpharec.so",
        "tesseract": ["eng"],
        "models": "ocr/alpharecEN/english_model*.cpp",
        "seed": 30,
        "words": lambda library: [],
        "token": english_token,
        "look_alike": ["cC", "lI1|", "oO0", "pP", "sS", "uU", "vV", "wW", "xX", "zZ", "-_", "'`", ",."],
        "ocrline": "en",
    },
    "greek": {
        "library": "ocr/alpharecGR/libalpharecGR.so",
        "tesseract": ["ell", "ell+eng"],
        "models": "ocr/alpharecGR/greek_model*.cpp",
        "ocrline": "el",
        "seed": 27,
        "words": lambda library: read_greek(),
        "token": greek_token,
        "look_alike": ["aα", "cC", "eθε", "kKκΚ", "lI1'|Ιι", "nΠπη", "oO0Οο", "pPΡρ", "rΓ", "sS", "uUυμ",
                       "vVν", "wW", "xXΧχ", "zZΖ", "AΑ", "BΒ", "EΕ", "HΗ", "MΜ", "NΝ", "TΤτ", "YΥγ",
                       "^Λ", "-_", "Φφ", "Ψψ", "Ϊϊ"],
    },
    "russian": {
        "library": "ocr/alpharecRus/libalpharecRus.so",
        "tesseract": ["rus", "rus+eng"],
        "models": "ocr/alpharecRus/russian_model*.cpp",
        "seed": 31,
        "words": russian_words,
        "token": russian_token,
        # The library's own same-shape groups, with ё and е.
        "look_alike": ["aа", "bЬь", "cCСс", "eеёЁ", "kKКк", "lI1|", "nПп", "oO0Оо", "pPРр", "sS", "uUЦцИи",
                       "vV", "wWШЩшщ", "xXХх", "yУу", "zZ", "AА", "BВв", "DДд", "EЕ", "HНн", "MМм", "TТтm",
                       "3ЗзЭэ", "-_", "Гг", "Жж", "Йй", "Лл", "Фф", "Чч", "Ъъ", "Ыы", "Юю", "Яя"],
    },
    "western": {
        "library": "ocr/alpharecNEU/libalpharecNEU.so",
        "tesseract": [],  # per country (WESTERN_COUNTRIES)
        "models": "ocr/alpharecNEU/western_model*.cpp",
        "seed": 28,
        "words": lambda library: [],
        "token": english_token,
        # The library's look-alike groups.
        "look_alike": ["-_", "cC", "lI1|", "oO0", "pP", "sS", "uU", "vV", "wW", "xX", "zZ", "kK", "Bß", "ÀÁ",
                       "ÈÉ", "iÌÍìí", "ÒÓòó", "Ôô", "Õõ", "Öö", "ÙÚ", "àá", "èé", "ùú", "Çç", "Øø", "Þþ",
                       "Îî", "Ïï"],
    },
}


def fold_text(text, look_alike):
    """Case and look-alike groups folded: every character becomes the
    smallest member of its group after lowering."""
    out = []
    for ch in text:
        low = ch.lower() if len(ch.lower()) == 1 else ch
        group = set(look_alike.get(low, ())) | set(look_alike.get(ch, ())) | {low}
        out.append(min(c.lower() if len(c.lower()) == 1 else c for c in group))
    return "".join(out)


def folded_score(truths, reads, nfkc, look_alike):
    errors, length = 0, 0
    for truth, read in zip(truths, reads):
        t = fold_text(collapse(unicodedata.normalize("NFC", truth)), look_alike)
        r = fold_text(collapse(unicodedata.normalize("NFKC" if nfkc else "NFC", read)), look_alike)
        errors += align(t, r)[0]
        length += len(t)
    return errors, length


def training_fonts(pattern):
    """The font files named on the "Training fonts:" line at the head of
    each template set of a build."""
    names = set()
    for path in sorted(glob.glob(os.path.join(TOP, pattern))):
        with open(path, encoding="utf-8") as f:
            for _ in range(10):
                line = f.readline()
                if line.startswith("// Training fonts:"):
                    names.update(line.split(":", 1)[1].split())
    return names


def refuse_training_fonts(build, fonts):
    trained = training_fonts(BUILDS[build]["models"])
    if not trained:
        sys.exit("%s: no training font list in %s" % (sys.argv[0], BUILDS[build]["models"]))
    used = [f for f in fonts if os.path.basename(f) in trained]
    if used:
        sys.exit("%s: the %s build was trained on: %s" % (sys.argv[0], build, ", ".join(used)))


def make_lines(count, seed, token, words, latin):
    """Lines of 34 to 52 characters, and for each its tokens with whether
    each is a dictionary token."""
    rng = random.Random(seed)
    lines = []
    while len(lines) < count:
        target = rng.randint(34, 52)
        tokens = []
        while len(" ".join(t for t, _ in tokens)) < target:
            t, known = token(rng, words, latin)
            if rng.random() < 0.15 and "@" not in t and "www" not in t:
                t += rng.choice(PUNCTUATION)
            tokens.append((t, known))
        text = " ".join(t for t, _ in tokens)
        if 34 <= len(text) <= 52:
            lines.append((text, [known for _, known in tokens]))
    return lines


FORTUNES = "/usr/share/games/fortunes"
NOT_PROSE = {"art", "ascii-art", "chinese", "computers", "debian", "knghtbrd", "linux", "linuxcookie", "perl",
             "startrek", "translate-me"}


def running_lines(count, seed, folder, latin):
    """English prose of the fortunes package, wrapped into lines of 34 to
    52 characters; a token is a dictionary token when wamerican has it."""
    known = set(w.lower() for w in latin)
    texts = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if "." in name or name in NOT_PROSE or os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, encoding="latin-1") as f:
            for text in f.read().split("\n%\n"):
                text = " ".join(text.split())
                if text and all(" " <= ch <= "~" for ch in text):
                    texts.append(text)
    random.Random(seed).shuffle(texts)
    lines = []
    for text in texts:
        for line in textwrap.wrap(text, 52):
            if 34 <= len(line) <= 52:
                lines.append((line, [bare(t).lower() in known for t in line.split(" ")]))
        if len(lines) >= count:
            break
    return lines[:count]


def bare(token):
    return token.strip(".,!;:?\"'()«»")


def salt_and_pepper(path, rate, rng):
    """Sets rate of the pixels (drawn without repeats) to paper and as many
    to ink, on a 1-bit BMP whose palette entry 0 is ink."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width + 31) // 32 * 4
    count = round(rate * width * height)
    picked = rng.sample(range(width * height), 2 * count)
    for k, p in enumerate(picked):
        y, x = divmod(p, width)
        byte, bit = offset + y * stride + x // 8, 0x80 >> (x % 8)
        if k < count:
            data[byte] |= bit  # salt: paper
        else:
            data[byte] &= ~bit & 0xFF  # pepper: ink
    with open(path, "wb") as f:
        f.write(data)


def render(linerender, texts, work, seed, wanted, boxes=False):
    """Renders every variant whose name holds a wanted part; returns {variant: [paths]}.
    With boxes each image's glyph boxes go to a file beside it (.boxes)."""
    rng = random.Random(seed + 1)
    variants = {}
    for font_name, font in FONTS.items():
        for size in SIZES:
            for kind in VARIANTS:
                if wanted and kind not in wanted:
                    continue
                name = "%s-%d-%s" % (font_name, size, kind)
                folder = os.path.join(work, name)
                os.makedirs(folder, exist_ok=True)
                paths = []
                for i, text in enumerate(texts):
                    path = os.path.join(folder, "%04d.bmp" % i)
                    args = [linerender, "--font", font, "--size", str(size), "--margin", "8", "--out", path,
                            "--boxes", path[:-4] + ".boxes" if boxes else os.devnull]
                    if kind == "touching":
                        args += ["--tracking", str(-(size // 32)), "--threshold", "0.42"]
                    elif kind == "broken":
                        args += ["--break-rate", "0.04", "--break-width", "1", "--seed", str(seed + i)]
                    elif kind == "degraded":
                        angle = rng.uniform(1.0, 3.0) * rng.choice([-1, 1])
                        args += ["--rotate", "%.2f" % angle, "--blur", "0.7", "--seed", str(seed + i)]
                    subprocess.run(args + ["--", text], check=True)
                    if kind == "degraded":
                        salt_and_pepper(path, 0.004, rng)
                    paths.append(path)
                variants[name] = paths
    return variants


def pen_passes(penstream, penreplay, texts, count, work, seed):
    """Pen passes over the first lines; the delivered images (None where
    none came)."""
    folder = os.path.join(work, "pen")
    os.makedirs(folder, exist_ok=True)
    images = []
    for i, text in enumerate(texts[:count]):
        stem = os.path.join(folder, "pass%04d" % i)
        made = subprocess.run([penstream, "--font", PEN_FONT, "--size", str(PEN_SIZE), "--text", text,
                               "--seed", str(seed * 1000 + i), "--out", stem + ".stream"] + PEN_PASS,
                              capture_output=True)
        image = None
        if made.returncode == 0:
            subprocess.run([penreplay, "--quiet", "--image", stem, stem + ".stream"], capture_output=True)
            if os.path.exists(stem + "-0.bmp"):
                image = stem + "-0.bmp"
        images.append(image)
    return images


def collapse(text):
    return " ".join(text.split())


def align(a, b):
    """Edit distance and the operations turning a into b, each with the
    position in a it stands at."""
    n, m = len(a), len(b)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1]))
    ops = []
    i, j = n, m
    while i > 0 or j > 0:
        if i > 0 and j > 0 and d[i][j] == d[i - 1][j - 1] + (a[i - 1] != b[j - 1]):
            if a[i - 1] != b[j - 1]:
                ops.append(("sub", a[i - 1], b[j - 1], i - 1))
            i, j = i - 1, j - 1
        elif i > 0 and d[i][j] == d[i - 1][j] + 1:
            ops.append(("del", a[i - 1], None, i - 1))
            i -= 1
        else:
            ops.append(("ins", None, b[j - 1], i))
            j -= 1
    return d[n][m], ops


def kind_of(op, look_alike):
    what, truth, read, _ = op
    if what == "sub":
        if truth.lower() == read.lower():
            return "case"
        if read in look_alike.get(truth, ()):
            return "look-alike"
        return "other"
    ch = truth if what == "del" else read
    if ch == " ":
        return "space"
    return "merge" if what == "del" else "split"


def token_kinds(text, known):
    """For each position of a truth line: "dictionary", "other" or None
    (a space)."""
    marks = []
    for k, token in enumerate(text.split(" ")):
        if k:
            marks.append(None)
        marks += ["dictionary" if known[k] else "other"] * len(token)
    return marks


def score(truths, reads, nfkc, look_alike=None, known=None):
    """Errors, truth length and errors by kind; with known (per line, per
    token) the kinds are keyed "dictionary"/"other" as well."""
    look_alike = look_alike or {}
    errors, length, kinds = 0, 0, {}
    for n, (truth, read) in enumerate(zip(truths, reads)):
        t = collapse(unicodedata.normalize("NFC", truth))
        r = collapse(unicodedata.normalize("NFKC" if nfkc else "NFC", read))
        dist, ops = align(t, r)
        errors += dist
        length += len(t)
        marks = token_kinds(t, known[n]) if known is not None and len(known[n]) == len(t.split(" ")) else None
        for op in ops:
            k = kind_of(op, look_alike)
            if marks is not None:
                at = op[3]
                where = marks[at] if at < len(marks) else None
                if where is None and at > 0:
                    where = marks[at - 1]
                k = (where or "other", k)
            kinds[k] = kinds.get(k, 0) + 1
    return errors, length, kinds


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(args, env=None):
    """Runs a reader; returns its output, wall seconds and CPU seconds."""
    cpu, start = children_cpu(), time.perf_counter()
    out = subprocess.run(args, check=False, capture_output=True, env=env)
    return out, time.perf_counter() - start, max(children_cpu() - cpu, 1e-6)


def run_host(host, library, paths, work, tag, extra=()):
    listing = os.path.join(work, tag + ".list")
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    out, elapsed, cpu = timed([host, library, "--batch", listing] + list(extra))
    if out.returncode != 0 and not out.stdout:
        sys.exit("%s: %s failed: %s" % (sys.argv[0], host, out.stderr.decode("utf-8", errors="replace").strip()))
    lines = out.stdout.decode("utf-8", errors="replace").split("\n")[: len(paths)]
    lines += [""] * (len(paths) - len(lines))
    return lines, elapsed, cpu


def run_tesseract(paths, work, tag, langs="eng"):
    listing = os.path.join(work, tag + ".tlist")
    with open(listing, "w") as f:
        f.write("\n".join(paths) + "\n")
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    out, elapsed, cpu = timed(["tesseract", listing, "stdout", "--psm", "7", "-l", langs], env)
    pages = out.stdout.decode("utf-8", errors="replace").split("\f")[: len(paths)]
    pages += [""] * (len(paths) - len(pages))
    return [p.strip() for p in pages], elapsed, cpu


def run_pipeline(ocrline, lang, paths, work, tag):
    """The whole pipeline over the images; returns the readings, wall
    seconds and the CPU seconds of reading them, the libraries' loading
    (a batch of the first image alone) taken off."""
    def batch(some, name):
        listing = os.path.join(work, name + ".olist")
        with open(listing, "w") as f:
            f.write("\n".join(some) + "\n")
        out, elapsed, cpu = timed([ocrline, "--batch", listing, "--text", "--lang", lang])
        if out.returncode != 0 and not out.stdout:
            sys.exit("%s: %s failed: %s" % (sys.argv[0], ocrline, out.stderr.decode("utf-8", errors="replace").strip()))
        return out, elapsed, cpu

    out, elapsed, cpu = batch(paths, tag)
    _, _, one_cpu = batch(paths[:1], tag + "-one")
    lines = out.stdout.decode("utf-8", errors="replace").split("\n")[: len(paths)]
    lines += [""] * (len(paths) - len(lines))
    reading_cpu = max(cpu - one_cpu, 1e-6) * len(paths) / max(len(paths) - 1, 1)
    return lines, elapsed, reading_cpu


def print_kinds(label, kinds_by_variant):
    for variant, kinds in kinds_by_variant.items():
        parts = []
        for where in ("dictionary", "other"):
            mine = sorted((k[1], v) for k, v in kinds.items() if k[0] == where)
            parts.append(", ".join("%s %d" % kv for kv in mine) or "none")
        print("  %-22s %s | %s" % (label + variant, parts[0], parts[1]))


def tool(given, bin_dir, relative):
    if given:
        return given
    path = os.path.join(bin_dir, relative)
    return path if os.path.exists(path) else None


def compare_western(args, bin_dir, latin):
    """Every country's lines, read with the country beside Tesseract's
    language of it; per country a table, then the folded rates over all."""
    row = BUILDS["western"]
    library = args.library or os.path.join(bin_dir, row["library"])
    if not os.path.exists(library):
        sys.exit("%s: %s is missing (build the western library first)" % (sys.argv[0], library))
    refuse_training_fonts("western", list(FONTS.values()))
    seed = args.seed if args.seed is not None else row["seed"]
    look_alike = look_alike_table(row["look_alike"])
    count = args.lines if args.lines_given else 100
    asked = [v for v in args.variants.split(",") if v]
    wanted = [v for v in asked if v != "pen"]
    pen = bool(args.penstream and args.penreplay and (not asked or "pen" in asked))
    totals = {}  # variant -> [our errors, tesseract errors, length, our cpu, tesseract cpu, lines] (folded)
    strict = {}  # variant -> {reader: [errors, length]} (case and look-alikes count)
    also = [tuple(a.split("=", 1)) for a in args.also]
    for country, lang, path, letters in WESTERN_COUNTRIES:
        if not os.path.exists(path):
            sys.exit("%s: %s is missing (deps/bench.txt names its package)" % (sys.argv[0], path))
        words = western_words(path, finnish_index=path.endswith(".index"))
        lines = make_lines(count, seed + country, letters_token(letters), words, latin)
        texts = [text for text, _ in lines]
        known = [k for _, k in lines]
        work = os.path.join(args.work_root, "western", lang)
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, "truth.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(texts) + "\n")
        variants = render(args.linerender, texts, work, seed + country, wanted) if wanted or not asked else {}
        print("western country %d (%s, %s): %d lines" % (country, lang, os.path.basename(path), len(texts)))
        # Pen passes over the first lines: each reader reads the delivered
        # images, and a pass that delivered none counts as read empty.
        truths = {name: (texts, known, None) for name in variants}
        if pen:
            images = pen_passes(args.penstream, args.penreplay, texts, args.passes, work, seed + country)
            delivered = [i for i, image in enumerate(images) if image]
            print("western country %d pen: %d of %d passes delivered an image" % (country, len(delivered), len(images)))
            variants["pen"] = [images[i] for i in delivered]
            truths["pen"] = (texts[: len(images)], known[: len(images)], delivered)
        header = "%-22s %10s %10s %8s" % ("variant", "ours CER", "folded", "/CPU s")
        if not args.no_tesseract:
            header += " %10s %10s %8s %10s" % ("tess CER", "folded", "/CPU s", "x per core")
        for name, _ in also:
            header += " %14s" % (name + " CER")
        print(header)
        kinds_by_variant = {}
        also_kinds = {}
        for variant, paths in variants.items():
            truth, truth_known, delivered = truths[variant]
            if not paths:
                print("%-22s no images" % variant)
                continue

            def spread(reads):
                """The readings of the delivered images in the places of their passes."""
                if delivered is None:
                    return reads
                every = [""] * len(truth)
                for i, read in zip(delivered, reads):
                    every[i] = read
                return every

            reads, _, cpu = run_host(args.host, library, paths, work, variant, ["--country", str(country)])
            reads = spread(reads)
            errors, length, kinds = score(truth, reads, False, look_alike, truth_known)
            kinds_by_variant[variant] = kinds
            folded, flength = folded_score(truth, reads, False, look_alike)
            with open(os.path.join(work, variant + "-ours.txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(reads) + "\n")
            line = "%-22s %9.2f%% %9.2f%% %8.0f" % (variant, 100.0 * errors / length, 100.0 * folded / flength,
                                                   len(paths) / cpu)
            t = totals.setdefault(variant, [0, 0, 0, 0.0, 0.0, 0])
            sv = strict.setdefault(variant, {})
            sv.setdefault("ours", [0, 0])
            sv["ours"][0] += errors
            sv["ours"][1] += length
            t[0] += folded
            t[2] += flength
            t[3] += cpu
            t[5] += len(paths)
            if not args.no_tesseract:
                treads, _, tcpu = run_tesseract(paths, work, variant, lang)
                treads = spread(treads)
                terrors, tlength, _ = score(truth, treads, True, look_alike)
                tfolded, _ = folded_score(truth, treads, True, look_alike)
                with open(os.path.join(work, variant + "-tesseract.txt"), "w", encoding="utf-8") as f:
                    f.write("\n".join(treads) + "\n")
                line += " %9.2f%% %9.2f%% %8.1f %10.0f" % (100.0 * terrors / tlength, 100.0 * tfolded / flength,
                                                          len(paths) / tcpu, tcpu / cpu)
                t[1] += tfolded
                t[4] += tcpu
                sv.setdefault("tesseract", [0, 0])
                sv["tesseract"][0] += terrors
                sv["tesseract"][1] += tlength
            for name, other in also:
                oreads, _, _ = run_host(args.host, other, paths, work, variant + "-" + name,
                                        ["--country", str(country)])
                oreads = spread(oreads)
                oerrors, olength, okinds = score(truth, oreads, False, look_alike, truth_known)
                also_kinds[(name, variant)] = okinds
                sv.setdefault(name, [0, 0])
                sv[name][0] += oerrors
                sv[name][1] += olength
                line += " %13.2f%%" % (100.0 * oerrors / olength)
            print(line, flush=True)
        print("  our errors by kind (dictionary tokens | other tokens):")
        for variant, kinds in kinds_by_variant.items():
            parts = []
            for where in ("dictionary", "other"):
                mine = sorted((k[1], v) for k, v in kinds.items() if k[0] == where)
                parts.append(", ".join("%s %d" % kv for kv in mine) or "none")
            print("    %-20s %s | %s" % (variant, parts[0], parts[1]))
        for (name, variant), kinds in also_kinds.items():
            parts = []
            for where in ("dictionary", "other"):
                mine = sorted((k[1], v) for k, v in kinds.items() if k[0] == where)
                parts.append(", ".join("%s %d" % kv for kv in mine) or "none")
            print("    %-20s %s | %s" % (name + " " + variant, parts[0], parts[1]))
        print()
    print("western, all countries: strict CER (case and look-alikes count)")
    for variant, readers in strict.items():
        print("  %-20s " % variant + "   ".join("%s %6.2f%%" % (name, 100.0 * e / max(n, 1))
                                             for name, (e, n) in readers.items()))
    print("western, all countries: folded CER and lines per CPU second")
    for variant, (ours, tess, length, cpu, tcpu, n) in totals.items():
        line = "  %-20s ours %6.2f%% %8.0f/CPU s" % (variant, 100.0 * ours / length, n / cpu)
        if not args.no_tesseract:
            line += "   tesseract %6.2f%% %6.1f/CPU s   x %0.0f per core" % (100.0 * tess / length, n / tcpu,
                                                                           tcpu / cpu)
        print(line)
    print()


def compare(build, args, bin_dir, latin):
    if build == "western":
        compare_western(args, bin_dir, latin)
        return
    row = BUILDS[build]
    library = args.library or os.path.join(bin_dir, row["library"])
    if not os.path.exists(library):
        sys.exit("%s: %s is missing (build the %s library first)" % (sys.argv[0], library, build))
    refuse_training_fonts(build, list(FONTS.values()) + [PEN_FONT])
    seed = args.seed if args.seed is not None else row["seed"]
    look_alike = look_alike_table(row["look_alike"])
    if args.running_text:
        if build != "english":
            sys.exit("%s: --running-text is English prose: use it with --build english" % sys.argv[0])
        lines = running_lines(args.lines, seed, args.running_text, latin)
    else:
        lines = make_lines(args.lines, seed, row["token"], row["words"](library), latin)
    texts = [text for text, _ in lines]
    known = [k for _, k in lines]

    work = os.path.join(args.work_root, build)
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "truth.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(texts) + "\n")
    wanted = [v for v in args.variants.split(",") if v]
    variants = render(args.linerender, texts, work, seed, wanted)
    truths = {name: (texts, known) for name in variants}
    missing = ([], [])
    if args.penstream and args.penreplay and (not wanted or "pen" in wanted):
        images = pen_passes(args.penstream, args.penreplay, texts, args.passes, work, seed)
        delivered = [i for i, image in enumerate(images) if image]
        print("%s pen: %d of %d passes delivered an image" % (build, len(delivered), len(images)))
        variants["pen"] = [images[i] for i in delivered]
        truths["pen"] = ([texts[i] for i in delivered], [known[i] for i in delivered])
        missing = ([texts[i] for i, image in enumerate(images) if not image],
                   [known[i] for i, image in enumerate(images) if not image])

    readers = [("ours", library)] + [tuple(a.split("=", 1)) for a in args.also]
    langs = [] if args.no_tesseract else row["tesseract"]
    pipeline = args.ocrline if row.get("ocrline") else None
    header = "%-22s" % (build + " variant")
    for name, _ in readers:
        header += " %12s %8s %8s" % (name + " CER", "lines/s", "/CPU s")
    if pipeline:
        header += " %13s %8s %8s %8s" % ("pipeline CER", "lines/s", "/CPU s", "- ours")
    for l in langs:
        header += " %16s %8s %8s" % ("tess " + l + " CER", "lines/s", "/CPU s")
    if langs:
        header += " %10s" % "x per core"
    print(header)
    total_kinds = {}
    pipeline_kinds = {}
    for variant, paths in variants.items():
        truth, truth_known = truths[variant]
        line = "%-22s" % variant
        if not paths:
            print(line + " no images")
            continue
        # Pen passes that delivered nothing count as read empty.
        extra = missing if variant == "pen" else ([], [])

        def rate(reads, nfkc):
            errors, length, kinds = score(truth + extra[0], reads + [""] * len(extra[0]), nfkc, look_alike,
                                          truth_known + extra[1])
            return 100.0 * errors / length, kinds

        ours_cpu_rate = ours_cer = None
        for name, library_path in readers:
            reads, elapsed, cpu = run_host(args.host, library_path, paths, work, variant + "-" + name)
            cer, kinds = rate(reads, False)
            if name == "ours":
                ours_cpu_rate, ours_cer = len(paths) / cpu, cer
                total_kinds[variant] = kinds
            with open(os.path.join(work, variant + "-" + name + ".txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(reads) + "\n")
            line += " %11.2f%% %8.0f %8.0f" % (cer, len(paths) / elapsed, len(paths) / cpu)
        if pipeline:
            reads, elapsed, cpu = run_pipeline(pipeline, row["ocrline"], paths, work, variant + "-pipeline")
            cer, kinds = rate(reads, False)
            pipeline_kinds[variant] = kinds
            ours_cpu_rate = len(paths) / cpu
            line += " %12.2f%% %8.0f %8.0f %+7.2f" % (cer, len(paths) / elapsed, ours_cpu_rate, cer - ours_cer)
            with open(os.path.join(work, variant + "-pipeline.txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(reads) + "\n")
        fastest = None
        for l in langs:
            reads, elapsed, cpu = run_tesseract(paths, work, variant, l)
            cer, _ = rate(reads, True)
            fastest = max(fastest or 0, len(paths) / cpu)
            line += " %15.2f%% %8.1f %8.1f" % (cer, len(paths) / elapsed, len(paths) / cpu)
            with open(os.path.join(work, variant + "-tesseract-" + l + ".txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(reads) + "\n")
        if fastest:
            line += " %10.0f" % (ours_cpu_rate / fastest)
        print(line, flush=True)
    print("\n%s: our errors by kind (dictionary tokens | other tokens):" % build)
    print_kinds("", total_kinds)
    if pipeline_kinds:
        print("%s: the pipeline's errors by kind:" % build)
        print_kinds("", pipeline_kinds)
        if langs:
            print("(x per core: the pipeline's lines per CPU second over the faster Tesseract's)")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, choices=sorted(BUILDS) + ["all"],
                        help="the build whose library is read; all: every build in turn")
    parser.add_argument("--bin", default=os.path.join(TOP, "build", "release"),
                        help="the build tree the tools and libraries are taken from (default: build/release)")
    parser.add_argument("--linerender", help="tvo-linerender (default: from --bin)")
    parser.add_argument("--host", help="tvo-alpharec-host (default: from --bin)")
    parser.add_argument("--library", help="the library to read with, with one --build (default: from --bin)")
    parser.add_argument("--penstream", help="tvo-penstream (default: from --bin; the pen variant needs both)")
    parser.add_argument("--penreplay", help="tvo-penreplay (default: from --bin)")
    parser.add_argument("--no-pen", action="store_true", help="leaves the pen variant out")
    parser.add_argument("--passes", type=int, default=100, help="pen passes, over the first lines (default 100)")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=SO",
                        help="another library read by the same host in the same run, as a column NAME")
    parser.add_argument("--lines", type=int, help="lines per variant (default 200; western: per country, 100)")
    parser.add_argument("--seed", type=int, help="the seed of the lines (default: the build's own)")
    parser.add_argument("--work", help="keeps images and readings in this folder (default: a removed temporary one)")
    parser.add_argument("--variants", default="",
                        help="the variants to read, by name part (clean,degraded,touching,broken,pen; default all)")
    parser.add_argument("--no-tesseract", action="store_true", help="reads with our libraries only")
    parser.add_argument("--running-text", nargs="?", const=FORTUNES,
                        help="English prose from the fortunes files in place of made-up lines (--build english)")
    parser.add_argument("--ocrline", nargs="?", const="",
                        help="tvo-ocrline (default: from --bin): the English and Greek variants read through the "
                             "whole pipeline as well")
    args = parser.parse_args()
    args.lines_given = args.lines is not None
    if args.lines is None:
        args.lines = 200
    builds = sorted(BUILDS) if args.build == "all" else [args.build]
    if args.library and len(builds) > 1:
        parser.error("--library goes with one --build")
    for a in args.also:
        if "=" not in a:
            parser.error("--also takes NAME=SO")
    require_held_out(list(FONTS.values()))
    args.linerender = tool(args.linerender, args.bin, "tools/linerender/tvo-linerender")
    args.host = tool(args.host, args.bin, "tools/alpharec_host/tvo-alpharec-host")
    if not args.linerender or not args.host:
        parser.error("tvo-linerender and tvo-alpharec-host are not in %s: give --bin, or --linerender and --host"
                     % args.bin)
    if not args.no_pen:
        args.penstream = tool(args.penstream, args.bin, "tools/penstream/tvo-penstream")
        args.penreplay = tool(args.penreplay, args.bin, "tools/penreplay/tvo-penreplay")
    else:
        args.penstream = args.penreplay = None

    if args.ocrline is not None:
        args.ocrline = tool(args.ocrline, args.bin, "tools/ocrline/tvo-ocrline")
        if not args.ocrline:
            parser.error("tvo-ocrline is not in %s: give --ocrline BIN" % args.bin)
    args.work_root = args.work or tempfile.mkdtemp(prefix="alpharec_compare_")
    latin = read_latin()
    for build in builds:
        compare(build, args, args.bin, latin)
    if args.work:
        print("images and readings kept in %s" % args.work_root)
    else:
        shutil.rmtree(args.work_root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
