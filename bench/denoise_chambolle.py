"""Test images for bench/denoise_vs_chambolle.sh, and the time of scikit-image's TV denoising.

    /usr/bin/python3 bench/denoise_chambolle.py OUTDIR

Writes into OUTDIR the camera image of scikit-image at 512 x 512 and upscaled to 1024 x 1024
(linear interpolation), clean and with Gaussian noise of sigma 20 (rounded, clipped to 0..255),
as raw uint8 files in row-major order (camera512_clean.u8, camera512_noisy.u8,
camera1024_clean.u8, camera1024_noisy.u8). Each noisy image draws its noise from a fresh
numpy default_rng(12345), so either one is reproduced on its own. Then times
denoise_tv_chambolle(noisy / 255.0, weight=0.055) on both, the minimum of 3 runs, and prints
one line per size: "chambolle <n> <seconds> <PSNR of the result against the clean image>".
Run it with OMP_NUM_THREADS=1 (and the like) for one thread; the script that calls it does.
"""
import os
import sys
import time

import numpy as np
from skimage import data
from skimage.restoration import denoise_tv_chambolle
from skimage.transform import resize


def noisy_of(clean):
    rng = np.random.default_rng(12345)
    return np.clip(np.round(clean + rng.normal(0.0, 20.0, clean.shape)), 0, 255).astype(np.uint8)


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 10.0 * np.log10(255.0 ** 2 / mse)


def main():
    out = sys.argv[1]
    camera = data.camera().astype(np.float64)
    big = resize(camera, (1024, 1024), order=1, mode="edge", anti_aliasing=False, preserve_range=True)
    for n, clean in ((512, camera), (1024, big)):
        clean = np.clip(np.round(clean), 0, 255).astype(np.uint8)
        noisy = noisy_of(clean.astype(np.float64))
        clean.tofile(os.path.join(out, "camera%d_clean.u8" % n))
        noisy.tofile(os.path.join(out, "camera%d_noisy.u8" % n))
        best = float("inf")
        for _ in range(3):
            t = time.perf_counter()
            result = denoise_tv_chambolle(noisy / 255.0, weight=0.055)
            best = min(best, time.perf_counter() - t)
        print("chambolle %d %.4f %.2f" % (n, best, psnr(np.round(result * 255.0), clean)))


if __name__ == "__main__":
    main()
