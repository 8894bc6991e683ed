#!/usr/bin/env bash
# How fast the preview window shows a 6000 x 4000 photo (baseline and progressive) in its
# 264 x 238 window, next to two yardsticks timed in the same run:
#
#   floor   libjpeg-turbo's own 1/8-scale decode of the file
#   naive   a full-size decode followed by a smooth scale to the display area
#
#   bench/preview_speed.sh [-r REPETITIONS]      (default: 15 repetitions)
#
# Targets on the baseline photo: the preview within 1.3 times the floor, and at least twice
# as fast as the naive path. Also prints the memory the preview holds for the picture.
# Exits with 1 when a target is not met.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
repetitions="${KAVREL_BENCH_REPETITIONS:-15}"

usage() {
  echo "usage: bench/preview_speed.sh [-r REPETITIONS]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -r | --repetitions) [ $# -ge 2 ] || usage; repetitions="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[[ "$repetitions" =~ ^[1-9][0-9]*$ ]] || usage

bash "$root/scripts/install-deps"

# A release build of its own, so the developer's build folder keeps its settings (the same
# folder as bench/process_speed.sh).
build="${KAVREL_BENCH_BUILD:-$root/build-bench-gui}"
release_build "$build" -DKAVREL_BUILD_GUI=ON -- kavrel_preview_bench

# The two photos (about 7 MB each) live in memory, so the figures are about decoding, not
# the disk.
make_work_area 64
echo "Photos in $place"
QT_QPA_PLATFORM=offscreen "$build/bench/kavrel_preview_bench" "$work" "$repetitions"
