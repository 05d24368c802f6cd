# Install rules and the Debian package.
#
# The layout is Debian's for games, under any prefix:
#   games/talven                         the launcher the player starts
#   games/talven-bin                     the game itself, started by the launcher
#   share/games/talven/data/             pictures and sounds
#   share/applications/talven.desktop    the desktop entry
#   share/icons/hicolor/SIZExSIZE/apps/talven.png   16 to 256 pixels
#   share/metainfo/ID.metainfo.xml       what software centres list (AppStream)
#   share/man/man6/talven.6.gz           the manual page (talven-bin.6.gz links to it)
#   share/doc/talven/copyright           the licence (Debian's copyright format)
#   share/doc/talven/changelog.gz        the releases (Debian's changelog format)
# The launcher finds the game and its data relative to itself, so the installed
# tree can be moved; only the desktop entry names the prefix, and it is written
# at install time from the prefix the install actually uses.

set(TALVEN_INSTALL_GAMESDIR "games" CACHE STRING "Launcher and game program, relative to the prefix")
set(TALVEN_INSTALL_DATADIR "share/games/talven/data" CACHE STRING "Pictures and sounds, relative to the prefix")
foreach(dir TALVEN_INSTALL_GAMESDIR TALVEN_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the install prefix, not ${${dir}}")
  endif()
endforeach()
set(TALVEN_INSTALLED_GAME_NAME talven-bin)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The launcher, with the paths from its own folder to the game and the data.
file(RELATIVE_PATH TALVEN_GAME_FROM_LAUNCHER
  "/prefix/${TALVEN_INSTALL_GAMESDIR}" "/prefix/${TALVEN_INSTALL_GAMESDIR}/${TALVEN_INSTALLED_GAME_NAME}")
file(RELATIVE_PATH TALVEN_DATA_FROM_LAUNCHER
  "/prefix/${TALVEN_INSTALL_GAMESDIR}" "/prefix/${TALVEN_INSTALL_DATADIR}")
# The launcher carries the game runner that every launcher shares.
file(READ ${PROJECT_SOURCE_DIR}/packaging/game_runner.sh TALVEN_GAME_RUNNER)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/game_runner.sh)
configure_file(${PROJECT_SOURCE_DIR}/packaging/talven.in ${PROJECT_BINARY_DIR}/packaging/talven @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/talven DESTINATION ${TALVEN_INSTALL_GAMESDIR})

# The game program under its private name. install(TARGETS) cannot rename, so
# it is installed as a program and stripped here when the install strips, as
# Debian strips programs: the compilers' version notes (.comment) go too.
install(PROGRAMS $<TARGET_FILE:talven>
  DESTINATION ${TALVEN_INSTALL_GAMESDIR} RENAME ${TALVEN_INSTALLED_GAME_NAME})
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TALVEN_INSTALL_GAMESDIR}/${TALVEN_INSTALLED_GAME_NAME}\"
      RESULT_VARIABLE talven_strip_status)
    if(NOT talven_strip_status EQUAL 0)
      message(FATAL_ERROR \"stripping ${TALVEN_INSTALLED_GAME_NAME} failed: \${talven_strip_status}\")
    endif()
  endif()")

# What the game loads at run time (icon.png is only for the desktop).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${TALVEN_INSTALL_DATADIR}
  FILES_MATCHING PATTERN "*.bmp" PATTERN "*.wav")

# The desktop icon in the icon theme's sizes; the generator names the 64x64
# art icon.png and the others after their size.
foreach(size 16 22 24 32 48 64 128 256)
  if(size EQUAL 64)
    set(icon ${PROJECT_SOURCE_DIR}/data/icon.png)
  else()
    set(icon ${PROJECT_SOURCE_DIR}/data/icon-${size}.png)
  endif()
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME talven.png)
endforeach()

# What software centres show (AppStream). The id names the project for good:
# a published id is never changed. The screenshots are those of
# docs/screenshots/, where the project's pages are published.
set(TALVEN_APPSTREAM_ID org.talven.talven)
set(TALVEN_HOMEPAGE "https://talven.invalid/" CACHE STRING
  "The project's web pages, ending in /; the AppStream metadata links them and their screenshots/")
configure_file(${PROJECT_SOURCE_DIR}/packaging/talven.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/packaging/${TALVEN_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${TALVEN_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)

# The manual page and the changelog, compressed as Debian ships them (gzip
# -9n: the smallest, with no name or time stamp in it). The game program's
# page is a link to the launcher's, which describes both.
configure_file(${PROJECT_SOURCE_DIR}/packaging/talven.6.in ${PROJECT_BINARY_DIR}/packaging/talven.6 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog COPYONLY)
set(talven_compressed_docs "")
foreach(doc talven.6 changelog)
  set(compressed ${PROJECT_BINARY_DIR}/packaging/${doc}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9 -n -k -f ${PROJECT_BINARY_DIR}/packaging/${doc}
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/${doc} VERBATIM)
  list(APPEND talven_compressed_docs ${compressed})
endforeach()
add_custom_target(talven_docs ALL DEPENDS ${talven_compressed_docs})
file(CREATE_LINK talven.6.gz ${PROJECT_BINARY_DIR}/packaging/talven-bin.6.gz SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/packaging/talven.6.gz ${PROJECT_BINARY_DIR}/packaging/talven-bin.6.gz
  DESTINATION share/man/man6)

# The licence, in Debian's machine-readable copyright format, and the releases.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION share/doc/talven)

# The desktop entry runs the launcher by its absolute path, which is only known
# at install time (cpack installs with the package's own prefix).
install(CODE "
  set(TALVEN_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/talven.desktop.in\")
  set(TALVEN_DESKTOP_WORK_DIR \"${PROJECT_BINARY_DIR}/packaging\")
  set(TALVEN_LAUNCHER_DIR \"${TALVEN_INSTALL_GAMESDIR}\")
  set(TALVEN_GAME_PROGRAM \"${TALVEN_INSTALLED_GAME_NAME}\")
  include(\"${PROJECT_SOURCE_DIR}/packaging/install_desktop_entry.cmake\")")

# The Debian package: cpack -G DEB in the build folder.
if(PROJECT_VERSION)
  set(TALVEN_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(TALVEN_PACKAGE_VERSION 0.1.0)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talven)
set(CPACK_PACKAGE_VERSION ${TALVEN_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "TALVEN team")
set(CPACK_PACKAGE_CONTACT "TALVEN team <team@talven.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "puzzle game for 320x240 handhelds")
set(CPACK_PACKAGE_DESCRIPTION "You carry one element over a board of element pairs. Step onto a pair
that holds the element you carry and you swap it for the pair's other half.
The board keeps moving down, faster as your score rises; a pair you cannot
take landing on you in the bottom row ends the game.
Start it with the talven command or from the desktop menu. The saves live in
$XDG_DATA_HOME/talven, which is ~/.local/share/talven by default.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Installed with the final prefix and DESTDIR pointing into the staging
# folder, so that install-time paths (the desktop entry) are the real ones.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps only knows this machine's own libraries; a cross build
  # states the libraries it links.
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "a cross build names its Debian architecture in CPACK_DEBIAN_PACKAGE_ARCHITECTURE")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libstdc++6 (>= 12), libsdl1.2debian (>= 1.2.15), libsdl-mixer1.2 (>= 1.2.12)")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
