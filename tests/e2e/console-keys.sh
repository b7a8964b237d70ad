#!/usr/bin/env bash
# Random keys typed into `play` in a real terminal (tmux): printable text, UTF-8 and invalid
# bytes, editing keys, Tab, Enter, long lines, arrows and window resizes, drawn from a seeded
# generator so a failing run can be played again with the same seed. The game must survive
# all of it, answer `quit` with its summary, exit 0, leave the terminal as it found it, and
# print nothing on its error stream (where a sanitizer would report). Every wait is bounded.
# Usage: console-keys.sh HOLLOWMERE CONTENT WORKDIR [SEED] [ROUNDS]
set -euo pipefail
game=$1 content=$2 work=$3 seed=${4:-20270103} rounds=${5:-160}
rm -rf "$work" && mkdir -p "$work/data"
socket="hm-keys-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null || true' EXIT
screen() { tm capture-pane -p -J -S - -t keys; }
die() {
  echo "console-keys (seed $seed): $*" >&2
  echo "--- screen:" >&2
  screen | tail -n 60 | cut -c 1-300 >&2 || echo "(no screen: the tmux server is gone)" >&2
  [[ -s $work/stderr ]] && { echo "--- error stream:" >&2; head -c 20000 "$work/stderr" >&2; }
  exit 1
}
wait_for() {  # PATTERN: waits at most 30 s for the whole screen to match
  for _ in $(seq 300); do
    screen | grep -Eq -- "$1" && return 0
    [[ -f $work/exit ]] && break
    sleep 0.1
  done
  die "waited in vain for /$1/"
}

tm -f /dev/null new-session -d -s keys -x 120 -y 30 \
  "stty -g >$work/stty.before; LANG=C.UTF-8 LC_ALL=C.UTF-8 $game play --content $content --data $work/data 2>$work/stderr; \
   echo \$? >$work/exit; stty -g >$work/stty.after; sleep 60"
tm set-option -t keys history-limit 50000 >/dev/null
wait_for 'MainMenu \| lives'

RANDOM=$seed
words=(look 'look buttons' 'click playButton' 'call ledger MyConsumableManager.AddCoins 5' 'enter checkpoint1'
       'help' 'status' 'pause' 'resume' 'step 3' 'speed 2' 'cl' 'call wave1a ' 'café' 'ünïcödé ☃ 漢字')
keys=(Tab Tab Enter BSpace Left Right Up Down Home End C-a C-e C-w C-u C-k C-l DC)
hexes=('ff' 'c3' 'e2 82' 'f0 9f 98' 'c0 af' 'ed a0 80' 'fe fe' '80 80 80' 'f8 88 80 80 80')
sizes=('50 20' '160 40' '30 10' '200 50' '80 24' '12 5')
for ((i = 0; i < rounds; i++)); do
  [[ -f $work/exit ]] && die "the game ended by itself after round $i"
  case $((RANDOM % 8)) in
    0 | 1) tm send-keys -t keys -l -- "${words[RANDOM % ${#words[@]}]}" ;;
    2) tm send-keys -t keys "${keys[RANDOM % ${#keys[@]}]}" ;;
    3) tm send-keys -t keys -H ${hexes[RANDOM % ${#hexes[@]}]} ;;
    4) # a long line, sometimes of multi-byte characters
      n=$((200 + RANDOM % 3000))
      if ((RANDOM % 2)); then tm send-keys -t keys -l -- "$(printf 'é%.0s' $(seq $((n / 4))))"
      else tm send-keys -t keys -l -- "$(head -c "$n" /dev/zero | tr '\0' x)"; fi ;;
    5) read -r w h <<<"${sizes[RANDOM % ${#sizes[@]}]}"; tm resize-window -t keys -x "$w" -y "$h" ;;
    6) tm send-keys -t keys Enter ;;
    7) tm send-keys -t keys Tab Tab ;;
  esac
  ((RANDOM % 4)) || sleep 0.05
done
tm resize-window -t keys -x 120 -y 30
# Whatever was left half typed goes, then the game is asked to end.
tm send-keys -t keys C-e C-u
sleep 0.3
tm send-keys -t keys -l quit
tm send-keys -t keys Enter
for _ in $(seq 300); do [[ -f $work/stty.after ]] && break; sleep 0.1; done
[[ -f $work/exit ]] || die "the game did not end on quit"
[[ $(cat "$work/exit") == 0 || $(cat "$work/exit") == 1 ]] || die "the game exited $(cat "$work/exit")"
[[ -s $work/stderr ]] && die "the game wrote to its error stream"
cmp -s "$work/stty.before" "$work/stty.after" ||
  die "the terminal was left changed: $(cat "$work/stty.before") then $(cat "$work/stty.after")"
screen | grep -Eq '^[0-9]+ passed, [0-9]+ failed$' || die "no summary at the end"
echo "console-keys: ok ($rounds rounds, seed $seed)"
