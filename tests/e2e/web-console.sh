#!/usr/bin/env bash
# `play --web` in a real terminal (tmux): the console works beside the page, and SIGTERM or
# Ctrl-C twice ends the game cleanly: exit 0, the console's history and the --record file
# written, the terminal as it was found. Every wait is bounded; the tmux server has a socket
# of its own and is killed at the end.
# Usage: web-console.sh HOLLOWMERE CONTENT WORKDIR
set -euo pipefail
game=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
socket="hm-web-console-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null || true' EXIT
case_=""
screen() { tm capture-pane -p -J -S - -t "$case_"; }
die() {
  echo "web-console, $case_: $*" >&2
  screen 2>/dev/null | tail -n 30 | cut -c 1-300 >&2 || true
  [[ -s $work/$case_/stderr ]] && head -c 4000 "$work/$case_/stderr" >&2
  exit 1
}
wait_for() {
  for _ in $(seq 200); do
    screen | grep -Eq -- "$1" && return 0
    sleep 0.1
  done
  die "waited in vain for /$1/"
}
start() {
  case_=$1
  local dir=$work/$1
  mkdir -p "$dir/data"
  tm -f /dev/null new-session -d -s "$case_" -x 120 -y 30 \
    "stty -g >$dir/stty.before; sh -c 'echo \$\$ >$dir/pid; exec $game play --content $content --data $dir/data --web 0 --record $dir/played.hms 2>$dir/stderr'; \
     echo \$? >$dir/exit; stty -g >$dir/stty.after; sleep 60"
  wait_for 'the game is shown at http://127\.0\.0\.1:[0-9]+/'
  wait_for '^MainMenu \| lives'
  tm send-keys -t "$case_" 'look' Enter
  wait_for 'more active objects'
}
ended() {
  local dir=$work/$case_
  for _ in $(seq 200); do [[ -f $dir/stty.after ]] && break; sleep 0.1; done
  [[ -f $dir/exit ]] || die "the game did not end"
  [[ $(cat "$dir/exit") == 0 ]] || die "the game exited $(cat "$dir/exit")"
  [[ -s $dir/stderr ]] && die "the game wrote to its error stream"
  cmp -s "$dir/stty.before" "$dir/stty.after" || die "the terminal was left changed"
  screen | grep -Eq '^[0-9]+ passed, [0-9]+ failed$' || die "no closing summary"
  grep -qx 'look' "$dir/data/console-history" || die "the history was not kept"
  grep -qx 'look' "$dir/played.hms" || die "the record does not hold the line"
}

start term
kill -TERM "$(cat "$work/term/pid")"
ended

start interrupt
tm send-keys -t interrupt C-c
wait_for 'Ctrl-C again'
tm send-keys -t interrupt C-c
ended
echo "web-console: SIGTERM and Ctrl-C end play --web cleanly"
