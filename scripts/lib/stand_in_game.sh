# shellcheck shell=bash
# The stand-in game and the helpers for waiting on processes are part of
# scripts/lib/check.sh now; this name stays for the checks that still source
# it.
# shellcheck source=scripts/lib/check.sh
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
