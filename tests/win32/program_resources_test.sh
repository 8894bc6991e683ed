#!/usr/bin/env bash
# What Windows reads of the programs themselves before it runs them: each .exe has an icon
# (Explorer shows it), a version resource whose product version is the product's, and a
# manifest whose assembly version is the product's too (1.9 is 1.9.0.0) and which declares
# that the program takes paths of any length.
#
#   program_resources_test.sh OBJDUMP VERSION EXE...
#
# OBJDUMP is the cross binutils' objdump (x86_64-w64-mingw32-objdump). Exits 0 when every
# program has all of it, 1 naming what one lacks.
set -euo pipefail

objdump="$1" version="$2"
shift 2
status=0
fail() {
  echo "program resources: $1: $2" >&2
  status=1
}

for exe in "$@"; do
  name="$(basename "$exe")"
  # The resource types of the top level of the resource directory, by number.
  types="$("$objdump" -p "$exe" | sed -n '/The .rsrc Resource Directory section/,$p' |
    sed -n 's/^[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' | tr '\n' ' ')"
  for wanted in "3 icon" "e group icon" "10 version" "18 manifest"; do
    read -r id what <<<"$wanted"
    [[ " $types " == *" $id "* ]] || fail "$name" "no $what resource (types: $types)"
  done
  # The manifest's text on one line: its line ends made spaces, the NULs around it line ends.
  manifest="$(tr '\r\n\0' '  \n' <"$exe" | grep -a -o '<assembly .*</assembly>' || true)"
  [ -n "$manifest" ] || fail "$name" "no manifest text"
  grep -q "<assemblyIdentity type=\"win32\" name=\"Kavrel\.${name%.exe}\" version=\"$version\.0\.0\"/>" \
    <<<"$manifest" || fail "$name" "the manifest's assembly version is not $version.0.0: $(grep -o '<assemblyIdentity[^>]*>' <<<"$manifest" | head -n 1)"
  grep -q '<ws2:longPathAware>true</ws2:longPathAware>' <<<"$manifest" ||
    fail "$name" "the manifest does not declare long paths"
  # The version resource's texts are UTF-16: the value follows its key.
  product="$(strings -n 3 -el "$exe" | sed -n '/^ProductVersion$/{n;p;q}')"
  [ "$product" = "$version" ] || fail "$name" "the product version is \"$product\", not $version"
  [ "$status" -eq 0 ] && echo "program resources: $name: icon, version $product, manifest $version.0.0 with long paths"
done
exit "$status"
