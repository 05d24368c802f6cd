#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# The zip of the port for arm64 handhelds (scripts/handheld_port.sh): its
# layout, the modes of its entries, the README's sections and links, the
# launcher clean for shellcheck, the licences of all it brings, and the ELF
# files in it (aarch64,
# the loader, every library they need either in the zip or one that every
# device has, libs.aarch64/ holding only the SDL 1.2 compatibility library
# and the WAV-only SDL_mixer, no GLIBC_ version above port.json's min_glibc,
# which is worked out again here).
# Exits 77 (SKIPPED) where the cross compiler is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/handheld.sh
source scripts/lib/handheld.sh

handheld_begin port

entries=$(zipinfo -1 "$zip" | LC_ALL=C sort)
unexpected=$(grep -v -x -e 'Talven.sh' -e 'talven/' -e 'talven/talven' -e 'talven/port.json' \
  -e 'talven/README.md' -e 'talven/screenshot.png' -e 'talven/gameinfo.xml' \
  -e 'talven/data/' -e 'talven/data/[^/]*\.\(bmp\|wav\)' -e 'talven/licenses/' -e 'talven/licenses/[^/]*\.txt' \
  -e 'talven/libs.aarch64/' -e 'talven/libs.aarch64/[^/]*\.so[.0-9]*' <<<"$entries" || true)
[ -z "$unexpected" ] || fail "unexpected entries in the zip: $unexpected"
for file in $(cd data && ls -- *.bmp *.wav); do
  cmp -s "data/$file" "$port/data/$file" || fail "talven/data/$file is not data/$file"
done
data_files=(data/*.bmp data/*.wav)
[ "$(find "$port/data" -type f | wc -l)" -eq "${#data_files[@]}" ] || fail "talven/data/ holds other files"
# Every entry with the mode it needs: the two programs and the folders may be
# run or entered by all, everything else (the libraries too) only read.
while read -r mode entry; do
  case $entry in
    Talven.sh | talven/talven | */) wanted=755 ;;
    *) wanted=644 ;;
  esac
  [ "$mode" = "$wanted" ] || fail "$entry has mode $mode in the zip, not $wanted"
done < <(python3 -c 'import sys, zipfile
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    print("%o" % (info.external_attr >> 16 & 0o777), info.filename)' "$zip")
# The README in the collection's usual sections, and no link that its
# release breaks: it ships the README alone as talven.md in markdown.zip
# (and in the port's zip), the screenshot apart in images.zip.
for section in Controls Notes Compile; do
  grep -qx "## $section" "$port/README.md" || fail "the README has no section '## $section'"
done
grep -qi 'thanks' "$port/README.md" || fail "the README thanks nobody for the libraries"
relative=$(grep -o '\]([^)]*)' "$port/README.md" | grep -v '^\](\(https\?://\|#\)' || true)
[ -z "$relative" ] || fail "the README links to files beside it, which the collection's release leaves behind: $relative"
# The launcher as it ships is clean for shellcheck at its default severity.
require_tools shellcheck
shellcheck "$scratch/unpacked/Talven.sh" >"$scratch/shellcheck.txt" ||
  fail "shellcheck finds in the zip's Talven.sh: $(grep -c '^In ' "$scratch/shellcheck.txt") places: $(head -n 20 "$scratch/shellcheck.txt")"
zip_kib=$(du -k "$zip" | cut -f1)
[ "$(stat -c %s "$zip")" -le $((500 * 1024)) ] || fail "the zip is $zip_kib KiB, more than 500 KiB"
ok "the zip ($zip_kib KiB) holds Talven.sh and talven/ with the game, data/, libs.aarch64/, licenses/, port.json, gameinfo.xml, README.md, screenshot.png"

# libs.aarch64/ holds what the game loads and nothing else; each library it
# brings, and the libstdc++ linked into the game, comes with its licence.
libraries=$(cd "$port/libs.aarch64" && ls)
[ "$(tr '\n' ' ' <<<"$libraries")" = "libSDL-1.2.so.0 libSDL_mixer-1.2.so.0 " ] ||
  fail "libs.aarch64/ holds $(tr '\n' ' ' <<<"$libraries")instead of the SDL 1.2 compatibility library and SDL_mixer"
cmp -s LICENSE "$port/licenses/LICENSE.talven.txt" || fail "licenses/LICENSE.talven.txt is not the repository's LICENSE"
for library in $libraries libstdc++; do
  grep -qi 'copyright' "$port/licenses/$library.txt" 2>/dev/null || fail "licenses/$library.txt gives no copyright"
done
grep -q 'sdl12-compat' "$port/licenses/libSDL-1.2.so.0.txt" || fail "licenses/libSDL-1.2.so.0.txt is not sdl12-compat's"
grep -q 'SDL_mixer\|sdl-mixer' "$port/licenses/libSDL_mixer-1.2.so.0.txt" || fail "licenses/libSDL_mixer-1.2.so.0.txt is not SDL_mixer's"
mixer_needs=$(elf_needed "$port/libs.aarch64/libSDL_mixer-1.2.so.0" | tr '\n' ' ')
[ "$mixer_needs" = "libSDL-1.2.so.0 libc.so.6 " ] || fail "SDL_mixer needs $mixer_needs"
ok "libs.aarch64/: only the SDL 1.2 compatibility library and SDL_mixer (which needs only SDL and libc); licenses/ holds ours and theirs"

# The highest GLIBC_ version that the port's ELF files require, worked out
# here again, and what they need of one another.
elf_count=0
while IFS= read -r -d '' file; do
  description=$(file -b "$file")
  case $description in
    *"ELF 64-bit LSB"*"ARM aarch64"*) ;;
    *) fail "${file#"$port/"} is not a 64-bit ARM ELF file: $description" ;;
  esac
  elf_count=$((elf_count + 1))
  for library in $(elf_needed "$file"); do
    [[ " ${handheld_device_libraries[*]} " == *" $library "* ]] || [ -f "$port/libs.aarch64/$library" ] ||
      fail "${file#"$port/"} needs $library, which is neither in libs.aarch64/ nor on every device"
  done
done < <(port_elf_files)
[ "$(find "$port" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print | wc -l)" -eq "$elf_count" ] ||
  fail "the zip holds ELF files outside talven/talven and libs.aarch64/"
[ -n "$highest" ] || fail "the port's ELF files require no GLIBC_ version at all"
[ "$(elf_interpreter "$port/talven")" = /lib/ld-linux-aarch64.so.1 ] ||
  fail "the game asks for the loader $(elf_interpreter "$port/talven")"
compat_versions=$(elf_required_versions "$port/libs.aarch64/libSDL-1.2.so.0")
[ "$(highest_version GLIBC_ "$compat_versions")" = 2.17 ] ||
  fail "the SDL 1.2 compatibility library still requires: $compat_versions"
elf_needed "$port/libs.aarch64/libSDL-1.2.so.0" | grep -qx libdl.so.2 ||
  fail "the SDL 1.2 compatibility library does not name libdl.so.2, where glibc before 2.34 keeps dlopen"
grep -qx "talven_min_glibc=$highest" "$scratch/unpacked/Talven.sh" || fail "Talven.sh does not check for glibc $highest"
ok "$elf_count aarch64 ELF files, the game asks for /lib/ld-linux-aarch64.so.1, every library they need is in the zip or on every device, none requires more than glibc $highest"

echo "$name: took $((SECONDS - start)) s"
