#!/usr/bin/env bash
# What the syncs of a durable replacement cost kavrel32: its time on the same camera photos
# beside a build without them (-b), on three file systems, each run on a fresh copy:
#
#   tmpfs   memory, where a sync is free: the cost of the calls themselves
#   ext4    a 4 GB ext4 image on a loop device (default options), on the machine's disk
#   vfat    a 4 GB FAT32 image on a loop device, as a camera card is formatted (through
#           FUSE's fusefat where the kernel has no vfat)
#
#   bench/durability_cost.sh -b BASELINE [-r REPETITIONS] [-n FILES]
#                                                (defaults: 5 repetitions, 300 files)
#
# BASELINE is a kavrel32 built without the syncs (an earlier commit's build). The images
# live in ${TMPDIR:-/var/tmp} and are removed at the end. Needs root (loop devices). Prints
# each run, the medians and the ratio kavrel32 / baseline per file system.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/bench_lib.sh
source "$root/bench/bench_lib.sh"
repetitions=5
files=300
baseline=""
usage() {
  echo "usage: bench/durability_cost.sh -b BASELINE [-r REPETITIONS] [-n FILES]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -r) [ $# -ge 2 ] || usage; repetitions="$2"; shift 2 ;;
    -n) [ $# -ge 2 ] || usage; files="$2"; shift 2 ;;
    -b) [ $# -ge 2 ] || usage; baseline="$(realpath "$2")"; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$baseline" ] || usage
[ "$(id -u)" -eq 0 ] || { echo "durability_cost: needs root for its loop devices" >&2; exit 1; }

build="$root/build-bench"
release_build "$build" -DKAVREL_BUILD_GUI=OFF -- kavrel32 kavrel_gen_tool
kavrel32="$build/console/kavrel32"

make_work_area $((files * 450 * 3 / 1024 + 256))
write_master "$files"

disks="$(mktemp -d "${TMPDIR:-/var/tmp}/kavrel-durability.XXXXXX")"
devices=()
finish() {
  for mounted in "$disks"/*/; do umount "$mounted" 2>/dev/null || true; done
  sleep 0.5 # a FUSE driver lets its device go once it has ended
  for device in "${devices[@]}"; do losetup -d "$device" 2>/dev/null || true; done
  rm -rf "$disks"
  remove_work_area
}
trap finish EXIT

# A mounted image of a fresh file system; prints where.
mounted_image() {
  local kind="$1"
  truncate -s 4G "$disks/$kind.img"
  case "$kind" in
    ext4) mkfs.ext4 -q -F "$disks/$kind.img" ;;
    vfat) mkfs.vfat -F 32 "$disks/$kind.img" >/dev/null ;;
  esac
  local device
  device="$(losetup -f --show "$disks/$kind.img")"
  devices+=("$device")
  mkdir -p "$disks/$kind"
  # Where the kernel has no vfat, FAT is mounted through FUSE (fusefat), as some desktops do.
  if mount "$device" "$disks/$kind" 2>/dev/null; then
    echo "$kind: the kernel's"
  else
    fusefat -o rw+ "$device" "$disks/$kind"
    echo "$kind: through FUSE (fusefat)"
  fi
}

# Times one program on a fresh copy of the photos in `folder`; with a third word, up to the
# end of a sync(1) after it, when what it wrote is on the disk too.
time_run() {
  local program="$1" folder="$2"
  rm -rf "$folder/run"
  cp -r "$work/master" "$folder/run"
  sync
  local start=$EPOCHREALTIME
  (cd "$folder/run" && "$program" '*.jpg' >/dev/null)
  [ $# -lt 3 ] || sync
  seconds_since "$start"
}

mounted_image ext4 >&2
mounted_image vfat >&2
mkdir -p "$work/tmpfs"
echo "kavrel32 on $files photos, $repetitions runs each (tmpfs: $place)"
echo "| file system | without syncs (s) | the same, then sync(1) (s) | durable (s) | ratio | ratio to the synced |"
echo "|---|---|---|---|---|---|"
for kind in tmpfs ext4 vfat; do
  folder="$disks/$kind"
  [ "$kind" = tmpfs ] && folder="$work/tmpfs"
  before=()
  synced=()
  after=()
  for _ in $(seq "$repetitions"); do
    before+=("$(time_run "$baseline" "$folder")")
    synced+=("$(time_run "$baseline" "$folder" then-sync)")
    after+=("$(time_run "$kavrel32" "$folder")")
  done
  echo "# $kind: without ${before[*]}; then sync ${synced[*]}; durable ${after[*]}" >&2
  b="$(median "${before[@]}")"
  s="$(median "${synced[@]}")"
  a="$(median "${after[@]}")"
  echo "| $kind | $b | $s | $a | $(ratio "$a" "$b") | $(ratio "$a" "$s") |"
done
