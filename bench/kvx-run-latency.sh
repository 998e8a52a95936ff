#!/usr/bin/env bash
# The slow file server's fault test (KvxRunLatency in tests/kvx-run/) at
# full length: KVX_LATENCY_ROUNDS rounds (default 200) of three kvx-run
# processes over one batch file, every file system call of each delayed by
# strace, each round checking that every frame ran once under its own
# claim. Prints the rounds run and the time they took. Needs a test build
# (KVX_BENCH_BUILD, default build/) and strace.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KVX_BENCH_BUILD:-$repo/build}
rounds=${KVX_LATENCY_ROUNDS:-200}
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)"; exit 1; }

cmake --build "$build" -j8 --target kvx_run_tests >/dev/null
start=$(date +%s)
KVX_LATENCY_ROUNDS=$rounds "$build/tests/kvx-run/kvx_run_tests" \
  --gtest_filter='KvxRunLatency.*' --gtest_brief=1
echo "$rounds rounds in $(( $(date +%s) - start )) s"
