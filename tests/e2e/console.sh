#!/usr/bin/env bash
# The console in a real terminal (tmux): time runs by itself, pause stops it, Tab completes a
# file name, an id and an operation, a transcript writes what the screen shows, the status line follows the coins, the Up arrow brings a line back; and the session,
# recorded, replays under `run` with the same trace. Every wait is bounded; the tmux server
# has a socket of its own and is killed on the way out.
# Usage: console.sh HOLLOWMERE CONTENT WORKDIR
set -euo pipefail
game=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work/data" "$work/replay"
socket="hm-console-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null || true' EXIT
die() {
  echo "console: $*" >&2
  echo "--- screen:" >&2
  tm capture-pane -p -J -S - -t play >&2 || echo "(no screen: the tmux server is gone)" >&2
  [[ -f $work/exit ]] && echo "--- the game ended: $(cat "$work/exit")" >&2
  exit 1
}
screen() { tm capture-pane -p -J -S - -t play; }
# The last non-blank lines of the screen: the status line, then the prompt.
bottom() { screen | sed '/^$/d' | tail -n "${1:-2}"; }
# Waits (at most 20 s) until the screen's last N lines (all of it: 0) match the pattern.
wait_for() {
  for _ in $(seq 200); do
    if [[ ${2:-2} == 0 ]]; then screen; else bottom "${2:-2}"; fi | grep -Eq -- "$1" && return 0
    sleep 0.1
  done
  die "waited in vain for /$1/"
}
clock() { bottom 2 | grep -Eo 'clock [0-9]+ : [0-9]+' | head -n 1; }

tm -f /dev/null new-session -d -s play -x 160 -y 40 \
  "$game play --content $content --data $work/data --record $work/session.hms; echo \$? >$work/exit; sleep 30"
tm set-option -t play history-limit 100000 >/dev/null
wait_for '^MainMenu \| lives 3 \| coins 0 \| cups 0'

# Tab completes a file name after transcript, which then writes what the screen shows.
: >"$work/shown-here.txt"
tm send-keys -t play "transcript $work/shown-h" Tab
wait_for "^> transcript $work/shown-here\.txt \$"
tm send-keys -t play Enter
wait_for '^the screen is written to ' 0

# Tab completes an id on screen.
tm send-keys -t play 'click playB' Tab
wait_for '^> click playButton $'
tm send-keys -t play Enter
wait_for '^Level1 \|'

# After `call ID` Tab offers that object's operations.
tm send-keys -t play 'call ledger MyConsumableManager.AddC' Tab
wait_for '^> call ledger MyConsumableManager\.AddCoins $'
tm send-keys -t play C-u

# With no input the clock goes on.
wait_for 'clock 00 : 02'
first=$(clock)
wait_for 'clock 00 : 0[4-9]'

# A checkpoint: its coins reach the status line.
tm send-keys -t play 'enter checkpoint1' Enter
wait_for '\| coins 10 \| cups 1 \|'

# Paused, the clock stands still.
tm send-keys -t play 'pause' Enter
wait_for '^paused at frame' 0
held=$(clock)
sleep 1.5
[[ $(clock) == "$held" ]] || die "the clock went on while paused: $held, then $(clock)"
tm send-keys -t play 'step 30' Enter
wait_for '^> step 30$' 0
tm send-keys -t play 'resume' Enter
wait_for '^running from frame' 0

# The Up arrow brings back the last line (then it is wiped, not run).
tm send-keys -t play Up
wait_for '^> resume$' 1
tm send-keys -t play C-u 'expect label hudCoins "x10"' Enter
wait_for '^ok$' 0
tm send-keys -t play 'quit' Enter
wait_for '^[0-9]+ passed, 0 failed$' 0
[[ $first != "" ]] || die "no clock was shown"

# The transcript: the typed lines as shown at the prompt, the game's lines, the summary; no
# terminal control bytes, no status line, and the same trace as the screen from its start on.
shown=$work/shown-here.txt
for line in '> click playButton' '> enter checkpoint1' '> expect label hudCoins "x10"' 'ok' '> quit'; do
  grep -Fqx -- "$line" "$shown" || die "the transcript lacks '$line': $(cat "$shown")"
done
grep -Eq '^Played .* coins, best checkpoint 1\.$' "$shown" || die "the transcript lacks the summary: $(cat "$shown")"
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f]' "$shown"; then die "control bytes in the transcript"; fi
if grep -q 'lives 3 | coins' "$shown"; then die "the status line in the transcript"; fi

# The recording, replayed, gives the same trace: scene loads, log and kit lines.
grep -q '^frames [0-9]' "$work/session.hms" || die "no frames in the record: $(cat "$work/session.hms")"
grep -q '^enter checkpoint1$' "$work/session.hms" || die "the record lacks a line: $(cat "$work/session.hms")"
trace() { grep -E '^(\[(info|error|hud|ads|remote|services|web)\]|scene [0-9]+ ")' | grep -v '^\[store\]'; }
screen | trace >"$work/played.trace"
"$game" run --content "$content" --data "$work/replay" "$work/session.hms" >"$work/replayed.out" ||
  die "the replay failed: $(cat "$work/replayed.out")"
trace <"$work/replayed.out" >"$work/replayed.trace"
diff "$work/played.trace" "$work/replayed.trace" >&2 || die "the replay's trace differs from the session's"
trace <"$shown" >"$work/shown.trace"
diff <(tail -n "$(wc -l <"$work/shown.trace")" "$work/played.trace") "$work/shown.trace" >&2 ||
  die "the transcript's trace is not the screen's"
[[ $(wc -l <"$work/played.trace") -gt 5 ]] || die "too short a trace to compare: $(cat "$work/played.trace")"
echo "console: ok"
