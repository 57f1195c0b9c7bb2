#!/bin/sh
# Removes what talvero keeps for the user who runs it: the settings
# folder it is given (which must end in /talvero) and the log folder. The
# program itself and the shared glossaries belong to the package manager.
#   uninstall.sh SETTINGS_FOLDER [STATE_FOLDER]
set -eu
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
[ $# -ge 1 ] || { echo "uninstall.sh: no settings folder given" >&2; exit 2; }
for folder in "$@"; do
  case "$folder" in
    /*/talvero) ;;
    *) echo "uninstall.sh: \"$folder\" is not a talvero folder" >&2; exit 2 ;;
  esac
  rm -rf -- "$folder"
done
