#!/usr/bin/env bash
# Builds kvx in release mode in its own folder and compares runs with a
# plain copy of the same bytes into the same number of files (the copy
# reads what the run wrote and writes it into a folder of the same file
# system). Each repetition times the run and then the copy right after it,
# so the two see the same load; a figure is the best of its repetitions,
# the one least disturbed by other work on the machine, and "pair" is the
# median of the repetitions' own run/copy ratios.
#
#   W1: 2,000 source lines (120,000 bytes), markers on one line in ten,
#       50 variables; 999 frames.
#   W2: one source line of 1 MiB holding 50,000 markers; 100 frames.
#   new: the frame files do not exist yet; replaced: a run (and a copy)
#   made them before the timed one, which replaces them.
#
# W1 and W2 are timed against the plain copy and against one that puts
# each file in place whole as a run does (written without a name, then
# named; see bench/copy.cpp). Then: the startup cost (one frame),
# scaling over frames, template size, marker density and variable count
# (ratios to the copy), and ZIP=ON with a stand-in archiver, in an empty
# folder and in one of 20,000 files.
#
#   W3: ZIP=ON, 999 frames of a one-line template, with a stand-in archiver
#       that moves each frame file away; in a folder that holds nothing else
#       and in one that holds 80,000 unrelated files. The two times should
#       be close: the run's cost must not grow with the folder.
#
# Environment: KVX_BENCH_BUILD (build folder, default build-bench/),
# KVX_BENCH_WORK (scratch folder, default bench/out/), KVX_BENCH_REPEATS
# (repetitions per figure, default 7), KVX_BENCH_QUICK=1 (the W1 and W2
# tables only), KVX_BENCH_KVX (another kvx binary to measure, such as one
# built from an earlier commit).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KVX_BENCH_BUILD:-$repo/build-bench}
work=${KVX_BENCH_WORK:-$repo/bench/out}
repeats=${KVX_BENCH_REPEATS:-7}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j6 --target kvx kvx_bench_generate kvx_bench_copy kvx_bench_measure \
  kvx_bench_archiver >/dev/null
kvx=${KVX_BENCH_KVX:-$build/driver/kvx}
generate=$build/bench/kvx_bench_generate
copy=$build/bench/kvx_bench_copy
measure=$build/bench/kvx_bench_measure
archiver=$build/bench/kvx_bench_archiver

mkdir -p "$work"
work=$(cd "$work" && pwd)

