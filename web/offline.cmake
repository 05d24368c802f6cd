# Writes the site's sw.js from web/sw.js: the list of the site's files and a
# version that is a digest of their contents, so that any change to any file
# makes a new service worker and a new cache.
#   cmake -DSITE=... -DTEMPLATE=... -P offline.cmake
file(GLOB site_files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM site_files sw.js)
list(SORT site_files)
set(digests "")
set(names "")
foreach(name ${site_files})
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  list(APPEND names ${name})
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 TALVEN_OFFLINE_VERSION)
list(JOIN names " " TALVEN_OFFLINE_FILES)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
