#!/usr/bin/env bash
# What kavrel's durability costs: kavrel -r on a folder of camera photos, on file systems
# where a sync costs what it costs on a disk, next to another kavrel (an earlier build, say,
# that synced less), each run on a fresh copy.
#
#   bench/kavrel_durability.sh [-r REPETITIONS] [-n FILES] [--against KAVREL]
#                              [--on LIST]
#         (defaults: 7 repetitions, 300 files, no other kavrel, --on tmpfs,ext4,exfat,vfat)
#
# tmpfs is a private one; ext4 is a sparse image on the disk the script's temporary folder is
# on, mounted through a loop device; exfat is an image mounted through FUSE (exfat-fuse), as
# desktops mount camera cards; vfat is an image mounted by the kernel where it has vfat, else
# through FUSE (fusefat). Each copy is synced before the timed run, so that the run pays only
# for its own writes. Prints each run, then the medians and their ratio. Needs root.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
repetitions=7
files=300
against=""
systems="tmpfs,ext4,exfat,vfat"

usage() {
  echo "usage: bench/kavrel_durability.sh [-r REPETITIONS] [-n FILES] [--against KAVREL]" \
    "[--on LIST]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -r | --repetitions) [ $# -ge 2 ] || usage; repetitions="$2"; shift 2 ;;
    -n | --files) [ $# -ge 2 ] || usage; files="$2"; shift 2 ;;
    --against) [ $# -ge 2 ] || usage; against="$(realpath "$2")"; shift 2 ;;
    --on) [ $# -ge 2 ] || usage; systems="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[[ "$repetitions" =~ ^[1-9][0-9]*$ && "$files" =~ ^[1-9][0-9]*$ ]] || usage
if [ "$(id -u)" -ne 0 ]; then
  echo "kavrel_durability: mounting the file systems needs root" >&2
  exit 1
fi

bash "$root/scripts/install-deps" e2fsprogs exfatprogs exfat-fuse dosfstools fusefat
build="$root/build-bench"
release_build "$build" -DKAVREL_BUILD_GUI=OFF -- kavrel kavrel_gen_tool
kavrel="$build/cli/kavrel"

make_work_area $(((files * 450 * 3) / 1024 + 256))
write_master "$files"
images="$(mktemp -d "${TMPDIR:-/tmp}/kavrel-durability.XXXXXX")"
mounted=""
loop=""
unmount() {
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || umount -l "$mounted"; fi
  if [ -n "$loop" ]; then losetup -d "$loop" 2>/dev/null || true; fi
  mounted=""
  loop=""
}
finish() {
  unmount
  rm -rf "$images"
  remove_work_area
}
trap finish EXIT

# Mounts an empty file system of the kind at $images/mnt; prints how.
mount_system() {
  local kind="$1" image="$images/$1.img" megabytes=$(((files * 450 * 3) / 1024 + 128))
  mkdir -p "$images/mnt"
  case "$kind" in
    tmpfs)
      mount -t tmpfs -o "size=${megabytes}m" kavrel-durability "$images/mnt"
      echo "a tmpfs"
      ;;
    ext4)
      truncate -s "${megabytes}M" "$image"
      mkfs.ext4 -q -F "$image"
      mount -o loop "$image" "$images/mnt"
      loop="$(findmnt -n -o SOURCE "$images/mnt")"
      echo "ext4 on a loop device (an image on $(findmnt -n -o FSTYPE -T "$images"))"
      ;;
    exfat)
      truncate -s "${megabytes}M" "$image"
      loop="$(losetup -f --show "$image")"
      mkfs.exfat "$loop" >/dev/null
      mount.exfat-fuse "$loop" "$images/mnt" >/dev/null 2>&1
      echo "exFAT through FUSE (exfat-fuse)"
      ;;
    vfat)
      truncate -s "${megabytes}M" "$image"
      mkfs.vfat "$image" >/dev/null
      if mount -t vfat -o loop "$image" "$images/mnt" 2>/dev/null; then
        loop="$(findmnt -n -o SOURCE "$images/mnt")"
        echo "vfat (the kernel's)"
      else
        fusefat -o rw+ "$image" "$images/mnt" >/dev/null 2>&1
        echo "FAT through FUSE (fusefat; this kernel has no vfat)"
      fi
      ;;
    *)
      echo "kavrel_durability: no file system $kind" >&2
      exit 2
      ;;
  esac
  mounted="$images/mnt"
}

programs=(kavrel)
[ -z "$against" ] || programs+=(against)
declare -A path=([kavrel]="$kavrel" [against]="$against")

IFS=',' read -r -a kinds <<<"$systems"
for kind in "${kinds[@]}"; do
  how="$(mount_system "$kind")"
  # The mount's own variables are set in a subshell above: find them again.
  mounted="$images/mnt"
  loop="$(findmnt -n -o SOURCE "$mounted" | grep '^/dev/loop' || true)"
  printf 'kavrel -r on %d photos on %s, %d repetitions\n' "$files" "$how" "$repetitions"
  for program in "${programs[@]}"; do declare -a "times_$program=()"; done
  for ((rep = 1; rep <= repetitions; rep++)); do
    # The order turns with every repetition, so that neither always goes first.
    order=("${programs[@]}")
    if ((rep % 2 == 0)) && [ ${#programs[@]} -eq 2 ]; then order=(against kavrel); fi
    line="  $rep"
    for program in "${order[@]}"; do
      rm -rf "$mounted/run"
      cp -r "$work/master" "$mounted/run"
      sync
      start="$EPOCHREALTIME"
      if ! "${path[$program]}" -r "$mounted/run" >/dev/null 2>"$images/errors"; then
        line+="  $program FAILED ($(head -n 1 "$images/errors"))"
        continue
      fi
      seconds="$(seconds_since "$start")"
      declare -n times="times_$program"
      times+=("$seconds")
      unset -n times
      line+="  $program ${seconds}s"
    done
    echo "$line"
  done
  declare -A medians=()
  for program in "${programs[@]}"; do
    declare -n times="times_$program"
    medians[$program]="failed"
    [ ${#times[@]} -eq 0 ] || medians[$program]="$(median "${times[@]}")"
    unset -n times
  done
  if [ -n "$against" ] && [ "${medians[kavrel]}" != failed ] &&
    [ "${medians[against]}" != failed ]; then
    printf '  medians: kavrel %ss, against %ss, ratio %s\n' "${medians[kavrel]}" \
      "${medians[against]}" "$(ratio "${medians[kavrel]}" "${medians[against]}")"
  else
    printf '  medians:'
    for program in "${programs[@]}"; do printf ' %s %s' "$program" "${medians[$program]}"; done
    echo
  fi
  rm -rf "$mounted/run"
  unmount
  rm -f "$images/$kind.img"
done
