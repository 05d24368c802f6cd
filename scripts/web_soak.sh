#!/usr/bin/env bash
# The page's memory soak, a benchmark: builds the browser build
# (scripts/web.sh build) and plays it with random taps on an emulated phone
# in headless Chromium for MINUTES (default 30), printing the browser's
# memory once a minute and how the renderers' moved after the first
# minutes (tests/web/memory_soak.py). SEED picks another sequence of taps.
#   scripts/web_soak.sh [MINUTES [SEED]]
set -euo pipefail
cd "$(dirname "$0")/.."
# A copy is played, so that a rebuild meanwhile changes nothing under it.
site=$(mktemp -d "${TMPDIR:-/tmp}/talven-soak-site.XXXXXX")
trap 'rm -rf "$site"' EXIT
scripts/web.sh build "$site" >/dev/null
export TALVEN_WEB_SITE=$site
python3 -B tests/web/memory_soak.py "${1:-30}" "${2:-1}"
