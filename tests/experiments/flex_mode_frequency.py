#!/usr/bin/env python3
"""Checks the swing of one mode of a flexible body against the eigenvalue of its data.

The examples' cantilever data (examples/flex/cantilever.*, 20 elements) with both boundary points clamped
(tests/data/experiments/flex_clamped_mode.vlr) leaves only the fixed-interface modes free, each on its own:
released straight under gravity the first swings as q1(t) = q_s·(1 − cos ω1·t). The angular frequency of
a least-squares fit of c0 + c1·cos ωt + c2·sin ωt to the table's rows (time, q1) must equal √λ1 within
1e-6 relative, λ1 the lowest eigenvalue of (Koo, Moo) that scripts/gen_flex_beam.py solves from the beam's
data when it writes those files (not the files the program reads).

Usage: flex_mode_frequency.py TABLE SOURCE_DIR
"""
import math
import sys

table, source = sys.argv[1], sys.argv[2]
sys.path.insert(0, source + "/scripts")
import gen_flex_beam as beam  # noqa: E402

# The example files' beam: steel, 10 mm square section, 1 m, 20 elements (scripts/gen_flex_beam.py main()).
E, G, rho, a, length, elements = 2.1e11, 2.1e11 / 2.6, 7850.0, 0.01, 1.0, 20
K, M, _, _ = beam.beam_matrices(elements, length, E, G, rho, a)
o = len(M) - 12
w = [1.0 / math.sqrt(M[i]) for i in range(o)]
values, _ = beam.jacobi([[K[i][j] * w[i] * w[j] for j in range(o)] for i in range(o)])
expected = math.sqrt(min(values))

times, q = [], []
seen = False
for line in open(table):
    if seen and line.split():
        t, v = line.split()[:2]
        times.append(float(t))
        q.append(float(v))
    seen = seen or line.startswith("//")
if len(times) < 1000:
    sys.exit("the table has %d rows" % len(times))


def residual(omega):
    """The least squares of c0 + c1 cos ωt + c2 sin ωt against the rows, by the normal equations."""
    rows = [(1.0, math.cos(omega * t), math.sin(omega * t)) for t in times]
    m = [[sum(r[i] * r[j] for r in rows) for j in range(3)] + [sum(r[i] * v for r, v in zip(rows, q))]
         for i in range(3)]
    for c in range(3):
        p = max(range(c, 3), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(3):
            if r != c:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    c = [m[i][3] / m[i][i] for i in range(3)]
    return sum((c[0] + c[1] * r[1] + c[2] * r[2] - v) ** 2 for r, v in zip(rows, q))


# The least squares' minimum by golden sections within 0.1 % of the expected frequency.
lo, hi = expected * 0.999, expected * 1.001
for _ in range(60):
    m1, m2 = lo + (hi - lo) * 0.381966, lo + (hi - lo) * 0.618034
    if residual(m1) < residual(m2):
        hi = m2
    else:
        lo = m1
found = (lo + hi) / 2
error = found / expected - 1
print("omega %.10f rad/s, sqrt(lambda1) %.10f rad/s, relative %.3g" % (found, expected, error))
sys.exit(0 if abs(error) <= 1e-6 else 1)
