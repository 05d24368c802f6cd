# Writes the site's page.js and sw.js from their templates:
# - page.js learns talven.data's size and SHA-256, so that a cut or swapped
#   package ends in the players' Retry panel instead of a hang;
# - sw.js learns every other file's size and SHA-256, and a version that is a
#   digest of them all, so that it keeps only whole files of this very build
#   and any change to any file makes a new service worker and a new cache.
#   cmake -DSITE=... -DTEMPLATE=web/sw.js [-DPAGE_TEMPLATE=web/page.js] -P offline.cmake
if(DEFINED PAGE_TEMPLATE)
  file(SIZE ${SITE}/talven.data TALVEN_DATA_SIZE)
  file(SHA256 ${SITE}/talven.data TALVEN_DATA_SHA256)
  configure_file(${PAGE_TEMPLATE} ${SITE}/page.js @ONLY)
endif()

file(GLOB site_files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM site_files sw.js)
list(SORT site_files)
set(digests "")
set(entries "")
foreach(name ${site_files})
  file(SHA256 ${SITE}/${name} digest)
  file(SIZE ${SITE}/${name} size)
  string(APPEND digests "${name} ${digest}\n")
  if(entries)
    string(APPEND entries ", ")
  endif()
  string(APPEND entries "\"${name}\": [${size}, \"${digest}\"]")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 TALVEN_OFFLINE_VERSION)
set(TALVEN_OFFLINE_FILES "{${entries}}")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
