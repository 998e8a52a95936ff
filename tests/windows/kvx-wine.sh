#!/bin/sh
# Starts the Windows build of kvx under wine with the arguments given, for
# the end-to-end suite (KVX_PROGRAM names this script). KVX_EXE is the path
# of kvx.exe; WINEPREFIX, when not set, is a folder of the system's temp
# folder, made on the first start.
: "${KVX_EXE:?KVX_EXE must name kvx.exe}"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/kvx-wine-prefix}"
exec wine "$KVX_EXE" "$@"
