# `check` of content whose scene file lies in a folder that may not be searched,
# and of a content folder inside such a folder: each names the reason, not a
# missing file (cmake -P; HOLLOWMERE, TINY, NOBODY (nobody.sh) and WORK given).
# Root searches any folder, so root checks as nobody, from a copy nobody can reach.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as "")
set(scratch "")
if(uid STREQUAL "0")
  execute_process(COMMAND sh "${NOBODY}" "${HOLLOWMERE}" RESULT_VARIABLE got OUTPUT_VARIABLE scratch
                  ERROR_VARIABLE why OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(got STREQUAL "77")
    message("${why}")  # the test's SKIP_REGULAR_EXPRESSION
    return()
  elseif(NOT got STREQUAL "0")
    message(FATAL_ERROR "nobody.sh: exit ${got}: ${why}")
  endif()
  set(HOLLOWMERE "${scratch}/hollowmere")
  set(WORK "${scratch}/work")
  set(as setpriv --reuid=65534 --regid=65534 --clear-groups)
endif()

if(EXISTS "${WORK}")
  file(CHMOD_RECURSE "${WORK}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(REMOVE_RECURSE "${WORK}")
endif()
file(MAKE_DIRECTORY "${WORK}/content/locked" "${WORK}/locked/content")
file(WRITE "${WORK}/content/build.json" "{\"scenes\": [{\"name\": \"Menu\", \"file\": \"locked/menu.json\"}]}\n")
file(COPY_FILE "${TINY}/menu.json" "${WORK}/content/locked/menu.json")
file(COPY_FILE "${TINY}/build.json" "${WORK}/locked/content/build.json")
file(COPY_FILE "${TINY}/menu.json" "${WORK}/locked/content/menu.json")
# Readable, not searchable.
file(CHMOD "${WORK}/content/locked" "${WORK}/locked" PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)

function(expect content code pattern)
  execute_process(COMMAND ${as} ${HOLLOWMERE} check --content "${content}"
                  RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT got STREQUAL code OR NOT "${out}${err}" MATCHES "${pattern}")
    set(failure "check --content ${content}: exit ${got}, wanted ${code} and output matching ${pattern}:\n${out}${err}"
        PARENT_SCOPE)
  endif()
endfunction()

expect("${WORK}/content" 2 "build\\.json:1: field 'file': scene 0: 'locked/menu\\.json' cannot be reached: Permission denied\n")
expect("${WORK}/locked/content" 2 "content folder [^\n]* cannot be reached: Permission denied\n")
file(CHMOD "${WORK}/content/locked" "${WORK}/locked" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(CHMOD "${WORK}/content/locked" "${WORK}/locked" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
if(scratch)
  file(REMOVE_RECURSE "${scratch}")
endif()
if(failure)
  message(FATAL_ERROR "${failure}")
endif()
