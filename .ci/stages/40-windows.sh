#!/usr/bin/env bash
# The Windows build: cross-builds kvx.exe with MinGW-w64 and checks it under
# wine (tests/windows/run.sh). Installs the cross compiler and wine first;
# when they cannot be installed in time the stage says so and passes. Once
# they are there, every failure fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
if ! command -v wine >/dev/null || [ ! -x /usr/lib/wine/wine64 ]; then need+=(wine wine64); fi
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  installed=yes
  # Refresh the package lists only when they do not know the packages yet.
  if ! apt-cache show "${need[@]}" >/dev/null 2>&1; then
    timeout 300 apt-get update -qq || installed=no
  fi
  if [ "$installed" = yes ]; then
    timeout 900 apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null || installed=no
  fi
  if [ "$installed" = no ] || ! command -v x86_64-w64-mingw32-g++ >/dev/null || ! command -v wine >/dev/null; then
    echo "NOTICE: ${need[*]} could not be installed; the Windows build is not checked."
    exit 0
  fi
fi
wine --version 2>/dev/null

bash tests/windows/run.sh
