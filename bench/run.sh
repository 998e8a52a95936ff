#!/usr/bin/env bash
# Builds kvx in release mode in its own folder and prints, for each workload,
# the run's wall time, the MB/s it writes, its ratio to a plain copy of the
# same files (the same count and bytes, into a fresh folder of the same file
# system, timed in this same script run) and its peak resident memory.
#
#   W1: 2,000 source lines (120,000 bytes), markers on one line in ten,
#       50 variables; at 100 and at 999 frames.
#   W2: one source line of 1 MiB holding 50,000 markers; at 10 and at 100
#       frames.
#   W3: ZIP=ON, 999 frames of a one-line template, with a stand-in archiver
#       that removes each frame file; in a folder that holds nothing else
#       and in one that holds 80,000 unrelated files. The two times should
#       be close: the run's cost must not grow with the folder.
#
# Environment: KVX_BENCH_BUILD (build folder, default build-bench/),
# KVX_BENCH_WORK (scratch folder, default bench/out/), KVX_BENCH_REPEATS
# (runs per figure, default 7). Times are the best of the runs, which is
# the least disturbed by other work on the machine; the peak is the largest.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KVX_BENCH_BUILD:-$repo/build-bench}
work=${KVX_BENCH_WORK:-$repo/bench/out}
repeats=${KVX_BENCH_REPEATS:-7}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target kvx kvx_bench_generate kvx_bench_copy kvx_bench_measure \
  kvx_bench_archiver >/dev/null
kvx=$build/driver/kvx
generate=$build/bench/kvx_bench_generate
copy=$build/bench/kvx_bench_copy
measure=$build/bench/kvx_bench_measure

mkdir -p "$work"
work=$(cd "$work" && pwd)

best() { sort -g | head -n 1; }

echo "kvx benchmarks: best of $repeats runs, scratch folder $work ($(stat -f -c %T "$work"))"
echo
echo "| workload | frames | files | MB written | kvx s | MB/s | copy s | kvx/copy | peak RSS MiB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"

bench() {
  local label=$1 kind=$2 frames=$3
  local dir=$work/$label-$frames
  rm -rf "$dir"
  mkdir -p "$dir/input"
  "$generate" "$kind" "$frames" "$dir/input"

  local runs=() copies=() peak=0 bytes=0 files=0
  for ((r = 1; r <= repeats; ++r)); do
    rm -rf "$dir/run" "$dir/copy"
    mkdir "$dir/run" "$dir/copy"
    cp "$dir/input/BENCH.KVX" "$dir/input/BENCH.000" "$dir/run/"

    local seconds kib
    read -r seconds kib < <("$measure" "$dir/run" "$kvx" BENCH)
    runs+=("$seconds")
    ((kib > peak)) && peak=$kib

    # Everything the run wrote: the frame files and the batch file.
    local names=()
    mapfile -t names < <(cd "$dir/run" && ls | grep -v -x -e BENCH.KVX -e BENCH.000)
    files=${#names[@]}
    if ((files != frames + 1)); then
      echo "$label: expected $((frames + 1)) files, the run wrote $files" >&2
      exit 1
    fi
    bytes=$(cd "$dir/run" && stat -c %s "${names[@]}" | awk '{ s += $1 } END { print s }')

    read -r seconds kib < <("$measure" "$dir" "$copy" "$dir/run" "$dir/copy" "${names[@]}")
    copies+=("$seconds")
    if ! cmp -s "$dir/run/BENCH.BAT" "$dir/copy/BENCH.BAT" ||
      ! cmp -s "$dir/run/${names[0]}" "$dir/copy/${names[0]}"; then
      echo "$label: the copy differs" >&2
      exit 1
    fi
  done
  rm -rf "$dir/run" "$dir/copy"

  local run_s copy_s
  run_s=$(printf '%s\n' "${runs[@]}" | best)
  copy_s=$(printf '%s\n' "${copies[@]}" | best)
  awk -v l="$label" -v f="$frames" -v n="$files" -v b="$bytes" -v r="$run_s" -v c="$copy_s" -v p="$peak" 'BEGIN {
    mb = b / 1e6
    printf "| %s | %d | %d | %.1f | %.4f | %.0f | %.4f | %.2f | %.2f |\n", l, f, n, mb, r, mb / r, c, r / c, p / 1024
  }'
}

bench W1 lines 100
bench W1 lines 999
bench W2 oneline 10
bench W2 oneline 100
echo
echo "Targets: W1 within 1.5 times the copy, W2 within 5 times; peak RSS below 8 MiB, flat as frames grow."

# W3: the archiver's changes to the folder must not make the run list it
# again for every frame.
zipbench() {
  local unrelated=$1
  local dir=$work/W3-$unrelated
  rm -rf "$dir"
  mkdir -p "$dir/bin" "$dir/run"
  cp "$build/bench/kvx_bench_archiver" "$dir/bin/pkzip"
  printf 'FRAMES=999\r\nZIP=ON\r\nCOMMAND=render\r\n' > "$dir/run/BENCH.KVX"
  printf 'frame=!FRAME\r\n' > "$dir/run/BENCH.000"
  if ((unrelated > 0)); then (cd "$dir/run" && seq -f 'U%05g.TXT' "$unrelated" | xargs touch); fi
  local runs=() seconds kib
  for ((r = 1; r <= 3; ++r)); do
    read -r seconds kib < <(PATH="$dir/bin:$PATH" "$measure" "$dir/run" "$kvx" BENCH)
    runs+=("$seconds")
  done
  rm -rf "$dir"
  printf '| W3 | 999 | %d | %s |\n' "$unrelated" "$(printf '%s\n' "${runs[@]}" | best)"
}

echo
echo "| workload | frames | unrelated files in the folder | kvx s (best of 3) |"
echo "|---|---:|---:|---:|"
zipbench 0
zipbench 80000
