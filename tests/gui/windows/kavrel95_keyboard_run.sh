#!/usr/bin/env bash
# kavrel95.exe as a person uses it on Windows, with the keyboard, under Wine: Add Files...
# (cancelled), Browse... for an output folder (cancelled), the about box, Add Folder... with
# a folder of photos (one of them named in two scripts, in a folder below), Start, Save
# Log... once the batch is done, Close, Exit. Then every file must be as kavrel32, the same
# engine on the console, leaves the same photos (cleaned byte for byte, backups, files it
# could not clean untouched), the saved log must tell the batch with the same totals, and
# the user's part of the registry must be as it was before: every dialog opened, and the
# program stored nothing.
#
#   kavrel95_keyboard_run.sh KAVREL95-EXE DESKTOP-PROBE-EXE KAVREL-GEN KAVREL32 WORK-DIR
#
# KAVREL-GEN and KAVREL32 are programs of this machine (a Linux build). Needs a Wine session
# on the display whose programs open in Wine's own desktop, and xdotool. Exits 0 when all
# holds; otherwise it says what did not.
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: kavrel95_keyboard_run.sh KAVREL95-EXE DESKTOP-PROBE-EXE KAVREL-GEN KAVREL32 WORK-DIR" >&2
  exit 2
fi
exe="$1" DESKTOP_PROBE="$2" generator="$3" kavrel32="$4" work="$5"
# shellcheck source=tests/gui/windows/wine_desktop.sh
. "$(dirname "${BASH_SOURCE[0]}")/wine_desktop.sh"

fail() {
  echo "kavrel95 keyboard run: $*" >&2
  exit 1
}

# The photos: the demo folder (photos to clean, one already clean, one without a JFIF header,
# a broken one, a text file), and below it a photo whose name is in no single code page.
rm -rf "$work"
photos="$work/photos"
mkdir -p "$photos"
"$generator" demo "$photos/Holiday" >/dev/null
mkdir -p "$photos/Holiday/Reise"
cp "$photos/Holiday/garden_party.jpg" "$photos/Holiday/Reise/Fête 写真.jpg"

# What kavrel32 makes of the same files, folder by folder.
cp -a "$photos" "$work/expected"
processed=0 cleaned=0 errors=0 removed=0
for folder in "$work/expected/Holiday" "$work/expected/Holiday/Reise"; do
  summary="$(cd "$folder" && "$kavrel32" '*.jpg' | tr -d '\r' | tail -n 2)"
  read -r p c e b <<<"$(sed -n 's/^Processed \([0-9]*\) file(s), \([0-9]*\) of them cleaned, \([0-9]*\) error(s)\.$/\1 \2 \3/p; s/^Cleaned total of \([0-9]*\) byte(s)\.$/\1/p' <<<"$summary" | tr '\n' ' ')"
  processed=$((processed + p)) cleaned=$((cleaned + c)) errors=$((errors + e)) removed=$((removed + b))
done
[ "$cleaned" -gt 0 ] && [ "$errors" -gt 0 ] || fail "kavrel32 gave no usable totals"

# The user's registry before the run, as Windows' own export writes it.
registry() { wine reg export HKEY_CURRENT_USER "$(windows_path "$1")" /y >/dev/null 2>&1; }
# A new user has no keys of Qt's. The suites that ran before in this prefix may have left Qt's
# empty ones, which would hide any the program leaves: they go first.
wine reg delete 'HKEY_CURRENT_USER\Software\QtProject' /f >/dev/null 2>&1 || true
registry "$work/before.reg" || fail "the registry could not be exported"

# The run. The program starts in the work folder, where its file dialogs open first.
main='Kavrel 95 v1.9'
(cd "$work" && exec wine "$exe") >"$work/kavrel95.out" 2>&1 &
program=$!
finish() { kill "$program" 2>/dev/null || true; }
trap finish EXIT

