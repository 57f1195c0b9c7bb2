#!/usr/bin/env bash
# Regenerates the alphabetic recognizers' model sources with the commands
# that made the committed ones (their heads repeat the command). Run from
# the repository root after building the release trainer; a full run takes
# some ten minutes. Each report goes to REPORTS (default /tmp) as NAME.report.
#
#   tools/alpharec_train/make_models.sh [TRAINER]
#
# --worn, --pen and --more-fonts add the pen-delivered, worn and TeX Gyre
# renders; the committed models do not use them yet: with the distance scale
# left at 2000 they read the held-out lines' touching and bold variants worse.
set -eu
trainer=${1:-build/release/tools/alpharec_train/tvo-alpharec-train}
[ -x "$trainer" ] || { echo "make_models.sh: $trainer: not built (cmake --build build/release --target alpharec_train)" >&2; exit 1; }
train() {
  local out=$1
  shift
  "$trainer" "$@" --out "$out" > "${REPORTS:-/tmp}/$(basename "$out" .cpp).report"
}
train ocr/alpharecGR/greek_model.cpp --seed 1 --scale 2000 --ridge 0.20 & greek=$!
train ocr/alpharecEN/english_model1.cpp --seed 1 --scale 2000 --ridge 0.20 --build english --set 1 & first=$!
train ocr/alpharecEN/english_model2.cpp --seed 2 --scale 2000 --ridge 0.20 --build english --set 2 & second=$!
status=0
for pid in "$greek" "$first" "$second"; do wait "$pid" || status=1; done
exit "$status"
