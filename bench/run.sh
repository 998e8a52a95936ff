#!/usr/bin/env bash
# Builds kvx in release mode in its own folder and compares runs with a
# plain copy of the same bytes into the same number of files (the copy
# reads what a run wrote and writes it into a folder of the same file
# system), and with a copy that also puts each file in place whole as a
# run does (written without a name, then named; see bench/copy.cpp).
#
# The machine may be shared, so every figure is paired: each pair times
# one run, one plain copy and one placing copy, one call each, in an order
# that alternates from pair to pair, and everything a call wrote is removed
# before the next call, so that dirty pages do not pile up and tax a later
# call. A ratio is the median of the pairs' own ratios; times are medians
# too. "cpu" is user and system time.
#
#   W1: 2,000 source lines (120,000 bytes), markers on one line in ten,
#       50 variables; 999 frames.
#   W2: one source line of 1 MiB holding 50,000 markers; 100 frames.
#   new: the frame files do not exist yet; replaced: the files are there
#   before the timed call (a run's own output), which replaces them.
#
# Then: the startup cost (one frame), scaling over frames, template size
# (the 20 MB one above the plan's cap among them), marker density and
# variable count, and ZIP=ON with a stand-in archiver, in an empty folder
# and in one of 20,000 files.
#
#   W3: ZIP=ON, 999 frames of a one-line template, with a stand-in archiver
#       that moves each frame file away; in a folder that holds nothing else
#       and in one that holds 80,000 unrelated files. The two times should
#       be close: the run's cost must not grow with the folder.
#
# Environment: KVX_BENCH_BUILD (build folder, default build-bench/),
# KVX_BENCH_WORK (scratch folder, default bench/out/), KVX_BENCH_PAIRS
# (pairs per figure, default 21), KVX_BENCH_QUICK=1 (the W1, W2 and 20 MB
# rows only), KVX_BENCH_KVX (another kvx binary to measure, such as one
# built from an earlier commit).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KVX_BENCH_BUILD:-$repo/build-bench}
work=${KVX_BENCH_WORK:-$repo/bench/out}
pairs=${KVX_BENCH_PAIRS:-21}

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

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "kvx benchmarks: medians of $pairs pairs, scratch folder $work ($(stat -f -c %T "$work")), load: $(cut -d' ' -f1-3 /proc/loadavg)"

# timed FOLDER PROGRAM ARGUMENT...: sets t_wall, t_cpu and t_kib.
timed() {
  read -r t_wall t_kib t_cpu < <("$measure" "$@")
}

