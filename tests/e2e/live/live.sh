#!/usr/bin/env bash
# Plays session scripts against a real `hollowmere serve` that this script starts on
# 127.0.0.1 and always stops, whatever happens, within a bounded time.
#
#   live.sh HOLLOWMERE CONTENT SERVER_DIR WORK SCENARIO
#
# WORK is emptied first. SCENARIO is a bash file, sourced with these steps at hand
# (paths it names are relative to its own folder, data folders to WORK):
#   serve [DIR] [-- SERVE_ARGS...]  start the server on DIR (default: a copy of SERVER_DIR made
#                                   once in WORK/server, so a scenario may edit it); BASE, PORT
#                                   and SERVED are then set. A later serve keeps the port, so a
#                                   game still running finds the server again
#   stop_server / kill_server       SIGTERM and wait for it to end / SIGKILL at once
#   served FILE                     FILE replaces the served config.json (read on each request)
#   switch KEY VALUE                sets a top-level KEY (on a line of its own, as the shipped
#                                   config.json has them) of the served config.json to VALUE
#   game DATA SCRIPT...             `hollowmere run` of the scripts on data folder WORK/DATA,
#                                   with --remote BASE; every line must hold (exit 0)
#   play DATA SCRIPT                the script through `hollowmere play`, one line at a time; a
#                                   line `#live: STEP ARGS...` runs that step once every line
#                                   before it is done (the game keeps running meanwhile)
#   expect_exit N                   the next game or play must end with exit code N instead
#   expect_output REGEX             the last game or play printed a line matching REGEX
#   expect_no_output REGEX          ... and none matching this one
#   expect_server_log REGEX         the server printed a line matching REGEX (any run so far)
#   expect_png FILE                 WORK/FILE exists and holds PNG bytes
#   expect_absent FILE              WORK/FILE does not exist
# GAME_ARGS (an array) is added to every game's command line, after --remote.
# LIVE_LIMIT (seconds, default 120) bounds the whole scenario.
set -uo pipefail

HM=$1 CONTENT=$2 SERVER_DIR=$3 WORK=$4 SCENARIO=$5
HERE=$(cd "$(dirname "$SCENARIO")" && pwd)
LIVE_LIMIT=${LIVE_LIMIT:-120}
START=$SECONDS
SERVER_PID="" PORT=0 BASE="" SERVED="" RUNS=0 SERVERS=0 WANT_EXIT=0 LAST_OUT=""
GAME_ARGS=()

die() {
  echo "live: $*" >&2
  exit 1
}
left() { echo $((LIVE_LIMIT - (SECONDS - START))); }
check_time() { (($(left) > 0)) || die "the scenario took longer than ${LIVE_LIMIT} s"; }

