#!/usr/bin/env bash
# How fast the main window's input list fills and empties with a screen reader's bridge on:
# the real kavrel95 main window on a desktop of its own with a session bus and the AT-SPI
# registry, a listener for the events a screen reader follows, and the list read entry by
# entry after each step, as a screen reader reads it. Add Folder of 2,000 files three times
# (the third into a list of 4,000), then Remove All of the 6,000; and the same without the
# bridge, for comparison.
#
#   bench/input_list_speed.sh [-r REPETITIONS]      (default: 5 repetitions)
#
# Target, with the bridge on: the third Add Folder and Remove All under 0.3 s each (medians).
# Exits with 1 when it is not met.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
repetitions="${KAVREL_BENCH_REPETITIONS:-5}"
target=0.3

usage() {
  echo "usage: bench/input_list_speed.sh [-r REPETITIONS]" >&2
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
build="${KAVREL_BENCH_BUILD:-$root/build-bench-gui}"
release_build "$build" -DKAVREL_BUILD_GUI=ON -- kavrel_input_list_bench

make_work_area 64
echo "Files in $place"

# One run on the desktop: a listener like a screen reader's, then the program.
cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
bridge="$1" program="$2" folder="$3"
if [ "$bridge" = on ]; then
  /usr/bin/python3 -c '
import pyatspi
pyatspi.Registry.registerEventListener(lambda event: None, "object:children-changed",
    "object:state-changed", "object:property-change", "object:text-changed", "focus",
    "object:selection-changed", "object:active-descendant-changed")
pyatspi.Registry.start()' &
  listener=$!
  sleep 2
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" "$folder"
  kill "$listener"
else
  QT_ACCESSIBILITY=0 "$program" "$folder"
fi
SESSION

declare -A times
for bridge in on off; do
  for _ in $(seq "$repetitions"); do
    output="$(bash "$root/tests/gui/desktop/desktop_session.sh" --session-bus bash "$work/session.sh" \
      "$bridge" "$build/bench/kavrel_input_list_bench" "$work/files" 2>/dev/null)"
    if [ "$bridge" = on ] && ! grep -qx 'accessibility: active' <<<"$output"; then
      echo "input_list_speed: the bridge did not come on (needs at-spi2-core and python3-pyatspi)" >&2
      exit 1
    fi
    third="$(sed -n 's/^add folder 3 .*: \([0-9.]*\) s$/\1/p' <<<"$output")"
    remove="$(sed -n 's/^remove all .*: \([0-9.]*\) s$/\1/p' <<<"$output")"
    times[$bridge-add]+="$third "
    times[$bridge-remove]+="$remove "
  done
done

status=0
printf '%-28s %12s %12s\n' "medians of $repetitions, seconds" "bridge on" "bridge off"
for step in add remove; do
  # shellcheck disable=SC2086
  on="$(median ${times[on-$step]})" off="$(median ${times[off-$step]})"
  name="third Add Folder (2,000)"
  [ "$step" = remove ] && name="Remove All (6,000)"
  printf '%-28s %12s %12s\n' "$name" "$on" "$off"
  result="$(verdict "$(ratio "$on" "$target")" 1)"
  echo "  target: under $target s with the bridge on: $result"
  [ "$result" = met ] || status=1
done
exit "$status"
