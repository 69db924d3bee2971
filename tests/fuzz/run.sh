#!/bin/bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz
# and runs each on its corpus for FUZZ_SECONDS (default 60) seconds, in
# parallel (FUZZ_JOBS at a time, default the number of processors). New
# inputs go to build-fuzz/corpus/<target>; the committed corpus under
# tests/fuzz/corpus/<target> is only read. An input that finds a fault is
# left in build-fuzz/findings/<target>; copy it into the committed corpus
# once the fault is fixed, so that `make test` replays it.
#   FUZZ_TARGETS="pnt grid"  runs only those targets
#   FUZZ_RUNS=1000000        stops each target after that many inputs
#                            instead of after FUZZ_SECONDS
set -euo pipefail
cd "$(dirname "$0")/../.."
SRC=$PWD
BUILD=${FUZZ_BUILD:-$SRC/build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
JOBS=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
ALL="pnt bnd flt fltsub line grid meshhdr readmesh rhull surface projecttin"
TARGETS=${FUZZ_TARGETS:-$ALL}
CXX=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}

cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$CXX" \
  -DDTM_FUZZ=ON -DDTM_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target $(for t in $TARGETS; do echo "fuzz_$t"; done)

mkdir -p "$BUILD/logs"
limit="-max_total_time=$SECONDS_EACH"
[ -n "${FUZZ_RUNS:-}" ] && limit="-runs=$FUZZ_RUNS"

run_one() {
  local t=$1
  mkdir -p "$BUILD/corpus/$t" "$BUILD/findings/$t"
  # Leaks are the fatal ends' (freed by the target between inputs);
  # stdout and stderr of the suite are closed, libFuzzer's own report stays.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$BUILD/fuzz/fuzz_$t" "$limit" -close_fd_mask=3 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$BUILD/findings/$t/" \
      "$BUILD/corpus/$t" "$SRC/tests/fuzz/corpus/$t" >"$BUILD/logs/$t.log" 2>&1
}

pids=()
names=()
for t in $TARGETS; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do sleep 1; done
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done

status=0
for i in "${!pids[@]}"; do
  t=${names[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FINDING; status=1; fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/logs/$t.log" | grep -o '[0-9]*$' || echo '?')
  printf '%-9s %-8s %s executions (log %s)\n' "$t" "$result" "$execs" "$BUILD/logs/$t.log"
done
exit $status
