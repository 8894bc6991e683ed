#!/usr/bin/env bash
# The installed libkavrel as a C programmer meets it: the build is installed into a scratch
# prefix (cmake --install), the example program is compiled there with nothing but cc and
# pkg-config, once against the shared library and once statically, and both must clean a
# camera photo to exactly the bytes `kavrel -o -` writes, report its segments, and refuse a
# damaged one.
#
#   installed_library_test.sh BUILD-DIR KAVREL KAVREL_GEN
set -euo pipefail
build="$1"
kavrel="$2"
generator="$3"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

for tool in cc pkg-config; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --component library >/dev/null
cmake --install "$build" --prefix "$prefix" --component development >/dev/null

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pc="$(find "$prefix" -name kavrel.pc)"
[ -n "$pc" ] || fail "no kavrel.pc installed"
export PKG_CONFIG_PATH="$(dirname "$pc")"
libdir="$(pkg-config --variable=libdir kavrel)"
[ -e "$libdir/libkavrel.so.1" ] || fail "no libkavrel.so.1 in $libdir"
[ -e "$libdir/libkavrel.a" ] || fail "no libkavrel.a in $libdir"
[ "$(pkg-config --modversion kavrel)" = "$("$kavrel" --version | head -1 | cut -d' ' -f2)" ] ||
  fail "pkg-config's version is not kavrel's"
soname="$(objdump -p "$libdir/libkavrel.so.1" | awk '$1 == "SONAME" { print $2 }')"
[ "$soname" = libkavrel.so.1 ] || fail "soname is '$soname'"
example="$(find "$prefix" -name clean_jpeg.c)"
[ -n "$example" ] || fail "the example is not installed"

# shellcheck disable=SC2046
# shellcheck disable=SC2086
cc ${KAVREL_EXAMPLE_CFLAGS:-} -Wall -Wextra -Werror -std=c99 "$example" $(pkg-config --cflags --libs kavrel) \
  -o "$work/clean_shared"
# shellcheck disable=SC2046
# The static archive by its path: -lkavrel alone would take the shared library beside it.
# shellcheck disable=SC2046
# shellcheck disable=SC2086
cc ${KAVREL_EXAMPLE_CFLAGS:-} -Wall -Wextra -Werror -std=c99 "$example" $(pkg-config --cflags kavrel) \
  $(pkg-config --static --libs kavrel | sed "s|-lkavrel|$libdir/libkavrel.a|") -o "$work/clean_static"
if readelf -d "$work/clean_static" | grep -q 'libkavrel'; then fail "the static build needs libkavrel.so"; fi
readelf -d "$work/clean_shared" | grep -q 'NEEDED.*libkavrel.so.1' || fail "not linked to libkavrel.so.1"

"$generator" demo "$work/photos" >/dev/null
photo="$work/photos/beach_sunset.jpg"
"$kavrel" -o - "$photo" >"$work/expected.jpg"
for program in clean_shared clean_static; do
  LD_LIBRARY_PATH="$libdir" "$work/$program" "$photo" "$work/$program.jpg" >"$work/$program.txt" ||
    fail "$program failed"
  cmp -s "$work/expected.jpg" "$work/$program.jpg" || fail "$program cleaned otherwise than kavrel"
  grep -q '^  APP1 Exif [0-9]* B: removed$' "$work/$program.txt" || fail "$program: no Exif line"
  grep -q '^  SOI, APP0 JFIF 20 B: written (normalised header)$' "$work/$program.txt" ||
    fail "$program: no header line"
  # A kept kind, and a damaged file.
  LD_LIBRARY_PATH="$libdir" "$work/$program" "$photo" "$work/exif.jpg" exif >/dev/null
  "$kavrel" --keep=exif -o - "$photo" | cmp -s - "$work/exif.jpg" || fail "$program: --keep=exif"
  if LD_LIBRARY_PATH="$libdir" "$work/$program" "$work/photos/holiday_broken.jpg" "$work/x.jpg" \
    2>"$work/err.txt"; then
    fail "$program cleaned a damaged file"
  fi
  grep -q 'damaged JPEG' "$work/err.txt" || fail "$program: $(cat "$work/err.txt")"
done
echo "PASS: the installed library builds the example, shared and static, and cleans as kavrel"
