#!/usr/bin/env bash
# Prints kvx-check's peak memory and time on control files of a million
# findings, beside kvx's on the same file: a million repeated keys (each a
# KVX014) in every report form, and a mix of five kinds with suppression
# comments. The report keeps the first 100 findings of each code and counts
# the rest, so the figure should stay near that of a clean file.
#
# Environment: KVX_BENCH_BUILD (build folder, default build-bench/),
# KVX_BENCH_WORK (scratch folder, default bench/out/).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KVX_BENCH_BUILD:-$repo/build-bench}
work=${KVX_BENCH_WORK:-$repo/bench/out}/kvx-check

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target kvx kvx-check >/dev/null
kvx=$build/driver/kvx
check=$build/kvx-check/kvx-check
[ -x /usr/bin/time ] || { echo "bench/kvx-check.sh needs GNU time (/usr/bin/time)"; exit 1; }

rm -rf "$work" && mkdir -p "$work" && cd "$work"
# `count` copies of `text` (its lines ended by CR LF), after a head.
lines() { awk -v n="$1" -v t="$2" 'BEGIN { printf "FRAMES=10\r\n!X 1 0\r\n"; for (i = 0; i < n; i++) printf "%s", t }'; }
lines 1000000 $'!X 1 0\r\n' >KEYS.KVX
printf '!X\r\n' >KEYS.000
lines 200000 $'FRAMS=10\r\n!X 1 3O\r\n\t!X 2 1\r\n/ kvx-check: disable=KVX105\r\n!X 1 3O\r\n' >MIX.KVX
printf '!X\r\n' >MIX.000
lines 1000000 $'FRAMES=10\r\n' >CLEAN.KVX
printf '!X\r\n' >CLEAN.000

measure() {
  local label=$1
  shift
  /usr/bin/time -f "%M %e" -o time.txt "$@" >/dev/null 2>&1 || true
  read -r kib seconds < <(tail -n 1 time.txt)
  printf '%-44s %8.1f MiB %6.2f s\n' "$label" "$(echo "$kib / 1024" | bc -l)" "$seconds"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "kvx-check, clean (1,000,002 lines)" "$check" clean
for format in text gcc json sarif; do
  measure "kvx-check --format=$format, 1,000,000 KVX014" "$check" --format="$format" keys
done
measure "kvx-check, 5 kinds and suppressions" "$check" mix
measure "kvx, 1,000,000 KVX014" "$kvx" keys
rm -rf "$work"
