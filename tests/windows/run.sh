#!/usr/bin/env bash
# Checks the Windows build under wine:
#  1. cross-builds kvx.exe (the "windows" preset) and the stand-in archiver,
#  2. runs this host's end-to-end suite against kvx.exe (the harness starts
#     it through kvx-wine.sh; cases that start POSIX programs skip),
#  3. has kvx.exe write the batch file of each of the four layouts (jump
#     start off and on, ZIP off and on) and runs it with wine's cmd, the
#     render command being TYPE ANIM.VAR, so that what the batch file shows
#     is every frame file in the order and range asked for.
# Needs cmake, the MinGW-w64 C++ cross compiler and wine; any failure makes
# the script exit non-zero. The wine prefix is made once, in a scratch
# folder that is removed at the end.
#
#   KVX_HOST_BUILD     build folder of this host for the end-to-end suite
#                      (default: build/, configured here when missing)
#   KVX_WINDOWS_BUILD  build folder of kvx.exe (default: build-windows/)
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
host_build=${KVX_HOST_BUILD:-$repo/build}
windows_build=${KVX_WINDOWS_BUILD:-$repo/build-windows}
mingw=x86_64-w64-mingw32-g++
wrapper=$repo/tests/windows/kvx-wine.sh
[ -x "$wrapper" ] || chmod +x "$wrapper"

step() { echo "== windows: $*"; }
elapsed() { echo "   ($(( SECONDS - $1 )) s)"; }

t=$SECONDS
step "cross-build kvx.exe in $windows_build"
(cd "$repo" && cmake --preset windows -B "$windows_build" >/dev/null)
cmake --build "$windows_build" --target kvx -j8
exe=$windows_build/driver/kvx.exe
"$mingw" -std=c++17 -O1 -Wall -Wextra -static -o "$windows_build/PKZIP.EXE" \
  "$repo/tests/windows/fake_archiver.cpp"
cp "$windows_build/PKZIP.EXE" "$windows_build/PKUNZIP.EXE"
elapsed $t

