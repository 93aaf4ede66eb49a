#!/bin/bash
# rungcut_denoise against scikit-image's denoise_tv_chambolle on the camera image with Gaussian noise
# of sigma 20, at 512 x 512 and upscaled to 1024 x 1024: the time of each (the minimum of 3 runs;
# scikit-image on one thread, rungcut with RUNGCUT_THREADS unset, 8 and 1) and their ratio; 16-bit
# against 8-bit calls at 512 x 512; and the memory of one call at 1024 x 1024, in bytes per pixel.
# The two solve different models (Chambolle's iterations approximate the isotropic TV model in
# floating point; rungcut_denoise minimises the anisotropic one on the 4-connected grid exactly,
# over the 256 levels), with weights chosen to smooth alike: weight 0.055 on the image in 0..1
# against 25 on 0..255 with the data term d^2. Both PSNRs against the clean image are printed.
# Builds the module in build/bench unless a folder holding rungcut_mex.mex is given. Needs Debian's
# python3-skimage. Prints only; the figures of a run are in bench/results/denoise.md.
#
#   bash bench/denoise_vs_chambolle.sh [module folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
    build=$(cd "$1" && pwd)
else
    build="$root/build/bench"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRUNGCUT_TESTS=OFF > /dev/null
    cmake --build "$build" --target rungcut_mex -j 6 > /dev/null
fi
[ -f "$build/rungcut_mex.mex" ] || { echo "no rungcut_mex.mex in $build" >&2; exit 1; }
/usr/bin/python3 -c "import skimage" 2> /dev/null || { echo "needs python3-skimage" >&2; exit 1; }

cores=$(nproc)
load=$(cut -d' ' -f1 /proc/loadavg)
if awk -v l="$load" -v c="$cores" 'BEGIN { exit !(l > c / 4) }'; then
    echo "warning: load average $load on $cores cores; the figures will be noisy" >&2
fi

# The module is copied into the work folder, the current folder of Octave, so that it comes before
# the help file rungcut_mex.m of the sources (and before stale copies of the helpers in a build).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/rungcut_mex.mex" "$work/"

OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 NUMEXPR_NUM_THREADS=1 \
    /usr/bin/python3 "$root/bench/denoise_chambolle.py" "$work" > "$work/chambolle.txt"

octave_run() {
    (cd "$work" && octave-cli --no-history --no-window-system --norc \
        --eval "addpath('$root'); addpath('$root/bench'); denoise_case($1)")
}
for n in 512 1024; do
    octave_run "'time', '$work', $n" > "$work/time$n.txt"
done
for kind in u8_l2 u16_l2 u16_l1; do
    octave_run "'memory', '$work', 1024, '$kind'" >> "$work/memory.txt"
done

secs() { awk -v c="$2" -v t="$3" '$1 == "time" && $2 == c && $3 == t { print $4 }' "$work/time$1.txt"; }
echo "machine: $cores hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo
echo "Camera image, Gaussian noise sigma 20; skimage denoise_tv_chambolle(noisy/255, weight=0.055) on"
echo "one thread against rungcut_denoise(I, 25) (uint8 in, uint8 out); minimum of 3 runs, seconds."
printf "%-11s %10s %10s %7s %10s %7s %10s %7s\n" size skimage "rg all" ratio "rg 8" ratio "rg 1" ratio
for n in 512 1024; do
    sk=$(awk -v n=$n '$1 == "chambolle" && $2 == n { print $3 }' "$work/chambolle.txt")
    line=$(printf "%-11s %10.3f" "${n}x$n" "$sk")
    for t in all 8 1; do
        rg=$(secs $n u8_l2 $t)
        line="$line $(awk -v a="$sk" -v b="$rg" 'BEGIN { printf "%10.3f %6.1fx", b, a / b }')"
    done
    echo "$line"
done
echo "(ratio: skimage time / rungcut time)"
echo
echo "PSNR against the clean image, dB:"
for n in 512 1024; do
    sk=$(awk -v n=$n '$1 == "chambolle" && $2 == n { print $4 }' "$work/chambolle.txt")
    rg=$(awk '$1 == "psnr" { print $2 }' "$work/time$n.txt")
    printf "  %-9s noisy input -> skimage %s, rungcut %s\n" "${n}x$n" "$sk" "$rg"
done
echo
echo "16-bit against 8-bit at 512x512 (I16 = 257 * uint16(I)), seconds:"
printf "%-44s %8s %8s %8s\n" call "rg all" "rg 8" "rg 1"
row() {
    local line
    line=$(printf "%-44s" "$1")
    for t in all 8 1; do line="$line $(printf "%8.3f" "$(secs 512 "$2" $t)")"; done
    echo "$line"
}
row "rungcut_denoise(I, 25, 'data', 'l1')" u8_l1
row "rungcut_denoise(I16, 25 * 257, 'data', 'l1')" u16_l1
row "rungcut_denoise(I16, 25, 'data', 'l1')" u16_l1_w25
row "rungcut_denoise(I, 25)" u8_l2
row "rungcut_denoise(I16, 25 * 257)" u16_l2
line=$(printf "%-44s" "ratio 16-bit / 8-bit, l1, weights as above")
for t in all 8 1; do
    line="$line $(awk -v a="$(secs 512 u16_l1 $t)" -v b="$(secs 512 u8_l1 $t)" 'BEGIN { printf "%7.2fx", a / b }')"
done
echo "$line"
echo "(with 'l1' the weight does not scale with the levels: weight 25 at 16 bits is the 8-bit problem"
echo " times 257, weight 25 * 257 smooths 257 times harder)"
echo
echo "Memory of one call at 1024x1024, RUNGCUT_THREADS unset (VmHWM after minus VmRSS before):"
awk '$1 == "memory" {
    name = ($2 == "u8_l2") ? "uint8, l2, weight 25" : ($2 == "u16_l2") ? "uint16, l2, weight 25 * 257" : "uint16, l1, weight 25 * 257";
    printf "  %-30s %7.0f bytes per pixel\n", name, $3 }' "$work/memory.txt"
