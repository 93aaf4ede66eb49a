#!/usr/bin/env bash
# From a fresh machine to a denoised picture: installs what is missing (scripts/deps.sh), builds the
# module with CMake, runs the denoising example in octave-cli and says where the pictures are.
# Usage: bash scripts/example.sh [build folder, default build/example]; JOBS=n limits parallel compiles.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh
build=${1:-build/example}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target rungcut_mex rungcut_toolbox -j"${JOBS:-$(nproc)}"
build=$(cd "$build" && pwd)
out="$build/pictures"
mkdir -p "$out"
# Run from the picture folder: the repository root holds the help file rungcut_mex.m, which would
# shadow the module built elsewhere.
(cd "$out" && octave-cli --no-history --no-window-system --norc \
  --eval "addpath('$build'); rungcut_denoise_example('$out');")
echo
echo "Done. The denoised picture: $out/denoise_strip.png (clean | noisy | result)."
echo "The module, its help file, the helpers and the examples are in $build:"
echo "in Octave, addpath('$build'), then 'help rungcut_mex' or 'rungcut_stereo_example'."
