#!/usr/bin/env bash
# Renders all 24 frames of the orbit example with povray through kvx-run
# and makes them into the animated GIF docs/orbit.gif, the README's picture
# of the whole animation, and the contact sheet docs/orbit-sheet.png (every
# 4th frame, three across and two down).
#
#   bash examples/render-gif.sh [path/to/build]
#
# Without an argument it uses the programs of build/, building them with
# the default preset first when they are missing. Needs povray and ffmpeg
# (Debian: apt-get install povray ffmpeg). Works in a scratch folder; the
# only files it writes into the tree are docs/orbit.gif and
# docs/orbit-sheet.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

build="${1:-$root/build}"
if [ $# -eq 0 ] && { [ ! -x "$build/driver/kvx" ] || [ ! -x "$build/kvx-run/kvx-run" ]; }; then
  (cd "$root" && cmake --preset default >/dev/null &&
    cmake --build --preset default --target kvx kvx-run >/dev/null)
fi
build="$(cd "$build" && pwd)"
command -v povray >/dev/null || { echo "render-gif: povray is not installed" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "render-gif: ffmpeg is not installed" >&2; exit 1; }

# The logs stay outside the animation's folder, which kvx-run watches for
# writes while frames run.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/orbit"
cp -R "$root/examples/." "$scratch/orbit/"
cd "$scratch/orbit"
"$build/driver/kvx" orbit >../kvx.log
grep -q "KVX run complete." ../kvx.log || { cat ../kvx.log >&2; exit 1; }

# The command given whole, so that the images' names do not depend on the
# case the batch file's command reaches povray in.
"$build/kvx-run/kvx-run" -j "$(nproc)" --log-dir ../logs \
  --command 'povray +Iorbit.pov +Oframe{ext}.png +FN +W160 +H120 -D +A0.3' ORBIT.BAT >../kvx-run.log 2>&1 ||
  { cat ../kvx-run.log ../logs/* >&2; exit 1; }

# One palette for the whole animation; no metadata, so that the same frames
# give the same file.
ffmpeg -v error -framerate 12 -i frame%03d.png -map_metadata -1 \
  -vf 'split[a][b];[a]palettegen=max_colors=128[p];[b][p]paletteuse=dither=bayer' \
  -loop 0 -y "$root/docs/orbit.gif"
echo "wrote docs/orbit.gif ($(wc -c <"$root/docs/orbit.gif") bytes)"

# The contact sheet, as the README's walkthrough makes it.
ffmpeg -v error -i frame%03d.png -map_metadata -1 -vf "select='not(mod(n,4))',tile=3x2" \
  -frames:v 1 -y "$root/docs/orbit-sheet.png"
echo "wrote docs/orbit-sheet.png ($(wc -c <"$root/docs/orbit-sheet.png") bytes)"
