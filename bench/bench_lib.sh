# Helpers the benchmark scripts share; sourced, not run, once $root is set.
#
#   release_build FOLDER [CMAKE-OPTION...] -- TARGET...
#                              a Release build without the tests in FOLDER (scripts/build)
#   write_master FILES         FILES camera photos from the build's kavrel_gen ($build) in
#                              $work/master; sets $master_bytes, their size
#   make_work_area MEGABYTES   a work folder in memory: a private tmpfs of that size when we
#                              may mount one, a folder in /dev/shm otherwise. Sets $work and
#                              $place (which of the two) and removes it when the script ends.
#   fresh_run_folder           $work/run anew as a copy of $work/master, and $work/side
#                              empty: a run's folder and the copy floor's second folder
#   seconds_since START        seconds since START (an $EPOCHREALTIME), to the millisecond
#   median VALUE...            the median of the values
#   ratio A B                  A / B to two decimals
#   verdict RATIO TARGET       "met" when RATIO <= TARGET, "NOT met" otherwise
#   run_floor                  the copy floor on $work/run: cp -p of every photo to
#                              $work/side, then mv of the copies back over the originals
#   run_jhead                  jhead -purejpg on $work/run
#   timed PROGRAM              one timed run of run_PROGRAM on a fresh run folder: the elapsed
#                              seconds go to times_PROGRAM, the processor time it and its
#                              children took (user + system) to cpu_PROGRAM, which shifts less
#                              when other work shares the machine; then the script's own
#                              check_run PROGRAM says whether the run did its work

release_build() {
  local folder="$1"
  shift
  bash "$root/scripts/build" "$folder" -DCMAKE_BUILD_TYPE=Release -DKAVREL_BUILD_TESTS=OFF "$@"
}

write_master() {
  "$build/gen/kavrel_gen" bench "$work/master" "$1" >/dev/null
  master_bytes="$(du -sb "$work/master" | cut -f1)"
}

make_work_area() {
  local megabytes="$1"
  work="$(mktemp -d "${TMPDIR:-/tmp}/kavrel-bench.XXXXXX")"
  work_mounted=0
  if [ "$(id -u)" -eq 0 ] &&
    mount -t tmpfs -o "size=${megabytes}m,mode=0700" kavrel-bench "$work" 2>/dev/null; then
    work_mounted=1
    place="a private tmpfs"
  else
    rmdir "$work"
    work="$(mktemp -d /dev/shm/kavrel-bench.XXXXXX)"
    place="/dev/shm"
  fi
  trap remove_work_area EXIT
}

remove_work_area() {
  cd /
  if [ "$work_mounted" -eq 1 ]; then
    umount "$work" && rmdir "$work"
  else
    rm -rf "$work"
  fi
}

fresh_run_folder() {
  rm -rf "$work/run" "$work/side"
  cp -a "$work/master" "$work/run"
  mkdir "$work/side"
}

seconds_since() {
  awk -v start="$1" -v end="$EPOCHREALTIME" 'BEGIN { printf "%.3f", end - start }'
}

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.3f", v[(NR + 1) / 2];
                              else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "NOT met") }'; }

run_floor() { cp -p "$work"/run/*.jpg "$work/side/" && mv -f "$work"/side/*.jpg "$work/run/"; }

run_jhead() { jhead -purejpg "$work"/run/*.jpg >/dev/null; }

timed() {
  local program="$1" start measured
  fresh_run_folder
  start="$EPOCHREALTIME"
  measured="$({ TIMEFORMAT='%U %S'; time "run_$program"; } 2>&1 >/dev/null)"
  local -n times="times_$program"
  times+=("$(seconds_since "$start")")
  local -n cpu="cpu_$program"
  cpu+=("$(awk -v m="$measured" 'BEGIN { split(m, t, " "); printf "%.3f", t[1] + t[2] }')")
  check_run "$program"
}
