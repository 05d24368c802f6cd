# The in-process sources of the test harness, relative to the repository's
# root: the tests, the benchmarks and the fuzz targets all build on them, and
# the preload shim on its clock and events.
set(TALVEN_HARNESS_SOURCES
  harness/board_picture.cpp
  harness/headless_game.cpp
  harness/media_bytes.cpp
  harness/picture_slots.cpp
  harness/random_replay.cpp
  harness/record_bytes.cpp
  harness/scratch_dir.cpp
  harness/sdl_events.cpp
  harness/virtual_clock.cpp
  harness/virtual_clock_scope.cpp
)
