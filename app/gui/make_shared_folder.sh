#!/bin/sh
# The install step's shared folder: ROOT/var/lib/talvero with its
# glossaries folder and PermanentFiles, owned by the group talvero when
# there is one, 2775 (group-writable, new files keep the group, never
# world-writable), and the phonetic data copied in 0664.
#   make_shared_folder.sh ROOT METAPHONE_DAT
set -eu
root=$1 data=$2
shared="$root/var/lib/talvero"
mkdir -p "$shared/glossaries/PermanentFiles"
for folder in "$shared" "$shared/glossaries" "$shared/glossaries/PermanentFiles"; do
  chmod 2775 "$folder"
  if getent group talvero > /dev/null 2>&1; then chgrp talvero "$folder"; fi
done
if [ -f "$data" ] && [ ! -e "$shared/glossaries/metaphone.dat" ]; then
  install -m 0664 "$data" "$shared/glossaries/metaphone.dat"
fi
