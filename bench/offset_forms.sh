#!/bin/bash
# The costs by offset against the dense forms on the noisy 512 x 512 camera photograph (scikit-image's,
# Gaussian noise of sigma 20, numpy default_rng(12345), rounded and clipped), in Octave: times (ratios of
# minima over alternating rounds) and the memory of each call in a process of its own. Builds the module
# in build/bench. RUNGCUT_THREADS is passed on (unset: every core).
#
#   bash bench/offset_forms.sh [side]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
side=${1:-512}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRUNGCUT_BENCH=ON -DRUNGCUT_TESTS=OFF > /dev/null
cmake --build "$build" --target rungcut_mex -j 6 > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/noisy.u8" "$side" <<'PY'
import sys
import numpy as np
import skimage.data, skimage.transform
cam = skimage.data.camera().astype(float)
side = int(sys.argv[2])
if side != cam.shape[0]:
    cam = skimage.transform.resize(cam, (side, side), order=1, preserve_range=True)
rng = np.random.default_rng(12345)
noisy = np.clip(np.round(cam + rng.normal(0, 20, cam.shape)), 0, 255).astype(np.uint8)
noisy.T.tofile(sys.argv[1])  # column-major, as Octave reads it
PY
run() { (cd "$work" && octave-cli -q --no-init-file --eval \
    "addpath('$root'); addpath('$root/bench'); addpath('$build'); offset_forms('$work/noisy.u8', $side, '$1')" \
    2>&1 | grep -v "ignoring const execution_exception"); }
echo "threads: ${RUNGCUT_THREADS:-all $(nproc)}, ${side} x ${side}"
run time
for c in dense8_l1 offset8_l1 dense8_l2 offset8_l2 offset16_l1 offset16_huber; do run "$c"; done
