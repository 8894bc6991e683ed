#!/usr/bin/env bash
# Runs a command on a desktop of its own: a virtual X display (Xvfb, 1280 x 1024, 24 bits,
# or the size KAVREL_DESKTOP_SCREEN gives, such as 800x600)
# with the openbox window manager and, with --session-bus, a D-Bus session bus (which the
# accessibility bus starts from). The display and the window manager end with the command;
# the command's exit status is this script's.
#
#   tests/gui/desktop/desktop_session.sh [--session-bus] COMMAND [ARGUMENT...]
#
# Where Xvfb or openbox (or dbus-run-session) is not installed, the command runs without a
# display, with KAVREL_DESKTOP_MISSING naming what is missing, so that its tests can say
# why they skip. Listing a test program's tests (--gtest_list_tests) needs no desktop.
set -u

session_bus=0
if [ "${1:-}" = "--session-bus" ]; then
  session_bus=1
  shift
fi
for argument in "$@"; do
  [ "$argument" = "--gtest_list_tests" ] && exec "$@"
done

missing=()
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ "$session_bus" = 1 ] && ! command -v dbus-run-session >/dev/null 2>&1; then
  missing+=(dbus-run-session)
fi
if [ ${#missing[@]} -gt 0 ]; then
  export KAVREL_DESKTOP_MISSING="${missing[*]}"
  unset DISPLAY
  export QT_QPA_PLATFORM=offscreen
  exec "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kavrel-desktop-XXXXXX")"
server=""
manager=""
finish() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# Xvfb picks a free display itself and writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 "${KAVREL_DESKTOP_SCREEN:-1280x1024}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "desktop_session: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# openbox runs its start-up command once it manages the screen.
openbox --startup "touch $work/manager-ready" >"$work/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 200); do
  [ -e "$work/manager-ready" ] && break
  sleep 0.05
done
if [ ! -e "$work/manager-ready" ]; then
  echo "desktop_session: openbox did not start:" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

export QT_QPA_PLATFORM=xcb
export KAVREL_DESKTOP=openbox
if [ "$session_bus" = 1 ]; then
  dbus-run-session -- "$@"
else
  "$@"
fi
