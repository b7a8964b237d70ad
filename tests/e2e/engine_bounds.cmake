# Content a hostile author would write: object trees deeper than any call stack, and
# time asked for at a time scale no simulation can keep up with.
# A parent chain and a parent cycle of 100,000 objects, written at test time.
set(HM_DEEP ${CMAKE_CURRENT_BINARY_DIR}/deep)
foreach(kind chain cycle)
  add_test(NAME e2e.deep_${kind}_content
           COMMAND ${CMAKE_COMMAND} -DOUT=${HM_DEEP}/${kind} -DKIND=${kind} -DCOUNT=100000 -P ${HM_E2E}/make_deep.cmake)
  set_tests_properties(e2e.deep_${kind}_content PROPERTIES FIXTURES_SETUP hm_deep_${kind})
endforeach()
hm_e2e(deep_chain_check EXIT 0 ARGS check --content ${HM_DEEP}/chain MATCH "no faults")
hm_e2e(deep_chain_run EXIT 0 ARGS run --content ${HM_DEEP}/chain ${HM_E2E}/deep-chain.hms MATCH "\n5 passed, 0 failed\n$")
hm_e2e(deep_cycle_check EXIT 1 ARGS check --content ${HM_DEEP}/cycle
       MATCH "deep\\.json:2: object 'o0', field 'parent': parent cycle of 100000 objects: 'o0' -> 'o1' -> 'o2' -> 'o3' -> 'o4' -> 'o5' -> 'o6' -> 'o7' -> \\.\\.\\. -> 'o0'\n"
             "1 fault")
set_tests_properties(e2e.deep_chain_check e2e.deep_chain_run PROPERTIES FIXTURES_REQUIRED hm_deep_chain TIMEOUT 120)
set_tests_properties(e2e.deep_cycle_check PROPERTIES FIXTURES_REQUIRED hm_deep_cycle TIMEOUT 120)

hm_e2e(catch_up_bounded EXIT 0 ARGS run --content ${HM_CONTENT} ${HM_E2E}/catch-up.hms MATCH "\n2 passed, 0 failed\n$")
set_tests_properties(e2e.catch_up_bounded PROPERTIES TIMEOUT 60)
