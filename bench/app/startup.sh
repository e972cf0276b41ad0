#!/usr/bin/env bash
# Start-up to first window: the order form with 256 controls, 8 pages and 100 scripts against a
# bare Qt window, run alternately in one go. Prints both medians and their ratio.
# usage: bench/app/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-30}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/make_big_form.py" > "$work/big.form"
"$build/orderform-tool" pack "$work/big.form" -o "$work/big-order" --runtime "$build/orderform" > /dev/null

time_ms() {  # one run's wall time in milliseconds
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

bare=() form=()
for ((i = 0; i < runs; i++)); do
  bare+=("$(time_ms "$build/bench/app/bench_bare_window")")
  form+=("$(time_ms "$build/bench/app/bench_form_startup" "$work/big-order")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mb=$(median "${bare[@]}"); mf=$(median "${form[@]}")
echo "bare Qt window:              median ${mb} ms over $runs runs"
echo "order form (256 controls):   median ${mf} ms over $runs runs"
awk -v f="$mf" -v b="$mb" 'BEGIN { printf "ratio: %.2fx (target: within 1.25x)\n", f / b }'
