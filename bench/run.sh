#!/usr/bin/env bash
# Builds kvx in release mode in its own folder and compares runs with a
# plain copy of the same bytes into the same number of files (the copy
# reads what a run wrote and writes it into a folder of the same file
# system), and with a copy that also puts each file in place whole as a
# run does (written without a name, then named; see bench/copy.cpp).
#
# The machine may be shared, so every figure is paired: each pair times
# one run, one plain copy and one placing copy (and one run of the base
# kvx, when one is given), one call each, in an order that turns and
# reverses from pair to pair, and everything a call wrote is removed
# before the next call, so that dirty pages do not pile up and tax a later
# call. A ratio is the median of the pairs' own ratios, with the middle
# half of them (first to third quartile) beside it; times are medians too.
# "cpu" is user and system time. Every call must end with exit status 0,
# and the first pair's runs must write exactly the bytes of the reference
# run (the base kvx's, when one is given), or the script stops.
#
#   W1: 2,000 source lines (120,000 bytes), markers on one line in ten,
#       50 variables; 999 frames.
#   W2: one source line of 1 MiB holding 50,000 markers; 10 frames (where
#       the run's own cost shows) and 100.
#   new: the frame files do not exist yet; replaced: the files are there
#   before the timed call (a run's own output), which replaces them.
#
# Then: the startup cost (one frame), scaling over frames, template size,
# marker density and variable count, and ZIP=ON with a stand-in archiver,
# in an empty folder and in one of 20,000 files; the peak memory of runs
# of three frames of each template, a sparse 2 GiB one-line template among
# them.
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
# built from an earlier commit), KVX_BENCH_BASE (a kvx binary to time in
# the same pairs, before against after: each row then has a row for it and
# the ratios of the measured kvx to it).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KVX_BENCH_BUILD:-$repo/build-bench}
work=${KVX_BENCH_WORK:-$repo/bench/out}
pairs=${KVX_BENCH_PAIRS:-21}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target kvx kvx_bench_generate kvx_bench_copy kvx_bench_measure \
  kvx_bench_archiver >/dev/null
kvx=${KVX_BENCH_KVX:-$build/driver/kvx}
base=${KVX_BENCH_BASE:-}
generate=$build/bench/kvx_bench_generate
copy=$build/bench/kvx_bench_copy
measure=$build/bench/kvx_bench_measure
archiver=$build/bench/kvx_bench_archiver
for program in "$kvx" ${base:+"$base"}; do
  [ -x "$program" ] || { echo "bench: no program $program" >&2; exit 1; }
done

mkdir -p "$work"
work=$(cd "$work" && pwd)

# median, and quartiles "Q1-Q3", of numbers one per line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
quartiles() {
  sort -g | awk '{ v[NR] = $1 } END {
    lo = int((NR + 3) / 4); hi = NR + 1 - lo
    printf "%.2f-%.2f", v[lo], v[hi]
  }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0 ? a / b : 0) }'; }

echo "kvx benchmarks: medians of $pairs pairs, scratch folder $work ($(stat -f -c %T "$work")), load: $(cut -d' ' -f1-3 /proc/loadavg)"
[ -n "$base" ] && echo "measured: $kvx; base: $base"

# timed FOLDER PROGRAM ARGUMENT...: sets t_wall, t_kib and t_cpu; a call
# that fails (any exit status but 0) ends the script.
timed() {
  local out
  if ! out=$("$measure" "$@"); then
    echo "bench: $2 failed in $1" >&2
    exit 1
  fi
  read -r t_wall t_kib t_cpu <<<"$out"
}

# digest FOLDER NAME...: a checksum of the named files in order, the frame
# files that a stand-in archiver moved into FOLDER/ARCHIVE among them.
digest() {
  local dir=$1
  shift
  if [ -d "$dir/ARCHIVE" ]; then mv "$dir/ARCHIVE/"* "$dir/" && rmdir "$dir/ARCHIVE"; fi
  (cd "$dir" && cat -- "$@") | cksum
}

