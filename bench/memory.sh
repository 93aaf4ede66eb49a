#!/bin/bash
# Peak resident memory of the octave-cli process (as /usr/bin/time -v reports it) for total-variation
# denoising on the 4-connected grid, the compact form (one K x K table and per-edge weights) against the
# full form (a K x K x nE stack), for 512 x 512 with K = 16 and 1024 x 1024 with K = 32; the first line
# is Octave without a problem, the last four 512 x 512 frames solved by two workers of the parallel
# package (the peak of each worker, read from /proc, and of the calling process). A case runs only when
# MemAvailable exceeds its estimated need (a generous upper bound) by 2 GB; otherwise it is reported as
# skipped with the figures. Needs a build with the module (default build/release), the package "time"
# and octave-parallel. The committed figures are in bench/results/memory.txt.
#
#   bash bench/memory.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
[ -f "$build/rungcut_mex.mex" ] || { echo "no module in $build: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time: bash scripts/deps.sh time" >&2; exit 1; }
work=$(mktemp -d)          # no log folder here, and no rungcut_mex.m that would shadow the module
trap 'rm -rf "$work"' EXIT

# Estimated peak in MB: Octave, the arguments (f2 stack 4*K^2 bytes per edge in the full form), the
# network (at most 48 bytes per node and 64 per arc pair, the larger records of the two engines: K-1
# pairs per edge and K-2 per vertex for total variation).
estimate() {
    awk -v n="$1" -v K="$2" -v form="$3" 'BEGIN {
        nV = n * n; nE = 2 * n * (n - 1);
        mb = 300 + (4 * K * nV + 8 * nE) / 1048576;
        if (form == "none") { print 300; exit }
        mb += (48 * nV * (K - 1) + 64 * ((K - 1) * nE + (K - 2) * nV)) / 1048576;
        if (form == "full") mb += 4 * K * K * nE / 1048576;
        if (form == "workers") mb = 3 * mb;
        printf "%d\n", mb }'
}

printf "%-10s %-7s %10s %12s %10s  %s\n" size form "peak MB" "estimate MB" "call s" energy
for c in "0 1 none" "512 16 compact" "512 16 full" "1024 32 compact" "1024 32 full" "512 16 workers"; do
    set -- $c
    n=$1; K=$2; form=$3
    need=$(estimate "$n" "$K" "$form")
    avail=$(awk '/MemAvailable/ { printf "%d", $2 / 1024 }' /proc/meminfo)
    label=$([ "$n" = 0 ] && echo octave || echo "${n}^2 K=$K")
    if [ $((need + 2048)) -gt "$avail" ]; then
        printf "%-10s %-7s %10s %12d %10s  skipped: %d MB available\n" "$label" "$form" - "$need" - "$avail"
        continue
    fi
    (cd "$work" && /usr/bin/time -v -o "$work/time.txt" octave-cli --no-history --no-window-system --norc \
        --eval "addpath('$build'); addpath('$root/bench'); memory_case($n, $K, '$form')" > "$work/out.txt" 2>&1) \
        || { echo "case $c failed:"; cat "$work/out.txt"; continue; }
    peak=$(awk -F: '/Maximum resident set size/ { printf "%d", $2 / 1024 }' "$work/time.txt")
    secs=$(awk '/^call_s/ { print $2 }' "$work/out.txt")
    en=$(awk '/^energy/ { print $2 }' "$work/out.txt")
    if [ "$form" = workers ]; then
        # time -v counts the workers in; the caller's own peak comes from /proc.
        peak=$(awk '/^parent_peak_mb/ { print $2 }' "$work/out.txt")
        en="$en; caller only; workers $(sed -n 's/^worker_peak_mb //p' "$work/out.txt") MB"
    fi
    printf "%-10s %-7s %10d %12d %10s  %s\n" "$label" "$form" "$peak" "$need" "${secs:--}" "${en:--}"
done
