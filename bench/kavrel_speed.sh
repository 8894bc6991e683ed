#!/usr/bin/env bash
# How fast kavrel cleans a folder of camera photos, next to the copy floor and the peers,
# side by side in one run, and how much memory it takes for many files and for one big one.
#
#   floor     cp -p of every file to a second folder, then mv of the copies back over the
#             originals: the least work any rewrite of every file with a rename does
#   kavrel-1  kavrel -j 1 -r
#   kavrel    kavrel -r, on every processor it may use
#   jhead     jhead -purejpg
#   exiv2     exiv2 rm
#   exiftool  exiftool -all= -overwrite_original
#   jpegtran  jpegtran -copy none (one process per file, the copies moved back like the floor)
#   mat2      mat2 --inplace
#
#   bench/kavrel_speed.sh [-r REPETITIONS] [-s SLOW-REPETITIONS] [-n FILES] [-m MANY-FILES]
#                         [--no-memory]
#         (defaults: 5 repetitions, 1 of the slow peers exiftool, jpegtran and mat2,
#          2000 files, 100000 files for the memory of a big run)
#
# The photos (about 440 KB each) are written once by kavrel_gen into a master folder in
# memory (a private tmpfs when we may mount one, /dev/shm otherwise); every timed run starts
# from a fresh copy, which is not timed. Prints each run, the medians, the ratios with their
# targets, then the peak memory (RSS) of kavrel for MANY-FILES small photos in 100 folders
# and for one photo of 5 GiB.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
repetitions="${KAVREL_BENCH_REPETITIONS:-5}"
slow_repetitions=1
files=2000
many=100000
memory=1

usage() {
  echo "usage: bench/kavrel_speed.sh [-r REPETITIONS] [-s SLOW-REPETITIONS] [-n FILES]" \
    "[-m MANY-FILES] [--no-memory]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -r | --repetitions) [ $# -ge 2 ] || usage; repetitions="$2"; shift 2 ;;
    -s | --slow-repetitions) [ $# -ge 2 ] || usage; slow_repetitions="$2"; shift 2 ;;
    -n | --files) [ $# -ge 2 ] || usage; files="$2"; shift 2 ;;
    -m | --many) [ $# -ge 2 ] || usage; many="$2"; shift 2 ;;
    --no-memory) memory=0; shift ;;
    *) usage ;;
  esac
done
for number in "$repetitions" "$slow_repetitions" "$files" "$many"; do
  [[ "$number" =~ ^[1-9][0-9]*$ ]] || usage
done

# Targets: kavrel on one thread within this fraction of the floor, on all processors
# within that, and below every peer.
target_one=0.90
target_all=0.25
target_peer=1.00

bash "$root/scripts/install-deps" jhead exiv2 libimage-exiftool-perl libjpeg-turbo-progs mat2 \
  time jq

build="$root/build-bench"
release_build "$build" -DKAVREL_BUILD_GUI=OFF -- kavrel kavrel_gen_tool
kavrel="$build/cli/kavrel"
processors="$(nproc)"

# Room for the master, a run's copy and the floor's second folder; later for the memory runs.
tmpfs_mb=$(((files * 450 * 4) / 1024 + 256))
[ "$tmpfs_mb" -ge 12288 ] || tmpfs_mb=12288
make_work_area "$tmpfs_mb"

write_master "$files"

