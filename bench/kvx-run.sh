#!/usr/bin/env bash
# Prints what kvx-run costs per frame beside a plain shell loop, GNU
# parallel and xargs -P doing the same work on the same machine in one run:
# for each frame, copy the frame file to a variable file of its own and run
# the command through /bin/sh. Three commands (COMMAND=TRUE, one that
# copies the variable file to an output, and TRUE naming a 1 MiB scene
# file, which kvx-run gives each frame as a copy of its own; the others
# only run TRUE), in a folder of 10 and of 10,000
# other entries, with 1 job and with one job per core; then kvx-run -j 1 on
# 100 frames, to show the cost per frame does not grow with the frames;
# then what the frame's view of the folder costs (kvx_bench_view).
#
# Environment: KVX_BENCH_BUILD (build folder, default build-bench/),
# KVX_BENCH_WORK (scratch folder, default bench/out/), KVX_BENCH_FRAMES
# (frames per run, default 999), KVX_BENCH_JOBS (jobs, default the cores).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KVX_BENCH_BUILD:-$repo/build-bench}
work=${KVX_BENCH_WORK:-$repo/bench/out}/kvx-run
frames=${KVX_BENCH_FRAMES:-999}
jobs=${KVX_BENCH_JOBS:-$(nproc)}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target kvx kvx-run kvx_bench_view >/dev/null
kvx=$build/driver/kvx
run=$build/kvx-run/kvx-run
have_parallel=$(command -v parallel >/dev/null && echo yes || echo no)

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# A fresh animation folder: `count` frames of `command`, and `extra` other
# entries.
prepare() {
  local count=$1 extra=$2 command=$3
  rm -rf "$work" && mkdir -p "$work" && cd "$work"
  printf 'FRAMES=%d\r\nCOMMAND_VAR=ON\r\nCOMMAND=%s\r\n!X 1 0\r\n!X %d 100\r\n' \
    "$count" "$command" "$count" > ANIM.KVX
  printf 'x=!X\r\n' > ANIM.000
  "$kvx" anim >/dev/null
  seq -f 'e%g.dat' 1 "$extra" | xargs touch
  head -c 1048576 /dev/zero > SCENE.POV
}

# Between runs: the outputs and kvx-run's state go.
tidy() { rm -rf OUT*.TXT VAR.* .kvx-run; }

# What each frame does outside kvx-run: its own variable file, then the
# command through /bin/sh, as kvx-run does it.
frame_true='cp "ANIM.$1" "VAR.$1" && sh -c true'
frame_copy='cp "ANIM.$1" "VAR.$1" && sh -c "cp VAR.$1 OUT$1.TXT"'

frame_numbers() { for f in ANIM.[0-9][0-9][0-9]; do [ "$f" = ANIM.000 ] || echo "${f#ANIM.}"; done; }
loop() { for n in $(frame_numbers); do sh -c "$1" _ "$n"; done; }
gnu_parallel() { frame_numbers | parallel --will-cite -j "$jobs" sh -c "'$1'" _ {}; }
xargs_p() { frame_numbers | xargs -P "$jobs" -n 1 sh -c "$1" _; }

ms() { echo "scale=2; $1 * 1000 / $frames" | bc; }

echo "kvx-run benchmark: $frames frames, $jobs jobs, $(nproc) cores, work folder $work"
echo
echo "| command | other entries | shell loop | kvx-run -j 1 | xargs -P $jobs | GNU parallel -j $jobs | kvx-run -j $jobs |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for case in true copy named; do
  case $case in
    true) command=TRUE; each=$frame_true ;;
    copy) command='cp ANIM.VAR OUT!EXT.TXT'; each=$frame_copy ;;
    named) command='TRUE SCENE.POV'; each=$frame_true ;;
  esac
  for extra in 10 10000; do
    prepare "$frames" "$extra" "$command"
    plain=$(seconds loop "$each"); tidy
    one=$(seconds "$run" -j 1 ANIM.BAT); tidy
    fan=$(seconds xargs_p "$each"); tidy
    if [ "$have_parallel" = yes ]; then gnu=$(seconds gnu_parallel "$each"); tidy; else gnu=0; fi
    many=$(seconds "$run" -j "$jobs" ANIM.BAT); tidy
    printf '| %s | %d | %s ms | %s ms | %s ms | %s ms | %s ms |\n' "$command" "$extra" \
      "$(ms "$plain")" "$(ms "$one")" "$(ms "$fan")" "$(ms "$gnu")" "$(ms "$many")"
  done
done
echo
# The cost per frame with the frame count: 100 frames beside $frames.
prepare 100 10 TRUE
hundred=$(seconds "$run" -j 1 ANIM.BAT)
echo "kvx-run -j 1, COMMAND=TRUE, 100 frames: $(echo "scale=2; $hundred * 1000 / 100" | bc) ms a frame"
echo "(times are per frame; GNU parallel shows 0 where it is not installed)"
echo
echo "The frame's view, in $work/view (scratch on the same file system):"
"$build/bench/kvx_bench_view" "$work/view"
cd "$repo" && rm -rf "$work"
