#!/usr/bin/env bash
# labels: slow cross
# timeout: 1800
# The ARM cross-build (scripts/cross_build.sh: armhf sysroot, build, ARM ELF
# checks, armhf package, and runs under qemu-arm where it works here), and that
# it left this machine's package system as it was: no foreign architecture
# added, no armhf package installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh

architectures_before=$(dpkg --print-foreign-architectures)
start=$SECONDS
scripts/cross_build.sh
note "cross build and checks took $((SECONDS - start)) s"

[ "$(dpkg --print-foreign-architectures)" = "$architectures_before" ] ||
  fail "the foreign architectures changed: '$architectures_before' -> '$(dpkg --print-foreign-architectures)'"
armhf_installed=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' 2>/dev/null | grep ':armhf .*installed' || true)
[ -z "$armhf_installed" ] || fail "armhf packages are installed on this machine: $armhf_installed"
echo "$name: ok: this machine's dpkg has no armhf architecture or packages ('${architectures_before:-none}' foreign architectures, as before)"
