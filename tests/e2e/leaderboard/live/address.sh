# The leaderboard's server is the remote configuration's: content/remote.json's
# address when no --remote is given, and --remote "" plays offline.
serve
cp -R "$CONTENT" content || die "cannot copy the content"
sed -i "s|\"address\": \"[^\"]*\"|\"address\": \"$BASE\"|" content/remote.json
grep -q "$BASE" content/remote.json || die "remote.json has no address line"

"$HM" run --content content --data phone "$HERE/reach2.hms" "$HERE/tap.hms" >phone.out 2>&1 ||
  { cat phone.out; die "the game on the content's address failed"; }
LAST_OUT=phone.out
expect_output '^\[services\] signed in as "Player 1"$'
expect_output '^  leaderboardsScreen: leaderboards BestScore: 1\. "Player 1" 2; you: best 2, rank 1$'

"$HM" run --content content --data tablet --remote "" "$HERE/offline.hms" >tablet.out 2>&1 ||
  { cat tablet.out; die "the offline game failed"; }
LAST_OUT=tablet.out
expect_output '^\[services\] sign-in failed: offline$'
expect_output '^\[services\] submit 0 to "BestScore" failed: offline$'
expect_no_output '\[web\] POST .*/v1/services/'
