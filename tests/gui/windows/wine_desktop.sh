# Working Windows programs on a Wine desktop as a person does: with the keyboard (xdotool),
# each time once the window that is to take the keys is the active one (desktop_probe.exe).
# Sourced by scripts/test-windows, kavrel95's keyboard run and the script of its Windows
# screenshots. Needs DESKTOP_PROBE, the probe's .exe, and a Wine session on the display, in
# a prefix that make_desktop_prefix made.

# Makes the Wine prefix $WINEPREFIX for the desktop program, once (a marker says it is done),
# writing what Wine says into $1: Wine's fonts (Tahoma, the default font, and Marlett for the
# caption buttons) and the Liberation fonts, which the offscreen platform reads from the same
# folder, and every program opening in Wine's own desktop of the display's size, which draws
# the windows' frames as Windows does. Made without a display: a session that had none never
# exposes a window of a program that joins it, so programs on a display start a session of
# their own once this one has ended.
make_desktop_prefix() {
  local log="$1"
  [ -f "$WINEPREFIX/kavrel-prefix-ready" ] && return 0
  rm -rf "$WINEPREFIX"
  timeout 240 wineboot -i >"$log" 2>&1 || return 1
  cp /usr/share/wine/fonts/* /usr/share/fonts/truetype/liberation2/*.ttf \
    "$WINEPREFIX/drive_c/windows/Fonts/"
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$log" 2>&1 &&
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >>"$log" 2>&1 ||
    return 1
  wineserver -w
  touch "$WINEPREFIX/kavrel-prefix-ready"
}

# Starts the session's one server, and its first program, which starts the desktop and Wine's
# services: they stay as long as the server, and none of them may hold a caller's output open
# (ctest would wait for them to end). wineserver -k ends it all.
start_desktop_session() {
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# The Windows spelling of a file or folder of this machine (Z:\...).
windows_path() { winepath -w "$1" 2>/dev/null; }

# Waits until the active window's title starts with $1, for at most $2 seconds (60).
wait_active() {
  local answer
  answer="$(wine "$DESKTOP_PROBE" active "$1" "${2:-60}" 2>/dev/null | tr -d '\r')" && return 0
  echo "wine_desktop: waited for \"$1\" to be active; $answer" >&2
  return 1
}

# "LEFT TOP WIDTH HEIGHT" of the window titled $1, frame included, on the desktop.
window_rect() { wine "$DESKTOP_PROBE" rect "$1" "${2:-30}" 2>/dev/null | tr -d '\r'; }

# Keys and text for the active window. The desktop's X window takes the keyboard first.
press() {
  local desktop
  desktop="$(xdotool search --name ' - Wine desktop$' 2>/dev/null | head -n 1)"
  [ -n "$desktop" ] && xdotool windowfocus "$desktop" 2>/dev/null
  xdotool key --delay 80 "$@"
}
type_text() { xdotool type --delay 25 "$1"; }
