# The physics module is looked for in lib/ beside the program's folder, wherever the program
# is started from: a copy of the program with no module there says so in one error line and
# plays on without moving bodies; with the module beside it, the same script passes.
#   PROGRAM  the built hollowmere
#   MODULE   the built physics module
#   CONTENT, SCRIPT  a level whose script needs moving bodies
#   WORK     a folder of the build tree for the copy
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin" "${WORK}/lib")
# A hard link where it can be one: the program is large.
file(CREATE_LINK "${PROGRAM}" "${WORK}/bin/hollowmere" COPY_ON_ERROR)

execute_process(COMMAND "${WORK}/bin/hollowmere" run --content "${CONTENT}" "${SCRIPT}"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
message("--- without the module\n${output}")
if(NOT code STREQUAL "1")
  message(FATAL_ERROR "exit code ${code} without the module, wanted 1 (the script's checks fail)")
endif()
# The game's log, in the trace: one line, when the level makes its world.
string(REGEX MATCHALL "\n\\[error\\] physics: the physics module cannot be loaded: [^\n;]*hollowmere-physics\\.so"
       lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${count} lines saying the module cannot be loaded, wanted 1")
endif()

file(CREATE_LINK "${MODULE}" "${WORK}/lib/hollowmere-physics.so" SYMBOLIC)
execute_process(COMMAND "${WORK}/bin/hollowmere" run --content "${CONTENT}" "${SCRIPT}"
                WORKING_DIRECTORY / RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
message("--- with the module\n${output}")
if(NOT code STREQUAL "0" OR output MATCHES "physics module" OR NOT output MATCHES " 0 failed\n$")
  message(FATAL_ERROR "exit code ${code} with the module beside the copy, wanted 0 and every check passed")
endif()
file(REMOVE_RECURSE "${WORK}")
