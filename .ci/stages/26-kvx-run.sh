#!/usr/bin/env bash
# Spreads kvx-run's frames with GNU parallel, over local jobs and over two
# simulated hosts on one folder (the tests labelled "parallel"): installs
# parallel and runs them with a missing parallel counted as a failure, so
# they cannot pass here by skipping.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v parallel >/dev/null || need+=(parallel)
command -v unzip >/dev/null || need+=(unzip)
command -v zip >/dev/null || need+=(zip)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# .ci/run has built the default preset by now; configure and build here when
# it has not, so the stage also runs on its own.
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default
fi
cmake --build --preset default

export KVX_REQUIRE_PARALLEL=1
ctest --test-dir build -L parallel --output-on-failure --no-tests=error --timeout 180
