#!/usr/bin/env bash
# Packs a folder into a tar.gz so that the same files give the same archive, byte for byte.
#
#   linux/pack_tar.sh ARCHIVE PARENT NAME
#
# Writes ARCHIVE with the folder PARENT/NAME and everything in it, in name order, each stamped with the
# release's time, owned by root, readable by all and writable by the owner only (programs stay executable),
# and nothing else of the machine that packed it. The archive appears under its name only once complete.
set -euo pipefail
case "${1-}" in
    -h | --help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
if [ $# -ne 3 ]; then
    sed -n '4s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
archive=$1 parent=$2 name=$3
if [ ! -d "$parent/$name" ]; then
    echo "pack_tar: $parent/$name is not a folder" >&2
    exit 1
fi
# The Windows zip's time (windows/pack_zip.py).
release_time="2026-01-01 00:00:00 UTC"
part=$archive.part
trap 'rm -f "$part"' EXIT
tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="$release_time" \
    --mode=u=rwX,go=rX -C "$parent" "$name" | gzip -9 -n >"$part"
mv "$part" "$archive"
trap - EXIT
