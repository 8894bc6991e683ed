#!/usr/bin/env bash
# How fast the npm package and the page clean the same camera photos as native kavrel -j 1.
#
#   native     kavrel -j 1 -r on the folder (one process, in place)
#   node       node bench/web_node_clean.mjs on the folder: the package doing kavrel's work
#              (read, plan, write the copy, flush, rename over), timed three ways: the whole
#              process (Node's own start included), the first folder inside the process (the
#              module just loaded and compiled), and further folders in the same process, as
#              a long-running program cleans
#   page       the page in headless Chromium, from the chooser handing the files over to the
#              last one listed with its download ready (nothing is written to disk)
#
#   bench/web_speed.sh [-r REPETITIONS] [-n FILES]   (defaults: 7 repetitions, 100 files)
#
# The photos (about 440 KB each) are written once by kavrel_gen into a master folder in
# memory; every timed run starts from a fresh copy, which is not timed. Target: the package
# in a running process no slower than 2 x native.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
repetitions=7
files=100
usage() {
  echo "usage: bench/web_speed.sh [-r REPETITIONS] [-n FILES]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -r | --repetitions) [ $# -ge 2 ] || usage; repetitions="$2"; shift 2 ;;
    -n | --files) [ $# -ge 2 ] || usage; files="$2"; shift 2 ;;
    *) usage ;;
  esac
done
for number in "$repetitions" "$files"; do [[ "$number" =~ ^[1-9][0-9]*$ ]] || usage; done
target_node=2.00

bash "$root/scripts/install-deps"
bash "$root/scripts/install-web-deps"
build="$root/build-bench"
release_build "$build" -DKAVREL_BUILD_GUI=OFF -DKAVREL_BUILD_WEB=ON -- kavrel kavrel_gen_tool kavrel_web
kavrel="$build/cli/kavrel"
package="$build/web/package"
page="$build/web/page"

make_work_area $(((files * 450 * (repetitions + 4)) / 1024 + 256))
write_master "$files"
master_mb=$((master_bytes / 1000000))

# A copy of the master at $1, untimed.
fresh() { rm -rf "$1" && cp -a "$work/master" "$1"; }

# Every file cleaned, and as kavrel cleans it.
check_same() {
  if ! diff -r -q "$work/native" "$1" >/dev/null; then
    echo "web_speed: $2 did not clean the photos as kavrel does; not timing that" >&2
    exit 1
  fi
}

native=() node_process=() node_first=() node_warm=()
printf 'Cleaning %d photos (%d MB) in %s; %d repetitions\n' "$files" "$master_mb" "$place" \
  "$repetitions"
printf '  %-4s %9s %13s %11s %10s\n' run native 'node process' 'node first' 'node warm'
for ((rep = 1; rep <= repetitions; rep++)); do
  fresh "$work/native"
  start="$EPOCHREALTIME"
  "$kavrel" -j 1 -r "$work/native" >/dev/null
  native+=("$(seconds_since "$start")")

  fresh "$work/run"
  start="$EPOCHREALTIME"
  node "$root/bench/web_node_clean.mjs" "$package" "$work/run" >/dev/null
  node_process+=("$(seconds_since "$start")")
  check_same "$work/run" "the package"

  # Three folders in one process: the first as loaded, the other two warm.
  for i in 1 2 3; do fresh "$work/run$i"; done
  mapfile -t inside < <(node "$root/bench/web_node_clean.mjs" "$package" "$work/run1" \
    "$work/run2" "$work/run3" | cut -d' ' -f1)
  node_first+=("${inside[0]}")
  node_warm+=("${inside[1]}" "${inside[2]}")
  check_same "$work/run3" "the package"
  printf '  %-4d %8ss %12ss %10ss %9ss\n' "$rep" "${native[-1]}" "${node_process[-1]}" \
    "${inside[0]}" "${inside[2]}"
done

echo "The page in Chromium (the first run with the page just loaded):"
mapfile -t page_runs < <(node "$root/bench/web_page_clean.mjs" "$page" "$work/master" "$repetitions")
printf '  %ss\n' "${page_runs[@]}"

m_native="$(median "${native[@]}")"
m_process="$(median "${node_process[@]}")"
m_first="$(median "${node_first[@]}")"
m_warm="$(median "${node_warm[@]}")"
m_page="$(median "${page_runs[@]:1}")"
[ "${#page_runs[@]}" -gt 1 ] || m_page="${page_runs[0]}"
echo "Medians:"
printf '  %-34s %8ss\n' "kavrel -j 1" "$m_native" "node, whole process" "$m_process" \
  "node, first folder in process" "$m_first" "node, further folders" "$m_warm" \
  "page (Chromium), after the first" "$m_page"
echo "Ratios to kavrel -j 1:"
warm_ratio="$(ratio "$m_warm" "$m_native")"
printf '  node, further folders  %5s   target <= %s   %s\n' "$warm_ratio" "$target_node" \
  "$(verdict "$warm_ratio" "$target_node")"
printf '  node, first folder     %5s\n' "$(ratio "$m_first" "$m_native")"
printf '  node, whole process    %5s   (Node alone starts in %ss)\n' \
  "$(ratio "$m_process" "$m_native")" \
  "$(start="$EPOCHREALTIME"; node -e 0; seconds_since "$start")"
printf '  page                   %5s\n' "$(ratio "$m_page" "$m_native")"
