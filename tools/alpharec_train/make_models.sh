#!/usr/bin/env bash
# Regenerates the alphabetic recognizers' model sources with the commands
# that made the committed ones (their heads repeat the command). Run from
# the repository root after building the release trainer; a full run takes
# some ten minutes. Each report goes to REPORTS (default /tmp) as NAME.report.
#
#   tools/alpharec_train/make_models.sh [TRAINER]
#
# The English sets are trained on pen-delivered, worn and TeX Gyre renders
# too (--pen, --worn, --more-fonts); that leaves the right answers' distances
# lower than the engine's cutting and merging limits expect, so their scale
# is raised until the held-out clean renders' right answers sit where they
# did (p50 near 1000, p99 near 2100). Set 1 seeds its templates by weighted
# draws (--weighted-seeds): seeded at the farthest characters, its whole-line
# error moved by a quarter from one --seed to the next. The Greek model
# takes the pen and the TeX Gyre renders only: trained on worn strokes, or
# with weighted seeds, it read bold Greek lines worse.
set -eu
trainer=${1:-build/release/tools/alpharec_train/tvo-alpharec-train}
[ -x "$trainer" ] || { echo "make_models.sh: $trainer: not built (cmake --build build/release --target alpharec_train)" >&2; exit 1; }
train() {
  local out=$1
  shift
  "$trainer" "$@" --out "$out" > "${REPORTS:-/tmp}/$(basename "$out" .cpp).report"
}
train ocr/alpharecGR/greek_model.cpp --seed 1 --scale 2000 --ridge 0.20 --pen --more-fonts & greek=$!
train ocr/alpharecEN/english_model1.cpp --seed 3 --scale 2340 --ridge 0.20 --build english --set 1 --worn --pen --more-fonts --weighted-seeds & first=$!
train ocr/alpharecEN/english_model2.cpp --seed 2 --scale 2200 --ridge 0.20 --build english --set 2 --worn --pen --more-fonts & second=$!
# The Russian set: the faces with Cyrillic (no TeX Gyre faces, which lack it).
train ocr/alpharecRus/russian_model.cpp --seed 1 --scale 2000 --ridge 0.20 --build russian --pen & russian=$!
# The Western European set: the code page 1252 letters, which the TeX Gyre faces have.
train ocr/alpharecNEU/western_model.cpp --seed 1 --scale 2000 --ridge 0.20 --build western --pen --more-fonts & western=$!
# The Turkish and Eastern European sets: code pages 1254 and 1250, whose
# letters the TeX Gyre faces have too.
train ocr/alpharecTKY/turkish_model.cpp --seed 1 --scale 2000 --ridge 0.20 --build turkish --pen --more-fonts & turkish=$!
train ocr/alpharecEEU/eastern_model.cpp --seed 1 --scale 2000 --ridge 0.20 --build eastern --pen --more-fonts & eastern=$!
status=0
for pid in "$greek" "$first" "$second" "$russian" "$western" "$turkish" "$eastern"; do wait "$pid" || status=1; done
exit "$status"
