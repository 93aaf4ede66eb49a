#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs every one of them, side by side, for a bounded time,
# starting from its committed seed corpus: scripts/fuzz.sh <seconds-per-target> (default 30).
# A failing target's log and the input that failed are kept in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
root=$PWD
build=$root/build/fuzz
targets=(fuzz_gateway fuzz_maxflow fuzz_bfs_graph fuzz_containers fuzz_streams fuzz_level_split)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DRUNGCUT_FUZZ=ON -DRUNGCUT_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNGCUT_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_all -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for t in "${targets[@]}"; do
  # Each target runs in a directory of its own with a log directory, as the module expects.
  mkdir -p "$work/$t/corpus" "$work/$t/log"
  if [ -d "tests/fuzz/corpus/$t" ]; then cp tests/fuzz/corpus/"$t"/* "$work/$t/corpus/" 2>/dev/null || true; fi
  (cd "$work/$t" && exec "$build/fuzz/$t" corpus -max_total_time="$seconds" -rss_limit_mb=2048 \
     -print_final_stats=1 >fuzz.log 2>&1) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/fuzz.log")
    echo "$t: ${runs:-?} runs, no failure"
  else
    status=1
    mkdir -p "$build/findings/$t"
    cp "$work/$t/fuzz.log" "$work/$t"/crash-* "$work/$t"/leak-* "$work/$t"/oom-* "$work/$t"/timeout-* \
      "$build/findings/$t/" 2>/dev/null || true
    echo "$t FAILED; log and input in $build/findings/$t; reproduce with: $build/fuzz/$t <input>"
    grep -E "^fuzz_|ERROR|SUMMARY" "$work/$t/fuzz.log" | head -20 || true
  fi
done
exit $status