best() { sort -g | head -n 1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "kvx benchmarks: best of $repeats, scratch folder $work ($(stat -f -c %T "$work")), load: $(cut -d' ' -f1-3 /proc/loadavg)"

# paired LABEL DIR MODE [ENV...]: DIR/input holds BENCH.KVX and BENCH.000.
# Prints one table row; sets row_* for the caller.
paired() {
  local label=$1 dir=$2 mode=$3
  shift 3
  local runs=() runcpu=() copies=() copycpu=() ratios=() peak=0 bytes=0 files=0
  local program=("$kvx")
  (($# > 0)) && program=(/usr/bin/env "$@" "$kvx")
  for ((r = 1; r <= repeats; ++r)); do
    rm -rf "$dir/run" "$dir/copy"
    mkdir "$dir/run" "$dir/copy"
    cp "$dir/input/"* "$dir/run/"
    if [ "$mode" = replaced ]; then
      "$measure" "$dir/run" "${program[@]}" BENCH >/dev/null
    fi

    local seconds kib cpu
    read -r seconds kib cpu < <("$measure" "$dir/run" "${program[@]}" BENCH)
    runs+=("$seconds")
    runcpu+=("$cpu")
    ((kib > peak)) && peak=$kib
    local run_s=$seconds

    # Everything the run wrote: the frame files (the stand-in archiver put
    # them into ARCHIVE/) and the batch file.
    if [ -d "$dir/run/ARCHIVE" ]; then mv "$dir/run/ARCHIVE/"* "$dir/run/" && rmdir "$dir/run/ARCHIVE"; fi
    local names=()
    mapfile -t names < <(cd "$dir/run" && ls | grep -x 'BENCH\.[0-9][0-9][0-9]\|BENCH\.BAT' | grep -v -x BENCH.000)
    files=${#names[@]}
    bytes=$(cd "$dir/run" && stat -c %s "${names[@]}" | awk '{ s += $1 } END { print s }')

    if [ "$mode" = replaced ]; then
      "$measure" "$dir" "$copy" "${copy_options[@]}" "$dir/run" "$dir/copy" "${names[@]}" >/dev/null
    fi
    read -r seconds kib cpu < <("$measure" "$dir" "$copy" "${copy_options[@]}" "$dir/run" "$dir/copy" "${names[@]}")
    copies+=("$seconds")
    copycpu+=("$cpu")
    ratios+=("$(awk -v a="$run_s" -v b="$seconds" 'BEGIN { print a / b }')")
  done
  rm -rf "$dir/run" "$dir/copy"

  local r_s r_c c_s c_c pair
  r_s=$(printf '%s\n' "${runs[@]}" | best)
  r_c=$(printf '%s\n' "${runcpu[@]}" | best)
  c_s=$(printf '%s\n' "${copies[@]}" | best)
  c_c=$(printf '%s\n' "${copycpu[@]}" | best)
  pair=$(printf '%s\n' "${ratios[@]}" | median)
  awk -v l="$label" -v m="$mode" -v n="$files" -v b="$bytes" -v r="$r_s" -v rc="$r_c" -v c="$c_s" \
    -v cc="$c_c" -v p="$peak" -v q="$pair" 'BEGIN {
    mb = b / 1e6
    printf "| %s | %s | %d | %.1f | %.4f | %.0f | %.4f | %.2f | %.2f | %.2f | %.2f |\n", l, m, n, mb, r, mb / r, c, r / c, q, (cc > 0 ? rc / cc : 0), p / 1024
  }'
}

header() {
  echo
  echo "$1"
  echo
  echo "| workload | frame files | files | MB written | kvx s | MB/s | copy s | wall kvx/copy | pair | cpu kvx/copy | peak RSS MiB |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
}

# workload NAME GENERATE-ARGUMENTS...: a folder with the workload's input.
workload() {
  local name=$1 kind=$2 frames=$3
  shift 3
  local dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$dir/input"
  "$generate" "$kind" "$frames" "$dir/input" "$@"
  echo "$dir"
}

copy_options=()
header "W1 and W2"
w1=$(workload W1 lines 999)
w2=$(workload W2 oneline 100)
paired W1 "$w1" new
paired W1 "$w1" replaced
paired W2 "$w2" new
paired W2 "$w2" replaced
echo
echo "Targets: W1 wall within 1.15 (new) and 1.10 (replaced) of the copy, cpu within 1.3;"
echo "W2 within 2.0; peak RSS at most 8 MiB, flat as frames grow."

# The same against a copy that also puts every file in place whole,
# written without a name and then named, as a run does.
copy_options=(--place)
header "W1 and W2 against a copy that puts each file in place whole"
paired W1 "$w1" new
paired W1 "$w1" replaced
paired W2 "$w2" new
paired W2 "$w2" replaced
copy_options=()
[ "${KVX_BENCH_QUICK:-0}" = 1 ] && exit 0

header "Startup: one frame of W1"
paired "W1, 1 frame" "$(workload start lines 1)" new

header "Scaling over frames (W1's template)"
for frames in 10 100 999; do paired "$frames frames" "$(workload frames-$frames lines "$frames")" new; done

header "Scaling over template size (a marker every 600 bytes, 50 variables)"
paired "10 KB x 999" "$(workload size-10k sized 999 10000 600 50)" new
paired "100 KB x 500" "$(workload size-100k sized 500 100000 600 50)" new
paired "1 MB x 50" "$(workload size-1m sized 50 1000000 600 50)" new
paired "20 MB x 5 (above the plan's cap)" "$(workload size-20m sized 5 20000000 600 50)" new

header "Scaling over marker density (120 KB template, 200 frames, 50 variables)"
for spacing in 0 1000 100 10; do
  label=$([ "$spacing" = 0 ] && echo "no markers" || echo "one every $spacing bytes")
  paired "$label" "$(workload density-$spacing sized 200 120000 "$spacing" 50)" new
done

header "Scaling over variable count (120 KB template, a marker every 100 bytes, 200 frames)"
for variables in 1 10 50; do
  paired "$variables variables" "$(workload vars-$variables sized 200 120000 100 "$variables")" new
done

# ZIP=ON: every frame file is handed to the stand-in archiver, which moves
# it into ARCHIVE/; the ratio to the copy mostly shows what starting 999
# programs costs.
repeats_saved=$repeats
repeats=3
header "ZIP=ON, 999 frames of W1's template, stand-in archiver (best of $repeats)"
zipdir=$(workload zip sized 999 120000 600 50 zip)
paired "empty folder" "$zipdir" new "COMSPEC=$archiver"
mkdir -p "$zipdir/crowd"
(cd "$zipdir/crowd" && seq -f 'F%05g.DAT' 1 20000 | xargs touch)
cp "$zipdir/crowd/"* "$zipdir/input/"
paired "one of 20,000 files" "$zipdir" new "COMSPEC=$archiver"
repeats=$repeats_saved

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
  local runs=() seconds kib cpu
  for ((r = 1; r <= 3; ++r)); do
    read -r seconds kib cpu < <(PATH="$dir/bin:$PATH" "$measure" "$dir/run" "$kvx" BENCH)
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
