# The checks beside the C++ suites, as CTest tests of the normal build:
#
# - every scripts/checks/NN-NAME.sh is the test NN-NAME. Its header comment
#   says how: a line "# labels: LABEL..." (required; from fast slow x11
#   browser cross package fuzz memcheck root ci handheld windows launchers lint), and
#   optionally "# timeout: SECONDS" (600 by default), "# resources: NAME..."
#   (never run at the same time as another check naming one of them) and
#   "# alone: WHY" (run while nothing else runs). A check ends with 0 when it
#   passed, 77 when it cannot run here (CTest reports it skipped, with the
#   reason it printed), anything else when it failed. It is run by its path,
#   so it needs its run bit.
# - every part of an end-to-end walk, a class "class NAME(...TestCase):" in
#   tests/e2e/*.py (but for the base classes, whose names end in TestCase),
#   is the test e2e.FILE.NAME (label x11), run by tests/e2e/run_parts.py.
#
# All carry the label "check" besides, so that `ctest -LE check` runs the C++
# suites alone. The checks use what the normal build made (the game, the press
# shim, the suites); the test "build" (a fixture that CTest adds to any
# selection of checks) brings it up to date first.

cmake_host_system_information(RESULT talven_cores QUERY NUMBER_OF_LOGICAL_CORES)
add_test(NAME build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} -j ${talven_cores})
set_tests_properties(build PROPERTIES FIXTURES_SETUP talven_built LABELS check TIMEOUT 600)

file(GLOB talven_check_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/checks/*.sh)
foreach(script IN LISTS talven_check_scripts)
  get_filename_component(check ${script} NAME_WLE)
  file(STRINGS ${script} header REGEX "^# (labels|timeout|resources|alone):")
  set(labels "")
  set(timeout 600)
  set(resources "")
  set(alone FALSE)
  foreach(line IN LISTS header)
    string(REGEX MATCH "^# ([a-z]+):[ ]*(.*)$" _ "${line}")
    set(value "${CMAKE_MATCH_2}")
    separate_arguments(words UNIX_COMMAND "${value}")
    if(CMAKE_MATCH_1 STREQUAL "labels")
      set(labels ${words})
    elseif(CMAKE_MATCH_1 STREQUAL "timeout")
      set(timeout ${value})
    elseif(CMAKE_MATCH_1 STREQUAL "resources")
      set(resources ${words})
    elseif(CMAKE_MATCH_1 STREQUAL "alone")
      set(alone TRUE)
    endif()
  endforeach()
  if(NOT labels)
    message(FATAL_ERROR "${script} has no \"# labels: ...\" line in its header")
  endif()
  add_test(NAME ${check} COMMAND ${script} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${check} PROPERTIES
    LABELS "check;${labels}"
    SKIP_RETURN_CODE 77
    TIMEOUT ${timeout}
    FIXTURES_REQUIRED talven_built
    ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(resources)
    set_tests_properties(${check} PROPERTIES RESOURCE_LOCK "${resources}")
  endif()
  if(alone)
    set_tests_properties(${check} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()

file(GLOB talven_walks CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/e2e/*.py)
foreach(walk IN LISTS talven_walks)
  get_filename_component(module ${walk} NAME_WLE)
  file(STRINGS ${walk} parts REGEX "^class [A-Za-z0-9_]+\\([A-Za-z0-9_]*TestCase\\):")
  foreach(part IN LISTS parts)
    string(REGEX REPLACE "^class ([A-Za-z0-9_]+).*" "\\1" part "${part}")
    if(part MATCHES "TestCase$")
      continue()  # a base class that parts share
    endif()
    add_test(NAME e2e.${module}.${part}
      COMMAND python3 -B ${PROJECT_SOURCE_DIR}/tests/e2e/run_parts.py ${module}.${part}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_tests_properties(e2e.${module}.${part} PROPERTIES
      LABELS "check;x11"
      SKIP_RETURN_CODE 77
      TIMEOUT 300
      FIXTURES_REQUIRED talven_built
      ENVIRONMENT "TALVEN_BINARY=$<TARGET_FILE:talven>;TALVEN_DATA=${PROJECT_SOURCE_DIR}/data;TALVEN_NUMBERS=${CMAKE_BINARY_DIR}/game_numbers.json")
  endforeach()
endforeach()
