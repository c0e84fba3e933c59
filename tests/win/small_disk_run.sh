#!/usr/bin/env bash
# Runs a test program under Wine with WINGIF_SMALL_DISK naming a folder on
# a 64 KiB tmpfs mounted for the run (as a Windows path, Z:\...); exits 77
# (skipped) when no file system can be mounted here. With --host first, the
# command runs on the host (a script that starts Wine programs itself).
set -uo pipefail
launcher=(env WINEDEBUG=-all wine)
if [ "${1:-}" = "--host" ]; then
  launcher=(env)
  shift
fi
mountpoint=$(mktemp -d /tmp/wingif-small-disk.XXXXXX)
if ! mount -t tmpfs -o size=64k tmpfs "$mountpoint" 2>/dev/null; then
  rmdir "$mountpoint"
  echo "cannot mount a tmpfs here: skipped"
  exit 77
fi
WINGIF_SMALL_DISK="Z:$(echo "$mountpoint" | tr / '\\')" "${launcher[@]}" "$@"
rc=$?
umount "$mountpoint"
rmdir "$mountpoint"
exit $rc
