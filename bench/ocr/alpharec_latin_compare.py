#!/usr/bin/env python3
"""The Turkish and Eastern European recognizers beside Tesseract on the same
rendered lines, with the line making, rendering, readers and scoring of
alpharec_tesseract_compare.py.

--build turkish: --lines lines (default 200) of Turkish dictionary forms
(the full forms of hunspell-tr's word file), Latin words, numbers,
punctuation and e-mail addresses, a fifth of the word tokens made of random
Turkish letters; read by `tvo-alpharec-host libalpharecTKY.so` (subset 2)
beside `tesseract -l tur`, in every variant of that script (Liberation Serif
regular and bold at 32 and 48 px: clean, degraded, touching, broken; and
the pen passes when tvo-penstream and tvo-penreplay are built).

--build eastern: --lines lines (default 100) per country 2 to 8, of its
language's hunspell words, read with `--country N` beside Tesseract's
language of that country (pol, hun, slv, ron, ces, slk, hrv); a table per
country, then the rates over all countries. Romanian s and t with a comma
below (as hunspell-ro spells them, and as the lines are rendered) and with
a cedilla (as code page 1250 and the build write them) are scored alike,
for both readers (--cedilla renders the cedilla forms instead, as code page
1250 has them). The build's dictionary dict_eeu.dat must stand beside
the library (cmake --build ... --target alpharecEEU_dictionary).

Every line of a table: the strict character error rate (case and
look-alikes count as errors), the folded one (case and the build's
look-alike groups folded for both readers), lines per CPU second of one
core (OMP_THREAD_LIMIT=1 for Tesseract) and our speed over Tesseract's;
then our errors by kind, accent errors apart from other substitutions,
for dictionary tokens and other tokens.

usage: alpharec_latin_compare.py --build turkish|eastern [--bin DIR]
           [--lines N] [--seed N] [--work DIR] [--variants clean,degraded]
           [--countries 2,3] [--cedilla] [--no-tesseract] [--no-pen] [--passes 100]
"""

import argparse
import os
import shutil
import sys
import tempfile
import unicodedata

import alpharec_tesseract_compare as base
from heldout_fonts import require_held_out

TURKISH_LETTERS = "abcçdefgğhıijklmnoöprsştuüvyz"

# The Eastern European countries: number, Tesseract language, hunspell
# file, its encoding, the small letters of random tokens.
EASTERN_COUNTRIES = [
    (2, "pol", "pl_PL", "iso-8859-2", "aąbcćdeęfghijklłmnńoóprsśtuwyzźż"),
    (3, "hun", "hu_HU", "utf-8", "aábcdeéfghiíjklmnoóöőprstuúüűvz"),
    (4, "slv", "sl_SI", "iso-8859-2", "abcčdefghijklmnoprsštuvzž"),
    (5, "ron", "ro_RO", "utf-8", "aăâbcdefghiîjlmnoprsștțuvxz"),
    (6, "ces", "cs_CZ", "utf-8", "aábcčdďeéěfghiíjklmnňoópqrřsštťuúůvxyýzž"),
    (7, "slk", "sk_SK", "utf-8", "aáäbcčdďeéfghiíjklĺľmnňoóôprŕsštťuúvxyýzž"),
    (8, "hrv", "hr_HR", "utf-8", "abcčćdđefghijklmnoprsštuvzž"),
]

# Comma below and cedilla, the same letters to a reader of Romanian.
COMMA_TO_CEDILLA = str.maketrans("șțȘȚ", "şţŞŢ")

BUILDS = {
    "turkish": {
        "library": "ocr/alpharecTKY/libalpharecTKY.so",
        "tesseract": ["tur"],
        "models": "ocr/alpharecTKY/turkish_model*.cpp",
        "seed": 26,
        # The library's same-shape groups.
        "look_alike": ["-_", "cC", "lI1|", "oO0", "pP", "sS", "uU", "vV", "wW", "xX", "zZ", "kK", "Çç", "Öö",
                       "Şş"],
    },
    "eastern": {
        "library": "ocr/alpharecEEU/libalpharecEEU.so",
        "tesseract": [],  # per country
        "models": "ocr/alpharecEEU/eastern_model*.cpp",
        "seed": 27,
        "look_alike": ["-_", "cC", "lI1|", "oO0", "pP", "sS", "uU", "vV", "wW", "xX", "zZ", "kK", "Bß", "Šš",
                       "Śś", "Žž", "ŹźŻż", "Şş", "Ćć", "Çç", "Čč", "iÍĺí", "Óó", "Ôô", "ŐÖőö"],
    },
}


def hunspell_words(name, encoding, code_page):
    """The words of a hunspell file (stems and full forms alike, flags
    dropped) of 2 to 12 letters that the build's code page holds."""
    words = []
    with open("/usr/share/hunspell/%s.dic" % name, encoding=encoding, errors="replace") as f:
        for i, line in enumerate(f):
            word = line.split("/")[0].split("\t")[0].strip()
            if i == 0 and word.isdigit():
                continue
            if not (2 <= len(word) <= 12) or not all(unicodedata.category(c).startswith("L") for c in word):
                continue
            try:
                word.translate(COMMA_TO_CEDILLA).encode(code_page)
            except UnicodeEncodeError:
                continue
            words.append(word)
    return words


