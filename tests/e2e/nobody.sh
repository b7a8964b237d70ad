#!/bin/sh
# Root reads and searches every folder, so a check of what a user may not reach runs as nobody
# (65534) when the tests run as root. Nobody cannot reach a build that sits in a private folder
# (a clone in a fresh `mktemp -d` is 0700), so the program goes into a fresh folder under /tmp
# that anyone may search; the caller puts what else nobody needs beside it and removes it.
# usage: nobody.sh HOLLOWMERE
# Prints the folder, holding `hollowmere`. Exits 77 (the tests' skip code) with the reason on
# stderr when nobody cannot run the program there.
set -u
exe=$1
scratch=$(mktemp -d /tmp/hm-nobody.XXXXXX) || { echo "skipped: no folder can be made under /tmp" >&2; exit 77; }
chmod 0755 "$scratch" && cp "$exe" "$scratch/hollowmere" && chmod 0755 "$scratch/hollowmere" ||
  { rm -rf "$scratch"; echo "skipped: the program cannot be copied to $scratch" >&2; exit 77; }
if ! why=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$scratch/hollowmere" --help 2>&1 >/dev/null); then
  rm -rf "$scratch"
  echo "skipped: user 65534 cannot run the program from /tmp: $why" >&2
  exit 77
fi
echo "$scratch"
