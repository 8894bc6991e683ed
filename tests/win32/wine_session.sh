#!/bin/sh
# Starts and stops the Wine session that the transcript tests of kavrel32.exe share: their own
# prefix, and one wineserver kept alive from the first run to the last, so that no run pays
# for starting it. ctest runs "start" before the first of these tests and "stop" after the
# last (a fixture); the environment names the prefix, Wine and the program.
#
#   wine_session.sh start|stop WINESERVER WINEBOOT
set -eu

if [ $# -ne 3 ]; then
  echo "usage: wine_session.sh start|stop WINESERVER WINEBOOT" >&2
  exit 2
fi
wineserver="$2"
wineboot="$3"

# Should "stop" never come, the server still ends this long after its last run.
linger_seconds=60
# Making a prefix takes some seconds; a Wine that hangs gets this long.
boot_seconds=240

case "$1" in
  start)
    if [ ! -f "$KAVREL_TEST_PROGRAM" ]; then
      echo "no Windows build of kavrel32 at $KAVREL_TEST_PROGRAM (scripts/test-windows makes it)" >&2
      exit 1
    fi
    mkdir -p "$WINEPREFIX"
    log="$WINEPREFIX/session.log"  # scripts/test-windows shows it when Wine cannot run
    : >"$log"
    # The server and the programs Wine starts beside it outlive this script: none of them may
    # hold ctest's output open, or ctest would wait for them to end.
    "$wineserver" "-p$linger_seconds" </dev/null >>"$log" 2>&1 || true  # one still running serves
    # Makes the prefix on first use (some seconds), brings it up to date after that. It is
    # the first Windows program of the session: when it cannot run, Wine cannot run here.
    if ! timeout "$boot_seconds" "$wineboot" -i </dev/null >>"$log" 2>&1; then
      echo "Wine cannot run on this machine: wineboot failed in $WINEPREFIX" >>"$log"
      tail -n 20 "$log" >&2
      exit 1
    fi
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: wine_session.sh start|stop WINESERVER WINEBOOT" >&2
    exit 2
    ;;
esac
