#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the address and undefined-behaviour sanitizers
# (in build-fuzz/) and runs every target the build made, each for SECONDS (60 by default) from
# its seed inputs in fuzz/corpus/<target>/. A crash, a sanitizer report, a leak, an input slower
# than 30 s or a broken check in a target fails the run; the input that did it is kept in
# build-fuzz/findings/. New inputs the fuzzers find go to build-fuzz/corpus/<target>/.
#   scripts/fuzz.sh                  every target for 60 s, as CI does
#   scripts/fuzz.sh 1800             every target for half an hour
#   scripts/fuzz.sh 600 fuzz_form    only the named targets
# FUZZ_JOBS (default 2) targets run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/install-deps.sh

if [ ! -f build-fuzz/build.ninja ]; then
  CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DOF_FUZZ=ON -DOF_SANITIZE=ON -DOF_WERROR=ON \
    -DOF_BUILD_TESTS=OFF -DOF_BUILD_BENCH=OFF
fi
cmake --build build-fuzz --target fuzzers

# Every fuzz_* program the build made, so a new target is run without a change here.
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in build-fuzz/fuzz/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] && targets+=("$(basename "$program")")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets were built" >&2; exit 1; }

mkdir -p build-fuzz/findings build-fuzz/logs
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_target() {
  local target=$1 seeds=fuzz/corpus/$1
  mkdir -p "build-fuzz/corpus/$target" "$seeds"
  if build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/findings/$target-" "build-fuzz/corpus/$target" "$seeds" \
      >"build-fuzz/logs/$target.log" 2>&1; then
    echo "$target: $(grep -E '^#[0-9]+.*DONE' "build-fuzz/logs/$target.log" | tail -1)"
  else
    echo "$target: FINDING (log below, input in build-fuzz/findings/)"
    tail -60 "build-fuzz/logs/$target.log"
    return 1
  fi
}

failed=0
jobs=${FUZZ_JOBS:-2}
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] && echo "fuzz.sh: ${#targets[@]} targets, ${seconds} s each, no finding"
exit "$failed"
