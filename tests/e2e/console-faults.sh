#!/usr/bin/env bash
# What went wrong in a real terminal (tmux) once, each in a session of its own: completion
# after a very long line, typed non-ASCII, a narrow window and Ctrl-L, Ctrl-C, the game's
# lines sent to a file, and a fatal signal, which must leave the terminal as it was found.
# Every wait is bounded; the tmux server has a socket of its own and is killed at the end.
# Usage: console-faults.sh HOLLOWMERE CONTENT WORKDIR
set -euo pipefail
game=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
socket="hm-faults-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null || true' EXIT
case_=""
screen() { tm capture-pane -p -J -S - -t "$case_"; }
bottom() { screen | sed '/^$/d' | tail -n "${1:-2}"; }
die() {
  echo "console-faults, $case_: $*" >&2
  echo "--- screen:" >&2
  screen 2>/dev/null | tail -n 40 | cut -c 1-300 >&2 || true
  [[ -s $work/$case_/stderr ]] && { echo "--- error stream:" >&2; head -c 8000 "$work/$case_/stderr" >&2; }
  exit 1
}
# Waits (at most 20 s) until the last N lines of the screen (0: all of it) match.
wait_for() {
  for _ in $(seq 200); do
    if [[ ${2:-2} == 0 ]]; then screen; else bottom "${2:-2}"; fi | grep -Eq -- "$1" && return 0
    sleep 0.1
  done
  die "waited in vain for /$1/"
}
# Starts the game in a new session; $work/NAME/ holds its data, stderr, exit code and the
# terminal's settings before and after. Extra words go to the shell line after `play ...`.
start() {
  case_=$1
  local dir=$work/$1 cols=${2:-120} redirect=${3:-}
  mkdir -p "$dir/data"
  tm -f /dev/null new-session -d -s "$case_" -x "$cols" -y 30 \
    "stty -g >$dir/stty.before; sh -c 'echo \$\$ >$dir/pid; exec $game play --content $content --data $dir/data $redirect 2>$dir/stderr'; \
     echo \$? >$dir/exit; stty -g >$dir/stty.after; sleep 60"
  tm set-option -t "$case_" history-limit 50000 >/dev/null
  [[ -n $redirect ]] || wait_for '^MainMenu \| lives'
}
# Waits for the game to end; checks the exit code, the error stream and the terminal.
ended() {
  local dir=$work/$case_
  for _ in $(seq 200); do [[ -f $dir/stty.after ]] && break; sleep 0.1; done
  [[ -f $dir/exit ]] || die "the game did not end"
  # "fault": killed by the signal, or ended by a sanitizer's report of it.
  if [[ ${1:-0} == fault ]]; then [[ $(cat "$dir/exit") != 0 ]] || die "the game exited 0 after a fatal signal"
  else [[ $(cat "$dir/exit") == "${1:-0}" ]] || die "the game exited $(cat "$dir/exit"), not ${1:-0}"; fi
  if [[ ${2:-} != errors ]]; then [[ -s $dir/stderr ]] && die "the game wrote to its error stream"; fi
  cmp -s "$dir/stty.before" "$dir/stty.after" ||
    die "the terminal was left changed: $(cat "$dir/stty.before") then $(cat "$dir/stty.after")"
  return 0
}

# Completion after a 5,000-character line: the word completes and the game goes on.
start long
tm send-keys -t long -l "$(head -c 5000 /dev/zero | tr '\0' y)"
tm send-keys -t long Enter
wait_for "unknown verb 'yyyy" 0
tm send-keys -t long 'cl' Tab Tab
wait_for '^> click $' 1
tm send-keys -t long C-u 'call ledger MyConsumableManager.Add' Tab Tab
wait_for 'MyConsumableManager\.AddCoins +MyConsumableManager\.AddLifes' 0
# The list stands whole above the status line and the line being typed, without a question.
bottom 3 | head -n 1 | grep -Eq 'MyConsumableManager\.AddCoins' || die "the status line is not under the list"
bottom 2 | head -n 1 | grep -Eq '^MainMenu \| lives' || die "no status line under the list"
bottom 1 | grep -Eqx '> call ledger MyConsumableManager\.Add' || die "the typed line did not stay"
tm send-keys -t long C-u 'look ' Tab Tab
wait_for '^> look $' 1
screen | tail -n 8 | grep -q -- '--picture' && screen | tail -n 8 | grep -q 'volumes' || die "the list is not whole"
if screen | grep -q 'possibilities'; then die "a question about the list"; fi
tm send-keys -t long C-u quit Enter
ended 1

