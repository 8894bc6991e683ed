#!/usr/bin/env bash
# How fast kavrel32 cleans a folder of camera photos, next to two yardsticks:
#
#   floor   copying every file to a second folder with cp -p and moving the copies back over
#           the originals: the least work any in-place rewrite with a backup-free swap does
#   jhead   jhead -purejpg on the same files, a program that does a similar job
#
#   bench/clean_speed.sh [-r REPETITIONS] [-n FILES] [-b BASELINE]
#                                                (defaults: 9 repetitions, 2000 files)
#
# -b names another kavrel32 (an earlier build, say) timed beside the others: the ratio
# kavrel32 / baseline tells what a change costs.
#
# The photos (default 2000 of about 440 KB) are written once by kavrel_gen into a master
# folder in memory (a private tmpfs when we may mount one, /dev/shm otherwise). Every
# repetition of every program starts from a fresh copy of the master; the copying is not
# timed. Prints each run, the medians and the ratios with their targets.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
repetitions="${KAVREL_BENCH_REPETITIONS:-9}"
files=2000
baseline=""

usage() {
  echo "usage: bench/clean_speed.sh [-r REPETITIONS] [-n FILES] [-b BASELINE]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -r | --repetitions) [ $# -ge 2 ] || usage; repetitions="$2"; shift 2 ;;
    -n | --files) [ $# -ge 2 ] || usage; files="$2"; shift 2 ;;
    -b | --baseline) [ $# -ge 2 ] || usage; baseline="$(realpath "$2")"; shift 2 ;;
    *) usage ;;
  esac
done
[[ "$repetitions" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$files" =~ ^[1-9][0-9]*$ ]] || usage

# Targets: kavrel32 takes at most these fractions of the floor's and of jhead's time.
target_floor=0.90
target_jhead=0.85

bash "$root/scripts/install-deps" jhead

# A release build of its own, so the developer's build folder keeps its settings.
build="$root/build-bench"
release_build "$build" -DKAVREL_BUILD_GUI=OFF -- kavrel32 kavrel_gen_tool
kavrel32="$build/console/kavrel32"

# The work area: master, the folder a run works in (with kavrel32's backups), the floor's
# second folder. Room for four times the photos.
tmpfs_mb=$(((files * 450 * 4) / 1024 + 256))
[ "$tmpfs_mb" -ge 4096 ] || tmpfs_mb=4096
make_work_area "$tmpfs_mb"

write_master "$files"

run_kavrel32() {
  (cd "$work/run" && "$kavrel32" '*.jpg' >/dev/null)
}
run_baseline() {
  (cd "$work/run" && "$baseline" '*.jpg' >/dev/null)
}

# A timing only counts when the program did its work on every file.
check_kavrel32() {
  local backups
  backups="$(find "$work/run" -name '*.BAK' | wc -l)"
  if [ "$backups" -ne "$files" ]; then
    echo "clean_speed: kavrel32 cleaned $backups of $files files; not timing that" >&2
    exit 1
  fi
}
check_jhead() {
  local bytes
  bytes="$(du -sb "$work/run" | cut -f1)"
  if [ "$bytes" -ge "$master_bytes" ]; then
    echo "clean_speed: jhead removed nothing; not timing that" >&2
    exit 1
  fi
}
# What timed (bench_lib.sh) checks after each run.
check_run() {
  case "$1" in
    kavrel32 | baseline) check_kavrel32 ;;
    jhead) check_jhead ;;
  esac
}

printf 'Cleaning %d photos (%d MB) in %s, %d repetitions\n' "$files" \
  $((master_bytes / 1000000)) "$place" "$repetitions"
programs=(kavrel32 floor jhead)
[ -z "$baseline" ] || programs+=(baseline)
printf '  %-4s' "run"
printf ' %10s' "${programs[@]}"
echo
times_kavrel32=()
times_floor=()
times_jhead=()
times_baseline=()
cpu_kavrel32=()
cpu_floor=()
cpu_jhead=()
cpu_baseline=()
# The order turns with every repetition, so that no program always runs right after the
# same one (the memory the previous run freed is still being given back for a while).
count=${#programs[@]}
for ((rep = 1; rep <= repetitions; rep++)); do
  for ((i = 0; i < count; i++)); do
    timed "${programs[(rep + i) % count]}"
  done
  printf '  %-4d %9ss %9ss %9ss' "$rep" "${times_kavrel32[-1]}" "${times_floor[-1]}" \
    "${times_jhead[-1]}"
  [ -z "$baseline" ] || printf ' %9ss' "${times_baseline[-1]}"
  echo
done

kavrel32_median="$(median "${times_kavrel32[@]}")"
floor_median="$(median "${times_floor[@]}")"
jhead_median="$(median "${times_jhead[@]}")"
printf '  %-4s %9ss %9ss %9ss' "med" "$kavrel32_median" "$floor_median" "$jhead_median"
[ -z "$baseline" ] || printf ' %9ss' "$(median "${times_baseline[@]}")"
echo
kavrel32_cpu="$(median "${cpu_kavrel32[@]}")"
floor_cpu="$(median "${cpu_floor[@]}")"
jhead_cpu="$(median "${cpu_jhead[@]}")"
printf '  %-4s %9ss %9ss %9ss' "cpu" "$kavrel32_cpu" "$floor_cpu" "$jhead_cpu"
[ -z "$baseline" ] || printf ' %9ss' "$(median "${cpu_baseline[@]}")"
echo "   (processor time, user + system)"
echo

report() {
  local what="$1" kavrel32="$2" floor="$3" jhead="$4" to_floor to_jhead
  to_floor="$(ratio "$kavrel32" "$floor")"
  to_jhead="$(ratio "$kavrel32" "$jhead")"
  echo "$what:"
  printf '  kavrel32 / floor  %5s   target <= %s   %s\n' "$to_floor" "$target_floor" \
    "$(verdict "$to_floor" "$target_floor")"
  printf '  kavrel32 / jhead  %5s   target <= %s   %s\n' "$to_jhead" "$target_jhead" \
    "$(verdict "$to_jhead" "$target_jhead")"
  printf '  jhead / floor     %5s\n' "$(ratio "$jhead" "$floor")"
}
report "Elapsed time (medians)" "$kavrel32_median" "$floor_median" "$jhead_median"
report "Processor time (medians)" "$kavrel32_cpu" "$floor_cpu" "$jhead_cpu"
if [ -n "$baseline" ]; then
  baseline_median="$(median "${times_baseline[@]}")"
  baseline_cpu="$(median "${cpu_baseline[@]}")"
  echo "Against the baseline $baseline:"
  printf '  elapsed %ss against %ss: kavrel32 / baseline %s\n' "$kavrel32_median" \
    "$baseline_median" "$(awk -v a="$kavrel32_median" -v b="$baseline_median" \
    'BEGIN { printf "%.3f", a / b }')"
  printf '  processor %ss against %ss: kavrel32 / baseline %s\n' "$kavrel32_cpu" \
    "$baseline_cpu" "$(awk -v a="$kavrel32_cpu" -v b="$baseline_cpu" 'BEGIN { printf "%.3f", a / b }')"
fi
