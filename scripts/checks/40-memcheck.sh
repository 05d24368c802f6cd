#!/usr/bin/env bash
# CI: the real binary of the normal build under valgrind memcheck.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec scripts/memcheck.sh
