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

stop_server
game phone offline.hms
expect_output '^\[remote\] fetch -> origin 1'
expect_no_output 'new ser'
expect_no_output '\[web\] GET '