stop_server() {
  [[ -n $SERVER_PID ]] || return 0
  kill -TERM "$SERVER_PID" 2>/dev/null
  # Bounded: a server that does not stop within 10 s is killed.
  for _ in $(seq 200); do
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$SERVER_PID" 2>/dev/null
  wait "$SERVER_PID" 2>/dev/null
  SERVER_PID=""
}
kill_server() {
  [[ -n $SERVER_PID ]] || return 0
  kill -KILL "$SERVER_PID" 2>/dev/null
  wait "$SERVER_PID" 2>/dev/null
  SERVER_PID=""
}
cleanup() {
  stop_server
  [[ -n ${PLAY_PID:-} ]] && kill -KILL "$PLAY_PID" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 1' INT TERM

rm -rf "$WORK" && mkdir -p "$WORK" || die "cannot make $WORK"

serve() {
  local dir="" extra=()
  if [[ ${1:-} && $1 != -- ]]; then dir=$1; shift; fi
  [[ ${1:-} == -- ]] && { shift; extra=("$@"); }
  if [[ -z $dir ]]; then
    dir=$WORK/server
    [[ -d $dir ]] || cp -R "$SERVER_DIR" "$dir" || die "cannot copy $SERVER_DIR"
  else
    dir=$(in_here "$dir")
  fi
  [[ -z $SERVER_PID ]] || die "serve: the server is already running"
  SERVED=$dir
  local log attempt
  # A restart on the same port may find it still held for a moment: a few bounded tries.
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    SERVERS=$((SERVERS + 1))
    log=$WORK/server$SERVERS.log
    "$HM" serve "$dir" --port "$PORT" --stop-after "$(left)" "${extra[@]}" >"$log" 2>&1 &
    SERVER_PID=$!
    for _ in $(seq 400); do
      grep -q '^serving ' "$log" && break
      kill -0 "$SERVER_PID" 2>/dev/null || break
      sleep 0.05
    done
    grep -q '^serving ' "$log" && break
    wait "$SERVER_PID" 2>/dev/null
    SERVER_PID=""
    ((PORT != 0)) || break
    sleep 0.5
  done
  [[ -n $SERVER_PID ]] || { cat "$log" >&2; die "the server did not start (attempt $attempt)"; }
  BASE=$(sed -n 's/^serving .* at \(https\{0,1\}:\/\/[^ ]*\)$/\1/p' "$log" | head -n 1)
  PORT=${BASE##*:}
  [[ $PORT =~ ^[0-9]+$ ]] || die "no port in the server's first line"
  echo "live: serving $dir at $BASE"
}

served() {
  [[ -n $SERVED ]] || die "served: nothing is served yet"
  cp "$(in_here "$1")" "$SERVED/config.json.tmp" && mv "$SERVED/config.json.tmp" "$SERVED/config.json" ||
    die "served: cannot put $1 in place"
}

switch() {
  [[ -n $SERVED ]] || die "switch: nothing is served yet"
  local file=$SERVED/config.json
  grep -Eq "^[[:space:]]*\"$1\": " "$file" || die "switch: no line for \"$1\" in $file"
  # Written whole and renamed, so a request never reads half a file.
  sed -E "s|^([[:space:]]*\"$1\": )[^,]*(,?)[[:space:]]*$|\1$2\2|" "$file" >"$file.tmp" && mv "$file.tmp" "$file" ||
    die "switch: cannot write $file"
}

expect_exit() { WANT_EXIT=$1; }

finish_run() {  # name exit-code output-file
  local name=$1 code=$2 out=$3
  LAST_OUT=$out
  if ((code != WANT_EXIT)); then
    die "$name ended with exit code $code, not $WANT_EXIT"
  fi
  WANT_EXIT=0
  echo "live: $name passed (exit $code)"
}

in_here() { if [[ $1 == /* ]]; then echo "$1"; else echo "$HERE/$1"; fi; }

remote_args() {
  if [[ -n $BASE ]]; then printf '%s\n' --remote "$BASE"; fi
}

game() {
  local data=$1
  shift
  check_time
  RUNS=$((RUNS + 1))
  local out=$WORK/run$RUNS.out scripts=() s
  for s in "$@"; do scripts+=("$(in_here "$s")"); done
  local remote=()
  mapfile -t remote < <(remote_args)
  timeout -k 5 "$(left)" "$HM" run --content "$CONTENT" --data "$WORK/$data" "${remote[@]}" "${GAME_ARGS[@]}" \
    "${scripts[@]}" >"$out" 2>&1
  local code=$?
  cat "$out"
  finish_run "run $*" "$code" "$out"
}

play() {
  local data=$1 script
  script=$(in_here "$2")
  check_time
  RUNS=$((RUNS + 1))
  local out=$WORK/run$RUNS.out fifo=$WORK/run$RUNS.in
  local remote=()
  mapfile -t remote < <(remote_args)
  mkfifo "$fifo" || die "cannot make $fifo"
  timeout -k 5 "$(left)" "$HM" play --content "$CONTENT" --data "$WORK/$data" "${remote[@]}" "${GAME_ARGS[@]}" \
    <"$fifo" >"$out" 2>&1 &
  PLAY_PID=$!
  local feed
  exec {feed}>"$fifo"
  local line number=0
  while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    if [[ $line =~ ^#live:[[:space:]]*(.*)$ ]]; then
      # `help` in its place keeps the game's line numbers those of the script, and its
      # last line tells that every line before it is done.
      local before
      before=$(grep -c '^  quit$' "$out")
      printf 'help\n' >&"$feed"
      while (($(grep -c '^  quit$' "$out") == before)); do
        kill -0 "$PLAY_PID" 2>/dev/null || { cat "$out" >&2; die "$2:$number: the game ended early"; }
        check_time
        sleep 0.02
      done
      local step
      read -r -a step <<<"${BASH_REMATCH[1]}"
      echo "live: $2:$number: ${step[*]}"
      "${step[@]}"
    else
      printf '%s\n' "$line" >&"$feed"
    fi
  done <"$script"
  printf 'quit\n' >&"$feed"
  exec {feed}>&-
  wait "$PLAY_PID"
  local code=$?
  PLAY_PID=""
  cat "$out"
  finish_run "play $2" "$code" "$out"
}

expect_output() {
  grep -Eq -- "$1" "$LAST_OUT" || die "no line of the last run matches: $1"
}
expect_no_output() {
  ! grep -Eq -- "$1" "$LAST_OUT" || die "a line of the last run matches: $1"
}
expect_server_log() {
  cat "$WORK"/server*.log 2>/dev/null | grep -Eq -- "$1" || die "no server line matches: $1"
}
expect_png() {
  local f=$WORK/$1
  [[ -f $f ]] || die "no file $1"
  [[ $(head -c 8 "$f" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || die "$1 does not hold PNG bytes"
}
expect_absent() {
  [[ ! -e $WORK/$1 ]] || die "$1 exists"
}

cd "$WORK" || die "cannot enter $WORK"
# shellcheck source=/dev/null
source "$SCENARIO"
echo "live: $(basename "$SCENARIO") passed"
