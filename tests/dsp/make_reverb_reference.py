#!/usr/bin/env python3
"""Writes the reference responses of the FDN reverb, the plate reverb and the
modulated diffusor (tests/dsp/reference/reverbs.txt) from a model of their
structure.

Run by hand after a change of the cases below, with Debian's python3-numpy:
    /usr/bin/python3 tests/dsp/make_reverb_reference.py
The tests never run this script; they read its committed output.

The model keeps the rings, positions and orders of operation of the classes
and rounds to 32-bit floats where they store a 32-bit value; filters are the
bilinear designs in direct form. Every record is
"case <kind> <input> <rate> <parameters...>" and "out <samples>".
"""
from fractions import Fraction
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_modulation_reference import Ring  # noqa: E402  (the vibrato's ring, at 44100 Hz)

OUT = os.path.join(HERE, "reference", "reverbs.txt")
INTERNAL = 29761.0
DENORMAL = float(np.float32(1e-24))


def f32(v):
    return float(np.float32(v))


def hermite(frac, p):
    a = 0.5 * (p[2] - p[0])
    b = p[1] - p[2]
    c = a + b
    d = b + c + 0.5 * (p[3] - p[1])
    return f32(((d * frac - (c + d)) * frac + a) * frac + p[1])


class Filter:
    """Direct form II transposed; b and a[1:] of a normalised design."""

    def __init__(self, b, a):
        self.b, self.a = b, a
        self.s = [0.0] * len(a)

    def __call__(self, x):
        y = self.b[0] * x + self.s[0]
        for i in range(1, len(self.b)):
            self.s[i - 1] = self.b[i] * x - self.a[i - 1] * y + (self.s[i] if i < len(self.b) - 1 else 0.0)
        return f32(y)


def butter(order, kind, f, fs):
    k = math.tan(math.pi * f / fs)
    if order == 2:
        n = 1 / (1 + math.sqrt(2) * k + k * k)
        return Filter([k * k * n, 2 * k * k * n, k * k * n], [2 * (k * k - 1) * n, (1 - math.sqrt(2) * k + k * k) * n])
    if kind == "low":
        return Filter([k / (1 + k), k / (1 + k)], [(k - 1) / (k + 1)])
    return Filter([1 / (1 + k), -1 / (1 + k)], [(k - 1) / (k + 1)])


class Vibrato:
    """Speed 2 Hz, depth 0.5, at 44100 Hz."""

    def __init__(self):
        self.ring = Ring(0.5)
        self.theta = 2 * math.pi * 2.0 / 44100
        self.pos, self.n = 0, 0

    def __call__(self, x):
        self.n += 1
        y = self.ring.read(self.pos, math.sin(self.n * self.theta))
        self.pos = self.ring.write(self.pos, x)
        return f32(y)


RATIOS = {"sphere": (1, 1, 1), "room1": (1.67, 2.52, 3.11), "minor": (4 / 3, 5 / 6, 2), "fifth": (1.5, 2, 3)}


def fdn_reverb(x, fs, geometry, base, half, damping, dry, wet, angles, modulation):
    # Rounded from the exact products (ties to even), as the extended ones.
    exact = Fraction(fs) * Fraction(base)
    d0 = round(exact)
    lengths = [d0] + [round(Fraction(float(np.float32(r))) * exact) for r in RATIOS[geometry]]
    if geometry == "sphere":
        lengths = [d0] * 4
    bufs = [[0.0] * n for n in lengths]
    pos = [0] * 4
    vec = lambda deg: (lambda a: [f32(math.cos(a)), f32(math.sin(a)), -f32(math.cos(a)), -f32(math.sin(a))])(
        f32(deg * math.pi / 180))
    iv = vec(angles[0]) if angles else [1.0, 0.0, 0.0, 0.0]
    ov = vec(angles[1]) if angles else [1.0, 0.0, 0.0, 0.0]
    g = f32(math.exp(-math.log(2) / (fs * base * half)))
    coeffs, state = [], [0.0] * 4
    for i in range(4):
        w0 = min(2 * math.pi * (damping * 0.99 + 0.01) * 5000 * (4 - i) / fs, 3.141)
        t = math.tan(w0 / 2)
        k = 1 / (t + 1)
        coeffs.append((k * t, (1 - t) * k))
    vibratos = [Vibrato() for _ in range(4)]
    c = (0.9199635834677016, -1.4606006922712824, 2.1318413910407057, 0.5495375817049513, 1.0397137987815832)
    out = []
    for v in x:
        v = f32(v)
        d = [bufs[i][pos[i]] for i in range(4)]
        y = f32(sum(ov[i] * d[i] for i in range(4)))
        f = list(d)  # the identity matrix
        for j in range(4):
            m = abs(f[j])
            p = (((c[0] * m + c[1]) * m + c[2]) * m + c[3]) * m + c[4]
            f[j] = f32(f[j] * p / (m * p + 1))
        f = [f32(fj * g) for fj in f]
        for j in range(4):
            cc = coeffs[j][0] * f[j]
            yy = state[j] + cc
            state[j] = coeffs[j][1] * yy + cc
            f[j] = f32(yy)
        if modulation:
            f = [vibratos[j](f[j]) for j in range(4)]
        for i in range(4):
            bufs[i][pos[i]] = f32(f32(iv[i] * v) + f[i])
            pos[i] = (pos[i] + 1) % lengths[i]
        out.append(f32(dry * v + wet * y))
    return out


