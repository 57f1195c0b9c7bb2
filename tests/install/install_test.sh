#!/usr/bin/env bash
# Installs the build tree into a scratch prefix with cmake --install, checks
# the layout (tools in bin, libraries with their data in lib/talvero, the
# tools' data in share/talvero, no test programs, no run path into the build
# tree) and runs installed tools there on sample data.
#
#   install_test.sh BUILD_DIR SOURCE_DIR TOOL...
set -euo pipefail
build=$1 source=$2
shift 2
prefix=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null
bin=$prefix/bin lib=$prefix/lib/talvero share=$prefix/share/talvero

# The layout.
for tool in "$@"; do
  [ -x "$bin/$tool" ] || fail "bin/$tool is not installed"
done
others=$(comm -13 <(printf '%s\n' "$@" | sort) <(find "$bin" -mindepth 1 -printf '%f\n' | sort))
[ -z "$others" ] || fail "bin holds more than the tools: $others"
for file in libStyloCore.so libtvo_runloop.so libpixeltools.so libhanseg.so libbig5seg.so libalpharecGR.so \
            libalpharec.so hanseg.dat scut.dat hansegb.dat scutb.dat; do
  [ -f "$lib/$file" ] || fail "lib/talvero/$file is not installed"
done
for file in metaphone.dat stamp_key.txt; do
  [ -f "$share/$file" ] || fail "share/talvero/$file is not installed"
done
strays=$(find "$prefix" -name '*_test*' -o -name '*_bench*' -o -name '*_fuzz*')
[ -z "$strays" ] || fail "test, benchmark or fuzz programs installed: $strays"
for program in "$bin"/* "$lib"/*.so; do
  if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$program has a run path into the build tree"
  fi
done

# A tool that links a library: the installed one, which finds its
# dictionaries beside itself.
loaded=$(ldd "$bin/tvo-hanseg-cli" | sed -n 's/^[[:space:]]*libhanseg\.so => \(.*\) (0x.*/\1/p')
if [ -z "$loaded" ] || [ "$(realpath "$loaded")" != "$lib/libhanseg.so" ]; then
  fail "tvo-hanseg-cli does not load lib/talvero/libhanseg.so but '$loaded'"
fi
words=$("$bin/tvo-hanseg-cli" --gb "$source/tools/hanseg_cli/testdata/sample_gb.txt") ||
  fail "installed tvo-hanseg-cli failed"
[[ $words == "hello, / world. / "* ]] || fail "installed tvo-hanseg-cli segmented: ${words:0:80}"

# The usage of an installed tool.
# (Read whole first: grep -q leaving the pipe early would fail the tool with
# SIGPIPE, and pipefail the check, whenever the help comes in several writes.)
usage=$("$bin/tvo-lookup" --help) || fail "installed tvo-lookup --help failed"
grep -q "^usage: tvo-lookup" <<<"$usage" || fail "installed tvo-lookup --help: ${usage:0:80}"

# A recognizer loaded by its name alone, found through the tool's run path.
read=$("$bin/tvo-alpharec-host" libalpharecGR.so "ΣΩΔλξ 58#") || fail "installed tvo-alpharec-host failed"
grep -q "text ΣΩΔλξ 58#" <<<"$read" || fail "installed tvo-alpharec-host read: $read"

# The sample glossary compiled with the installed phonetic data and key, and
# a word looked up in it.
"$bin/tvo-compile" --phonetic-data "$share/metaphone.dat" --stamp-key "$share/stamp_key.txt" \
  "$source/data/samples/freedict-eng-fra.tvg" -o "$prefix/eng-fra.tvd" >/dev/null ||
  fail "installed tvo-compile failed"
found=$("$bin/tvo-lookup" "$prefix/eng-fra.tvd" dog) || fail "installed tvo-lookup failed"
grep -q "chien" <<<"$found" || fail "installed tvo-lookup dog: $found"

# The scanner application finds its resources (icons, default settings) in
# The window's shared folder: under a private prefix it stays inside it.
if [ -x "$bin/talvero" ]; then
  for folder in var/lib/talvero var/lib/talvero/glossaries var/lib/talvero/glossaries/PermanentFiles; do
    [ "$(stat -c %a "$prefix/$folder" 2>/dev/null)" = 2775 ] || fail "$folder is not made 2775 under the prefix"
  done
  [ "$(stat -c %a "$prefix/var/lib/talvero/glossaries/metaphone.dat" 2>/dev/null)" = 664 ] ||
    fail "var/lib/talvero/glossaries/metaphone.dat is not installed 0664"
fi

# share/lumenta: a user without settings starts from the installed default.
if [ -x "$bin/lumenta" ]; then
  [ -f "$prefix/share/lumenta/LMLUPenConfig.xml" ] || fail "share/lumenta/LMLUPenConfig.xml is not installed"
  started=$(XDG_CONFIG_HOME="$prefix/config" "$bin/lumenta" --headless --strings 2>"$prefix/lumenta.err") ||
    fail "installed lumenta failed"
  grep -q "^2	Lumenta$" <<<"$started" || fail "installed lumenta --strings: $started"
  [ ! -s "$prefix/lumenta.err" ] || fail "installed lumenta: $(cat "$prefix/lumenta.err")"
  [ -f "$prefix/config/lumenta/LMLUPenConfig.xml" ] || fail "installed lumenta wrote no settings"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the installed tree in $prefix works"
