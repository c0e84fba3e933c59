#!/usr/bin/env bash
# Runs a test program under Wine with WINGIF_SMALL_DISK naming a folder on
# a 64 KiB tmpfs mounted for the run; exits 77 (skipped) when no file
# system can be mounted here.
set -uo pipefail
mountpoint=$(mktemp -d /tmp/wingif-small-disk.XXXXXX)
if ! mount -t tmpfs -o size=64k tmpfs "$mountpoint" 2>/dev/null; then
  rmdir "$mountpoint"
  echo "cannot mount a tmpfs here: skipped"
  exit 77
fi
WINGIF_SMALL_DISK="Z:$(echo "$mountpoint" | tr / '\\')" env WINEDEBUG=-all wine "$@"
rc=$?
umount "$mountpoint"
rmdir "$mountpoint"
exit $rc
