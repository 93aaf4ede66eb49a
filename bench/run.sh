#!/bin/bash
# Builds the maximum-flow benchmark and the MEX module (Release, in build/bench) and runs the whole suite:
# every solver on every instance family, the reduction end to end, the call from Octave and the memory
# figures. The results table is written to bench/results/flow.md; further arguments go to bench_flow
# (for instance --reps 5 or --only seg,vol).
#
#   bash bench/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRUNGCUT_BENCH=ON -DRUNGCUT_TESTS=OFF > /dev/null
cmake --build "$build" --target bench_flow rungcut_mex -j 6 > /dev/null

# Timings on a busy machine are noise: say so before the run rather than after it.
cores=$(nproc)
load=$(cut -d' ' -f1 /proc/loadavg)
if awk -v l="$load" -v c="$cores" 'BEGIN { exit !(l > c / 4) }'; then
    echo "warning: load average $load on $cores cores; the figures will be noisy" >&2
fi

mkdir -p "$root/bench/results"
exec "$build/bench/bench_flow" --out "$root/bench/results/flow.md" --mex-dir "$build" \
    --script-dir "$root/bench" "$@"
