# Working Windows programs on a Wine desktop as a person does: with the keyboard (xdotool),
# each time once the window that is to take the keys is the active one (desktop_probe.exe).
# Sourced by kavrel95's keyboard run and by the script of its Windows screenshots. Needs
# DESKTOP_PROBE, the probe's .exe, and a Wine session on the display: a prefix whose programs
# open in Wine's own desktop, which draws the windows' frames as Windows does.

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
