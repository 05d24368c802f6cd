# Run at install time by the install rules (cmake/install.cmake): writes the
# desktop entry with the launcher's absolute path under the prefix of this
# install and installs it into share/applications.
#
# In: CMAKE_INSTALL_PREFIX (set by the install), TALVEN_DESKTOP_TEMPLATE,
# TALVEN_DESKTOP_WORK_DIR (a folder of the build), TALVEN_LAUNCHER_DIR (the
# launcher's folder relative to the prefix), TALVEN_GAME_PROGRAM (the game
# program's name, which SDL gives its window as the class that ties the window
# to this entry).

set(launcher "${CMAKE_INSTALL_PREFIX}/${TALVEN_LAUNCHER_DIR}/talven")

# Exec takes a command line: % starts a field code, and a path with a reserved
# character is quoted, with ", `, $ and \ escaped inside the quotes. Entry
# values are strings in which \ itself is written \\, which doubles those
# escapes once more.
string(REPLACE "%" "%%" exec "${launcher}")
if(exec MATCHES "[][ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()

file(READ "${TALVEN_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@TALVEN_DESKTOP_EXEC@" "${exec}" entry "${entry}")
string(REPLACE "@TALVEN_WINDOW_CLASS@" "${TALVEN_GAME_PROGRAM}" entry "${entry}")

# One generated file per prefix, so installs to two prefixes cannot mix.
string(MD5 prefix_key "${CMAKE_INSTALL_PREFIX}")
set(generated "${TALVEN_DESKTOP_WORK_DIR}/desktop-${prefix_key}/talven.desktop")
file(WRITE "${generated}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
  FILES "${generated}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