def scores(texts, known, reads, nfkc, look_alike):
    """Strict errors, folded errors, length and our errors by kind (accents
    apart), after Romanian's comma-below letters are read as cedillas."""
    texts = [t.translate(COMMA_TO_CEDILLA) for t in texts]
    reads = [r.translate(COMMA_TO_CEDILLA) for r in reads]
    saved = base.kind_of
    base.kind_of = lambda op, table: accent_kind_plain(op, table, saved)
    try:
        errors, length, kinds = base.score(texts, reads, nfkc, look_alike, known)
    finally:
        base.kind_of = saved
    folded, _ = base.folded_score(texts, reads, nfkc, look_alike)
    return errors, folded, length, kinds


def accent_kind_plain(op, table, kind_of):
    """An error's kind, with a substitution between letters that differ in
    their marks alone (the same base letter, in either case) counted as
    "accent" apart from the other look-alikes and substitutions."""
    kind = kind_of(op, table)
    if op[0] == "sub" and kind != "case" and op[1].lower() != op[2].lower():
        a = unicodedata.normalize("NFD", op[1])[:1].lower()
        b = unicodedata.normalize("NFD", op[2])[:1].lower()
        if a and a == b:
            return "accent"
    return kind


def print_kinds(title, kinds_by_variant):
    print(title)
    for variant, kinds in kinds_by_variant.items():
        parts = []
        for where in ("dictionary", "other"):
            mine = sorted((k[1], v) for k, v in kinds.items() if k[0] == where)
            parts.append(", ".join("%s %d" % kv for kv in mine) or "none")
        print("    %-20s %s | %s" % (variant, parts[0], parts[1]))


