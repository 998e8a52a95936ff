#!/usr/bin/env bash
# Renders frames of the bundled example with povray from the frame files
# that kvx writes, and the whole example through kvx-run (the tests
# labelled "render"). Installs povray first; when
# it cannot be installed the stage says so and passes, as the tests would
# only skip.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v povray >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  installed=yes
  # Refresh the package lists only when they do not know povray yet.
  if ! apt-cache show povray >/dev/null 2>&1; then
    timeout 300 apt-get update -qq || installed=no
  fi
  if [ "$installed" = yes ]; then
    timeout 900 apt-get install -y -qq --no-install-recommends povray || installed=no
  fi
  if [ "$installed" = no ] || ! command -v povray >/dev/null; then
    echo "NOTICE: povray could not be installed; the render tests are not run."
    exit 0
  fi
fi
povray --version 2>&1 | grep -m 1 '^POV-Ray' || true

# .ci/run has built the default preset by now; configure and build here when
# it has not, so the stage also runs on its own.
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default
fi
cmake --build --preset default

export KVX_REQUIRE_POVRAY=1
ctest --test-dir build -L render --output-on-failure --no-tests=error --timeout 300
