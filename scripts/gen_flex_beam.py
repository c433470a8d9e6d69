#!/usr/bin/env python3
"""Writes the finite-element model of a slender steel beam as a NASTRAN bulk-data file and punch file.

The beam lies on the x axis from the root (x = 0) to the tip (x = L): N two-node Euler-Bernoulli beam
elements (axial, torsion, bending in both planes), lumped masses rho*A*Le per point (half at the ends)
with the rotary inertia of the section, diag(2j, j, j), j = m*a^2/12. The root and the tip are the
boundary set (ASET1, the highest grid identifiers). The punch file holds KNN and MNN over the N-set,
the constraint modes GOT = -Koo^-1 Kot and the lowest fixed-interface modes GOQ of (Koo, Moo) with
unit modal mass; KAA and MAA are not written.

With --stress the case control asks for the stresses of all elements and the punch file holds MES1X:
per element three rows over the coordinates of the reduced model (the root and tip degrees of freedom,
then the modes), the plane stress state of the section's corner (y = z = a/2) at the element's first
point: the normal stress N/A - Mz*y/I + My*z/I, no transverse normal stress, and the torsional shear
T/(0.208 a^3) of the square section.

Everything is computed here with the standard library (Gaussian elimination and a cyclic Jacobi
eigen solver), from the beam's data alone.

Closed forms for the checks (Euler-Bernoulli, EI = E*a^4/12, rhoA = rho*a^2):
  omega_k = (beta_k L)^2 * sqrt(EI / (rhoA * L^4)),
  cantilever beta L = 1.875104, 4.694091, 7.854757; clamped-clamped and free-free 4.730041, 7.853205.

Usage: gen_flex_beam.py OUTPUT_STEM [--elements N] [--modes Q] [--stress]
  writes OUTPUT_STEM.bdf and OUTPUT_STEM.pch.
"""
import argparse
import math


def beam_matrices(n_el, length, E, G, rho, a):
    area = a * a
    inertia = a ** 4 / 12.0
    torsion = 0.1406 * a ** 4
    le = length / n_el
    points = n_el + 1
    n = 6 * points

    # Program order: interior points from the root on, then the root, then the tip.
    def index(i):
        return n_el - 1 if i == 0 else (n_el if i == n_el else i - 1)

    K = [[0.0] * n for _ in range(n)]
    M = [0.0] * n
    elements = []
    c = E * inertia / le ** 3
    L = le
    by = [[12, 6 * L, -12, 6 * L], [6 * L, 4 * L * L, -6 * L, 2 * L * L],
          [-12, -6 * L, 12, -6 * L], [6 * L, 2 * L * L, -6 * L, 4 * L * L]]
    bz = [[12, -6 * L, -12, -6 * L], [-6 * L, 4 * L * L, 6 * L, 2 * L * L],
          [-12, 6 * L, 12, 6 * L], [-6 * L, 2 * L * L, 6 * L, 4 * L * L]]
    for e in range(n_el):
        p, q = 6 * index(e), 6 * index(e + 1)
        dof = [p + k for k in range(6)] + [q + k for k in range(6)]
        k = [[0.0] * 12 for _ in range(12)]

        def pair(i, j, v):
            k[i][i] += v
            k[j][j] += v
            k[i][j] -= v
            k[j][i] -= v

        pair(0, 6, E * area / le)
        pair(3, 9, G * torsion / le)
        vy, vz = [1, 5, 7, 11], [2, 4, 8, 10]
        for i in range(4):
            for j in range(4):
                k[vy[i]][vy[j]] += c * by[i][j]
                k[vz[i]][vz[j]] += c * bz[i][j]
        for i in range(12):
            for j in range(12):
                K[dof[i]][dof[j]] += k[i][j]
        elements.append((dof, k))
    for i in range(points):
        m = rho * area * le * (0.5 if i in (0, n_el) else 1.0)
        j = m * a * a / 12.0
        p = 6 * index(i)
        M[p:p + 6] = [m, m, m, 2 * j, j, j]
    xs = [0.0] * points
    for i in range(points):
        xs[index(i)] = length * i / n_el
    return K, M, xs, elements


def solve(A, B):
    """X = A^-1 B by Gaussian elimination with partial pivoting (A n x n, B n x r)."""
    n = len(A)
    r = len(B[0])
    A = [row[:] for row in A]
    X = [row[:] for row in B]
    for col in range(n):
        piv = max(range(col, n), key=lambda i: abs(A[i][col]))
        A[col], A[piv] = A[piv], A[col]
        X[col], X[piv] = X[piv], X[col]
        d = A[col][col]
        for i in range(col + 1, n):
            f = A[i][col] / d
            if f == 0.0:
                continue
            Ai, Ac = A[i], A[col]
            for j in range(col, n):
                Ai[j] -= f * Ac[j]
            Xi, Xc = X[i], X[col]
            for j in range(r):
                Xi[j] -= f * Xc[j]
    for col in range(n - 1, -1, -1):
        for j in range(r):
            s = X[col][j]
            for k in range(col + 1, n):
                s -= A[col][k] * X[k][j]
            X[col][j] = s / A[col][col]
    return X


