#!/bin/bash
# One-thread A/B of the breadth-first engine against its version at an earlier commit (default: the
# merge base with main): that commit's bfs_graph sources are copied with the class renamed BfsGraphPrev
# and built into one program with the current library.
#
#   bash bench/ab/run.sh [commit] [ab_previous options]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rev=${1:-$(git -C "$root" merge-base HEAD main)}
shift || true
out="$root/build/ab_previous"
mkdir -p "$out"
git -C "$root" show "$rev:code/maxflow/bfs_graph.h" | sed 's/BfsGraph/BfsGraphPrev/g' > "$out/bfs_graph_prev.h"
git -C "$root" show "$rev:code/maxflow/bfs_graph.cpp" | sed 's/BfsGraph/BfsGraphPrev/g' \
  | sed 's|#include "code/maxflow/bfs_graph.h"|#include "bfs_graph_prev.h"|' > "$out/bfs_graph_prev.cpp"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DRUNGCUT_BENCH=ON > /dev/null
cmake --build "$root/build/release" --target rungcut -j 8 > /dev/null
flags="-std=c++17 -O3 -DNDEBUG -Wall -Wextra -I$root -I$out $(mkoctfile -p INCFLAGS)"
g++ $flags -o "$out/ab_previous" "$root/bench/ab/ab_previous.cpp" "$out/bfs_graph_prev.cpp" \
  "$root/bench/flow/instances.cpp" "$root/bench/flow/engine.cpp" "$root/build/release/librungcut.a"
exec "$out/ab_previous" "$@"
