# The leaderboard against a real server, two players on two data folders: a
# checkpoint raises "Cups", the next tap posts it and the screen shows it with its
# rank; each keeps their own best; a lower best never replaces a higher one; the
# server killed mid-session and started again loses no stored score.
# How many lines of the last run match.
count() { grep -Ec -- "$1" "$LAST_OUT"; }

serve
game phone reach2.hms tap.hms
# Posted by the menu's start and by the tap.
(($(count '^\[services\] submit 2 to "BestScore"$') == 2)) || die "the tap did not post the best"
expect_output '^\[services\] signed in as "Player 1"$'
expect_output '^\[services\] submit 2 to "BestScore": ok, best 2, rank 1$'
expect_output '^  leaderboardsScreen: leaderboards BestScore: 1\. "Player 1" 2; you: best 2, rank 1$'
expect_server_log '^POST /v1/services/scores 200$'

game tablet reach3.hms tap.hms
expect_output '^\[services\] signed in as "Player 2"$'
expect_output '^  leaderboardsScreen: leaderboards BestScore: 1\. "Player 2" 3, 2\. "Player 1" 2; you: best 3, rank 1$'

# The phone's saved best lowered by hand: the server keeps the higher one, and the
# phone, signed in already, asks for no new sign-in.
"$HM" save --data phone set Cups 1 >/dev/null || die "cannot lower the phone's best"
game phone tap.hms
expect_no_output 'sign-in requested'
expect_output '^\[services\] signed in already as "Player 1"$'
expect_output '^\[services\] submit 1 to "BestScore": ok, best 2, rank 2$'
expect_output '^  leaderboardsScreen: leaderboards BestScore: 1\. "Player 2" 3, 2\. "Player 1" 2; you: best 2, rank 2$'

play phone killed.hms
expect_output '^\[services\] submit 4 to "BestScore": ok, best 4, rank 1$'
expect_output '^  leaderboardsScreen: leaderboards BestScore: 1\. "Player 1" 4, 2\. "Player 2" 3; you: best 4, rank 1$'
expect_output '^\[services\] submit 4 to "BestScore" failed: no answer from the service$'
expect_output '^  leaderboardsScreen: leaderboards unavailable: no answer from the service$'
expect_output '^[0-9]+ passed, 0 failed$'

# The other player's look after the restart: the phone's 4, answered just before the
# kill, is still there (the phone posted nothing since).
game tablet tap.hms
expect_output '^  leaderboardsScreen: leaderboards BestScore: 1\. "Player 1" 4, 2\. "Player 2" 3; you: best 3, rank 2$'
