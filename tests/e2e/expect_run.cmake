# Runs one command and checks its exit code and output, for CTest (cmake -P).
#   ARGS     the command and its arguments, joined with "^^"
#   EXIT     the exit code it must return
#   MATCH    regexes, joined with "^^", that stdout and stderr together must each match
#   NO_MATCH regexes that they must not match
#   INPUT    a file given as standard input
#   CLEAN    a folder removed before the run
#   TWICE    run again and require the same output (a deterministic trace)
string(REPLACE "^^" ";" args "${ARGS}")
if(CLEAN)
  file(REMOVE_RECURSE "${CLEAN}")
endif()

function(run_once out_var)
  if(INPUT)
    execute_process(COMMAND ${args} INPUT_FILE "${INPUT}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  else()
    execute_process(COMMAND ${args} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  if(NOT "${code}" STREQUAL "${EXIT}")
    message(FATAL_ERROR "exit code ${code}, wanted ${EXIT}\n--- stdout\n${out}--- stderr\n${err}")
  endif()
  set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

run_once(output)
message("${output}")
if(MATCH)
  string(REPLACE "^^" ";" patterns "${MATCH}")
  foreach(p IN LISTS patterns)
    if(NOT output MATCHES "${p}")
      message(FATAL_ERROR "output does not match: ${p}")
    endif()
  endforeach()
endif()
if(NO_MATCH)
  string(REPLACE "^^" ";" patterns "${NO_MATCH}")
  foreach(p IN LISTS patterns)
    if(output MATCHES "${p}")
      message(FATAL_ERROR "output matches what it must not: ${p}")
    endif()
  endforeach()
endif()
if(TWICE)
  run_once(again)
  if(NOT again STREQUAL output)
    message(FATAL_ERROR "a second run printed another trace:\n${again}")
  endif()
endif()
