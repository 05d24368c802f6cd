#!/usr/bin/env bash
# Every C++ file follows the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "FAILED: run clang-format -i on the files above" >&2
  exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
