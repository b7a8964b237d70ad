#!/bin/sh
# Two games at once on one data folder that does not exist yet, each adding 300 coins one at a
# time through the ledger: every coin of both is kept, and neither falls back to memory.
# usage: two-games.sh HOLLOWMERE CONTENT WORKDIR
set -u
exe=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
i=0
while [ "$i" -lt 300 ]; do
  echo "call ledger MyConsumableManager.AddCoins 1"
  i=$((i + 1))
done >"$work/add.hms"

"$exe" run --content "$content" --data "$work/data" "$work/add.hms" >"$work/a.out" 2>&1 &
a=$!
"$exe" run --content "$content" --data "$work/data" "$work/add.hms" >"$work/b.out" 2>&1 &
b=$!
failed=0
wait "$a" || failed=1
wait "$b" || failed=1
if [ "$failed" -ne 0 ] || grep -q "error" "$work/a.out" "$work/b.out"; then
  cat "$work/a.out" "$work/b.out"
  echo "a game failed or logged an error"
  exit 1
fi
coins=$("$exe" save --data "$work/data" get Coins) || exit 1
echo "Coins: $coins"
[ "$coins" = 600 ]
