#!/usr/bin/env bash
# labels: slow fuzz
# timeout: 900
# The three fuzz targets for 20 seconds each (run side by side), from the
# committed seeds; any crash, sanitizer report or broken property fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
require_tools clang clang++
exec scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
