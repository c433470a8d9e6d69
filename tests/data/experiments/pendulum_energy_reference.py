# Reference values of pendulum_energy.vlr, computed apart from the program (python3 with mpmath 1.3).
#   python3 pendulum_energy_reference.py
# 1. The closed form: a physical pendulum (I = m L^2 + 0.4 m r^2 about the hinge) released at rest at
#    60 degrees has sin(th/2) = k sn(K - w0 t | k^2), k = sin(30 deg), w0^2 = m g L / I; x = L sin th.
# 2. Newmark's method (beta 1/4, gamma 1/2) written out for a point mass on a rod in Cartesian
#    coordinates: the acceleration from the rod's row (x.a = -|v|^2) at the trial state, position and
#    velocity projected onto the circle after each step; with a constant step of 1 ms, and with automatic
#    steps under the error estimate h^2/12 |a1 - a0| per coordinate against tol (1 + |coordinate|), the
#    next step 0.9 err^(-1/3) (within 0.2 .. 5) times the step, kept when that factor lies below 2 and
#    doubled otherwise, a step whose error exceeds 1 tried again with the factor (at most 0.5). The
#    largest |dE| [J] over 10 s is printed.
import math
import mpmath as mp

m, L, r, g = 2.0, 1.0, 0.01, 9.81


def closed_form_x(t):
    mp.mp.dps = 30
    inertia = m * L * L + 0.4 * m * r * r
    w0 = mp.sqrt(m * g * L / inertia)
    k = mp.sin(mp.pi / 6)
    s = mp.ellipfun('sn', mp.ellipk(k * k) - w0 * t, m=k * k)
    return float(L * mp.sin(2 * mp.asin(k * s)))


def acc(x, z, vx, vz):
    lam = (-(vx * vx + vz * vz) + g * z) / (x * x + z * z)
    return lam * x, -g + lam * z


def newmark(h=1e-3, tol=None, T=10.0, hmin=1e-9, hmax=0.01):
    x, z, vx, vz = math.sin(math.pi / 3), -math.cos(math.pi / 3), 0.0, 0.0
    ax, az = acc(x, z, vx, vz)
    e0 = m * g * z
    t, steps, worst = 0.0, 0, 0.0
    while t < T - 1e-12:
        hh = min(h, T - t)
        bx, bz = ax, az
        for _ in range(100):
            x1 = x + hh * vx + hh * hh / 4 * (ax + bx)
            z1 = z + hh * vz + hh * hh / 4 * (az + bz)
            vx1 = vx + hh / 2 * (ax + bx)
            vz1 = vz + hh / 2 * (az + bz)
            cx, cz = acc(x1, z1, vx1, vz1)
            if abs(cx - bx) + abs(cz - bz) < 1e-14:
                break
            bx, bz = cx, cz
        if tol is not None:
            err = max(hh * hh / 12 * abs(cx - ax) / (tol * (1 + abs(x1))),
                      hh * hh / 12 * abs(cz - az) / (tol * (1 + abs(z1))), 1e-300)
            if err > 1 and hh > hmin:
                h = max(hmin, hh * min(0.5, max(0.2, 0.9 * err ** (-1 / 3))))
                continue
            grow = min(5.0, max(0.2, 0.9 * err ** (-1 / 3)))
            grow = 1.0 if grow < 2 else 2.0
            h = min(hmax, max(hmin, hh * grow))
        x, z, vx, vz, ax, az = x1, z1, vx1, vz1, cx, cz
        t += hh
        steps += 1
        rr = math.hypot(x, z)
        x, z = L * x / rr, L * z / rr
        vr = (vx * x + vz * z) / L
        vx, vz = vx - vr * x / L, vz - vr * z / L
        worst = max(worst, abs(0.5 * m * (vx * vx + vz * vz) + m * g * z - e0))
    return steps, worst


print("x(10 s) closed form:", closed_form_x(10))
print("constant step 1 ms: steps, largest |dE|:", newmark(h=1e-3))
for tol in (1e-6, 1e-7, 1e-8, 1e-9, 1e-10):
    print("automatic step, tolerance", tol, ": steps, largest |dE|:", newmark(tol=tol))
