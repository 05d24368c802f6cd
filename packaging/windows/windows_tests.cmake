# The suites that run under Wine (scripts/checks/85-windows.sh runs them):
# the save files' promises on Windows's calls, and the pacing suite, built
# with GoogleTest from Debian's source (scripts/windows.sh). The preload
# shims and the runner of the real binary are Linux's alone. The tests find
# data/ beside them, as the game does on Windows.
find_package(GTest REQUIRED CONFIG)
# setenv, unsetenv and mkdtemp, which the harness and the suites call.
add_compile_options(-include ${PROJECT_SOURCE_DIR}/tests/support/posix_on_windows.h)

include(${PROJECT_SOURCE_DIR}/cmake/harness_sources.cmake)
list(TRANSFORM TALVEN_HARNESS_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE harness_sources)
add_library(talven_harness STATIC ${harness_sources})
target_include_directories(talven_harness PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(talven_harness PUBLIC talven_game)
target_compile_definitions(talven_harness PRIVATE TALVEN_DATA_DIR="data")
talven_warnings(talven_harness)

set(tests ${PROJECT_SOURCE_DIR}/tests)
add_library(talven_test_support STATIC
  ${tests}/main/headless_main.cpp ${tests}/support/sdl_session.cpp ${tests}/support/test_pictures.cpp)
target_include_directories(talven_test_support PUBLIC ${tests})
target_link_libraries(talven_test_support PUBLIC talven_harness GTest::gtest)
talven_warnings(talven_test_support)

function(talven_windows_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE talven_test_support)
  talven_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
endfunction()

talven_windows_test(save_files_windows_test ${tests}/persistence/save_files_windows_test.cpp)
talven_windows_test(pacing_test ${tests}/flow/pacing_test.cpp)
target_link_options(pacing_test PRIVATE
  -Wl,--wrap=SDL_Flip -Wl,--wrap=SDL_PollEvent -Wl,--wrap=Mix_PlayChannelTimed -Wl,--wrap=rand)

file(COPY ${PROJECT_SOURCE_DIR}/data DESTINATION ${CMAKE_CURRENT_BINARY_DIR} PATTERN icon.png EXCLUDE)
# The libraries beside the suites, where Windows looks for them first.
file(GLOB talven_windows_dlls ${TALVEN_WINDOWS_PREFIX}/bin/*.dll)
file(COPY ${talven_windows_dlls} DESTINATION ${CMAKE_CURRENT_BINARY_DIR})
