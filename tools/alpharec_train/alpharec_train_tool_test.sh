#!/usr/bin/env bash
# tvo-alpharec-train's command line: a training run takes minutes, so a wrong
# command line, a missing font or an output folder that is not there must
# be refused before any of it, with nothing written.
set -u
tool=$1
. "$(dirname "$0")/../testing/tool_test_lib.sh"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
mkdir "$folder/dir"
touch "$folder/file"
printf '# only a comment\n\n' > "$folder/empty.txt"
# The first font of the list the trainer holds out by default.
heldout=$(grep -v '^#' "$(dirname "$0")/heldout_fonts.txt" | head -n 1)

# what | expected status | arguments | what the output must hold
# A run that should have been refused and trains instead ends at the timeout.
case_runner="timeout 20"
check_cases "$tool" \
  "help|0|--help|^usage: tvo-alpharec-train" \
  "version|0|--version|^tvo-alpharec-train " \
  "no arguments|2||--out is required" \
  "no output|2|--quick --font $font|--out is required" \
  "a second Greek set|2|--set 2 --out $folder/x.cpp|only the English build" \
  "an unknown build|2|--build latin --out $folder/x.cpp|--build latin: is not one of greek|english" \
  "an unknown option|2|--fonts $font --out $folder/x.cpp|unknown option --fonts" \
  "a missing output folder|1|--out $folder/none/x.cpp|none: No such file or directory" \
  "an output folder that is a file|1|--out $folder/file/x.cpp|file: Not a directory" \
  "a missing font|1|--font $folder/none.ttf --out $folder/x.cpp|none.ttf: No such file or directory" \
  "a font that is a folder|1|--font $folder/dir --out $folder/x.cpp|dir: Is a directory" \
  "a missing held-out font|1|--font $font --heldout $folder/none.ttf --out $folder/x.cpp|none.ttf: No such file" \
  "a missing held-out list|1|--font $font --heldout-list $folder/none.txt --out $folder/x.cpp|none.txt: No such file" \
  "a held-out list naming no font|1|--font $font --heldout-list $folder/empty.txt --out $folder/x.cpp|names no font" \
  "training on a held-out font|1|--font $heldout --out $folder/x.cpp|held out of training"
[ ! -e "$folder/x.cpp" ] || { echo "FAILED: a refused run wrote the model"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "alpharec_train command line: all passed"
