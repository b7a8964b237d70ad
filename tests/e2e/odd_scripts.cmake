# Scripts a hostile tester would write: values nested past any need, a byte-order
# mark, time asked for at a frame rate no clock can keep. Made at configure time.
set(HM_ODD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/odd-scripts)
file(REMOVE_RECURSE ${HM_ODD_SCRIPTS})

# Deep enough to overflow the stack wherever a value is copied or compared level by level.
string(REPEAT "[" 300000 open)
string(REPEAT "]" 300000 close)
file(WRITE ${HM_ODD_SCRIPTS}/deep.hms "call ledger MyConsumableManager.AddCoins ${open}${close}\n")
string(REPEAT "[" 200 open)
string(REPEAT "]" 200 close)
file(WRITE ${HM_ODD_SCRIPTS}/deep-enough.hms "expect field coinsLabel TextLabel.text ${open}${close}\n")
hm_e2e(run_deep_json_value EXIT 2 ARGS run --content ${HM_TINY} ${HM_ODD_SCRIPTS}/deep.hms MAX_OUTPUT 400
       MATCH "deep\\.hms:1: a JSON value nested more than 200 levels deep\n" NO_MATCH "passed")
hm_e2e(run_deep_json_value_at_the_limit EXIT 1 ARGS run --content ${HM_TINY} ${HM_ODD_SCRIPTS}/deep-enough.hms
       MATCH "failed: found \"x0\"\n")

string(ASCII 239 187 191 bom)
file(WRITE ${HM_ODD_SCRIPTS}/bom.hms "${bom}expect label coinsLabel \"x0\"\n")
hm_e2e(run_byte_order_mark EXIT 0 ARGS run --content ${HM_TINY} ${HM_ODD_SCRIPTS}/bom.hms
       MATCH "\n1 passed, 0 failed\n$")

# A frame rate of the highest int, then a second: refused at once rather than run
# for hours; at 30 fps the same line runs its 30 frames.
file(WRITE ${HM_ODD_SCRIPTS}/fast-clock.hms [=[
call musicSelect MyMusicSelect.SetFPScounter 2147483647
seconds 1
expect fps 2147483647
call musicSelect MyMusicSelect.SetFPScounter 30
seconds 1
expect fps 30
]=])
hm_e2e(run_seconds_at_a_huge_frame_rate EXIT 1 ARGS run --content ${HM_CONTENT} ${HM_ODD_SCRIPTS}/fast-clock.hms
       MATCH "fast-clock\\.hms:2: seconds 1 failed: 1\\.0 s would take 2147483647 frames at 2147483647 fps; a line runs at most 10000000 frames\n"
             "\n2 passed, 1 failed\n$")
set_tests_properties(e2e.run_seconds_at_a_huge_frame_rate PROPERTIES TIMEOUT 60)
