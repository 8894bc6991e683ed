#!/usr/bin/env bash
# Takes the screenshots in docs/ of kavrel95 as a person meets it: the real program on a
# virtual X display with the openbox window manager (tests/gui/desktop/desktop_session.sh),
# worked with the keyboard through xdotool, each window cut out of the screen with its frame.
#
#   docs/take_screenshots.sh [BUILD-DIR]     (default: build)
#
# Needs a build with kavrel95 and kavrel_gen, and Xvfb, openbox, xdotool, xwininfo and xprop
# (x11-utils) and ImageMagick. Run as root where unshare works, the photos stand under a private
# /home/user/Pictures, as on a user's machine; otherwise under a temporary folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

shoot() {
  local build="$1" home="$2"
  local program="$build/gui/kavrel95" generator="$build/gen/kavrel_gen"
  local pictures="$home/Pictures"
  mkdir -p "$pictures"
  "$generator" demo "$pictures/Holiday" >/dev/null
  # A camera folder big enough for a batch to be caught on its way: one of the photos under
  # many names (hard links; each name is cleaned on its own).
  mkdir -p "$pictures/Camera"
  seq -f "$pictures/Camera/IMG_%05g.jpg" 1 20000 | xargs -n 500 sh -c \
    'for name in "$@"; do ln "$0" "$name"; done' "$pictures/Holiday/garden_party.jpg"

  # The outer rectangle of a window, frame included: X Y W H.
  frame() {
    local id="$1" x y w h extents
    x="$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')"
    y="$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')"
    w="$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')"
    h="$(xwininfo -id "$id" | sed -n 's/.*Height: *//p')"
    extents="$(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
    set -- $extents
    echo "$((x - $1)) $((y - $3)) $((w + $1 + $2)) $((h + $3 + $4))"
  }
  # Cuts the rectangle X Y W H out of the screen into a PNG.
  cut() {
    local out="$1" x="$2" y="$3" w="$4" h="$5"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
    echo "shot: ${out#"$root"/} (${w} x ${h})"
  }
  # Cuts two windows out and puts them side by side as they stand, on a transparent ground.
  cut_two() {
    local out="$1" ax="$2" ay="$3" aw="$4" ah="$5" bx="$6" by="$7" bw="$8" bh="$9"
    local left=$((ax < bx ? ax : bx)) top=$((ay < by ? ay : by))
    local right=$((ax + aw > bx + bw ? ax + aw : bx + bw))
    local bottom=$((ay + ah > by + bh ? ay + ah : by + bh))
    import -window root -crop "${aw}x${ah}+${ax}+${ay}" +repage "$home/a.png"
    import -window root -crop "${bw}x${bh}+${bx}+${by}" +repage "$home/b.png"
    convert -size "$((right - left))x$((bottom - top))" xc:none \
      "$home/a.png" -geometry "+$((ax - left))+$((ay - top))" -composite \
      "$home/b.png" -geometry "+$((bx - left))+$((by - top))" -composite "$out"
    echo "shot: ${out#"$root"/} ($((right - left)) x $((bottom - top)))"
  }
  window() { xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }
  settle() { sleep "${1:-0.6}"; }

  cd "$home"
  HOME="$home" "$program" &
  local kavrel=$!
  local main
  main="$(window 'Kavrel 95 v1.9')"
  xdotool windowactivate --sync "$main"
  settle

  # The main window with the holiday photos, the third one selected.
  xdotool key --clearmodifiers alt+f
  window 'Select Folder to add and click OK' >/dev/null
  settle 0.4
  xdotool type --delay 20 "$pictures/Holiday"
  xdotool key Return
  settle
  xdotool key --clearmodifiers alt+1 Down Down
  settle
  read -r mx my mw mh <<<"$(frame "$main")"
  cut "$root/docs/main-window.png" "$mx" "$my" "$mw" "$mh"

  # The preview docked against it.
  xdotool windowactivate --sync "$main" key --clearmodifiers alt+p
  local preview
  preview="$(window 'JPG Preview')"
  settle 1
  xdotool windowactivate --sync "$main"
  settle 0.3
  read -r px py pw ph <<<"$(frame "$preview")"
  cut_two "$root/docs/preview-window.png" "$mx" "$my" "$mw" "$mh" "$px" "$py" "$pw" "$ph"
  xdotool windowactivate --sync "$main" key --clearmodifiers alt+p
  settle

  # A batch of camera photos: paused on the way, and finished.
  xdotool windowactivate --sync "$main" key --clearmodifiers alt+v alt+f
  window 'Select Folder to add and click OK' >/dev/null
  settle 0.4
  xdotool type --delay 20 "$pictures/Camera"
  xdotool key Return
  settle 1
  xdotool key --clearmodifiers alt+s
  local process
  process="$(window 'Processing files...')"
  sleep 1.5
  xdotool key --clearmodifiers alt+p
  settle 1
  cut "$root/docs/processing-mid-batch.png" "$mx" "$my" "$mw" "$mh"
  xdotool key --clearmodifiers alt+r
  sleep 12  # the rest of the batch
  cut "$root/docs/processing-finished.png" "$mx" "$my" "$mw" "$mh"
  xdotool key Escape
  settle

  # The about box.
  xdotool windowactivate --sync "$main"
  xdotool key --clearmodifiers alt+t
  local about
  about="$(window 'About Kavrel')"
  settle
  read -r ax ay aw ah <<<"$(frame "$about")"
  cut "$root/docs/about-box.png" "$ax" "$ay" "$aw" "$ah"
  xdotool key Escape
  settle 0.3
  xdotool windowactivate --sync "$main" key --clearmodifiers alt+x
  wait "$kavrel"
}

case "${1:-}" in
  --shoot)
    shift
    shoot "$@"
    ;;
  --private-home)
    # Inside a mount namespace of our own: a /home that only this run sees.
    work="$2" build="$3"
    mount -t tmpfs none /home
    mkdir -p /home/user
    mount --bind "$work" /home/user
    exec "$root/tests/gui/desktop/desktop_session.sh" "$0" --shoot "$build" /home/user
    ;;
  *)
    build="$(cd "${1:-$root/build}" && pwd)"
    for tool in xdotool xwininfo xprop import Xvfb openbox; do
      command -v "$tool" >/dev/null 2>&1 || {
        echo "take_screenshots: $tool is missing" >&2
        exit 1
      }
    done
    work="$(mktemp -d "${TMPDIR:-/tmp}/kavrel-shots-XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
      unshare --mount --propagation private "$0" --private-home "$work" "$build"
    else
      "$root/tests/gui/desktop/desktop_session.sh" "$0" --shoot "$build" "$work"
    fi
    ;;
esac
