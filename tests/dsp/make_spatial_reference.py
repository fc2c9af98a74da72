#!/usr/bin/env python3
"""Writes the spatial-audio references (tests/dsp/reference/spatial.txt).

Run by hand after a change of the cases below, with Debian's python3-scipy:
    /usr/bin/python3 tests/dsp/make_spatial_reference.py
The tests never run this script; they read its committed output.

Records:
  "case hull <n>": random speaker layouts and sources, some hulls reaching
  below 0; "noz" (1 when Z is ignored), "spk_x", "spk_y", "spk_z", "src_x",
  "src_y", "src_z", "inside" and "distance". The hulls come from scipy's
  ConvexHull; inside a plane means on the inner side of every hull facet;
  the distance of a source outside in a plane is its distance to the nearest
  hull edge, summed over the planes where it is outside and halved when Z
  counts (XY alone when Z is ignored). Sources within 1e-3 of a hull edge
  are left out, so float rounding cannot flip a case.
  "case wfs <n>": random objects and speakers in 0..1 with random per-object
  parameters (no direct outputs); "noz", "stage", "speed", "coeff",
  "obj_x", "obj_y", "obj_z", "spk_x", "spk_y", "spk_z", "mode", "width",
  "offset", "gain", "on", and the outlets "delays", "amplitudes",
  "min_delays" and "center", computed in double precision from the
  formulas: distances 1e-5 + |object - speaker|, the relative, absolute
  and fixed delay modes, the gain ratio to the nearest speaker raised to
  10^(ln(2 - w + 0.001) / ln 2), the central zone of the speakers that
  surround the centre in two axes, and the normalisation by the square
  root of the plain sum of the gains.
"""
import math
import os

import numpy as np
from scipy.spatial import ConvexHull

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "spatial.txt")
rng = np.random.default_rng(91)


def fmt(values):
    return " ".join("%.9g" % float(v) for v in values)


def hull_edges(points):
    h = ConvexHull(points)
    v = list(h.vertices)  # counter-clockwise in 2-D
    return h, [(points[v[i]], points[v[(i + 1) % len(v)]]) for i in range(len(v))]


def seg_dist(p, a, b):
    d = b - a
    L = d @ d
    s = 0.0 if L == 0 else np.clip((p - a) @ d / L, 0.0, 1.0)
    return float(np.linalg.norm(p - (a + s * d)))


def plane(points, p):
    h, edges = hull_edges(points)
    inside = bool(np.all(h.equations[:, :2] @ p + h.equations[:, 2] <= 0))
    dist = min(seg_dist(p, a, b) for a, b in edges)
    return inside, dist


def hull_cases(out):
    n = 0
    while n < 24:
        noz = n % 2 == 0
        s = int(rng.integers(3, 9))
        lo = -0.4 if n % 3 == 0 else 0.0
        spk = rng.uniform(lo, 1.0, size=(s, 3))
        src = rng.uniform(-0.5, 1.5, size=(12, 3))
        planes = [(0, 1)] if noz else [(0, 1), (1, 2), (0, 2)]
        keep, inside, dist = [], [], []
        for p in src:
            res = [plane(spk[:, list(ax)], p[list(ax)]) for ax in planes]
            if min(r[1] for r in res) < 1e-3:
                continue
            keep.append(p)
            if all(r[0] for r in res):
                inside.append(1)
                dist.append(0.0)
            else:
                inside.append(0)
                total = sum(0.0 if r[0] else r[1] for r in res)
                dist.append(total if noz else total / 2)
        keep = np.array(keep)
        out.append("case hull %d" % n)
        out.append("noz %d" % int(noz))
        for k, name in enumerate("xyz"):
            out.append("spk_%s %s" % (name, fmt(spk[:, k])))
        for k, name in enumerate("xyz"):
            out.append("src_%s %s" % (name, fmt(keep[:, k])))
        out.append("inside %s" % fmt(inside))
        out.append("distance %s" % fmt(dist))
        n += 1


