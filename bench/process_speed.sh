#!/usr/bin/env bash
# How fast kavrel95 runs a batch behind its processing dialog, next to kavrel32 cleaning the
# same files, and whether a very long batch keeps the dialog responsive and its log view
# capped:
#
#   speed   5000 camera photos (about 440 KB each): kavrel95's batch, from Start to the
#           handled completion notice, on its real windows (offscreen), against kavrel32 '*.jpg'
#           on a fresh copy of the same folder. Both make backups and keep dates; the ratio
#           of the medians has the target <= 1.2.
#   scale   100000 small photos (a few KB each) in one batch: the longest time the dialog's
#           event loop went without turning while the batch ran (a click or a repaint waits
#           at most that long), and the log view's longest length against its cap.
#
#   bench/process_speed.sh [-r REPETITIONS] [-n FILES] [-s SCALE_FILES]
#                                  (defaults: 5 repetitions, 5000 files, 100000 scale files)
#
# The photos are written once into a master folder in memory (a private tmpfs when we may
# mount one, /dev/shm otherwise); every run starts from a fresh copy, whose copying is not
# timed.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
repetitions="${KAVREL_BENCH_REPETITIONS:-5}"
files=5000
scale_files=100000

usage() {
  echo "usage: bench/process_speed.sh [-r REPETITIONS] [-n FILES] [-s SCALE_FILES]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -r | --repetitions) [ $# -ge 2 ] || usage; repetitions="$2"; shift 2 ;;
    -n | --files) [ $# -ge 2 ] || usage; files="$2"; shift 2 ;;
    -s | --scale-files) [ $# -ge 2 ] || usage; scale_files="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[[ "$repetitions" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$files" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$scale_files" =~ ^[1-9][0-9]*$ ]] || usage

# Targets: kavrel95's batch takes at most this multiple of kavrel32's time; while the long
# batch runs, the event loop is never held longer than this.
target_ratio=1.20
target_gap_ms=100

bash "$root/scripts/install-deps"

# A release build of its own, with the desktop program and without the tests
# (KAVREL_BENCH_BUILD names another folder for it).
build="${KAVREL_BENCH_BUILD:-$root/build-bench-gui}"
release_build "$build" -DKAVREL_BUILD_GUI=ON -- kavrel32 kavrel_gen_tool kavrel_process_bench
kavrel32="$build/console/kavrel32"
process_bench="$build/bench/kavrel_process_bench"

# Room for the master, one working copy with its backups, and the small photos.
tmpfs_mb=$(((files * 450 * 3) / 1024 + (scale_files * 16 * 3) / 1024 + 512))
[ "$tmpfs_mb" -ge 4096 ] || tmpfs_mb=4096
make_work_area "$tmpfs_mb"

# The value of KEY in the key=value lines of the benchmark program's output.
value_of() { sed -n "s/^$1=//p" <<<"$2"; }

fresh_copy() {
  rm -rf "$work/run"
  cp -a "$1" "$work/run"
}

# A timing only counts when the program did its work on every file.
check_backups() {
  local backups
  backups="$(find "$work/run" -name '*.BAK' | wc -l)"
  if [ "$backups" -ne "$1" ]; then
    echo "process_speed: $2 cleaned $backups of $1 files; not timing that" >&2
    exit 1
  fi
}

run_kavrel32() {
  local start
  start="$EPOCHREALTIME"
  (cd "$work/run" && "$kavrel32" '*.jpg' >/dev/null)
  seconds_since "$start"
}
# Prints the benchmark program's report; fails when the batch missed a file.
run_kavrel95() {
  if ! "$process_bench" run "$work/run" 2>/dev/null; then
    echo "process_speed: kavrel95's batch did not process every file" >&2
    return 1
  fi
}

# ---- speed

write_master "$files"
printf 'Batch of %d photos (%d MB) in %s, %d repetitions\n' "$files" \
  $((master_bytes / 1000000)) "$place" "$repetitions"
printf '  %-4s %10s %10s\n' "run" "kavrel95" "kavrel32"
times_95=()
times_32=()
for ((rep = 1; rep <= repetitions; rep++)); do
  # The order turns with every repetition, so that neither always runs first.
  for ((i = 0; i < 2; i++)); do
    fresh_copy "$work/master"
    if (((rep + i) % 2)); then
      report="$(run_kavrel95)"
      check_backups "$files" kavrel95
      times_95+=("$(value_of batch_seconds "$report")")
    else
      times_32+=("$(run_kavrel32)")
      check_backups "$files" kavrel32
    fi
  done
  printf '  %-4d %9ss %9ss\n' "$rep" "${times_95[-1]}" "${times_32[-1]}"
done
median_95="$(median "${times_95[@]}")"
median_32="$(median "${times_32[@]}")"
printf '  %-4s %9ss %9ss\n' "med" "$median_95" "$median_32"
speed_ratio="$(ratio "$median_95" "$median_32")"
printf 'kavrel95 / kavrel32  %5s   target <= %s   %s\n' "$speed_ratio" "$target_ratio" \
  "$(verdict "$speed_ratio" "$target_ratio")"
rm -rf "$work/master" "$work/run"
echo

# ---- scale

"$process_bench" small "$work/small" "$scale_files" >/dev/null
fresh_copy "$work/small"
report="$(run_kavrel95)"
check_backups "$scale_files" kavrel95
gap="$(value_of max_loop_gap_ms "$report")"
view="$(value_of max_view_chars "$report")"
cap="$(value_of view_cap_chars "$report")"
printf 'Batch of %d small photos: %ss, %s\n' "$scale_files" \
  "$(value_of batch_seconds "$report")" "$(value_of summary "$report")"
printf '  longest event-loop pause  %5s ms   target <= %s ms   %s\n' "$gap" "$target_gap_ms" \
  "$(verdict "$gap" "$target_gap_ms")"
printf '  longest log view          %5s chars   cap %s   %s\n' "$view" "$cap" \
  "$(verdict "$view" "$cap")"
printf '  saved log would hold      %s chars\n' "$(value_of log_chars "$report")"
fresh_copy "$work/small"
printf '  kavrel32 on the same files: %ss\n' "$(run_kavrel32)"
