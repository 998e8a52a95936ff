#!/usr/bin/env bash
# Runs the README's "A first animation on Linux" as written, from a copy of
# the clone in which only the README's first command has run: the shell
# blocks marked <!-- walkthrough --> are taken from README.md and run in
# order in one shell, with HOME a scratch folder; the block marked
# <!-- walkthrough: interrupt --> is stopped by SIGINT to its process group,
# as Ctrl-C on a terminal does, once its first image is back. Then it
# compares what the walkthrough made: the frame files with those of the
# bundled example, every image with povray's own render of its frame file,
# the frames that --resume left alone, the video and the GIF. Installs
# povray and ffmpeg first; when they cannot be installed the stage says so
# and passes.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD

need=()
command -v povray >/dev/null || need+=(povray)
command -v ffmpeg >/dev/null || need+=(ffmpeg)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  installed=yes
  if ! apt-cache show "${need[@]}" >/dev/null 2>&1; then
    timeout 300 apt-get update -qq || installed=no
  fi
  if [ "$installed" = yes ]; then
    timeout 900 apt-get install -y -qq --no-install-recommends "${need[@]}" || installed=no
  fi
  if [ "$installed" = no ] || ! command -v povray >/dev/null || ! command -v ffmpeg >/dev/null; then
    echo "NOTICE: ${need[*]} could not be installed; the walkthrough is not run."
    exit 0
  fi
fi

fail() { echo "walkthrough: $*" >&2; exit 1; }

work=$source/build/walkthrough
rm -rf "$work"
mkdir -p "$work/blocks" "$work/home" "$work/slow"

# A new user's clone, where only the README's first command has run: the
# tracked files as they stand (uncommitted changes too), with no build tree.
clone=$work/clone
mkdir "$clone"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z | tar --null --no-recursion -T - -cf - | tar -xf - -C "$clone"
else
  tar -cf - --exclude='./build*' . | tar -xf - -C "$clone"
fi
first=$(awk '/^## Quick start/ { on = 1 } on && /^    cmake / { sub(/^    /, ""); print; exit }' README.md)
[ "$first" = "cmake --workflow --preset example" ] ||
  fail "the README's first command is '$first', not the example workflow"
echo "== quick start: $first"
(cd "$clone" && $first) >"$work/quick-start.log" 2>&1 ||
  { tail -n 30 "$work/quick-start.log"; fail "the quick start's command failed"; }
built=$clone/build
# The walkthrough's programs come from that build tree, not from an
# installed kvx that PATH may find.
for program in driver/kvx kvx-run/kvx-run kvx-check/kvx-check; do
  [ -x "$built/$program" ] || fail "the quick start did not build $program"
done

# The marked blocks, in order: blocks/NN.sh, and blocks/NN.interrupt beside
# the one that is interrupted.
awk -v out="$work/blocks" '
  /^<!-- walkthrough(: interrupt)? -->$/ { marked = 1; kind = ($0 ~ /interrupt/) ? "interrupt" : ""; next }
  marked && /^```sh$/ { n++; file = sprintf("%s/%02d.sh", out, n); inside = 1; marked = 0
                        if (kind != "") { printf "" > sprintf("%s/%02d.interrupt", out, n) }
                        next }
  inside && /^```$/ { inside = 0; close(file); next }
  inside { print > file; next }
  { marked = 0 }