class Diffusor:
    def __init__(self, size, amount):
        self.g, self.n = amount, size + 1
        self.buf, self.pos = [0.0] * self.n, 0

    def __call__(self, x):
        p = self.pos
        self.pos = (p + 1) % self.n
        d = self.buf[self.pos]
        v = f32(x - self.g * d)
        self.buf[p] = v
        return f32(self.g * v + d)

    def tap(self, i):
        return self.buf[(self.pos - i) % self.n]


class ModulatedDiffusor:
    def __init__(self, size, amount, excursion, modulation=None):
        self.g, self.e = amount, excursion
        self.n = size + excursion + 1
        self.buf = [0.0] * self.n
        self.inp, self.outp = 0, excursion // 2
        self.amp = 0.5 - 1 / excursion
        freq = f32(10 ** (2 * modulation - 1)) if modulation is not None else f32(0.1)
        if modulation == 0:
            freq = 0.0
        self.theta = freq * 2 * math.pi / INTERNAL
        self.k = 0
        self.c, self.s = 0.0, 0.0

    def __call__(self, x):
        r = self.buf[self.outp]
        self.outp = (self.outp + 1) % self.n
        self.inp = (self.inp + 1) % self.n
        m = f32(self.amp * math.sin(self.k * self.theta) * self.e)
        o = float(np.rint(m))
        self.c = (o - m) * 0.5
        w = (self.inp + int(o)) % self.n
        self.k += 1
        self.buf[w] = f32(self.g * r + x)
        e = r - self.g * self.buf[w]
        y = self.c * e + self.s
        self.s = e - self.c * y
        return f32(y)


class Delay:
    def __init__(self, size):
        self.buf, self.pos = [0.0] * size, 0

    def __call__(self, x):
        y = self.buf[self.pos]
        self.buf[self.pos] = x
        self.pos = (self.pos + 1) % len(self.buf)
        return y

    def tap(self, i):
        return self.buf[(self.pos - i) % len(self.buf)]


