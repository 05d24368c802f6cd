# The Windows build (cmake/windows-toolchain.cmake, scripts/windows.sh):
# talven.exe, a windowed program whose launcher and game are one
# (launcher.cpp), with the icon and version in its resources; and, with
# TALVEN_TESTS, the suites that run under Wine.
target_link_libraries(talven_game PUBLIC bcrypt)

set(TALVEN_WINDOWS_ICON "" CACHE FILEPATH "The program's icon (.ico), made by scripts/windows.sh")
configure_file(${CMAKE_CURRENT_LIST_DIR}/talven.rc.in ${CMAKE_CURRENT_BINARY_DIR}/talven.rc @ONLY)
add_executable(talven WIN32 ${CMAKE_CURRENT_LIST_DIR}/launcher.cpp ${CMAKE_CURRENT_BINARY_DIR}/talven.rc)
target_link_libraries(talven PRIVATE talven_game shell32 ole32 winmm)
talven_warnings(talven)

if(TALVEN_TESTS)
  enable_testing()
  include(${CMAKE_CURRENT_LIST_DIR}/windows_tests.cmake)
endif()