' README.md
blocks=("$work"/blocks/*.sh)
[ ${#blocks[@]} -ge 5 ] || fail "found ${#blocks[@]} marked blocks in README.md"
ls "$work"/blocks/*.interrupt >/dev/null 2>&1 || fail "no block is marked to be interrupted"

# While the interrupted block runs, povray waits a little longer for each
# later frame, so that the signal finds frames still to render.
povray=$(command -v povray)
cat >"$work/slow/povray" <<EOF
#!/bin/sh
for argument; do
  case \$argument in +O*[0-9][0-9][0-9]*) frame=\$(printf %s "\$argument" | tr -cd 0-9) ;; esac
done
[ -n "\${frame:-}" ] && sleep \$(( 1\$frame % 1000 / 4 + 1 ))
exec "$povray" "\$@"
EOF
chmod +x "$work/slow/povray"

export HOME=$work/home
# The walkthrough starts in the clone.
cd "$clone"
images() { ls ~/orbit | grep -c '^orbit[0-9][0-9][0-9]\.png$' || true; }
for block in "${blocks[@]}"; do
  echo "== walkthrough: $(head -n 1 "$block")"
  if [ -e "${block%.sh}.interrupt" ]; then
    # Job control gives the block a process group of its own with the
    # default signal actions, as a terminal's foreground job has.
    set -m
    (PATH="$work/slow:$PATH"; source "$block") </dev/null &
    job=$!
    set +m
    for _ in $(seq 600); do
      [ "$(images)" -gt 0 ] && break
      sleep 0.1
    done
    [ "$(images)" -gt 0 ] || fail "no frame was rendered within a minute"
    kill -INT -- "-$job"
    status=0
    wait "$job" || status=$?
    echo "interrupted: exit status $status, $(images) of 24 images"
    [ "$status" -ne 0 ] || fail "the interrupted run reported success"
    [ "$(images)" -lt 24 ] || fail "every frame was rendered before the interrupt"
    # The images made before the interrupt, with their times: --resume
    # must leave them alone.
    (cd ~/orbit && ls -l --time-style=full-iso orbit[0-9][0-9][0-9].png) >"$work/before-resume"
  else
    source "$block" </dev/null
  fi
done
cd "$source"
orbit=$HOME/orbit

# kvx-check finds no error and no warning in the walkthrough's control
# file, as it says (a note on the LF line ends is left out).
report=$(cd "$orbit" && "$built/kvx-check/kvx-check" --severity=warning orbit.kvx 2>&1) ||
  fail "kvx-check orbit.kvx failed: $report"
[ -z "$report" ] || fail "kvx-check orbit.kvx reported: $report"

# The frame files are the bundled example's with LF line ends: the
# walkthrough's control file and template are its own, typed with LF, and a
# frame file ends as its template does.
reference=$work/reference
mkdir "$reference"
cp examples/orbit.* "$reference/"
(cd "$reference" && "$built/driver/kvx" orbit >/dev/null)
for n in $(seq -f %03g 1 24); do
  tr -d '\r' <"$reference/ORBIT.$n" | cmp -s - "$orbit/ORBIT.$n" ||
    fail "ORBIT.$n is not the bundled example's frame file with LF line ends"
done

# Every image is povray's own render of its frame file, and the images made
# before the interrupt were not rendered again.
[ "$(images)" -eq 24 ] || fail "$(images) of 24 images after --resume"
(cd "$orbit" && ls -l --time-style=full-iso $(awk '{print $NF}' "$work/before-resume")) |
  cmp -s - "$work/before-resume" || fail "--resume rendered again frames that were done"
pixels() { ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 - | md5sum; }
mkdir "$work/direct"
cp examples/orbit.pov "$work/direct/"
seq -f %03g 1 24 | xargs -P "$(nproc)" -I{} sh -c '
  mkdir "$1/f$2" && cp "$1/orbit.pov" "$1/f$2/" && cp "$3/ORBIT.$2" "$1/f$2/ORBIT.VAR" &&
  cd "$1/f$2" && "$4" +Iorbit.pov +Oorbit$2.png +W160 +H120 -D >render.log 2>&1' _ "$work/direct" {} "$orbit" "$povray"
for n in $(seq -f %03g 1 24); do
  [ "$(pixels "$orbit/orbit$n.png")" = "$(pixels "$work/direct/f$n/orbit$n.png")" ] ||
    fail "orbit$n.png differs from povray's own render of ORBIT.$n"
done

# The preview is three small images of their own, which the render left
# alone.
for n in 001 012 024; do
  shape=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$orbit/preview$n.png")
  [ "$shape" = "80,60" ] || fail "preview$n.png is $shape (width, height), not 80,60"
done
[ "$(ls "$orbit" | grep -c '^preview')" -eq 3 ] || fail "the preview made other images than three"

# The contact sheet holds frames 1, 5, 9, 13, 17 and 21, three across and
# two down, pixel for pixel.
tile=0
for n in 001 005 009 013 017 021; do
  x=$((tile % 3 * 160)) y=$((tile / 3 * 120))
  [ "$(ffmpeg -v error -i "$orbit/orbit-sheet.png" -vf "crop=160:120:$x:$y" -f rawvideo -pix_fmt rgb24 - | md5sum)" = \
    "$(pixels "$orbit/orbit$n.png")" ] || fail "orbit-sheet.png's tile $((tile + 1)) is not orbit$n.png"
  tile=$((tile + 1))
done

# The video and the GIF hold the 24 frames at 160x120.
for movie in orbit.mp4 orbit.gif; do
  [ -s "$orbit/$movie" ] || fail "no $movie"
  shape=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$orbit/$movie")
  [ "$shape" = "160,120,24" ] || fail "$movie is $shape (width, height, frames), not 160,120,24"
done
echo "walkthrough: 24 frame files, 24 images, orbit.mp4 and orbit.gif as the README says"
rm -rf "$work"
