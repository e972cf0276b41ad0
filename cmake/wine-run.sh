#!/bin/sh
# Runs a Windows program under Wine for CTest and the test discovery after each build:
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The first program started on an idle Wine server also starts Wine's own background processes
# (services.exe, explorer.exe, ...), and they inherit its standard output and error. When those
# are pipes, the reader (CMake, CTest) waits for them to close, that is until the server ends,
# and a 60 s discovery times out. So the program writes into files this script holds, and the
# script passes them on once the program has ended.
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
wine "$@" >"$dir/out" 2>"$dir/err"
status=$?
cat "$dir/out"
cat "$dir/err" >&2
exit $status
