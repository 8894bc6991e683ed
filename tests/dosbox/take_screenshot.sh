#!/usr/bin/env bash
# Takes the README's picture of KAVREL.COM in DOSBox: the demo photos on drive C:, the
# program on D: and on the PATH, "KAVREL B*.JPG" typed at the prompt, the DOSBox window
# captured from a virtual X display.
#
#   tests/dosbox/take_screenshot.sh BUILD-DIR OUTPUT.png
#
# Needs DOSBox, Xvfb, xdotool and ImageMagick's import; BUILD-DIR is a build with the photo
# generator and KAVREL.COM in it.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: take_screenshot.sh BUILD-DIR OUTPUT.png" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
output="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/gen/kavrel_gen" demo "$work/photos" >/dev/null
cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
cycles=max
[mixer]
nosound=true
[autoexec]
@echo off
mount c "$work/photos" > NUL
mount d "$build/kavrel_com" > NUL
set PATH=Z:\\;D:\\
c:
cls
echo on
KAVREL B*.JPG
CONF

cat >"$work/take.sh" <<'TAKE'
SDL_AUDIODRIVER=dummy dosbox -conf "$1/dosbox.conf" >"$1/dosbox.log" 2>&1 &
dosbox=$!
sleep 4  # DOSBox starts and the program runs to its end
window="$(xdotool search --name DOSBox | head -1)"
import -window "$window" "$2"
kill "$dosbox"
TAKE
HOME="$work" xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/take.sh" "$work" "$output"
echo "take_screenshot: $output"
