#!/usr/bin/env bash
# `play --record` on a data folder that already holds progress: it warns, the record starts
# with `set` lines for what the folder held, and `run` of the record on a fresh folder finds
# the coins the recorded session started with.
# Usage: record-progress.sh HOLLOWMERE CONTENT WORKDIR
set -euo pipefail
game=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "record-progress: $*" >&2; exit 1; }
printf 'click addCoins\n' | "$game" play --content "$content" --data "$work/played" >/dev/null
printf 'expect label coinsLabel "x5"\nclick addCoins\n' |
  "$game" play --content "$content" --data "$work/played" --record "$work/bug.hms" >"$work/out" 2>"$work/err" ||
  fail "the recorded session failed: $(cat "$work/out")"
grep -q 'already holds 1 saved value; the record starts by setting them' "$work/err" || fail "no warning: $(cat "$work/err")"
grep -qx 'set save "Coins" 5' "$work/bug.hms" || fail "no starting value in the record: $(cat "$work/bug.hms")"
"$game" run --content "$content" --data "$work/fresh" "$work/bug.hms" >"$work/replayed" ||
  fail "the replay differs: $(cat "$work/replayed")"
grep -q '^1 passed, 0 failed$' "$work/replayed" || fail "the replay did not check: $(cat "$work/replayed")"
[[ $("$game" save --data "$work/fresh" get Coins) == 10 ]] || fail "the replay did not end with 10 coins"
echo "record-progress: ok"
