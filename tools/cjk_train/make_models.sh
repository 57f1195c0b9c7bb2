#!/usr/bin/env bash
# Remakes the CJK recognizers' committed template files with the commands
# that made them (their MODEL.md files repeat the command and the SHA-256).
# Run from the repository root after building the release trainer; the
# Korean file takes about two minutes on one core, the Japanese one a few, the
# Chinese ones about four (GB) and eight (Big5). Each report goes to
# REPORTS (default /tmp) as NAME.report.
#
#   tools/cjk_train/make_models.sh [TRAINER]
set -eu
trainer=${1:-build/release/tools/cjk_train/tvo-cjk-train}
[ -x "$trainer" ] || { echo "make_models.sh: $trainer: not built (cmake --build build/release --target cjk_train)" >&2; exit 1; }
"$trainer" --set ksc --seed 1 --out ocr/hangulrec/data/kocr > "${REPORTS:-/tmp}/kocr.report"
sha256sum ocr/hangulrec/data/kocr
"$trainer" --set jis --seed 1 --out ocr/kanjirec/data/jocr > "${REPORTS:-/tmp}/jocr.report"
sha256sum ocr/kanjirec/data/jocr
"$trainer" --set gb --seed 1 --out ocr/hanzirec/data/cocr_sim > "${REPORTS:-/tmp}/cocr_sim.report"
sha256sum ocr/hanzirec/data/cocr_sim
"$trainer" --set big5 --seed 1 --out ocr/hanzirec/data/cocr_trad > "${REPORTS:-/tmp}/cocr_trad.report"
sha256sum ocr/hanzirec/data/cocr_trad
