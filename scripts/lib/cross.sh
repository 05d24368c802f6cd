# shellcheck shell=bash
# Shared by the scripts that build the game for other machines
# (scripts/cross_build.sh, scripts/handheld_port.sh): Debian packages fetched
# with a private apt configuration and unpacked into a folder, facts read
# from ELF files, and a probe for user-mode emulation.
#
# Sourced, not run. The caller uses `set -euo pipefail` and sets $name, the
# prefix of its messages (fail, ok: scripts/lib/check.sh).

# shellcheck source=scripts/lib/check.sh
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"

# What every arm64 handheld brings, so that its port never bundles it (and
# its check need not find it in the port).
# shellcheck disable=SC2034  # for handheld_port.sh and the handheld checks
handheld_device_libraries=(ld-linux-aarch64.so.1 libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0
  librt.so.1 libresolv.so.2 libstdc++.so.6 libgcc_s.so.1 libSDL2-2.0.so.0 libasound.so.2)

# apt_setup DIR ARCH [SOURCES]
# Writes DIR/apt.conf for an apt of its own: its lists, cache and package
# state under DIR and ARCH as the only architecture, so that this machine's
# packages and architectures are left alone. Without SOURCES it reads this
# machine's sources; with SOURCES (the text of a sources.list) only those.
# A file given with -c is read after the machine's own configuration, whose
# other settings (proxies and the like) still apply.
apt_setup() {
  local dir=$1 arch=$2 sources=${3:-}
  mkdir -p "$dir/state/lists/partial" "$dir/cache/archives/partial" "$dir/sources.list.d"
  : >"$dir/state/status"
  cat >"$dir/apt.conf" <<EOF
Dir::State "$dir/state";
Dir::State::status "$dir/state/status";
Dir::Cache "$dir/cache";
Dir::Cache::archives "$dir/cache/archives";
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
APT::Install-Recommends "false";
APT::Sandbox::User "root";
Acquire::Languages "none";
EOF
  if [ -n "$sources" ]; then
    printf '%s\n' "$sources" >"$dir/sources.list"
    cat >>"$dir/apt.conf" <<EOF
Dir::Etc::sourcelist "$dir/sources.list";
Dir::Etc::sourceparts "$dir/sources.list.d";
EOF
  fi
}

# debian_sources SUITE: the sources.list lines of a Debian release's main
# suite and its updates from deb.debian.org, checked with Debian's keyring.
debian_sources() {
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  [ -f "$keyring" ] || fail "$keyring is missing (Debian package debian-archive-keyring)"
  printf 'deb [signed-by=%s] http://deb.debian.org/debian %s main\n' "$keyring" "$1" "$keyring" "$1-updates"
}

# apt_private DIR ARGS...: apt-get with the configuration of apt_setup.
apt_private() {
  local dir=$1
  shift
  apt-get -c "$dir/apt.conf" "$@"
}

# apt_update DIR WHAT: downloads the package lists; WHAT names them in messages.
apt_update() {
  local dir=$1 what=$2
  echo "$name: downloading the $what package lists"
  apt_private "$dir" update -qq >"$dir/update.log" 2>&1 ||
    fail "apt-get update for $what failed: $(cat "$dir/update.log")"
}

# apt_fetch_with_dependencies DIR PACKAGE...: the packages and everything they
# depend on, into DIR/cache/archives.
apt_fetch_with_dependencies() {
  local dir=$1
  shift
  echo "$name: downloading $* with their dependencies"
  apt_private "$dir" install -qq --download-only -y "$@" >"$dir/install.log" 2>&1 ||
    fail "downloading $* failed: $(cat "$dir/install.log")"
}

# apt_fetch_alone DIR DEST PACKAGE...: the packages themselves, without their
# dependencies, into DEST.
apt_fetch_alone() {
  local dir=$1 dest=$2
  shift 2
  mkdir -p "$dest"
  (cd "$dest" && apt_private "$dir" download -qq "$@") >"$dir/download.log" 2>&1 ||
    fail "downloading $* failed: $(cat "$dir/download.log")"
}