# paired LABEL DIR MODE [ENV...]: DIR/input holds BENCH.KVX and BENCH.000.
# Prints one table row (two with a base kvx).
paired() {
  local label=$1 dir=$2 mode=$3
  shift 3
  local env=()
  (($# > 0)) && env=(/usr/bin/env "$@")

  # What a run writes, once: the copies copy these bytes, and every run
  # must write them.
  rm -rf "$dir/ref" "$dir/run" "$dir/copy"
  mkdir "$dir/ref"
  cp "$dir/input/"* "$dir/ref/"
  timed "$dir/ref" "${env[@]}" "${base:-$kvx}" BENCH
  if [ -d "$dir/ref/ARCHIVE" ]; then mv "$dir/ref/ARCHIVE/"* "$dir/ref/" && rmdir "$dir/ref/ARCHIVE"; fi
  local names=()
  mapfile -t names < <(cd "$dir/ref" && ls | grep -x 'BENCH\.[0-9][0-9][0-9]\|BENCH\.BAT' | grep -v -x BENCH.000)
  local files=${#names[@]}
  local bytes expected
  bytes=$(cd "$dir/ref" && stat -c %s "${names[@]}" | awk '{ s += $1 } END { print s }')
  expected=$(digest "$dir/ref" "${names[@]}")

  local calls=(run copy place)
  [ -n "$base" ] && calls=(run base copy place)
  local -A wall=() cpu=()
  local r call i peak=0 basePeak=0
  local runs=() bases=() copies=() places=()
  local wc=() cc=() wp=() cp=() bwc=() bcc=() bwp=() bcp=() wb=() cb=()
  for ((r = 1; r <= pairs; ++r)); do
    local order=()
    for ((i = 0; i < ${#calls[@]}; ++i)); do order+=("${calls[(i + r) % ${#calls[@]}]}"); done
    if ((r % 2 == 0)); then
      local reversed=()
      for ((i = ${#order[@]} - 1; i >= 0; --i)); do reversed+=("${order[i]}"); done
      order=("${reversed[@]}")
    fi
    for call in "${order[@]}"; do
      rm -rf "$dir/run" "$dir/copy"
      mkdir "$dir/run" "$dir/copy"
      case $call in
        run | base)
          cp "$dir/input/"* "$dir/run/"
          [ "$mode" = replaced ] && (cd "$dir/ref" && cp "${names[@]}" "$dir/run/")
          local program=$kvx
          [ "$call" = base ] && program=$base
          timed "$dir/run" "${env[@]}" "$program" BENCH
          if [ "$call" = run ]; then
            ((t_kib > peak)) && peak=$t_kib
          else
            ((t_kib > basePeak)) && basePeak=$t_kib
          fi
          if ((r == 1)) && [ "$(digest "$dir/run" "${names[@]}")" != "$expected" ]; then
            echo "bench: $program wrote other bytes than the reference run ($label, $mode)" >&2
            exit 1
          fi
          ;;
        copy | place)
          [ "$mode" = replaced ] && (cd "$dir/ref" && cp "${names[@]}" "$dir/copy/")
          local option=()
          [ "$call" = place ] && option=(--place)
          timed "$dir" "$copy" "${option[@]}" "$dir/ref" "$dir/copy" "${names[@]}"
          ;;
      esac
      wall[$call]=$t_wall
      cpu[$call]=$t_cpu
    done
    runs+=("${wall[run]}") copies+=("${wall[copy]}") places+=("${wall[place]}")
    wc+=("$(ratio "${wall[run]}" "${wall[copy]}")") cc+=("$(ratio "${cpu[run]}" "${cpu[copy]}")")
    wp+=("$(ratio "${wall[run]}" "${wall[place]}")") cp+=("$(ratio "${cpu[run]}" "${cpu[place]}")")
    if [ -n "$base" ]; then
      bases+=("${wall[base]}")
      bwc+=("$(ratio "${wall[base]}" "${wall[copy]}")") bcc+=("$(ratio "${cpu[base]}" "${cpu[copy]}")")
      bwp+=("$(ratio "${wall[base]}" "${wall[place]}")") bcp+=("$(ratio "${cpu[base]}" "${cpu[place]}")")
      wb+=("$(ratio "${wall[run]}" "${wall[base]}")") cb+=("$(ratio "${cpu[run]}" "${cpu[base]}")")
    fi
  done
  rm -rf "$dir/run" "$dir/copy" "$dir/ref"

  # cell NUMBERS...: the median and the quartiles of the pairs' ratios.
  cell() { printf '%.2f (%s)' "$(printf '%s\n' "$@" | median)" "$(printf '%s\n' "$@" | quartiles)"; }
  local m_c m_p
  m_c=$(printf '%s\n' "${copies[@]}" | median)
  m_p=$(printf '%s\n' "${places[@]}" | median)
  local against="| - | - |"
  [ -n "$base" ] && against="| $(cell "${wb[@]}") | $(cell "${cb[@]}") |"
  printf '| %s | %s | %d | %.1f | %.4f | %.4f | %.4f | %s | %s | %s | %s | %.1f %s\n' \
    "$label" "$mode" "$files" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" \
    "$(printf '%s\n' "${runs[@]}" | median)" "$m_c" "$m_p" "$(cell "${wc[@]}")" "$(cell "${cc[@]}")" \
    "$(cell "${wp[@]}")" "$(cell "${cp[@]}")" "$(awk -v p="$peak" 'BEGIN { print p / 1024 }')" "$against"
  if [ -n "$base" ]; then
    printf '| %s, base | %s | %d | %.1f | %.4f | %.4f | %.4f | %s | %s | %s | %s | %.1f | | |\n' \
      "$label" "$mode" "$files" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" \
      "$(printf '%s\n' "${bases[@]}" | median)" "$m_c" "$m_p" "$(cell "${bwc[@]}")" "$(cell "${bcc[@]}")" \
      "$(cell "${bwp[@]}")" "$(cell "${bcp[@]}")" "$(awk -v p="$basePeak" 'BEGIN { print p / 1024 }')"
  fi
}

header() {
  echo
  echo "$1"
  echo
  echo "| workload | frame files | files | MB written | kvx s | copy s | placing copy s | wall kvx/copy | cpu kvx/copy | wall kvx/placing | cpu kvx/placing | peak RSS MiB | wall kvx/base | cpu kvx/base |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
}

# workload NAME GENERATE-ARGUMENTS...: makes a folder with the workload's
# input and sets `dir` to it. The source file stays in DIR/SOURCE, named by
# the control file, where it is made once: a template is older than the
# run, as the stamp's trust window asks (a source written just before the
# run is read again at each frame until the window has passed).
workload() {
  local name=$1 kind=$2 frames=$3
  shift 3
  dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$dir/input" "$dir/SOURCE"
  "$generate" "$kind" "$frames" "$dir/input" "$@"
  mv "$dir/input/BENCH.000" "$dir/SOURCE/"
  printf '.000=../SOURCE/BENCH.000\r\n' >>"$dir/input/BENCH.KVX"
}

header "W1, W2 and the 20 MB template"
workload W1 lines 999
paired W1 "$dir" new
paired W1 "$dir" replaced
workload W2-10 oneline 10
paired "W2, 10 frames" "$dir" new
paired "W2, 10 frames" "$dir" replaced
workload W2 oneline 100
paired "W2, 100 frames" "$dir" new
paired "W2, 100 frames" "$dir" replaced
workload size-20m sized 5 20000000 600 50
paired "20 MB x 5 (above the plan's cap)" "$dir" new
paired "20 MB x 5 (above the plan's cap)" "$dir" replaced
echo
echo "Targets: W1 new within 1.05 of the plain copy; W2 new (10 and 100 frames)"
echo "within 1.5, wall and cpu; the 20 MB template new within 1.5; nothing slower"
echo "than the base; peak RSS at most 8 MiB for W1 and W2."
[ "${KVX_BENCH_QUICK:-0}" = 1 ] && exit 0

header "Startup: one frame of W1"
workload start lines 1
paired "W1, 1 frame" "$dir" new

header "Scaling over frames (W1's template)"
for frames in 10 100 999; do
  workload "frames-$frames" lines "$frames"
  paired "$frames frames" "$dir" new
done

header "Scaling over template size (a marker every 600 bytes, 50 variables)"
workload size-10k sized 999 10000 600 50
paired "10 KB x 999" "$dir" new
workload size-100k sized 500 100000 600 50
paired "100 KB x 500" "$dir" new
workload size-1m sized 50 1000000 600 50
paired "1 MB x 50" "$dir" new

header "Scaling over marker density (120 KB template, 200 frames, 50 variables)"
for spacing in 0 1000 100 10; do
  label=$([ "$spacing" = 0 ] && echo "no markers" || echo "one every $spacing bytes")
  workload "density-$spacing" sized 200 120000 "$spacing" 50
  paired "$label" "$dir" new
done

header "Scaling over variable count (120 KB template, a marker every 100 bytes, 200 frames)"
for variables in 1 10 50; do
  workload "vars-$variables" sized 200 120000 100 "$variables"
  paired "$variables variables" "$dir" new
done

# ZIP=ON: every frame file is handed to the stand-in archiver, which moves
# it into ARCHIVE/; the ratio to the copy mostly shows what starting 999
# programs costs.
pairs_saved=$pairs
pairs=3
header "ZIP=ON, 999 frames of W1's template, stand-in archiver (medians of $pairs pairs)"
workload zip sized 999 120000 600 50 zip
paired "empty folder" "$dir" new "COMSPEC=$archiver"
mkdir -p "$dir/crowd"
(cd "$dir/crowd" && seq -f 'F%05g.DAT' 1 20000 | xargs touch)
cp "$dir/crowd/"* "$dir/input/"
paired "one of 20,000 files" "$dir" new "COMSPEC=$archiver"
pairs=$pairs_saved

# Peak memory by template, three frames each, one run of each program (the
# sparse template's source has 2 GiB of holes, read as NUL bytes, which
# reading drops).
echo
echo "| template, 3 frames | kvx s | peak RSS MiB | base s | base peak RSS MiB |"
echo "|---|---:|---:|---:|---:|"
memory() {
  local label=$1
  rm -rf "$dir/run"
  mkdir "$dir/run"
  cp "$dir/input/"* "$dir/run/"
  timed "$dir/run" "$kvx" BENCH
  local w=$t_wall k=$t_kib bw=- bk=-
  if [ -n "$base" ]; then
    rm -rf "$dir/run"
    mkdir "$dir/run"
    cp "$dir/input/"* "$dir/run/"
    timed "$dir/run" "$base" BENCH
    bw=$(printf '%.3f' "$t_wall") bk=$(awk -v p="$t_kib" 'BEGIN { printf "%.1f", p / 1024 }')
  fi
  rm -rf "$dir/run"
  printf '| %s | %.3f | %.1f | %s | %s |\n' "$label" "$w" "$(awk -v p="$k" 'BEGIN { print p / 1024 }')" "$bw" "$bk"
}
workload memory-w1 lines 3
memory W1
workload memory-w2 oneline 3
memory W2
workload memory-20m sized 3 20000000 600 50
memory "20 MB"
workload memory-sparse sparse 3 $(((2 << 30) + 4096))
memory "2 GiB sparse, one line"
rm -rf "$work"/memory-*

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
  local runs=()
  for ((r = 1; r <= 3; ++r)); do
    rm -rf "$dir/run/ARCHIVE" "$dir/run/BENCH.BAT"
    PATH="$dir/bin:$PATH" timed "$dir/run" "$kvx" BENCH
    runs+=("$t_wall")
    local archived
    archived=$(ls "$dir/run/ARCHIVE" | wc -l)
    if [ "$archived" != 999 ]; then
      echo "bench: W3 archived $archived frame files, not 999" >&2
      exit 1
    fi
  done
  rm -rf "$dir"
  printf '| W3 | 999 | %d | %.3f | %s |\n' "$unrelated" "$(printf '%s\n' "${runs[@]}" | median)" \
    "$(printf '%s\n' "${runs[@]}" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }')"
}

echo
echo "| workload | frames | unrelated files in the folder | kvx s (median of 3) | range |"
echo "|---|---:|---:|---:|---:|"
zipbench 0
zipbench 80000
