#!/usr/bin/env bash
# `save NAME` / `load NAME` in piped play: a load gives back exactly what the copy held (keys
# added since taken away, floats bit for bit), a copy that is damaged or not whole is refused
# with the progress untouched, names cannot leave the saves folder, and a recording that
# loaded replays to the same values. Then `transcript FILE`: what went out, from the line
# that started it to `transcript off`, and files that are not a player's (a pipe, a folder,
# the game's own store) refused at once, the game going on.
# Usage: console-saves.sh HOLLOWMERE CONTENT WORKDIR
set -euo pipefail
game=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "console-saves: $*" >&2; exit 1; }
data=$work/data
play() { timeout 60 "$game" play --content "$content" --data "$data" "$@"; }
values() { "$game" save --data "$1" list; "$game" save --data "$1" --prefs list | sed 's/^/pref /'; }

# A copy of progress with an odd float, a preference, and keys whose names need quoting.
printf '%s\n' 'set save Coins 30' 'set save AudioSFX 0.1' 'set save "two words" 7' 'set pref Music 1' \
  'save before' 'save before' 'saves' | play >"$work/first" || fail "the first session failed: $(cat "$work/first")"
grep -qx 'saved before: 3 saved values and 1 preference' "$work/first" || fail "no save line: $(cat "$work/first")"
grep -qx 'replaced the save before: 3 saved values and 1 preference' "$work/first" || fail "a replace went unsaid"
grep -qx '  before' "$work/first" || fail "saves does not list it: $(cat "$work/first")"
values "$data" >"$work/at-save"

# Played on: values changed, keys added, then loaded back, recorded.
printf '%s\n' 'set save Coins 99' 'set save AudioSFX 0.5' 'set save Extra 4' 'set pref Music 0' 'set pref Added 2' \
  'click addCoins' 'load before' 'expect scene 0' 'expect save Extra absent' |
  play --record "$work/loaded.hms" >"$work/second" || fail "the load failed: $(cat "$work/second")"
grep -Eq '^loaded the save before \([0-9]+ values changed\); back to the menu$' "$work/second" || fail "no load line: $(cat "$work/second")"
grep -q 'You got' <(sed -n '/^> load before$/,$p' "$work/second") && fail "the load was told as coins won"
values "$data" >"$work/after-load"
diff "$work/at-save" "$work/after-load" >&2 || fail "the load did not give back the copy's values exactly"

# The recording replays on a fresh folder to the same values.
"$game" run --content "$content" --data "$work/replay" "$work/loaded.hms" >"$work/replayed" ||
  fail "the replay failed: $(cat "$work/replayed")"
values "$work/replay" >"$work/replay-values"
diff "$work/at-save" "$work/replay-values" >&2 || fail "the replay of a load ends elsewhere: $(cat "$work/loaded.hms")"

# Refused, each with a line, progress untouched: names that would leave the folder, a copy
# that is not there, damaged, or missing a store.
mkdir -p "$data/saves/torn" "$data/saves/spoilt"
cp "$data/saves/before/save.db" "$data/saves/torn/save.db"
cp "$data/saves/before/"*.db "$data/saves/spoilt/"
head -c 8192 /dev/urandom >"$data/saves/spoilt/save.db"
cp "$data/saves/spoilt/save.db" "$work/spoilt-before"
printf '%s\n' 'set save Coins 5' 'save ../out' 'save x/../../escaped' 'load ..' 'save .hidden' 'load nothere' 'load torn' \
  'load spoilt' 'expect save Coins 5' | play >"$work/refused" && fail "refused lines passed: $(cat "$work/refused")"
for said in "save ../out failed: a save's name does not start with '.'" 'save x/\.\./\.\./escaped failed: a save.s name is made of' \
  "load .. failed: a save's name does not start with '.'" 'load nothere failed: there is no save named nothere' \
  'load torn failed: the save torn is not whole: .*preferences.db is missing' 'load spoilt failed: the save spoilt cannot be read: '; do
  grep -Eq "^stdin:[0-9]+: $said" "$work/refused" || fail "not refused as /$said/: $(cat "$work/refused")"
done
grep -q '^1 passed, 7 failed$' "$work/refused" || fail "progress changed by a refused load: $(cat "$work/refused")"
[[ ! -e $data/out && ! -e $work/out && ! -e $data/escaped ]] || fail "a save escaped the saves folder"
cmp -s "$data/saves/spoilt/save.db" "$work/spoilt-before" || fail "the damaged copy was touched"

# A transcript holds what went out from its start to transcript off's last line, without control bytes;
# a pipe, a folder and the game's own store are refused without waiting.
mkfifo "$work/pipe"
data=$work/data3
printf '%s\n' 'transcript '"$work/shown.txt" 'click addCoins' 'expect label coinsLabel "x5"' 'look coinsLabel' \
  'transcript off' 'click addCoins' "transcript $work/pipe" "picture $work/pipe" "transcript $work" \
  "transcript $data/save.db" "transcript $work/none/x.txt" 'expect save Coins 10' |
  play >"$work/third" 2>&1 && fail "refused transcripts passed: $(cat "$work/third")"
sed -n '/^the screen is written to /,/^stopped writing the screen to /p' "$work/third" >"$work/expected"
diff "$work/expected" "$work/shown.txt" >&2 || fail "the transcript is not what went out"
grep -q '^> click addCoins$' "$work/shown.txt" && grep -q '^label coinsLabel "x0" → "x5"$' "$work/shown.txt" ||
  fail "the transcript lacks a line: $(cat "$work/shown.txt")"
[[ $(grep -c 'click addCoins' "$work/shown.txt") == 1 ]] || fail "the transcript went on after transcript off"
for said in "transcript $work/pipe failed: .* is not a regular file" "look --picture .*pipe.? failed: cannot write the picture: .* is not a regular file" \
  "transcript $work failed: .* is a folder" "transcript $data/save.db failed: .* is the game's own save.db" \
  "transcript $work/none/x.txt failed: cannot write .*: No such file or directory"; do
  grep -Eq "^stdin:[0-9]+: $said" "$work/third" || fail "not refused as /$said/: $(cat "$work/third")"
done
grep -q '^> expect save Coins 10$' "$work/third" && grep -q '^2 passed, 5 failed$' "$work/third" ||
  fail "the game did not go on: $(cat "$work/third")"
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f]' "$work/shown.txt"; then fail "control bytes in the transcript"; fi
echo "console-saves: ok"
