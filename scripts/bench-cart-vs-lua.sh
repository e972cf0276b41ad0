#!/usr/bin/env bash
# Runs the cart-total benchmark of the script interpreter and the same work in Lua 5.4 in one
# go, and prints both rates (cart totals per second) and their ratio.
# Usage: scripts/bench-cart-vs-lua.sh [build-dir]   (default: build; bench_script must be built)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bench="$build/bench/script/bench_script"
[ -x "$bench" ] || { echo "no $bench: build the target bench_script first" >&2; exit 1; }
command -v lua5.4 >/dev/null || { echo "lua5.4 is missing (scripts/install-deps.sh)" >&2; exit 1; }

json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_filter='^BM_CartTotal' --benchmark_min_time=1 \
  --benchmark_format=json >"$json" 2>/dev/null
lua="$(lua5.4 bench/lua/cart_total.lua)"

/usr/bin/python3 - "$json" "$lua" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
lua = {}
for line in sys.argv[2].splitlines():
    name, rate, total = line.split()
    lua[name] = (float(rate), total)
status = 0
for ours, theirs, what in (("BM_CartTotal", "lua_cart_total", "fifty lines, one block each"),
                           ("BM_CartTotalLoop", "lua_cart_total_loop", "loop over one text")):
    run = runs[ours]
    if run.get("error_occurred"):
        print(f"{ours}: {run.get('error_message')}")
        status = 1
        continue
    rate = run["items_per_second"]
    lua_rate, lua_total = lua[theirs]
    total = run["label"].split()[-1]
    if total != lua_total:
        print(f"{ours}: totals differ, interpreter {total}, Lua {lua_total}")
        status = 1
    print(f"cart total, {what}:")
    print(f"  interpreter {rate:12.0f} totals/s")
    print(f"  Lua 5.4     {lua_rate:12.0f} totals/s")
    print(f"  ratio       {rate / lua_rate:12.2f} (interpreter / Lua; target >= 1)")
sys.exit(status)
PY
