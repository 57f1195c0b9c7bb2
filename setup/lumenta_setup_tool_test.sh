#!/bin/bash
# lumenta-setup on its command line, without a display: help, mistakes,
# the headless drawing of the fixture and a refused ini file.
# Usage: lumenta_setup_tool_test.sh LUMENTA_SETUP FIXTURE
setup=$1
fixture=$2
. "$(dirname "$0")/../tools/testing/tool_test_lib.sh"
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../platform/ui/testdata/toolkit_leaks.supp:print_suppressions=0"
export LANGUAGE=en
unset LC_ALL LC_MESSAGES LANG

check "help" 0 "$setup" --help
expect "help names the data folder" "--data-dir DIR"
expect "help names the recording launcher" "TVO_SETUP_LAUNCHER"
check_cases "$setup" \
  "an unknown option|2|--frobnicate|--help" \
  "hover without render|2|--hover 1|need --render" \
  "hover and press|2|--render $folder/x.png --hover 1 --press 2|cannot go together" \
  "no such control|1|--data-dir $fixture --render $folder/x.png --hover 9|no control 9" \
  "no ini file|1|--data-dir $folder/none --render $folder/x.png|Cannot read"

check "draws the window" 0 "$setup" --data-dir "$fixture" --render "$folder/en.png"
[ "$(head -c 8 "$folder/en.png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] \
  || { echo "FAILED: no PNG drawn"; failures=$((failures + 1)); }

mkdir -p "$folder/bad"
printf '[MAIN]\nNumberLang=1\nLang1Sname=en\nLang1Section=en\nDefaultSection=en\n[en]\nCaptionName=004\n' \
  >"$folder/bad/setup.ini"
check "a bad title" 1 "$setup" --data-dir "$folder/bad" --render "$folder/bad.png"
expect "the refusal names the key" "Setup.ini error: \[en\] CaptionName"
TVO_SETUP_LAUNCHER=bogus check "a wrong launcher" 2 "$setup" --data-dir "$fixture" --render "$folder/x.png"
exit $((failures > 0))
