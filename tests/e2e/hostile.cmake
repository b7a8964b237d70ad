# Content and scripts a hostile tester would hand the command: far-off syntax
# errors, files that never end or are not files, links out of the content folder.
# Made at configure time under the build folder; only the NUL-byte files are kept
# in the tree, since CMake strings cannot hold a NUL.
set(HM_HOSTILE ${CMAKE_CURRENT_BINARY_DIR}/hostile)
file(REMOVE_RECURSE ${HM_HOSTILE})

# A content folder `name` whose one scene, "Menu", is menu.json holding `text`.
function(hm_hostile_content name text)
  file(WRITE ${HM_HOSTILE}/${name}/build.json "{\"scenes\": [{\"name\": \"Menu\", \"file\": \"menu.json\"}]}\n")
  file(WRITE ${HM_HOSTILE}/${name}/menu.json "${text}")
endfunction()

# Syntax errors tens of thousands of characters in: the message stays short and
# points at the place, whatever comes before it.
string(REPEAT " " 30000 spaces)
hm_hostile_content(far-spaces "{\"name\": \"Menu\", \"objects\": [${spaces}}")
string(ASCII 13 cr)
string(REPEAT "${cr}" 4000 crs)
hm_hostile_content(far-returns "{\"objects\": [${crs}x]}")
string(REPEAT "a" 26000 letters)
string(ASCII 9 tab)
hm_hostile_content(far-tab "{\"name\": \"${letters}${tab}\", \"objects\": []}")

hm_e2e(check_syntax_far_spaces EXIT 1 ARGS check --content ${HM_HOSTILE}/far-spaces MAX_OUTPUT 400
       MATCH "menu\\.json:1: JSON: syntax error while parsing value - unexpected '}'; expected .*\\(column 30030, near \"  +}\"\\)\n")
hm_e2e(check_syntax_far_returns EXIT 1 ARGS check --content ${HM_HOSTILE}/far-returns MAX_OUTPUT 400
       MATCH "menu\\.json:1: JSON: syntax error while parsing value - invalid literal.*\\(column 4014, near \"")
hm_e2e(check_syntax_far_tab EXIT 1 ARGS check --content ${HM_HOSTILE}/far-tab MAX_OUTPUT 400
       MATCH "menu\\.json:1: JSON: syntax error.*control character U\\+0009.*\\(column 26011, near \"a+")
hm_e2e(run_syntax_far_tab EXIT 2 ARGS run --content ${HM_HOSTILE}/far-tab ${HM_E2E}/pass.hms MAX_OUTPUT 600
       MATCH "column 26011" "scene 0 \"Menu\" failed to load" "stopped: scene 0 could not be loaded")

# A NUL byte is an error, not the end of the file.
hm_e2e(check_nul_in_scene EXIT 1 ARGS check --content ${HM_E2E}/nul-scene
       MATCH "menu\\.json:2: JSON: a NUL byte \\(column 1\\)")
hm_e2e(check_nul_in_build_list EXIT 2 ARGS check --content ${HM_E2E}/nul-list
       MATCH "build\\.json:2: JSON: a NUL byte \\(column 1\\)")

# The build list reaches only what lies inside the content folder, links followed.
file(WRITE ${HM_HOSTILE}/escape/build.json "{\"scenes\": [{\"name\": \"Menu\", \"file\": \"menu.json\"}]}\n")
file(CREATE_LINK ${HM_TINY}/menu.json ${HM_HOSTILE}/escape/menu.json SYMBOLIC)
hm_e2e(check_link_out_of_content EXIT 2 ARGS check --content ${HM_HOSTILE}/escape
       MATCH "build\\.json:1: field 'file': scene 0: 'menu\\.json' leads out of the content folder through a symbolic link")
hm_e2e(run_link_out_of_content EXIT 2 ARGS run --content ${HM_HOSTILE}/escape ${HM_E2E}/pass.hms
       MATCH "leads out of the content folder" NO_MATCH "loaded")