run_kavrel1() { "$kavrel" -j 1 -r "$work/run" >/dev/null; }
run_kavrel() { "$kavrel" -r "$work/run" >/dev/null; }
run_exiv2() { exiv2 rm "$work"/run/*.jpg; }
run_exiftool() { exiftool -q -all= -overwrite_original "$work/run" >/dev/null; }
run_jpegtran() {
  local photo
  for photo in "$work"/run/*.jpg; do
    jpegtran -copy none -outfile "$work/side/${photo##*/}" "$photo"
  done
  mv -f "$work"/side/*.jpg "$work/run/"
}
run_mat2() { mat2 --inplace "$work"/run/*.jpg >/dev/null 2>&1; }

# A timing counts only when the program did its work (timed, bench_lib.sh, checks after each
# run): kavrel leaves nothing to remove, the
# others make the folder smaller.
check_run() {
  local program="$1" bytes
  case "$program" in
    floor) return 0 ;;
    kavrel1 | kavrel)
      if "$kavrel" -n -r "$work/run" | grep -q ': would remove'; then
        echo "kavrel_speed: $program left files uncleaned; not timing that" >&2
        exit 1
      fi
      ;;
    *)
      bytes="$(du -sb "$work/run" | cut -f1)"
      if [ "$bytes" -ge "$master_bytes" ]; then
        echo "kavrel_speed: $program removed nothing; not timing that" >&2
        exit 1
      fi
      ;;
  esac
}

fast=(floor kavrel1 kavrel jhead exiv2)
slow=(exiftool jpegtran mat2)
for program in "${fast[@]}" "${slow[@]}"; do declare -a "times_$program=()" "cpu_$program=()"; done

printf 'Cleaning %d photos (%d MB) in %s, %d processors; %d repetitions (%d of the slow peers)\n' \
  "$files" $((master_bytes / 1000000)) "$place" "$processors" "$repetitions" "$slow_repetitions"
printf '  %-4s' run
printf ' %9s' "${fast[@]}"
echo
# The order turns with every repetition, so that no program always follows the same one.
count=${#fast[@]}
for ((rep = 1; rep <= repetitions; rep++)); do
  for ((i = 0; i < count; i++)); do timed "${fast[(rep + i) % count]}"; done
  printf '  %-4d' "$rep"
  for program in "${fast[@]}"; do
    local_times="times_$program[-1]"
    printf ' %8ss' "${!local_times}"
  done
  echo
done
for ((rep = 1; rep <= slow_repetitions; rep++)); do
  for program in "${slow[@]}"; do timed "$program"; done
done

declare -A medians cpu_medians
for program in "${fast[@]}" "${slow[@]}"; do
  declare -n times="times_$program" cpu="cpu_$program"
  medians[$program]="$(median "${times[@]}")"
  cpu_medians[$program]="$(median "${cpu[@]}")"
  unset -n times cpu
done
echo "Medians (elapsed, and processor time user + system):"
for program in "${fast[@]}" "${slow[@]}"; do
  printf '  %-9s %8ss  %5s x the floor   cpu %8ss  %5s x the floor\n' "$program" \
    "${medians[$program]}" "$(ratio "${medians[$program]}" "${medians[floor]}")" \
    "${cpu_medians[$program]}" "$(ratio "${cpu_medians[$program]}" "${cpu_medians[floor]}")"
done
echo "Ratios:"
one="$(ratio "${medians[kavrel1]}" "${medians[floor]}")"
all="$(ratio "${medians[kavrel]}" "${medians[floor]}")"
printf '  kavrel -j 1 / floor   %5s   target <= %s   %s\n' "$one" "$target_one" \
  "$(verdict "$one" "$target_one")"
printf '  kavrel (-j %d) / floor %5s   target <= %s   %s\n' "$processors" "$all" "$target_all" \
  "$(verdict "$all" "$target_all")"
for peer in jhead exiv2 "${slow[@]}"; do
  to_peer="$(ratio "${medians[kavrel]}" "${medians[$peer]}")"
  printf '  kavrel / %-9s     %5s   target < %s    %s\n' "$peer" "$to_peer" "$target_peer" \
    "$(awk -v r="${medians[kavrel]}" -v p="${medians[$peer]}" \
      'BEGIN { print (r < p ? "met" : "NOT met") }')"
done
to_one_peer="$(ratio "${medians[kavrel1]}" "${medians[jhead]}")"
printf '  kavrel -j 1 / jhead   %5s\n' "$to_one_peer"

[ "$memory" -eq 1 ] || exit 0
rm -rf "$work/run" "$work/side"

# Peak memory: the resident set's high-water mark, as GNU time reports it (KB).
peak_rss() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

# Many small camera photos, 100 folders of them: one photo cut small with its metadata kept,
# copied.
small="$work/small.jpg"
jpegtran -copy all -crop 160x120 -outfile "$small" "$work/master/IMG_0001.jpg"
per_folder=$(((many + 99) / 100))
mkdir -p "$work/many/f000"
for ((i = 0; i < per_folder; i++)); do cp "$small" "$work/many/f000/p$i.jpg"; done
for ((f = 1; f < 100; f++)); do cp -r "$work/many/f000" "$work/many/$(printf 'f%03d' "$f")"; done
made="$(find "$work/many" -name '*.jpg' | wc -l)"
start="$EPOCHREALTIME"
rss_many="$(peak_rss "$kavrel" -r "$work/many")"
took_many="$(seconds_since "$start")"
rm -rf "$work/many"

# One photo of 5 GiB: a camera photo's segments up to its scan header, 5 GiB of scan data
# (zero bytes, which take no room in a sparse file), the end-of-image marker.
big="$work/big.jpg"
scan_start="$("$kavrel" -n --json "$work/master/IMG_0001.jpg" 2>/dev/null |
  jq '.kept[] | select(.name == "SOS") | .offset + .length')"
head -c "$scan_start" "$work/master/IMG_0001.jpg" >"$big"
truncate -s "+5G" "$big"
printf '\xff\xd9' >>"$big"
start="$EPOCHREALTIME"
rss_big="$(peak_rss "$kavrel" "$big")"
took_big="$(seconds_since "$start")"
rm -f "$big"

echo "Memory (peak RSS):"
printf '  %d files (%d B each) in 100 folders: %6d KB   (%ss)\n' "$made" \
  "$(stat -c %s "$small")" "$rss_many" "$took_many"
printf '  one file of 5 GiB:                  %6d KB   (%ss)\n' "$rss_big" "$took_big"
