#!/usr/bin/env bash
# labels: fast lint
# The linters over every tracked file of their language:
#  - shellcheck -x (with .shellcheckrc) over the shell scripts: *.sh and every
#    file whose first line names sh or bash (#! or "# shellcheck shell=");
#  - pyflakes3 over the Python;
#  - ESLint's recommended rules over the page's JavaScript, with the browser's
#    globals (tools/lint/eslint.config.js), ESLint itself installed by npm
#    from tools/lint/package-lock.json into the git-ignored
#    tools/lint/node_modules/ when that does not hold it yet.
# Each linter runs over all its files; the check fails when any complains.
# Where ESLint is not installed yet and npm cannot reach its registry
# (offline, or behind a proxy that npm does not trust), the check is skipped
# after the other linters, within seconds, saying so, unless they complained
# or CI=true (CI's machines reach the registry, so there it is a failure).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
require_tools git shellcheck pyflakes3 npm node

# The file lists come from git, which refuses a checkout that belongs to
# another user unless told that it is safe; these only read it.
git() { command git -c safe.directory="$PWD" "$@"; }

status=0

mapfile -t shell_files < <(
  git ls-files -z | while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    case $file in
      *.sh) echo "$file" ;;
      *.md | *.py | *.js | *.json | *.cpp | *.h) ;;
      *) head -n 1 -- "$file" | grep -Eq '^#!(/usr/bin/env |/bin/)(ba)?sh\b|^# shellcheck shell=' && echo "$file" ;;
    esac
  done
)
[ "${#shell_files[@]}" -gt 0 ] || fail "git listed no shell scripts"
if shellcheck -x "${shell_files[@]}"; then
  ok "shellcheck: ${#shell_files[@]} shell scripts are clean"
else
  echo "$name: FAIL: shellcheck found the above" >&2
  status=1
fi

mapfile -t python_files < <(git ls-files '*.py')
if pyflakes3 "${python_files[@]}"; then
  ok "pyflakes3: ${#python_files[@]} Python files are clean"
else
  echo "$name: FAIL: pyflakes3 found the above" >&2
  status=1
fi

# install_eslint: npm ci in tools/lint; outside CI it gives up on an
# unanswered request after 10 s rather than retry for a minute or more.
lint=tools/lint
install_eslint() {
  local patience=()
  [ "${CI:-}" = true ] || patience=(--fetch-retries=0 --fetch-timeout=10000)
  (cd "$lint" && npm ci --no-audit --no-fund --loglevel=error "${patience[@]}") >"$work/npm.log" 2>&1
}
# registry_problem: why npm cannot reach its registry, or nothing when it can
# (npm 9 starts its error lines "npm ERR!", npm 10 "npm error").
registry_problem() {
  local answer
  answer=$(cd "$lint" && npm ping --fetch-retries=0 --fetch-timeout=10000 2>&1) && return 0
  { grep -m 1 'reason: ' <<<"$answer" || grep -m 1 -E '^npm (ERR!|error)' <<<"$answer" || echo "$answer"; } |
    sed -E 's/^npm (ERR!|error) //'
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmp -s "$lint/package-lock.json" "$lint/node_modules/.installed-lock.json" ||
   [ ! -x "$lint/node_modules/.bin/eslint" ]; then
  if ! install_eslint; then
    unreachable=$(registry_problem)
    if [ -n "$unreachable" ] && [ "${CI:-}" != true ] && [ "$status" -eq 0 ]; then
      skip "ESLint is not installed in $lint/node_modules and npm cannot reach its registry" \
        "$(cd "$lint" && npm config get registry) ($unreachable); shellcheck and pyflakes3 found nothing"
    fi
    [ "$status" -eq 0 ] || echo "$name: FAIL: the linters above complained" >&2
    fail "npm ci in $lint could not install ESLint${unreachable:+ (the registry cannot be reached: $unreachable)}: $(tail -n 20 "$work/npm.log")"
  fi
  cp "$lint/package-lock.json" "$lint/node_modules/.installed-lock.json"
fi
mapfile -t script_files < <(git ls-files 'web/*.js' 'tests/web/*.js')
if "$lint/node_modules/.bin/eslint" --max-warnings 0 -c "$lint/eslint.config.js" "${script_files[@]}"; then
  ok "ESLint $("$lint/node_modules/.bin/eslint" --version): ${#script_files[@]} JavaScript files are clean"
else
  echo "$name: FAIL: ESLint found the above" >&2
  status=1
fi
exit "$status"