def read_set(args, library, lang, texts, known, paths, work, variant, look_alike, extra):
    """One variant's images read by both readers: rates and our kinds."""
    reads, _, cpu = base.run_host(args.host, library, paths, work, variant, extra)
    with open(os.path.join(work, variant + "-ours.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(reads) + "\n")
    errors, folded, length, kinds = scores(texts, known, reads, False, look_alike)
    row = {"errors": errors, "folded": folded, "length": length, "cpu": cpu, "lines": len(paths), "kinds": kinds}
    if not args.no_tesseract:
        treads, _, tcpu = base.run_tesseract(paths, work, variant, lang)
        with open(os.path.join(work, variant + "-tesseract.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(treads) + "\n")
        terrors, tfolded, _, _ = scores(texts, known, treads, True, look_alike)
        row.update(terrors=terrors, tfolded=tfolded, tcpu=tcpu)
    return row


def row_text(name, r, tesseract):
    line = "%-22s %9.2f%% %9.2f%% %8.0f" % (name, 100.0 * r["errors"] / r["length"], 100.0 * r["folded"] / r["length"],
                                           r["lines"] / r["cpu"])
    if tesseract:
        line += " %9.2f%% %9.2f%% %8.1f %10.0f" % (100.0 * r["terrors"] / r["length"],
                                                  100.0 * r["tfolded"] / r["length"], r["lines"] / r["tcpu"],
                                                  r["tcpu"] / r["cpu"])
    return line


def header(tesseract):
    text = "%-22s %10s %10s %8s" % ("variant", "ours CER", "folded", "/CPU s")
    if tesseract:
        text += " %10s %10s %8s %10s" % ("tess CER", "folded", "/CPU s", "x per core")
    return text


def compare_lines(args, build, library, lang, texts, known, work, seed, extra, pen):
    """Renders the lines in every wanted variant and prints one table."""
    look_alike = base.look_alike_table(BUILDS[build]["look_alike"])
    with open(os.path.join(work, "truth.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(texts) + "\n")
    wanted = [v for v in args.variants.split(",") if v and v != "pen"]
    variants = {name: (paths, texts, known) for name, paths in base.render(args.linerender, texts, work, seed,
                                                                          wanted).items()}
    if pen and args.penstream and args.penreplay and (not args.variants or "pen" in args.variants):
        images = base.pen_passes(args.penstream, args.penreplay, texts, args.passes, work, seed)
        kept = [i for i, image in enumerate(images) if image]
        print("pen: %d of %d passes delivered an image" % (len(kept), len(images)))
        variants["pen"] = ([images[i] for i in kept], [texts[i] for i in kept], [known[i] for i in kept])
    print(header(not args.no_tesseract))
    rows = {}
    for name, (paths, truth, truth_known) in variants.items():
        if not paths:
            continue
        rows[name] = read_set(args, library, lang, truth, truth_known, paths, work, name, look_alike, extra)
        print(row_text(name, rows[name], not args.no_tesseract), flush=True)
    print_kinds("  our errors by kind (dictionary tokens | other tokens):", {n: r["kinds"] for n, r in rows.items()})
    print()
    return rows


def library_of(args, build):
    library = os.path.join(args.bin, BUILDS[build]["library"])
    if not os.path.exists(library):
        sys.exit("%s: %s is missing (build the %s library first)" % (sys.argv[0], library, build))
    base.BUILDS.setdefault(build, {"models": BUILDS[build]["models"]})
    base.refuse_training_fonts(build, list(base.FONTS.values()) + [base.PEN_FONT])
    return library


def compare_turkish(args, latin):
    library = library_of(args, "turkish")
    seed = args.seed if args.seed is not None else BUILDS["turkish"]["seed"]
    words = hunspell_words("tr_TR", "utf-8", "cp1254")
    lines = base.make_lines(args.lines or 200, seed, base.letters_token(TURKISH_LETTERS), words, latin)
    work = os.path.join(args.work_root, "turkish")
    os.makedirs(work, exist_ok=True)
    print("turkish (tur): %d lines" % len(lines))
    compare_lines(args, "turkish", library, "tur", [t for t, _ in lines], [k for _, k in lines], work, seed,
                  ["--subset", "2"], True)


def compare_eastern(args, latin):
    library = library_of(args, "eastern")
    if not os.path.exists(os.path.join(os.path.dirname(library), "dict_eeu.dat")):
        sys.exit("%s: dict_eeu.dat is not beside %s (cmake --build ... --target alpharecEEU_dictionary)"
                 % (sys.argv[0], library))
    seed = args.seed if args.seed is not None else BUILDS["eastern"]["seed"]
    chosen = [int(c) for c in args.countries.split(",")] if args.countries else None
    totals = {}
    for country, lang, name, encoding, letters in EASTERN_COUNTRIES:
        if chosen and country not in chosen:
            continue
        words = hunspell_words(name, encoding, "cp1250")
        lines = base.make_lines(args.lines or 100, seed + country, base.letters_token(letters), words, latin)
        if args.cedilla:
            lines = [(text.translate(COMMA_TO_CEDILLA), known) for text, known in lines]
        work = os.path.join(args.work_root, "eastern", lang)
        os.makedirs(work, exist_ok=True)
        print("eastern country %d (%s, %s): %d lines" % (country, lang, name, len(lines)))
        rows = compare_lines(args, "eastern", library, lang, [t for t, _ in lines], [k for _, k in lines], work,
                             seed + country, ["--country", str(country)], country == 2)
        for variant, r in rows.items():
            t = totals.setdefault(variant, {"errors": 0, "folded": 0, "length": 0, "cpu": 0.0, "lines": 0,
                                            "terrors": 0, "tfolded": 0, "tcpu": 0.0})
            for key in t:
                t[key] += r.get(key, 0)
    print("eastern, all countries:")
    print(header(not args.no_tesseract))
    for variant, t in totals.items():
        print(row_text(variant, t, not args.no_tesseract))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, choices=sorted(BUILDS), help="the build whose library is read")
    parser.add_argument("--bin", default=os.path.join(base.TOP, "build", "release"),
                        help="the build tree the tools and libraries are taken from (default: build/release)")
    parser.add_argument("--lines", type=int, help="lines per variant (default 200; eastern: per country, 100)")
    parser.add_argument("--seed", type=int, help="the seed of the lines (default: the build's own)")
    parser.add_argument("--countries", help="eastern: the countries to read, e.g. 2,3 (default: 2 to 8)")
    parser.add_argument("--work", help="keeps images and readings in this folder (default: a removed temporary one)")
    parser.add_argument("--variants", default="",
                        help="the variants to read, by name part (clean,degraded,touching,broken,pen; default all)")
    parser.add_argument("--cedilla", action="store_true",
                        help="eastern: renders Romanian s and t with the cedilla, not with the comma below")
    parser.add_argument("--no-tesseract", action="store_true", help="reads with our library only")
    parser.add_argument("--no-pen", action="store_true", help="leaves the pen variant out")
    parser.add_argument("--passes", type=int, default=100, help="pen passes, over the first lines (default 100)")
    args = parser.parse_args()
    require_held_out(list(base.FONTS.values()))
    args.linerender = base.tool(None, args.bin, "tools/linerender/tvo-linerender")
    args.host = base.tool(None, args.bin, "tools/alpharec_host/tvo-alpharec-host")
    if not args.linerender or not args.host:
        parser.error("tvo-linerender and tvo-alpharec-host are not in %s: give --bin" % args.bin)
    args.penstream = None if args.no_pen else base.tool(None, args.bin, "tools/penstream/tvo-penstream")
    args.penreplay = None if args.no_pen else base.tool(None, args.bin, "tools/penreplay/tvo-penreplay")
    args.work_root = args.work or tempfile.mkdtemp(prefix="alpharec_latin_compare_")
    latin = base.read_latin()
    if args.build == "turkish":
        compare_turkish(args, latin)
    else:
        compare_eastern(args, latin)
    if args.work:
        print("images and readings kept in %s" % args.work_root)
    else:
        shutil.rmtree(args.work_root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