def wfs_case(out, n):
    noz = n % 3 == 2
    N = int(rng.integers(1, 9))
    S = int(rng.integers(2, 17))
    stage = float(rng.uniform(1, 30))
    speed = float(rng.uniform(330, 400))
    coeff = float(rng.uniform(0.05, 0.5))
    obj = rng.uniform(0, 1, size=(N, 3))
    if n % 4 == 0:  # a ring of speakers around the centre: a central zone
        a = np.arange(S) * 2 * math.pi / S
        spk = np.stack([0.5 + 0.45 * np.cos(a), 0.5 + 0.45 * np.sin(a), rng.uniform(0, 1, S)], axis=1)
    else:
        spk = rng.uniform(0, 1, size=(S, 3))
    mode = rng.integers(0, 3, size=N).astype(float)
    width = rng.uniform(0, 2, size=N)
    offset = rng.uniform(-20, 20, size=N)
    gain = rng.uniform(0.2, 2, size=N)
    on = np.ones(N)
    if noz:
        obj[:, 2] = 0
    zs = np.zeros(S) if noz else spk[:, 2]
    v = stage * 1000 / speed
    nx, ny, nz = 2 * spk[:, 0] - 1, 2 * spk[:, 1] - 1, 2 * zs - 1 if not noz else np.zeros(S)
    if noz:
        nz = np.zeros(S)
    K = 0.0
    if S > 1:
        b = [min(c[i] * c[j] for i in range(S) for j in range(i, S)) for c in (nx, ny, nz)]
        if sum(1 for x in b if x < 0) >= 2:
            K = coeff * math.sqrt(max(abs(x) for x in b))
    delays = np.zeros((N, S))
    amps = np.zeros((N, S))
    mins = np.zeros(N)
    for j in range(N):
        o = obj[j]
        d = np.array([1e-5 + math.sqrt((o[0] - spk[k, 0]) ** 2 + (o[1] - spk[k, 1]) ** 2 +
                                       (0 if noz else (o[2] - spk[k, 2]) ** 2)) for k in range(S)])
        dmin = d.min()
        m = int(mode[j])
        if m == 0:
            delays[j] = v * (d - dmin) + offset[j]
            mins[j] = v * dmin
        elif m == 1:
            delays[j] = v * d + offset[j]
        else:
            delays[j] = offset[j]
        p = 10 ** (math.log(2 - width[j] + 0.001) / math.log(2))
        g = (dmin / d) ** p
        g = g / g.max()
        if K > 0:
            H = math.sqrt((o[0] - 0.5) ** 2 + (o[1] - 0.5) ** 2 + (0 if noz else (o[2] - 0.5) ** 2))
            on_x, on_y, on_z = 2 * o[0] - 1, 2 * o[1] - 1, 0 if noz else 2 * o[2] - 1
            far = on_x * nx + on_y * ny + on_z * nz < 0
            g[far] = ((K - H) / K) ** 2 if K > H else 0.0
        E = math.sqrt(g.sum())
        amps[j] = g * (gain[j] * on[j] / E) if E > 0 else 0
    out.append("case wfs %d" % n)
    out.append("noz %d" % int(noz))
    for key, val in (("stage", [stage]), ("speed", [speed]), ("coeff", [coeff])):
        out.append("%s %s" % (key, fmt(val)))
    for k, name in enumerate("xyz"):
        out.append("obj_%s %s" % (name, fmt(obj[:, k])))
    for k, name in enumerate("xyz"):
        out.append("spk_%s %s" % (name, fmt(spk[:, k])))
    for key, val in (("mode", mode), ("width", width), ("offset", offset), ("gain", gain), ("on", on)):
        out.append("%s %s" % (key, fmt(val)))
    out.append("delays %s" % fmt(np.maximum(delays, 0).ravel()))
    out.append("amplitudes %s" % fmt(amps.ravel()))
    out.append("min_delays %s" % fmt(np.maximum(mins, 0)))
    out.append("center %s" % fmt([K]))


def main():
    out = []
    hull_cases(out)
    for n in range(24):
        wfs_case(out, n)
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
