# A switch flipped in the served configuration while the game runs.
serve
switch IsShowMoreGames false
switch isPassedReview2 false
play phone switch-flip.hms
expect_output '^[0-9]+ passed, 0 failed$'
