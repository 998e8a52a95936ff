#!/usr/bin/env bash
# Renders frames 1, 7, 13 and 19 of the orbit example with povray and joins
# them side by side into docs/orbit-strip.png, the picture in the README.
#
#   bash examples/render-strip.sh [path/to/kvx]
#
# Without an argument it uses build/driver/kvx, building it with the default
# preset first when it is missing. Needs povray and ImageMagick's convert
# (Debian: apt-get install povray imagemagick). Works in a scratch folder;
# the only file it writes into the tree is docs/orbit-strip.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames=(1 7 13 19)

kvx="${1:-$root/build/driver/kvx}"
if [ $# -eq 0 ] && [ ! -x "$kvx" ]; then
  (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default --target kvx >/dev/null)
fi
kvx="$(cd "$(dirname "$kvx")" && pwd)/$(basename "$kvx")"
command -v povray >/dev/null || { echo "render-strip: povray is not installed" >&2; exit 1; }
convert -version 2>/dev/null | grep -q ImageMagick ||
  { echo "render-strip: ImageMagick's convert is not installed" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -R "$root/examples/." "$scratch/"
cd "$scratch"
"$kvx" orbit >kvx.log
grep -q "KVX run complete." kvx.log || { cat kvx.log >&2; exit 1; }

images=()
for frame in "${frames[@]}"; do
  extension="$(printf '%03d' "$frame")"
  # What the batch file does before each frame's command.
  cp "ORBIT.$extension" ORBIT.VAR
  povray +Iorbit.pov +Oframe$extension.png +FN +W160 +H120 -D +A0.3 >"frame$extension.log" 2>&1 ||
    { cat "frame$extension.log" >&2; exit 1; }
  images+=("frame$extension.png")
done

# No time stamps or other metadata, so that the same frames give the same file.
convert "${images[@]}" +append -strip -define png:exclude-chunks=date,time \
  "$root/docs/orbit-strip.png"
echo "wrote docs/orbit-strip.png ($(wc -c <"$root/docs/orbit-strip.png") bytes)"
