#!/usr/bin/env bash
# Prints what kvx-run costs per frame beside the command itself: it renders
# a batch file whose command only copies the variable file, with 1 and 4
# jobs, in a folder of its frame files alone and in one with 1,000 more
# files (every frame's scratch folder mirrors the folder), and times a plain
# shell loop doing the same copies for comparison.
#
# Environment: KVX_BENCH_BUILD (build folder, default build-bench/),
# KVX_BENCH_WORK (scratch folder, default bench/out/), KVX_BENCH_FRAMES
# (frames per run, default 200).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KVX_BENCH_BUILD:-$repo/build-bench}
work=${KVX_BENCH_WORK:-$repo/bench/out}/kvx-run
frames=${KVX_BENCH_FRAMES:-200}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target kvx kvx-run >/dev/null
kvx=$build/driver/kvx
run=$build/kvx-run/kvx-run

seconds() { local start=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $start" | bc; }

# A fresh animation folder with `frames` frames and `extra` other files.
prepare() {
  rm -rf "$work" && mkdir -p "$work" && cd "$work"
  printf 'FRAMES=%d\r\nCOMMAND_VAR=ON\r\nCOMMAND=cp ANIM.VAR OUT!EXT.TXT\r\n!X 1 0\r\n!X %d 100\r\n' \
    "$frames" "$frames" > ANIM.KVX
  printf 'x=!X\r\n' > ANIM.000
  "$kvx" anim >/dev/null
  for i in $(seq 1 "$1"); do : > "extra$i.dat"; done
}

loop() {
  for f in ANIM.[0-9][0-9][0-9]; do
    [ "$f" = ANIM.000 ] && continue
    cp "$f" ANIM.VAR && cp ANIM.VAR "OUT${f#ANIM.}.TXT"
  done
}

echo "kvx-run benchmark: $frames frames, scratch folder $work ($(stat -f -c %T "$(dirname "$work")"))"
echo
echo "| folder entries | shell loop s | kvx-run -j 1 s | ms/frame | kvx-run -j 4 s | ms/frame |"
echo "|---:|---:|---:|---:|---:|---:|"
for extra in 0 1000; do
  prepare "$extra"; entries=$(ls | wc -l)
  plain=$(seconds loop)
  prepare "$extra"; one=$(seconds "$run" -j 1 ANIM.BAT)
  prepare "$extra"; four=$(seconds "$run" -j 4 ANIM.BAT)
  printf '| %d | %.2f | %.2f | %.1f | %.2f | %.1f |\n' "$entries" "$plain" "$one" \
    "$(echo "$one * 1000 / $frames" | bc -l)" "$four" "$(echo "$four * 1000 / $frames" | bc -l)"
done
cd "$repo" && rm -rf "$work"
