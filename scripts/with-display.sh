#!/usr/bin/env bash
# Runs a command with an X display and a D-Bus session bus of its own, for
# the tests of windows, the pointer and desktop integration:
#
#   scripts/with-display.sh COMMAND [ARG...]
#
# Xvfb starts on the first free display number and says which when it is
# ready to take clients (-displayfd), so nothing waits a fixed time. The
# command runs under dbus-run-session with DISPLAY set to it; whatever display
# and bus the caller had are not touched. Xvfb is stopped when the command
# ends, and the command's exit status is returned.
set -euo pipefail

usage() {
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
}
if [ $# -eq 0 ]; then
  usage >&2
  exit 2
fi
if [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  usage
  exit 0
fi
for tool in Xvfb dbus-run-session; do
  command -v "$tool" > /dev/null || {
    echo "with-display.sh: $tool is not installed (scripts/install-deps.sh installs it)" >&2
    exit 2
  }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tvo-display-XXXXXX")
xvfb_pid=
stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2> /dev/null || true
    wait "$xvfb_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT

mkfifo "$work/ready"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3> "$work/ready" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# Blocks until Xvfb writes its display number, or gives an empty line when
# it ends without doing so.
display=
read -r display < "$work/ready" || true
if [ -z "$display" ]; then
  echo "with-display.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi

rc=0
DISPLAY=":$display" dbus-run-session -- "$@" || rc=$?
exit "$rc"
