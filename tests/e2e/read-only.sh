#!/bin/sh
# A data folder that cannot be written plays with what it holds: the saved coins show, and a
# tap's coins are not kept (each write fails with an error). Root may write anything, so root
# plays it as nobody, from a copy nobody can reach (nobody.sh).
# usage: read-only.sh HOLLOWMERE CONTENT E2E_FOLDER WORKDIR
set -u
exe=$1 content=$2 e2e=$3 work=$4
as=""
if [ "$(id -u)" -eq 0 ]; then
  scratch=$(sh "$e2e/nobody.sh" "$exe") || exit $?
  trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
  cp -R "$content" "$scratch/content" && cp "$e2e/persist-add.hms" "$e2e/read-only.hms" "$scratch/" || exit 1
  chmod -R a+rX "$scratch"
  exe=$scratch/hollowmere content=$scratch/content e2e=$scratch work=$scratch/work
  as="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
rm -rf "$work" && mkdir -p "$work" || exit 1
"$exe" run --content "$content" --data "$work/data" "$e2e/persist-add.hms" >"$work/first.out" 2>&1 ||
  { cat "$work/first.out"; exit 1; }
chmod 0444 "$work/data"/* && chmod 0555 "$work/data" && chmod 0755 "$work" || exit 1
$as "$exe" run --content "$content" --data "$work/data" "$e2e/read-only.hms" >"$work/out" 2>&1
status=$?
cat "$work/out"
chmod 0755 "$work/data"
exit "$status"