def plate(x, fs, decay, decay_diffusion, input_diffusion, damping, modulation, predelay):
    resample = butter(2, "low", 0.5 * 0.9 * INTERNAL, fs)
    low = [butter(1, "low", damping, 44100) for _ in range(2)]
    high = [butter(1, "high", 13.4, 44100) for _ in range(2)]
    # The all-pass gains stop short of 1.
    input_diffusion, decay_diffusion = min(f32(input_diffusion), f32(0.9)), min(f32(decay_diffusion), f32(0.9))
    a = [input_diffusion, input_diffusion, f32(input_diffusion / 1.2), f32(input_diffusion / 1.2)]
    diff = [Diffusor(s, f32(g)) for s, g in zip((142, 107, 379, 277), a)]
    diff += [Diffusor(1800, f32(decay_diffusion)), Diffusor(2656, f32(decay_diffusion))]
    delays = [Delay(n) for n in (4453, 3720, 4217, 3163)]
    g1 = f32(min(max(f32(decay + 0.15), 0.25), 0.5))
    mods = [ModulatedDiffusor(672, g1, 16, modulation), ModulatedDiffusor(908, g1, 16, modulation)]
    size = int(np.rint(fs * f32(predelay))) + 32
    pd, pdpos = [0.0] * (size + 3), 0
    factor, rpos = f32(INTERNAL / fs), 1.0
    last = [0.0, 0.0]
    hist = [[0.0] * 4, [0.0] * 4]
    out = []
    for v in x:
        s = resample(f32(f32(v) + DENORMAL))
        pd[pdpos] = s
        pdpos += 1
        if pdpos == 3:
            pd[size:size + 3] = pd[0:3]
        if pdpos >= size:
            pdpos = 0
        while rpos >= 1:
            rpos = f32(rpos - 1)
            cur = hermite(f32(1 - rpos), pd[pdpos:pdpos + 4])
            for h in hist:
                h[1:4] = h[0:3]
            d = cur
            for i in (3, 2, 1, 0):
                d = diff[i](d)
            for k, into in ((0, 1), (1, 0)):
                u = f32(d + last[into] + DENORMAL)
                u = mods[k](u)
                u = delays[2 * k](u)
                u = low[k](u)
                u = f32(u * f32(decay))
                u = diff[4 + k](u)
                u = delays[2 * k + 1](u)
                last[into] = high[k](u)
            D = lambda i, n: delays[i].tap(n)
            A = lambda i, n: diff[i].tap(n)
            hist[0][0] = f32(0.6 * (D(2, 266) + D(2, 2974) - A(5, 1913) + D(3, 1996) - D(0, 1990) - A(4, 187)
                                    - D(1, 1066)))
            hist[1][0] = f32(0.6 * (D(0, 333) + D(0, 3627) - A(4, 1228) + D(1, 2673) - D(2, 2111) - A(5, 335)
                                    - D(3, 121)))
        t = f32(1 - rpos)
        o0, o1 = hermite(t, hist[0]), hermite(t, hist[1])
        rpos = f32(rpos + factor)
        out.append(f32(0.5 * (o1 + o0)))
    return out


def signal(name, length, fs):
    if name == "impulse":
        x = np.zeros(length)
        x[8] = 1
        return x
    return 0.5 * np.sin(2 * math.pi * 440 / fs * np.arange(length))


def write(out, head, samples):
    out.write("case " + head + "\n")
    out.write("out " + " ".join("%.8g" % v for v in samples) + "\n")


def main():
    with open(OUT, "w") as out:
        # geometry, base delay, half life, damping, dry, wet, angles, modulation
        fdn = [("room1", 0.005, 0.5, 0.25, 0.5, 1.0, None, 0),
               ("minor", 0.004, 0.8, 0.6, 0.0, 1.0, (30.0, 45.0), 0),
               ("fifth", 0.003, 1.0, 0.1, 1.0, 0.7, (20.0, 70.0), 1)]
        for name in ("impulse", "sine"):
            x = signal(name, 3000, 44100.0)
            for g, bd, hl, dm, dry, wet, ang, mod in fdn:
                head = "fdn %s 44100 %s %r %r %r %r %r %s %d" % (
                    name, g, bd, hl, dm, dry, wet, "%r,%r" % ang if ang else "none", mod)
                write(out, head, fdn_reverb(x, 44100.0, g, bd, hl, dm, dry, wet, ang, mod))
            for size, amount, excursion, modulation in ((64, 0.5, 16, 0.7), (200, 0.7, 40, 0.9)):
                d = ModulatedDiffusor(size, f32(amount), excursion, modulation)
                write(out, "diffusor %s 44100 %d %r %d %r" % (name, size, amount, excursion, modulation),
                      [d(f32(v)) for v in x])
        # rate, decay, decay diffusion, input diffusion, damping frequency, modulation, pre-delay
        for name, fs, params in (("impulse", 44100.0, (0.7, 0.6, 0.75, 8000.0, 0.5, 0.002)),
                                 ("sine", 48000.0, (0.4, 0.5, 0.6, 5000.0, 0.8, 0.0))):
            x = signal(name, 24000, fs)  # past one full pass round each tank
            write(out, "plate %s %d %s" % (name, fs, " ".join(repr(p) for p in params)), plate(x, fs, *params))


if __name__ == "__main__":
    main()