wait_active "$main" 120 || fail "the main window did not come up"
# Every dialog the program opens: the files dialog and the about box here, cancelled; the
# folder dialog and Save Log's with the batch; the output folder's last.
press alt+a
wait_active 'Select Input Files' || fail "Add Files... showed no file dialog"
press Escape
wait_active "$main" || fail "the file dialog did not close"
press alt+t
wait_active 'About Kavrel' || fail "About showed no about box"
press Escape
wait_active "$main" || fail "the about box did not close"
press alt+f
# The folder dialog: Windows titles it with the caption, Wine with its own words.
wait_active 'Select Folder' || fail "Add Folder... showed no folder dialog"
type_text "$(windows_path "$photos/Holiday")"
press Return
wait_active "$main" || fail "the folder dialog did not close"
press alt+s
wait_active 'Processing files...' || fail "Start showed no processing dialog"
# Save Log... is enabled once the batch is done.
saved=false
for _ in $(seq 120); do
  press alt+l
  if wine "$DESKTOP_PROBE" active 'Save Log' 1 >/dev/null 2>&1; then
    saved=true
    break
  fi
done
$saved || fail "Save Log... never opened its dialog"
# A name without an extension: the dialog completes it with .log. It replaces the name the
# dialog proposes.
press ctrl+a
type_text "$(windows_path "$work/batch")"
press Return
for _ in $(seq 100); do
  [ -s "$work/batch.log" ] && break
  sleep 0.1
done
wait_active 'Processing files...' || fail "the Save Log dialog did not close"
press Escape
wait_active "$main" || fail "Esc did not close the processing dialog"
# Alt+M is Same as input's and Display More Information's: it goes to the first, and Space
# unticks it, so that Browse... opens the output folder's dialog.
press alt+m space
sleep 0.5
press alt+b
wait_active 'Select' || fail "Browse... showed no folder dialog"
press Escape
wait_active "$main" || fail "the output folder's dialog did not close"
press alt+x
for _ in $(seq 300); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "Exit did not end the program"
trap - EXIT
wait "$program" || fail "kavrel95.exe ended with status $?"

# Nothing stored: the user's registry is as it was, the file dialogs' places too. What the
# system keeps of its own is left out: Wine's keys, and the shell's (Explorer's), which its
# file dialog keeps for every program.
registry "$work/after.reg" || fail "the registry could not be exported after the run"
own_keys() {
  iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r' | awk '
    /^\[/ { system_key = ($0 ~ /^\[HKEY_CURRENT_USER\\Software\\(Wine|Microsoft\\Windows\\CurrentVersion\\Explorer)(\\|\])/) }
    !system_key'
}
changes="$(diff <(own_keys "$work/before.reg") <(own_keys "$work/after.reg"))" ||
  fail "the program changed the registry:"$'\n'"$changes"

# The files: exactly what kavrel32 left, name for name and byte for byte.
differences="$(diff -r "$work/expected" "$photos" 2>&1)" ||
  fail "the folders differ from kavrel32's:"$'\n'"$differences"

# The log, saved as batch.log, with CR LF line ends throughout.
log="$work/batch.log"
[ -f "$log" ] || fail "no log was saved as batch.log"
[ "$(grep -c $'\r$' "$log")" -eq "$(wc -l <"$log")" ] || fail "the log has lines without CR LF"
text="$(tr -d '\r' <"$log")"
[ "$(head -n 1 <<<"$text")" = "KAVREL95 - $main" ] || fail "the log starts with: $(head -n 1 <<<"$text")"
grep -qF 'Processing Fête 写真...' <<<"$text" || fail "the log names no Fête 写真.jpg"
grep -qxF "Processed $processed file(s), $cleaned of them cleaned, $errors error(s)." <<<"$text" ||
  fail "the log's totals are not kavrel32's ($processed, $cleaned, $errors):"$'\n'"$(tail -n 3 <<<"$text")"
grep -qx "Cleaned total of $removed byte(s) in [0-9]*:[0-9][0-9]:[0-9][0-9]\." <<<"$text" ||
  fail "the log does not say $removed bytes were removed:"$'\n'"$(tail -n 2 <<<"$text")"
echo "kavrel95 keyboard run: $processed files, $cleaned cleaned, $errors errors, as kavrel32; log saved; registry as it was"