# apt_closure_files DIR PACKAGE...: the cached .deb files of the packages and
# everything they depend on, one a line (apt_fetch_with_dependencies fetched
# them, perhaps with more).
apt_closure_files() {
  local dir=$1
  shift
  local plan package version file
  plan=$(apt_private "$dir" install -s -qq -y "$@" 2>&1) || fail "apt cannot plan $*: $plan"
  while read -r package version; do
    local escaped=${version//:/%3a}
    file=$(printf '%s\n' "$dir/cache/archives/${package}_${escaped}"_*.deb)
    [ -f "$file" ] || fail "$package $version was not downloaded"
    echo "$file"
  done < <(sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1 \2/p' <<<"$plan")
}

# unpack_debs DEST DEB...: unpacks the packages into DEST (which must not
# exist) and makes its absolute links relative to DEST, since they would
# otherwise point into this machine's root. The links are worked out as
# written, not through this machine's own links (where /lib may lead to
# /usr/lib while the packages keep the two apart).
unpack_debs() {
  local dest=$1 deb
  shift
  mkdir -p "$dest"
  for deb in "$@"; do
    dpkg-deb -x "$deb" "$dest" || fail "cannot unpack $deb"
  done
  local link target dir rel
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    dir=$(dirname "${link#"$dest"}")
    rel=$(realpath -m -s --relative-to="$dir" "$target")
    ln -sfn "$rel" "$link"
  done < <(find "$dest" -type l -lname '/*' -print0)
}

# recipe_is_current FILE RECIPE: whether FILE records RECIPE, i.e. what it
# stands for was made from the same list and can be kept.
recipe_is_current() {
  [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]
}

# highest_version PREFIX TEXT: the highest version X.Y... among the words
# PREFIX<X.Y...> in TEXT, or nothing when there is none (which is no error).
highest_version() {
  { grep -o "$1[0-9][0-9.]*" <<<"$2" || true; } | sed "s/^$1//" | sort -V | tail -n 1
}

# version_at_most A B: whether version A is not above version B.
version_at_most() {
  [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$2" ]
}

# elf_needed FILE: the libraries FILE names as needed, one a line.
elf_needed() {
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

# elf_interpreter FILE: the program loader FILE asks for.
elf_interpreter() {
  readelf -l "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)]/\1/p'
}

# elf_required_versions FILE: the symbol versions FILE requires of the
# libraries it needs (what the loader checks before running it), as
# "library version" lines.
elf_required_versions() {
  readelf -V "$1" | awk '
    /^Version needs section/ { needs = 1; next }
    /^Version (definition|symbols) section/ { needs = 0 }
    needs && / File: / { for (i = 1; i <= NF; i++) if ($i == "File:") library = $(i + 1) }
    needs && / Name: / { for (i = 1; i <= NF; i++) if ($i == "Name:") print library, $(i + 1) }'
}

# emulation_works QEMU COMPILER SCRATCH: whether user-mode emulation runs
# programs of the compiler's machine here at all, tried with a static program
# of a known status, apart from anything of the game's. Says why not.
emulation_works() {
  local qemu=$1 compiler=$2 scratch=$3 status=0
  if ! command -v "$qemu" >/dev/null; then
    echo "$name: $qemu is not installed (Debian package qemu-user)"
    return 1
  fi
  printf 'int main() { return 42; }\n' >"$scratch/probe.c"
  "$compiler" -static -o "$scratch/probe" "$scratch/probe.c" || fail "cannot build a static probe with $compiler"
  "$qemu" "$scratch/probe" >"$scratch/probe.log" 2>&1 || status=$?
  if [ "$status" -ne 42 ]; then
    echo "$name: $qemu cannot run programs here (status $status: $(cat "$scratch/probe.log"))"
    return 1
  fi
}
