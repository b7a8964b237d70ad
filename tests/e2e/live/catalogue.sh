# Switches on, then the server gone: the catalogue and its icon files, then an offline start.
serve
game phone catalogue.hms
expect_output '^\[remote\] fetch -> origin 2$'
expect_output '^\[remote\] fetch \(older\) -> origin 2$'
expect_output '^  moreGames: catalogue of 3 games, more games on$'
expect_output '^  remoteSwitches: remote switches: more games on, catalogue handed on, catalogue of 3 games, panel switch on$'
expect_output '^opened "https://games\.example\.invalid/tidebreak"$'
expect_output '^opened "https://games\.example\.invalid/ashen-crown"$'
for i in 0 1 2; do expect_png "phone/ Icon$i.jpg"; done
expect_absent "phone/ Icon3.jpg"
expect_server_log '^GET /icons/ashen-crown\.png 200$'
expect_server_log '^POST /v1/config 200$'

# A real opener asked for on the command line: each page reaches it as one argument
# after --, never through a shell.
# One write per start, so two openers running at once cannot mix their lines.
printf '#!/bin/sh\nline=$(printf "%%s|" "$@")\nprintf "%%s\\n" "$line" >>"%s/opened.txt"\n' "$WORK" >"$WORK/open-page"
chmod +x "$WORK/open-page"
GAME_ARGS=(--open-with "$WORK/open-page")
game tablet catalogue.hms
GAME_ARGS=()
for _ in $(seq 200); do
  [[ -f $WORK/opened.txt && $(wc -l <"$WORK/opened.txt") -ge 2 ]] && break
  sleep 0.05
done
[[ $(sort "$WORK/opened.txt") == $'--|https://games.example.invalid/ashen-crown|\n--|https://games.example.invalid/tidebreak|' ]] ||
  die "the opener was started with: $(cat "$WORK/opened.txt" 2>/dev/null)"

stop_server
game phone offline.hms
expect_output '^\[remote\] fetch -> origin 1'
expect_no_output 'new ser'
expect_no_output '\[web\] GET '
