# Session scripts against a real `hollowmere serve` (tests/e2e/live/live.sh).
# hm_live(NAME SCENARIO [SERVER dir] [LIMIT seconds]): SCENARIO relative to the calling
# folder; SERVER defaults to the shipped content/server, copied before use.
set(HM_LIVE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(hm_live name scenario)
  cmake_parse_arguments(L "" "SERVER;LIMIT" "" ${ARGN})
  if(NOT L_SERVER)
    set(L_SERVER ${PROJECT_SOURCE_DIR}/content/server)
  endif()
  if(NOT L_LIMIT)
    set(L_LIMIT 120)
  endif()
  if(NOT IS_ABSOLUTE ${scenario})
    set(scenario ${CMAKE_CURRENT_SOURCE_DIR}/${scenario})
  endif()
  add_test(NAME e2e.live.${name}
           COMMAND bash ${HM_LIVE_DIR}/live.sh $<TARGET_FILE:hollowmere> ${PROJECT_SOURCE_DIR}/content ${L_SERVER}
                   ${CMAKE_CURRENT_BINARY_DIR}/live/${name} ${scenario})
  math(EXPR timeout "${L_LIMIT} + 30")
  set_tests_properties(e2e.live.${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "LIVE_LIMIT=${L_LIMIT}")
endfunction()

hm_live(catalogue live/catalogue.sh)
hm_live(switch_flip live/switch-flip.sh)
hm_live(tls live/tls.sh)
