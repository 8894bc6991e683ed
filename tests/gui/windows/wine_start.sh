#!/usr/bin/env bash
# Starts a Windows test program under Wine for ctest, as its cross-compiling emulator:
#
#   wine_start.sh WINE PROGRAM [ARGUMENT...]
#
# A listing of the program's tests (--gtest_list_tests) that printed nothing at all, whatever
# its status, is started once more, and says so on standard error: in about one fresh run in
# four a start of gui_windows_tests.exe's listing under a loaded Wine ended with no output,
# and ctest then finds no test to run. A test's own run is never started twice.
set -u

wine="$1"
shift
case " $* " in
  *" --gtest_list_tests "*) ;;
  *) exec "$wine" "$@" ;;
esac

status=0
listing="$("$wine" "$@")" || status=$?
if [ -z "$listing" ]; then
  echo "wine_start.sh: the test listing of $(basename "$1") printed nothing" \
    "(status $status) under Wine; starting it once more" >&2
  status=0
  listing="$("$wine" "$@")" || status=$?
fi
[ -z "$listing" ] || printf '%s\n' "$listing"
exit "$status"
