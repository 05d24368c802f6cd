#!/usr/bin/env bash
# Builds TALVEN for web browsers with Debian's emscripten and serves it on this
# machine only:
#   scripts/web.sh                 build, then serve at http://127.0.0.1:8080/
#                                  (or a free port; TALVEN_WEB_PORT picks one)
#   scripts/web.sh build [FOLDER]  build only: build-web/site (or FOLDER, when
#                                  given) is then a static folder that any web
#                                  server can serve as it is
# Either way it first installs what is missing (emscripten, and python3 to serve).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-serve}
case $mode in
  serve) [ $# -le 1 ] || { echo "usage: $0 [serve | build [FOLDER]]" >&2; exit 2; } ;;
  build) [ $# -le 2 ] || { echo "usage: $0 [serve | build [FOLDER]]" >&2; exit 2; } ;;
  *) echo "usage: $0 [serve | build [FOLDER]]" >&2; exit 2 ;;
esac

scripts/setup.sh web
# emscripten's JavaScript compiler needs acorn, which Debian keeps in
# /usr/share/nodejs; a node that is not Debian's does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DTALVEN_WERROR=ON >/dev/null
cmake --build build-web -j "$(nproc)"
site=build-web/site

if [ "$mode" = build ]; then
  if [ -n "${2:-}" ]; then
    mkdir -p "$2"
    cp -R "$site"/. "$2"/
    site=$2
  fi
  echo "The page is in $site/ (index.html beside talven.js, talven.wasm and talven.data)."
  exit 0
fi
exec python3 web/serve.py "$site" "${TALVEN_WEB_PORT:-8080}"
