#!/usr/bin/env bash
# Runs the generated batch files in a real DOS command interpreter: installs
# DOSBox (headless, no display needed) and runs the tests labelled "dos",
# which must then run rather than skip.
set -euo pipefail
cd "$(dirname "$0")/../.."

# DOSBox, and zip for the case whose archive the batch file takes the frame
# files out of.
need=()
command -v dosbox >/dev/null || need+=(dosbox)
command -v zip >/dev/null || need+=(zip)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Refresh the package lists only when they do not know the packages yet.
  if ! apt-cache show "${need[@]}" >/dev/null 2>&1; then
    apt-get update -qq
  fi
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# .ci/run has built the default preset by now; configure and build here when
# it has not, so the stage also runs on its own. The build is a no-op when
# everything is up to date.
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default
fi
cmake --build --preset default

export KVX_REQUIRE_DOSBOX=1
ctest --test-dir build -L dos --output-on-failure --timeout 120
