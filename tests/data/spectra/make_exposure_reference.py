#!/usr/bin/env python3
"""Writes exposure_reference.txt: the vibration exposure of a known acceleration record, computed with numpy.

The record: a(t) = sum of A_i * sin(2 pi f_i t + phi_i) for the tones below, sampled every 1 ms over
10 s (10001 rows). It is resampled by linear interpolation (numpy.interp) onto N = 8192 equidistant points
(the smallest power of two above 8 * 10 s * 90 Hz), transformed by numpy.fft.rfft scaled by 2/N; every
harmonic k = 1 .. N/2 is a band of width df = 1/(N dt) centred on k df (the last one half as wide), holding
the power |X_k|^2 / 2. Each third-octave band b (edges 0.8 * 2^((i - 0.5)/3), i = 0 .. 21) takes the power
of every harmonic band in proportion to their overlap; its RMS is the root of that power. The weighted RMS
and the limit ratios follow the band tables of the vertical (z) and horizontal (x) axis.
The file was made once with numpy 1.24.2 by running this script; the test needs no Python.
"""
import numpy as np

TONES = [(0.93, 0.3, 0.1), (2.2, 0.5, 0.7), (4.7, 1.0, 1.3), (7.3, 0.8, 2.1), (13.1, 0.6, 0.4),
         (27.5, 0.4, 2.9), (55.0, 0.2, 1.7), (71.0, 0.1, 0.5)]
V_LIM = [0.71, 0.63, 0.56, 0.5, 0.45, 0.4, 0.355, 0.315, 0.315, 0.315, 0.315, 0.4, 0.5, 0.63, 0.8, 1.0, 1.25,
         1.6, 2.0, 2.5, 3.15]
H_LIM = [0.224, 0.224, 0.224, 0.224, 0.224, 0.28, 0.365, 0.45, 0.56, 0.71, 0.9, 1.12, 1.4, 1.8, 2.24, 2.8, 3.55,
         4.5, 5.6, 7.1, 9.0]
V_W = [0.45, 0.5, 0.56, 0.63, 0.71, 0.8, 0.9, 1, 1, 1, 1, 0.8, 0.63, 0.5, 0.4, 0.315, 0.25, 0.2, 0.16, 0.125, 0.1]
H_W = [1, 1, 1, 1, 1, 0.8, 0.63, 0.5, 0.4, 0.315, 0.25, 0.2, 0.16, 0.125, 0.1, 0.08, 0.063, 0.05, 0.04, 0.0315,
       0.025]

t = np.linspace(0.0, 10.0, 10001)
a = sum(A * np.sin(2 * np.pi * f * t + p) for f, A, p in TONES)
N = 8192
grid = np.linspace(0.0, 10.0, N)
x = np.interp(grid, t, a)
dt = grid[1] - grid[0]
X = np.fft.rfft(x) * 2.0 / N
df = 1.0 / (N * dt)
k = np.arange(1, N // 2 + 1)
lo = (k - 0.5) * df
hi = np.where(k == N // 2, k * df, (k + 0.5) * df)
power = np.abs(X[1:]) ** 2 / 2
power[-1] = X[N // 2].real ** 2 / 2
edges = 0.8 * 2.0 ** ((np.arange(22) - 0.5) / 3)
bands = np.array([np.sum(power * np.clip((np.minimum(hi, edges[b + 1]) - np.maximum(lo, edges[b])) / (hi - lo), 0, 1))
                  for b in range(21)])
rms = np.sqrt(bands)
with open("exposure_reference.txt", "w") as out:
    out.write("# tones f A phi\n")
    for f, A, p in TONES:
        out.write(f"tone {f!r} {A!r} {p!r}\n")
    for axis, w, lim in (("z", V_W, V_LIM), ("x", H_W, H_LIM)):
        out.write(f"{axis} rms {np.sqrt(np.sum(rms ** 2)):.17e}\n")
        out.write(f"{axis} weighted {np.sqrt(np.sum((np.array(w) * rms) ** 2)):.17e}\n")
        out.write(f"{axis} tiredness {np.max(rms / np.array(lim)):.17e}\n")
