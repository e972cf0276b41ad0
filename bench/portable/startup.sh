#!/usr/bin/env bash
# The portable file against the plain program, side by side in one run: file sizes, the first
# start (empty cache: unpack, then run), later starts (cache in place) and the plain program's
# start. Each start runs a form whose start script writes a file and ends the program, so the
# time is start-up to a finished script, offscreen. Prints the medians.
# usage: bench/portable/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-15}
form=$here/../../tests/portable/writes_file.form
export QT_QPA_PLATFORM=offscreen
unset DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The plain program without its debugging data, as the portable file carries it.
strip --strip-debug -o "$work/orderform" "$build/orderform"
"$build/orderform-tool" pack "$form" -o "$work/plain" --runtime "$work/orderform" > /dev/null
"$build/orderform-tool" pack --portable "$form" -o "$work/portable" > /dev/null

time_ms() {  # one run's wall time in milliseconds; a failed run stops the measurement
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1 || { echo "bench: $* failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

plain=() first=() later=()
for ((i = 0; i < runs; i++)); do
  plain+=("$(time_ms "$work/plain")")
  rm -rf "$work/cache"
  first+=("$(XDG_CACHE_HOME=$work/cache time_ms "$work/portable")")
  later+=("$(XDG_CACHE_HOME=$work/cache time_ms "$work/portable")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
size() { stat -c %s "$1" | awk '{printf "%.1f MB", $1 / 1e6}'; }
unpacked=$(du -sb "$work/cache/orderform" | awk '{printf "%.1f MB", $1 / 1e6}')

printf '%-34s %12s %14s\n' "" "file size" "start (median)"
printf '%-34s %12s %11s ms\n' "plain program (needs Qt installed)" "$(size "$work/plain")" "$(median "${plain[@]}")"
printf '%-34s %12s %11s ms\n' "portable, first start" "$(size "$work/portable")" "$(median "${first[@]}")"
printf '%-34s %12s %11s ms\n' "portable, later starts" "" "$(median "${later[@]}")"
echo "unpacked into the cache: $unpacked; $runs runs each"
