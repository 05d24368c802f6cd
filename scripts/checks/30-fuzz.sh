#!/usr/bin/env bash
# CI: the three fuzz targets for 20 seconds each (run side by side), from the
# committed seeds; any crash, sanitizer report or broken property fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
