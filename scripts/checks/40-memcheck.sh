#!/usr/bin/env bash
# labels: slow memcheck
# timeout: 900
# The real binary of the normal build under valgrind memcheck.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
require_tools valgrind
require_build talven harness/libpress_shim.so
export BUILD_DIR
exec scripts/memcheck.sh