def jacobi(S, sweeps=60):
    """Eigenvalues and eigenvectors (columns) of the symmetric matrix S by cyclic Jacobi rotations."""
    n = len(S)
    A = [row[:] for row in S]
    V = [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for _ in range(sweeps):
        off = sum(A[i][j] ** 2 for i in range(n) for j in range(i + 1, n))
        scale = sum(A[i][i] ** 2 for i in range(n))
        if off <= 1e-30 * scale:
            break
        for p in range(n):
            for q in range(p + 1, n):
                apq = A[p][q]
                if apq == 0.0:
                    continue
                theta = (A[q][q] - A[p][p]) / (2.0 * apq)
                t = math.copysign(1.0, theta) / (abs(theta) + math.sqrt(theta * theta + 1.0))
                c = 1.0 / math.sqrt(t * t + 1.0)
                s = t * c
                for k in range(n):
                    akp, akq = A[k][p], A[k][q]
                    A[k][p] = c * akp - s * akq
                    A[k][q] = s * akp + c * akq
                for k in range(n):
                    apk, aqk = A[p][k], A[q][k]
                    A[p][k] = c * apk - s * aqk
                    A[q][k] = s * apk + c * aqk
                for k in range(n):
                    vkp, vkq = V[k][p], V[k][q]
                    V[k][p] = c * vkp - s * vkq
                    V[k][q] = s * vkp + c * vkq
    return [A[i][i] for i in range(n)], V


def dmi(name, rows, cols, columns):
    out = ["DMI,%s,0,6,1,1,,%d,%d" % (name, rows, cols)]
    for j, entries in columns:
        fields = ["DMI", name, str(j)]
        expected = 0
        for r, v in entries:
            if r != expected + 1:
                fields.append(str(r))
            fields.append("%.17E" % v)
            expected = r
        out.append(",".join(fields))
    return "\n".join(out) + "\n"


def stress_columns(elements, got, goq, o, a):
    """MES1X by columns: per coordinate of the reduced model (12 boundary ones, then the modes) the
    N-set displacement it stands for and, per element, the corner stresses it causes."""
    area, inertia, c = a * a, a ** 4 / 12.0, a / 2.0
    n = o + 12
    shapes = []
    for b in range(12):
        u = [got[i][b] for i in range(o)] + [0.0] * 12
        u[o + b] = 1.0
        shapes.append(u)
    for mode in goq:
        shapes.append(list(mode) + [0.0] * 12)
    columns = []
    for j, u in enumerate(shapes):
        rows = []
        for e, (dof, k) in enumerate(elements):
            ue = [u[d] for d in dof]
            fa = [sum(k[i][m] * ue[m] for m in range(12)) for i in range(6)]
            normal = -fa[0] / area + fa[5] * c / inertia - fa[4] * c / inertia
            shear = -fa[3] / (0.208 * a ** 3)
            rows += [(3 * e + 1, normal), (3 * e + 2, 0.0), (3 * e + 3, shear)]
        columns.append((j + 1, rows))
    return columns


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("stem")
    ap.add_argument("--elements", type=int, default=10)
    ap.add_argument("--modes", type=int, default=8)
    ap.add_argument("--stress", action="store_true")
    args = ap.parse_args()
    n_el, q = args.elements, args.modes
    E, G, rho, a, length = 2.1e11, 2.1e11 / 2.6, 7850.0, 0.01, 1.0
    K, M, xs, elements = beam_matrices(n_el, length, E, G, rho, a)
    n = len(M)
    o = n - 12
    Koo = [row[:o] for row in K[:o]]
    Kot = [row[o:] for row in K[:o]]
    got = solve(Koo, [[-v for v in row] for row in Kot])
    # Fixed-interface modes: Koo phi = lambda Moo phi with Moo diagonal, through S = Moo^-1/2 Koo Moo^-1/2.
    w = [1.0 / math.sqrt(M[i]) for i in range(o)]
    S = [[Koo[i][j] * w[i] * w[j] for j in range(o)] for i in range(o)]
    values, vectors = jacobi(S)
    order = sorted(range(o), key=lambda i: values[i])[:q]
    goq = [[vectors[r][i] * w[r] for r in range(o)] for i in order]

    bulk = ["SOL 103", "CEND"] + (["STRESS(SORT1,REAL) = ALL"] if args.stress else []) + ["BEGIN BULK"]
    for p, x in enumerate(xs):
        bulk.append("GRID,%d,,%.17E,0.,0." % (p + 1, x))
    idx = lambda i: n_el - 1 if i == 0 else (n_el if i == n_el else i - 1)
    for e in range(n_el):
        bulk.append("CBAR,%d,1,%d,%d,0.,1.,0." % (e + 1, idx(e) + 1, idx(e + 1) + 1))
    bulk.append("ASET1,123456,%d,%d" % (n_el, n_el + 1))
    bulk.append("ENDDATA")
    with open(args.stem + ".bdf", "w") as f:
        f.write("\n".join(bulk) + "\n")

    knn = [(j + 1, [(i + 1, K[i][j]) for i in range(n) if K[i][j] != 0.0 or i == j]) for j in range(n)]
    mnn = [(j + 1, [(j + 1, M[j])]) for j in range(n)]
    gotc = [(j + 1, [(i + 1, got[i][j]) for i in range(o)]) for j in range(12)]
    goqc = [(j + 1, [(i + 1, goq[j][i]) for i in range(o)]) for j in range(q)]
    with open(args.stem + ".pch", "w") as f:
        f.write(dmi("KNN", n + q, n + q, knn) + dmi("MNN", n + q, n + q, mnn) + dmi("GOT", o, 12, gotc) +
                dmi("GOQ", o, q, goqc))
        if args.stress:
            f.write(dmi("MES1X", 3 * n_el, 12 + q, stress_columns(elements, got, goq, o, a)))


if __name__ == "__main__":
    main()
