#!/usr/bin/env bash
# How fast libkavrel cleans camera photos next to the kavrel command on the same files, and
# how much memory kavrel takes for a stream of 2 GiB on standard input.
#
#   bench/library_speed.sh [-r REPETITIONS] [-n FILES] [--no-stream]
#         (defaults: 7 repetitions, 2000 files)
#
# The library is installed (cmake --install) into the work folder and the benchmark's C
# program (bench/library_clean.c) is built against it with pkg-config, as a user of the
# library builds. Both sides clean every photo into an empty output folder on one thread:
#   library   library_clean OUT FILE...   (kavrel_clean_fd per file)
#   kavrel    kavrel -j 1 -o OUT FILE...  (the same engine, with kavrel's safe replacement)
# The photos are written once by kavrel_gen into a folder in memory; each run writes a fresh
# output folder, removed untimed. Then the peak memory (RSS) of kavrel - for a stream of a
# camera photo's header, 2 GiB of scan data and the end-of-image marker, through a pipe.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
repetitions=7
files=2000
stream=1
while [ $# -gt 0 ]; do
  case "$1" in
    -r) repetitions="$2"; shift 2 ;;
    -n) files="$2"; shift 2 ;;
    --no-stream) stream=0; shift ;;
    *) echo "usage: bench/library_speed.sh [-r REPETITIONS] [-n FILES] [--no-stream]" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/install-deps" time jq pkg-config
build="$root/build-bench"
release_build "$build" -DKAVREL_BUILD_GUI=OFF -- kavrel kavrel_gen_tool kavrel_shared \
  kavrel_static
kavrel="$build/cli/kavrel"

make_work_area $(((files * 450 * 3) / 1024 + 512))
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --component library >/dev/null
cmake --install "$build" --prefix "$prefix" --component development >/dev/null
pc="$(dirname "$(find "$prefix" -name kavrel.pc | head -1)")"
libdir="$(PKG_CONFIG_PATH="$pc" pkg-config --variable=libdir kavrel)"
# shellcheck disable=SC2046
cc -O2 "$root/bench/library_clean.c" $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs kavrel) \
  -o "$work/library_clean"
export LD_LIBRARY_PATH="$libdir"

write_master "$files"
echo "$files photos, $(du -sb "$work/master" | cut -f1) bytes, in $place; $repetitions runs each"

run() {
  rm -rf "$work/out" && mkdir "$work/out"
  local start="$EPOCHREALTIME"
  "$@" "$work/out" "$work"/master/*.jpg >/dev/null
  seconds_since "$start"
}
library_times=()
kavrel_times=()
for ((i = 0; i < repetitions; i++)); do
  library_times+=("$(run "$work/library_clean")")
  kavrel_times+=("$(run "$kavrel" -j 1 -o)")
done
# The last run was kavrel's: the library must have written the same files.
rm -rf "$work/out2" && mkdir "$work/out2"
"$work/library_clean" "$work/out2" "$work"/master/*.jpg
diff -r -q "$work/out" "$work/out2" >/dev/null ||
  { echo "library_speed: the library and kavrel wrote different files" >&2; exit 1; }
library="$(median "${library_times[@]}")"
command="$(median "${kavrel_times[@]}")"
printf '  library (kavrel_clean_fd)   %s s\n' "$library"
printf '  kavrel -j 1 -o              %s s\n' "$command"
printf '  library / kavrel            %s\n' "$(ratio "$library" "$command")"

[ "$stream" -eq 1 ] || exit 0
# The stream: a camera photo's segments up to its scan header, 2 GiB of scan data (zero
# bytes), EOI. The part beyond what kavrel holds in memory goes to a temporary file in
# $TMPDIR, which is where this script's work folder is not: TMPDIR stays as it was.
photo="$work/master/IMG_0001.jpg"
scan_start="$("$kavrel" -n --json "$photo" 2>/dev/null |
  jq '.kept[] | select(.name == "SOS") | .offset + .length')"
stream_of() { head -c "$scan_start" "$photo"; head -c 2147483648 /dev/zero; printf '\xff\xd9'; }
for policy in "" "--keep=trailer"; do
  start="$EPOCHREALTIME"
  rss="$( { stream_of | /usr/bin/time -f '%M' "$kavrel" $policy - | wc -c >"$work/count"; } 2>&1 |
    tail -1)"
  took="$(seconds_since "$start")"
  printf '  kavrel %-16s - of 2 GiB: peak RSS %6d KB, %s B out, %ss\n' "$policy" "$rss" \
    "$(cat "$work/count")" "$took"
done