# A link that stays inside is followed.
file(WRITE ${HM_HOSTILE}/inner-link/build.json "{\"scenes\": [{\"name\": \"Menu\", \"file\": \"menu.json\"}]}\n")
file(COPY_FILE ${HM_TINY}/menu.json ${HM_HOSTILE}/inner-link/real.json)
file(CREATE_LINK real.json ${HM_HOSTILE}/inner-link/menu.json SYMBOLIC)
hm_e2e(check_link_inside_content EXIT 0 ARGS check --content ${HM_HOSTILE}/inner-link MATCH "1 scene, no faults")

file(WRITE ${HM_HOSTILE}/no-scenes/build.json "{\"scenes\": []}\n")
hm_e2e(check_empty_build_list EXIT 2 ARGS check --content ${HM_HOSTILE}/no-scenes
       MATCH "build\\.json:1: field 'scenes': the build list names no scene\n" NO_MATCH "no faults")

# An axis too long or too short for a float's squared length still names a direction.
hm_hostile_content(far-axes [=[{"name": "Menu", "objects": [
  {"id": "big", "rotation": {"angle": 90, "axis": [3e38, 3e38, 0]}},
  {"id": "small", "rotation": {"angle": 90, "axis": [0, 1e-30, 0]}},
  {"id": "zero", "rotation": {"angle": 90, "axis": [0, 0, 0]}}
]}
]=])
hm_e2e(check_rotation_axes EXIT 1 ARGS check --content ${HM_HOSTILE}/far-axes
       MATCH "menu\\.json:4: object 'zero', field 'rotation': axis: the axis is zero" "\n1 fault\n$")

# Files that never end or are not files are refused before they are read.
file(WRITE ${HM_HOSTILE}/empty.hms "")
file(TOUCH ${HM_HOSTILE}/big.hms)
file(WRITE ${HM_HOSTILE}/big-scene/build.json "{\"scenes\": [{\"name\": \"Menu\", \"file\": \"menu.json\"}]}\n")
file(TOUCH ${HM_HOSTILE}/big-scene/menu.json)
file(WRITE ${HM_HOSTILE}/fifo-scene/build.json "{\"scenes\": [{\"name\": \"Menu\", \"file\": \"menu.json\"}]}\n")
# Sparse, so that the build folder does not hold their size.
execute_process(COMMAND truncate -s 9M ${HM_HOSTILE}/big.hms ${HM_HOSTILE}/big-scene/menu.json)
execute_process(COMMAND mkfifo ${HM_HOSTILE}/fifo-scene/menu.json)
hm_e2e(run_device_script EXIT 2 ARGS run --content ${HM_TINY} /dev/zero
       MATCH "/dev/zero: cannot read the script: the file is not a regular file\n")
hm_e2e(run_big_script EXIT 2 ARGS run --content ${HM_TINY} ${HM_HOSTILE}/big.hms
       MATCH "big\\.hms: cannot read the script: the file is larger than 8 MiB")
hm_e2e(check_big_scene EXIT 1 ARGS check --content ${HM_HOSTILE}/big-scene
       MATCH "menu\\.json: the scene file is larger than 8 MiB")
hm_e2e(run_big_scene EXIT 2 ARGS run --content ${HM_HOSTILE}/big-scene ${HM_HOSTILE}/empty.hms
       MATCH "menu\\.json: the scene file is larger than 8 MiB" "scene 0 \"Menu\" failed to load")
hm_e2e(check_fifo_scene EXIT 1 ARGS check --content ${HM_HOSTILE}/fifo-scene
       MATCH "menu\\.json: the scene file is not a regular file")
# Without the refusal these read forever or wait for a writer.
set_tests_properties(e2e.run_device_script e2e.check_fifo_scene PROPERTIES TIMEOUT 20)

# A folder that may not be searched is not a missing one. Root searches any folder,
# so as root the command runs as nobody, or the test is skipped when nobody cannot run it.
add_test(NAME e2e.unsearchable_folder
         COMMAND ${CMAKE_COMMAND} -DHOLLOWMERE=$<TARGET_FILE:hollowmere> -DTINY=${HM_TINY}
                 -DNOBODY=${HM_E2E}/nobody.sh -DWORK=${HM_HOSTILE}/unsearchable -P ${HM_E2E}/unsearchable.cmake)
set_tests_properties(e2e.unsearchable_folder PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
