# The sources of the game library, relative to the repository's root. The main
# build and the fuzz build both include this list, so a file added to the game
# is built, tested and fuzzed alike. A few jobs have a file of their own for
# Windows (NAME_windows.cpp), chosen below in place of the Linux one.
set(TALVEN_GAME_SOURCES
  model/game_record.cpp
  model/board_rules.cpp
  persistence/file_look.cpp
  persistence/file_calls.cpp
  persistence/data_folder.cpp
  persistence/save_files.cpp
  persistence/data_file.cpp
  presentation/sdl_start.cpp
  presentation/start_signals.cpp
  presentation/video_mode.cpp
  presentation/pictures.cpp
  presentation/renderer.cpp
  presentation/full_screen.cpp
  devices/buttons.cpp
  devices/hang_up.cpp
  devices/game_pad.cpp
  devices/sound.cpp
  flow/clock.cpp
  flow/pacing.cpp
  flow/start_seed.cpp
  flow/title_menu.cpp
  flow/play_loop.cpp
  flow/display_watch.cpp
  flow/entry.cpp
)

if(WIN32)
  foreach(job persistence/file_look persistence/file_calls persistence/data_folder devices/hang_up
      flow/display_watch)
    list(TRANSFORM TALVEN_GAME_SOURCES REPLACE "^${job}\\.cpp$" "${job}_windows.cpp")
  endforeach()
endif()
