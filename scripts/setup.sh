#!/usr/bin/env bash
# Installs what building and playing ("setup.sh play"), building and
# installing the Debian package ("setup.sh package"), the browser build
# ("setup.sh web") or everything the tests need (plain "setup.sh") take on
# Debian 12 or Ubuntu: only the packages that are missing, through sudo when
# not root. While another program uses apt or dpkg, it waits for it (up to
# ten minutes) rather than fail.
set -euo pipefail

play_packages=(
  g++ cmake pkg-config make
  libsdl1.2-compat-dev libsdl-mixer1.2-dev
  libpng-dev  # the picture generator writes the desktop icon with it
)
# cpack's Debian packages need dpkg-shlibdeps and file.
package_packages=("${play_packages[@]}" dpkg-dev file)
# emscripten brings its own SDL 1.2 and SDL_mixer emulation and libraries;
# python3 serves the page.
web_packages=(cmake make emscripten python3)
test_packages=(
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils evilwm imagemagick python3
  dpkg-dev file desktop-file-utils g++-arm-linux-gnueabihf qemu-user
  lintian appstream man-db  # the package checks judge the package as Debian does
  g++-aarch64-linux-gnu debian-archive-keyring patchelf zip unzip
  procps  # the handheld checks' stand-in device runs its pkill, pgrep and ps
  clang clang-format libclang-rt-14-dev valgrind time
  emscripten chromium
  shellcheck pyflakes3 npm  # the lint check (npm installs ESLint itself)
  libx11-dev libxext-dev  # the window benchmark's floor draws with Xlib alone
  g++-mingw-w64-x86-64-posix wine64 nsis ninja-build  # the Windows build and its check
  libxrandr2 libxinerama1 libxcursor1 libxi6 libxrender1 libxfixes3 libxcomposite1  # Wine's X11 driver
)

case ${1:-all} in
  play) packages=("${play_packages[@]}") ;;
  package) packages=("${package_packages[@]}") ;;
  web) packages=("${web_packages[@]}") ;;
  all) packages=("${package_packages[@]}" "${web_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [play|package|web|all]" >&2; exit 2 ;;
esac

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "${packages[@]}"; do
  if [ "$package" = libsdl1.2-compat-dev ] && installed libsdl1.2-dev; then
    continue  # the original SDL 1.2 serves as well (see below)
  fi
  if [ "$package" = npm ] && command -v npm >/dev/null; then
    continue  # a Node.js of another origin that brings its own npm serves as well
  fi
  installed "$package" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "$0: installing ${missing[*]} takes root: run this as root, or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# apt-get waits for dpkg's lock when told to, but "apt-get update" takes the
# lock of the package lists, for which it never waits: while another program
# holds that one, the update is tried again every second.
lock_wait_seconds=600
apt_get=("${as_root[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$lock_wait_seconds")
update_packages_lists() {
  local waited=0 log
  until log=$("${apt_get[@]}" update 2>&1); do
    if ! grep -q '^E: Could not get lock' <<<"$log" || [ "$waited" -ge "$lock_wait_seconds" ]; then
      echo "$log" >&2
      return 1
    fi
    [ "$waited" -gt 0 ] || echo "Waiting for another program to finish with apt's package lists ($(grep -m 1 '^E: Could not get lock' <<<"$log"))"
    sleep 1
    waited=$((waited + 1))
  done
  echo "$log"
}
update_packages_lists

# Older releases carry the original SDL 1.2 instead of its compatibility layer
# on SDL 2; the game builds with either.
if [[ " ${missing[*]} " == *" libsdl1.2-compat-dev "* ]] &&
   ! apt-cache show libsdl1.2-compat-dev >/dev/null 2>&1; then
  missing=("${missing[@]/libsdl1.2-compat-dev/libsdl1.2-dev}")
fi

echo "Installing: ${missing[*]}"
"${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