t=$SECONDS
step "end-to-end suite of this host in $host_build"
if [ ! -f "$host_build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$host_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$host_build" --target kvx_e2e_tests -j8 >/dev/null
elapsed $t

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvx-windows-XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
# No .NET or HTML engine is needed (and none can be fetched).
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

t=$SECONDS
step "wine prefix"
# The server that this starts stays while the runs follow each other
# closely, so that each later start takes a fraction of a second.
if ! wineboot -i >"$scratch/wineboot.log" 2>&1; then
  echo "FAILED: wine could not make its prefix"; cat "$scratch/wineboot.log"; exit 1
fi
elapsed $t

passed=0 failed=0 skipped=0

t=$SECONDS
step "end-to-end suite against kvx.exe"
log=$scratch/e2e.log
e2e_status=0
# The cases' folders lie in the short scratch folder rather than the build
# tree: a Windows name may be at most 260 characters long, and the build
# tree may lie deeper than a case's names leave room for.
KVX_TEST_SCRATCH=$scratch/cases KVX_EXE=$exe KVX_PROGRAM=$wrapper KVX_PROGRAM_HOST=windows \
  "$host_build/tests/kvx_e2e_tests" >"$log" 2>&1 || e2e_status=$?
# The output of each failed case, then gtest's summary.
awk '/^\[ RUN      \]/ { text = "" } { text = text $0 "\n" }
     /^\[  FAILED  \] .*\([0-9]+ ms\)$/ { printf "%s", text }' "$log"
sed -n '/Global test environment tear-down/,$p' "$log"
count() { sed -n -E "s/^\[  $1 +\] ([0-9]+) tests?[,.].*/\1/p" "$log" | head -1; }
e2e_passed=$(count PASSED); e2e_failed=$(count FAILED); e2e_skipped=$(count SKIPPED)
passed=$(( passed + ${e2e_passed:-0} ))
failed=$(( failed + ${e2e_failed:-0} ))
skipped=$(( skipped + ${e2e_skipped:-0} ))
if [ "$e2e_status" -ne 0 ] && [ "${e2e_failed:-0}" -eq 0 ]; then
  echo "the end-to-end suite ended with status $e2e_status"; tail -20 "$log"
  failed=$(( failed + 1 ))
fi
elapsed $t

# Lines joined, each with CR LF.
crlf() { printf '%s\r\n' "$@"; }

# check NAME EXPECTED-FILE ACTUAL-FILE
check() {
  if cmp -s "$2" "$3"; then
    passed=$(( passed + 1 ))
  else
    failed=$(( failed + 1 ))
    echo "FAILED: $1"
    echo "-- expected:"; od -c "$2" | head -40
    echo "-- actual:"; od -c "$3" | head -40
  fi
}

frames_1_to_3() { crlf "frame 1 x=0" "frame 2 x=5" "frame 3 x=10"; }
complete() { crlf "Batch job complete."; }
warning() {
  crlf "You have tried to start at a frame that is not part of" \
    "this batch file. This batch file renders frames 1" "through 3 only." \
    "------------------------------------------------------" "Usage:" \
    "ANIM [startframe [ stopframe]]" \
    "------------------------------------------------------" \
    "Both startframe and stopframe are optional. If you use" \
    "a stopframe you must specify a startframe."
}

# batch_layout NAME JUMP ZIP: writes the run's files, runs kvx.exe, then the
# batch file with each argument list of its layout.
batch_layout() {
  local name=$1 jump=$2 zip=$3
  local dir=$scratch/batch-$name
  mkdir -p "$dir"
  {
    crlf "FRAMES=3" "COMMAND=TYPE ANIM.VAR" "!X 1 0" "!X 3 10"
    if [ "$jump" = on ]; then crlf "JUMP_START=ON"; fi
    if [ "$zip" = on ]; then crlf "ZIP=ON"; fi
  } >"$dir/ANIM.KVX"
  crlf "frame !FRAME x=!X" >"$dir/ANIM.000"
  if [ "$zip" = on ]; then cp "$windows_build/PKZIP.EXE" "$windows_build/PKUNZIP.EXE" "$dir"; fi

  local status=0
  (cd "$dir" && wine "$exe" anim >"$dir/console.txt" 2>/dev/null) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAILED: $name: kvx.exe ended with status $status"; failed=$(( failed + 1 ))
  fi
  tail -c 19 "$dir/console.txt" >"$dir/console-end.txt"
  crlf "KVX run complete." >"$dir/expected.txt"
  check "$name: kvx.exe completes the run" "$dir/expected.txt" "$dir/console-end.txt"
  if [ "$zip" = on ]; then
    crlf "-m ANIM ANIM.001" "-m ANIM ANIM.002" "-m ANIM ANIM.003" >"$dir/expected.txt"
    check "$name: the archiver stores each frame file once" "$dir/expected.txt" "$dir/ARCHIVER.LOG"
    if [ -e "$dir/ANIM.001" ] || [ ! -e "$dir/ANIM.ZIP/ANIM.001" ]; then
      echo "FAILED: $name: ANIM.001 was not moved into the archive"; failed=$(( failed + 1 ))
    fi
  fi

  local runs
  if [ "$jump" = on ]; then runs=("" "2" "2 2" "7"); else runs=(""); fi
  local args
  for args in "${runs[@]}"; do
    case "$jump/$args" in
      off/) frames_1_to_3 ;;
      on/) frames_1_to_3; complete ;;
      on/2) crlf "frame 2 x=5" "frame 3 x=10"; complete; crlf "Start frame this run = 2" ;;
      "on/2 2") crlf "frame 2 x=5"; complete
        crlf "Start frame this run = 2" "Stop frame this run  = 2" ;;
      on/7) warning ;;
    esac >"$dir/expected.txt"
    # A cmd that reports each copy has its count lines left out.
    # shellcheck disable=SC2086
    (cd "$dir" && wine cmd /c ANIM.BAT $args 2>/dev/null || true) |
      { grep -v -a 'file(s) copied' || true; } >"$dir/shown.txt"
    check "$name: ANIM.BAT ${args:-(no arguments)}" "$dir/expected.txt" "$dir/shown.txt"
  done
}

# frame_in_a_folder: with .NNN=out/f.x the frame file's name is shortened
# (F.X001 is written as out\F.X00); the archiver is given the name of the
# file as written, and stores it under its own name.
frame_in_a_folder() {
  local dir=$scratch/frame-in-a-folder
  mkdir -p "$dir/out"
  crlf "FRAMES=1" "ZIP=ON" ".NNN=out/f.x" >"$dir/ANIM.KVX"
  crlf "frame !FRAME" >"$dir/ANIM.000"
  cp "$windows_build/PKZIP.EXE" "$dir"
  local status=0
  (cd "$dir" && wine "$exe" anim >"$dir/console.txt" 2>/dev/null) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAILED: frame in a folder: kvx.exe ended with status $status"; failed=$(( failed + 1 ))
  fi
  crlf "-m ANIM OUT/F.X00" >"$dir/expected.txt"
  check "frame in a folder: the archiver gets the frame file as written" "$dir/expected.txt" \
    "$dir/ARCHIVER.LOG"
  crlf "frame 1" >"$dir/expected.txt"
  check "frame in a folder: the archive holds it under its own name" "$dir/expected.txt" \
    "$dir/ANIM.ZIP/F.X00"
}

t=$SECONDS
step "a frame file in a folder, with ZIP=ON"
frame_in_a_folder
elapsed $t

t=$SECONDS
step "batch files under wine's cmd"
batch_layout plain off off
batch_layout zip off on
batch_layout jump-start on off
batch_layout jump-start-zip on on
elapsed $t

echo "windows: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
