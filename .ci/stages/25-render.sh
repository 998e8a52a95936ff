#!/usr/bin/env bash
# Renders frames of the bundled example with povray from the frame files
# that kvx writes, and the whole example through kvx-run (the tests
# labelled "render"), then makes the README's animated GIF, docs/orbit.gif,
# and its contact sheet, docs/orbit-sheet.png, with ffmpeg. Installs povray and ffmpeg first; when povray cannot be
# installed the stage says so and passes, as the tests would only skip, and
# without ffmpeg it makes no GIF.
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

# The README's animated GIF, from all 24 frames: small enough for a page.
if ! command -v ffmpeg >/dev/null; then
  timeout 900 apt-get install -y -qq --no-install-recommends ffmpeg || true
fi
if ! command -v ffmpeg >/dev/null; then
  echo "NOTICE: ffmpeg could not be installed; docs/orbit.gif is not made again."
  exit 0
fi
bash examples/render-gif.sh build
size=$(wc -c <docs/orbit.gif)
[ "$size" -le 204800 ] || { echo "docs/orbit.gif is $size bytes, above 200 KB" >&2; exit 1; }
shape=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=width,height,nb_read_frames -of csv=p=0 docs/orbit.gif)
[ "$shape" = "160,120,24" ] || { echo "docs/orbit.gif is $shape (width, height, frames)" >&2; exit 1; }
shape=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 docs/orbit-sheet.png)
[ "$shape" = "480,240" ] || { echo "docs/orbit-sheet.png is $shape (width, height)" >&2; exit 1; }