# paired LABEL DIR MODE [ENV...]: DIR/input holds BENCH.KVX and BENCH.000.
# Prints one table row.
paired() {
  local label=$1 dir=$2 mode=$3
  shift 3
  local program=("$kvx")
  (($# > 0)) && program=(/usr/bin/env "$@" "$kvx")

  # What a run writes, once: the copies copy these bytes.
  rm -rf "$dir/ref" "$dir/run" "$dir/copy"
  mkdir "$dir/ref"
  cp "$dir/input/"* "$dir/ref/"
  timed "$dir/ref" "${program[@]}" BENCH >/dev/null
  if [ -d "$dir/ref/ARCHIVE" ]; then mv "$dir/ref/ARCHIVE/"* "$dir/ref/" && rmdir "$dir/ref/ARCHIVE"; fi
  local names=()
  mapfile -t names < <(cd "$dir/ref" && ls | grep -x 'BENCH\.[0-9][0-9][0-9]\|BENCH\.BAT' | grep -v -x BENCH.000)
  local files=${#names[@]}
  local bytes
  bytes=$(cd "$dir/ref" && stat -c %s "${names[@]}" | awk '{ s += $1 } END { print s }')

  local runs=() copies=() places=() wall=() cpu=() wallPlace=() cpuPlace=() peak=0
  local r call
  for ((r = 1; r <= pairs; ++r)); do
    local rw rc cw cc pw pc
    local order=(run copy place)
    ((r % 2 == 0)) && order=(place copy run)
    for call in "${order[@]}"; do
      rm -rf "$dir/run" "$dir/copy"
      mkdir "$dir/run" "$dir/copy"
      case $call in
        run)
          cp "$dir/input/"* "$dir/run/"
          [ "$mode" = replaced ] && (cd "$dir/ref" && cp "${names[@]}" "$dir/run/")
          timed "$dir/run" "${program[@]}" BENCH
          rw=$t_wall rc=$t_cpu
          ((t_kib > peak)) && peak=$t_kib
          ;;
        copy | place)
          [ "$mode" = replaced ] && (cd "$dir/ref" && cp "${names[@]}" "$dir/copy/")
          local option=()
          [ "$call" = place ] && option=(--place)
          timed "$dir" "$copy" "${option[@]}" "$dir/ref" "$dir/copy" "${names[@]}"
          if [ "$call" = copy ]; then cw=$t_wall cc=$t_cpu; else pw=$t_wall pc=$t_cpu; fi
          ;;
      esac
    done
    runs+=("$rw") copies+=("$cw") places+=("$pw")
    wall+=("$(awk -v a="$rw" -v b="$cw" 'BEGIN { print a / b }')")
    cpu+=("$(awk -v a="$rc" -v b="$cc" 'BEGIN { print (b > 0 ? a / b : 0) }')")
    wallPlace+=("$(awk -v a="$rw" -v b="$pw" 'BEGIN { print a / b }')")
    cpuPlace+=("$(awk -v a="$rc" -v b="$pc" 'BEGIN { print (b > 0 ? a / b : 0) }')")
  done
  rm -rf "$dir/run" "$dir/copy" "$dir/ref"

  local m_r m_c m_p q_w q_c q_pw q_pc
  m_r=$(printf '%s\n' "${runs[@]}" | median)
  m_c=$(printf '%s\n' "${copies[@]}" | median)
  m_p=$(printf '%s\n' "${places[@]}" | median)
  q_w=$(printf '%s\n' "${wall[@]}" | median)
  q_c=$(printf '%s\n' "${cpu[@]}" | median)
  q_pw=$(printf '%s\n' "${wallPlace[@]}" | median)
  q_pc=$(printf '%s\n' "${cpuPlace[@]}" | median)
  awk -v l="$label" -v m="$mode" -v n="$files" -v b="$bytes" -v r="$m_r" -v c="$m_c" -v pl="$m_p" \
    -v w="$q_w" -v cc="$q_c" -v pw="$q_pw" -v pc="$q_pc" -v p="$peak" 'BEGIN {
    mb = b / 1e6
    printf "| %s | %s | %d | %.1f | %.4f | %.4f | %.4f | %.2f | %.2f | %.2f | %.2f | %.1f |\n", l, m, n, mb, r, c, pl, w, cc, pw, pc, p / 1024
  }'
}

header() {
  echo
  echo "$1"
  echo
  echo "| workload | frame files | files | MB written | kvx s | copy s | placing copy s | wall kvx/copy | cpu kvx/copy | wall kvx/placing | cpu kvx/placing | peak RSS MiB |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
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

header "W1, W2 and the 20 MB template"
w1=$(workload W1 lines 999)
w2=$(workload W2 oneline 100)
paired W1 "$w1" new
paired W1 "$w1" replaced
paired W2 "$w2" new
paired W2 "$w2" replaced
paired "20 MB x 5 (above the plan's cap)" "$(workload size-20m sized 5 20000000 600 50)" new
echo
echo "Targets: W1 wall within 1.15 of the plain copy, new and replaced, cpu within 1.2,"
echo "and within 1.05 of the placing copy; W2 within 1.6, wall and cpu; the 20 MB"
echo "template within 1.5; peak RSS as before (3.9 MiB for W1, 6.5 MiB for W2)."
[ "${KVX_BENCH_QUICK:-0}" = 1 ] && exit 0

header "Startup: one frame of W1"
paired "W1, 1 frame" "$(workload start lines 1)" new

header "Scaling over frames (W1's template)"
for frames in 10 100 999; do paired "$frames frames" "$(workload frames-$frames lines "$frames")" new; done

header "Scaling over template size (a marker every 600 bytes, 50 variables)"
paired "10 KB x 999" "$(workload size-10k sized 999 10000 600 50)" new
paired "100 KB x 500" "$(workload size-100k sized 500 100000 600 50)" new
paired "1 MB x 50" "$(workload size-1m sized 50 1000000 600 50)" new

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
pairs_saved=$pairs
pairs=3
header "ZIP=ON, 999 frames of W1's template, stand-in archiver (medians of $pairs pairs)"
zipdir=$(workload zip sized 999 120000 600 50 zip)
paired "empty folder" "$zipdir" new "COMSPEC=$archiver"
mkdir -p "$zipdir/crowd"
(cd "$zipdir/crowd" && seq -f 'F%05g.DAT' 1 20000 | xargs touch)
cp "$zipdir/crowd/"* "$zipdir/input/"
paired "one of 20,000 files" "$zipdir" new "COMSPEC=$archiver"
pairs=$pairs_saved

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
