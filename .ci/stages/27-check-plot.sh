#!/usr/bin/env bash
# Renders kvx-check's plots with a real SVG renderer and checks their pixels
# (the tests labelled "check-plot"): installs rsvg-convert and libpng, which
# the test reads the rendered picture with, then runs the tests, which must
# then run rather than skip.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# Configure again so that the build finds libpng if it came only now; the
# build is a no-op when everything is up to date.
cmake --preset default
cmake --build --preset default

export KVX_REQUIRE_RSVG=1
ctest --test-dir build -L check-plot --output-on-failure --no-tests=error --timeout 120
