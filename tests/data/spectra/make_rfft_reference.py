#!/usr/bin/env python3
"""Writes rfft_reference.txt: random real sequences and their transforms by numpy.fft.rfft.

The file was made once with numpy 1.24.2 (Debian's python3-numpy) by running this script; the tests read
the file and need no Python. Layout: a line "N <n>", n lines of the samples x(j), then n/2 + 1 lines
"Re Im" of X(k) = numpy.fft.rfft(x)[k] = sum x(j) exp(-2 pi i j k / n). All numbers with 17 digits.
"""
import numpy as np

rng = np.random.default_rng(20261215)
with open("rfft_reference.txt", "w") as f:
    for n in (8, 16, 256, 1024):
        x = rng.uniform(-1.0, 1.0, n)
        X = np.fft.rfft(x)
        f.write(f"N {n}\n")
        for v in x:
            f.write(f"{v:.17e}\n")
        for c in X:
            f.write(f"{c.real:.17e} {c.imag:.17e}\n")
