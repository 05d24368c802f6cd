# The browser build, configured with emscripten's emcmake (scripts/web.sh):
# the game library compiled by em++ and linked with flow/main.cpp into
# talven.js and talven.wasm, the pictures and sounds packed into talven.data,
# and our own page beside them with its manifest, icons and service worker.
# ${CMAKE_BINARY_DIR}/site is then a static folder that any web server can
# serve as it is.

set(TALVEN_WEB_SITE ${CMAKE_BINARY_DIR}/site)
set(TALVEN_WEB_LIBRARY ${PROJECT_SOURCE_DIR}/web/talven_web.js)

add_executable(talven web/web_main.cpp)
target_link_libraries(talven PRIVATE talven_game)
talven_warnings(talven)
set_target_properties(talven PROPERTIES
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${TALVEN_WEB_SITE})

# What the game loads at run time, packed under the game directory's data/
# (the page's working directory is /talven; icon.png is only for the desktop).
file(GLOB TALVEN_WEB_DATA CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/data/*.bmp ${PROJECT_SOURCE_DIR}/data/*.wav)
set(talven_preload "")
foreach(file ${TALVEN_WEB_DATA})
  get_filename_component(name ${file} NAME)
  list(APPEND talven_preload "SHELL:--preload-file ${file}@/talven/data/${name}")
endforeach()

target_link_options(talven PRIVATE
  # The menu and play loops block in SDL_Delay; Asyncify returns to the
  # browser there and resumes the loop afterwards.
  -sASYNCIFY
  -sASYNCIFY_IMPORTS=SDL_Flip
  # Returning from main ends the program through the exit handler, as on
  # the desktop, and the page learns how it ended.
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=ENV
  # The saves' store (web/talven_web.js).
  -lidbfs.js
  "SHELL:--js-library ${TALVEN_WEB_LIBRARY}"
  # emscripten's SDL_LoadBMP finds only pictures that the browser decoded
  # before start-up.
  --use-preload-plugins
  ${talven_preload})
set_property(TARGET talven APPEND PROPERTY LINK_DEPENDS ${TALVEN_WEB_LIBRARY} ${TALVEN_WEB_DATA})

# Our page (emcc's own page generator is not used: it fails at -O1 and above),
# the icon for the browser's tab and those for installing the page.
set(talven_page_files "")
foreach(source web/index.html web/manifest.webmanifest data/icon.png data/icon-192.png
        data/icon-512.png data/icon-maskable-512.png)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${TALVEN_WEB_SITE}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${TALVEN_WEB_SITE}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Copying ${source} to the site")
  list(APPEND talven_page_files ${TALVEN_WEB_SITE}/${name})
endforeach()
# The licence, under a name that every static host serves as text.
add_custom_command(OUTPUT ${TALVEN_WEB_SITE}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${TALVEN_WEB_SITE}/LICENSE.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Copying LICENSE to the site")
list(APPEND talven_page_files ${TALVEN_WEB_SITE}/LICENSE.txt)
add_custom_target(talven_page ALL DEPENDS ${talven_page_files})

# page.js and the service worker, written last: they carry the sizes and
# digests of the other files (web/offline.cmake).
add_custom_target(talven_offline ALL
  COMMAND ${CMAKE_COMMAND} -DSITE=${TALVEN_WEB_SITE} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/sw.js
          -DPAGE_TEMPLATE=${PROJECT_SOURCE_DIR}/web/page.js
          -P ${PROJECT_SOURCE_DIR}/web/offline.cmake
  COMMENT "Writing the site's service worker")
add_dependencies(talven_offline talven talven_page)