# Typed non-ASCII reaches the line whole.
start utf8
tm send-keys -t utf8 -l 'click café'
tm send-keys -t utf8 Enter
wait_for "no object with id 'café'" 0
tm send-keys -t utf8 quit Enter
ended 1

# At 50 columns the status line keeps the clock and goes on updating; Ctrl-L keeps it.
start narrow 50
tm send-keys -t narrow 'click playButton' Enter
wait_for '^Level1 \|.*\| clock 00 : 0[0-9]$'
first=$(bottom 2 | head -n 1)
wait_for "clock 00 : 0[0-9]\$" 2
for _ in $(seq 50); do [[ $(bottom 2 | head -n 1) != "$first" ]] && break; sleep 0.1; done
[[ $(bottom 2 | head -n 1) != "$first" ]] || die "the status line stopped at '$first'"
tm send-keys -t narrow C-l
sleep 0.3
wait_for '^Level1 \|.*clock 00 : [0-9]+$' 2
tm send-keys -t narrow 'pause' Enter
wait_for 'paused' 2
tm send-keys -t narrow quit Enter
ended

# Ctrl-C clears the line being typed; twice on an empty line it ends the game, with the
# summary, and the history kept.
start interrupt
tm send-keys -t interrupt 'look' Enter
wait_for '^> look$' 0
tm send-keys -t interrupt 'click shopButton'
wait_for '^> click shopButton$' 1
tm send-keys -t interrupt C-c
wait_for '^> $' 1
sleep 0.5
screen | grep -q 'shopPanel' && die "the cleared line was carried out"
tm send-keys -t interrupt 'status' Enter
wait_for '^> status$' 0
tm send-keys -t interrupt C-c
wait_for 'Ctrl-C again' 0
tm send-keys -t interrupt C-c
ended
screen | grep -Eq '^Played [0-9]+ s: 0 coins, best checkpoint none yet\.$' || die "no summary"
grep -q '^look$' "$work/interrupt/data/console-history" || die "the history was not kept"

# A session that starts from a kept history and ends with quit holds no memory at the end
# (a sanitizer build would say so on the error stream and exit 1).
mkdir -p "$work/again/data" && cp "$work/interrupt/data/console-history" "$work/again/data/"
start again
tm send-keys -t again Up
wait_for '^> status$' 1
tm send-keys -t again C-u quit Enter
ended

# The game's lines to a file: the line editor still reads the terminal.
start tofile 120 ">$work/tofile/out.txt"
wait_for '^MainMenu \| lives'
tm send-keys -t tofile 'look' Enter
tm send-keys -t tofile 'quit' Enter
ended
grep -q '^> look$' "$work/tofile/out.txt" || die "the typed line is not in the output: $(head -c 2000 "$work/tofile/out.txt")"
grep -q '^    playButton (Play): button$' "$work/tofile/out.txt" || die "look's answer, with display names, is not in the output"
grep -Eq '^[0-9]+ passed, 0 failed$' "$work/tofile/out.txt" || die "no closing line in the output"

# A fatal signal: the terminal is put back before the game dies of it.
start fatal
tm send-keys -t fatal 'click play'
sleep 0.3
kill -SEGV "$(cat "$work/fatal/pid")"
ended fault errors
echo "console-faults: ok"
