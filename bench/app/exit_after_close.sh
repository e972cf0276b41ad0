#!/usr/bin/env bash
# How long the customer's program stays after its window is closed: on a private Xvfb with
# openbox, each run starts the packed program, waits for its window, presses Alt+F4 (the
# window manager closes the window) and takes the time until the process has ended. The time
# includes xdotool's own start, so it is an upper bound. Two forms: the shop example (which
# copies nothing) and one that copied its order to the clipboard at start (the program then
# hands the text to its clipboard keeper before it ends).
# usage: bench/app/exit_after_close.sh [BUILD_DIR (default build)] [RUNS (default 15)]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
runs=${2:-15}
work=$(mktemp -d)
xvfb_pid= wm_pid=
cleanup() {
  for pid in $wm_pid $xvfb_pid; do kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; done
  # Keepers this script's runs left serving the clipboard end with the X server.
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for ((i = 0; i < 200; i++)); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable > /dev/null 2>&1 &
wm_pid=$!
for ((i = 0; i < 600; i++)); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
  sleep 0.05
done
export QT_QPA_PLATFORM=xcb

"$build/orderform-tool" pack "$here/../../examples/shop.form" -o "$work/shop" \
  --runtime "$build/orderform" > /dev/null 2>&1
printf '%s\r\n' control=form "caption=Copied order" startevent=Start control=script name=Start \
  'line=ReportAddLine("1 x Assam 4.50")' line=ReportToClipboard > "$work/copy.form"
"$build/orderform-tool" pack "$work/copy.form" -o "$work/copy" --runtime "$build/orderform" \
  > /dev/null 2>&1

one_run() {  # $1 program, $2 window name; prints milliseconds from Alt+F4 to the end
  "$1" > /dev/null 2>&1 &
  local pid=$! window t0 t1
  window=$(xdotool search --sync --onlyvisible --name "$2" 2> /dev/null | head -n 1)
  xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
  t0=$EPOCHREALTIME
  xdotool key alt+F4
  wait "$pid"
  t1=$EPOCHREALTIME
  echo $(( (${t1/./} - ${t0/./}) / 1000 ))
}

for case in "shop|Northwind Tea - Order Form" "copy|Copied order"; do
  program=${case%%|*} name=${case#*|}
  times=()
  for ((i = 0; i < runs; i++)); do times+=("$(one_run "$work/$program" "$name")"); done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$program" \
    '{a[NR]=$1} END {printf "%-5s Alt+F4 to process end: median %d ms, max %d ms over %d runs\n", n, a[int((NR+1)/2)], a[NR], NR}'
done
