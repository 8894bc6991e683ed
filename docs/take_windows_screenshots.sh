#!/usr/bin/env bash
# Takes the screenshots in docs/ of kavrel95.exe as a Windows user meets it: the Windows build
# under Wine on a virtual display, in Wine's own desktop, which draws the frames and captions
# as Windows does, worked with the keyboard through xdotool; each window is cut out of the
# screen with its frame.
#
#   docs/take_windows_screenshots.sh [WINDOWS-BUILD-DIR [LINUX-BUILD-DIR]]
#                                    (default: build-win32/exe and build-win32/host)
#
# Needs the builds scripts/test-windows makes (kavrel95.exe and desktop_probe.exe; kavrel_gen),
# and Wine, Xvfb, xdotool and ImageMagick. The photos stand in C:\Users\Public\Pictures of a
# Wine prefix of the run's own, which is removed afterwards.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

shoot() {
  local build="$1" host="$2" work="$3"
  local exe="$build/gui/kavrel95.exe"
  DESKTOP_PROBE="$build/tests/gui/desktop_probe.exe"
  # shellcheck source=tests/gui/windows/wine_desktop.sh
  . "$root/tests/gui/windows/wine_desktop.sh"
  start_desktop_session

  local pictures="$WINEPREFIX/drive_c/users/Public/Pictures"
  mkdir -p "$pictures"
  "$host/gen/kavrel_gen" demo "$pictures/Holiday" >/dev/null
  # A camera folder for a batch: one of the photos under many names.
  mkdir -p "$pictures/Camera"
  for number in $(seq -w 1 400); do
    cp "$pictures/Holiday/garden_party.jpg" "$pictures/Camera/IMG_0$number.JPG"
  done

  # Cuts the rectangle X Y W H out of the screen into a PNG.
  cut() {
    local out="$1" x="$2" y="$3" w="$4" h="$5"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
    echo "shot: ${out#"$root"/} (${w} x ${h})"
  }
  settle() { sleep "${1:-0.8}"; }

  local main='Kavrel 95 v1.9'
  (cd "$pictures" && exec wine "$exe") >"$work/kavrel95.out" 2>&1 &
  local program=$!
  wait_active "$main" 120

  # The main window with the holiday photos, the third one selected.
  press alt+f
  wait_active 'Select Folder'
  type_text 'C:\Users\Public\Pictures\Holiday'
  press Return
  wait_active "$main"
  press alt+1 Down Down
  settle
  local mx my mw mh
  read -r mx my mw mh <<<"$(window_rect "$main")"
  cut "$root/docs/windows-main-window.png" "$mx" "$my" "$mw" "$mh"

  # The preview docked against it, both cut out together.
  press alt+p
  window_rect 'JPG Preview' >/dev/null
  settle 1.5
  local px py pw ph
  read -r px py pw ph <<<"$(window_rect 'JPG Preview')"
  local right=$((px + pw > mx + mw ? px + pw : mx + mw))
  local bottom=$((py + ph > my + mh ? py + ph : my + mh))
  cut "$root/docs/windows-preview.png" "$mx" "$my" "$((right - mx))" "$((bottom - my))"
  wait_active "$main"
  press alt+p
  settle

  # A batch of the camera photos, finished: every photo has its backup.
  press alt+v alt+f
  wait_active 'Select Folder'
  type_text 'C:\Users\Public\Pictures\Camera'
  press Return
  wait_active "$main"
  press alt+s
  wait_active 'Processing files...'
  for _ in $(seq 600); do
    [ "$(find "$pictures/Camera" -name '*.BAK' | wc -l)" -eq 400 ] && break
    sleep 0.2
  done
  settle 1.5
  cut "$root/docs/windows-processing-finished.png" "$mx" "$my" "$mw" "$mh"
  press Escape
  wait_active "$main"

  # The about box: a caption without buttons.
  press alt+t
  wait_active 'About Kavrel'
  settle
  local ax ay aw ah
  read -r ax ay aw ah <<<"$(window_rect 'About Kavrel')"
  cut "$root/docs/windows-about-box.png" "$ax" "$ay" "$aw" "$ah"
  press Escape
  wait_active "$main"
  press alt+x
  wait "$program" || true
  wineserver -k
}

case "${1:-}" in
  --shoot)
    shift
    shoot "$@"
    ;;
  *)
    build="$(cd "${1:-$root/build-win32/exe}" && pwd)"
    host="$(cd "${2:-$root/build-win32/host}" && pwd)"
    for tool in wine xdotool import xvfb-run; do
      command -v "$tool" >/dev/null 2>&1 || {
        echo "take_windows_screenshots: $tool is missing" >&2
        exit 1
      }
    done
    work="$(mktemp -d "${TMPDIR:-/tmp}/kavrel-windows-shots-XXXXXX")"
    export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
    # shellcheck source=tests/gui/windows/wine_desktop.sh
    . "$root/tests/gui/windows/wine_desktop.sh"
    make_desktop_prefix "$work/wineprefix.log" || {
      echo "take_windows_screenshots: Wine cannot make its prefix; see $work/wineprefix.log" >&2
      exit 1
    }
    xvfb-run -a -s "-screen 0 1024x768x24" "$0" --shoot "$build" "$host" "$work"
    ;;
esac
