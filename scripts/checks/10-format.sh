#!/usr/bin/env bash
# labels: fast lint
# Every C++ file follows the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
require_tools clang-format git
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${files[@]}" || fail "run clang-format -i on the files above"
ok "${#files[@]} files follow .clang-format"
