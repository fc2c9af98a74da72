#!/usr/bin/env python3
"""Writes the reference responses of the vibrato and the chorus
(tests/dsp/reference/modulation.txt), from a model of their swept ring.

Run by hand after a change of the cases below, with Debian's python3-numpy:
    /usr/bin/python3 tests/dsp/make_modulation_reference.py
The tests never run this script; they read its committed output.

The model: an LFO whose sine after n steps is sin(n * theta - phase); a ring
of size + 8 samples whose positions 0..3 mirror its last four; a read swept by
s at d = size / 2 * (1 - s) + 4 samples, through 4-point Hermite
interpolation; the chorus adds a dry copy read from the middle of the ring.
Every record is "case <kind> <input> <parameters...>" and "out <samples>".
"""
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "modulation.txt")
LENGTH = 1500
FS = 44100.0


def hermite(frac, p):
    a = 0.5 * (p[2] - p[0])
    b = p[1] - p[2]
    c = a + b
    d = b + c + 0.5 * (p[3] - p[1])
    return ((d * frac - (c + d)) * frac + a) * frac + p[1]


class Ring:
    def __init__(self, depth):
        self.size = int(np.rint(depth * depth * 0.25 * FS))
        self.real = self.size + 8
        self.buf = np.zeros(self.real)

    def read(self, pos, s):
        d = self.size * 0.5 * (1 - s) + 4
        whole = np.rint(d - 0.5)
        p = int(whole) + pos
        if p >= self.real:
            p -= self.real - 4
        elif p < 4:
            p += self.real - 4
        return hermite(d - whole, self.buf[p - 4:p])

    def write(self, pos, x):
        self.buf[pos] = x
        pos += 1
        if pos >= self.real:
            self.buf[0:4] = self.buf[self.real - 4:self.real]
            pos = 4
        return pos


def vibrato(x, speed, depth):
    ring = Ring(depth)
    theta = 2 * math.pi * np.float32(speed) / FS
    pos, out = 0, []
    for n, v in enumerate(x):
        out.append(ring.read(pos, math.sin((n + 1) * theta)))
        pos = ring.write(pos, v)
    return out


def chorus(x, speed, depth, mix, stages):
    ring = Ring(depth)
    theta = 2 * math.pi * np.float32(speed) / FS
    stage_mix = (mix + mix ** stages) * 0.5
    pos = 0
    out_pos = ring.size // 2
    out = []
    for n, v in enumerate(x):
        y = (1 - mix) * ring.buf[out_pos]
        out_pos += 1
        if out_pos >= ring.real:
            out_pos = 4
        for i in range(stages):
            phase = i * 2 * math.pi / stages
            y += stage_mix * ring.read(pos, math.sin((n + 1) * theta - phase))
        out.append(y)
        pos = ring.write(pos, v)
    return out


def inputs():
    impulse = np.zeros(LENGTH)
    impulse[8] = 1
    sine = np.sin(2 * math.pi * 440 / FS * np.arange(LENGTH))
    return {"impulse": impulse, "sine": sine}


def main():
    with open(OUT, "w") as out:
        for name, x in inputs().items():
            for speed, depth in ((5.0, 0.1), (0.5, 0.17)):
                out.write("case vibrato %s %g %g\n" % (name, speed, depth))
                out.write("out " + " ".join("%.17g" % v for v in vibrato(x, speed, depth)) + "\n")
            for speed, depth, mix, stages in ((3.0, 0.1, 0.6, 3), (2.0, 0.12, 0.5, 4)):
                out.write("case chorus %s %g %g %g %d\n" % (name, speed, depth, mix, stages))
                out.write("out " + " ".join("%.17g" % v for v in chorus(x, speed, depth, mix, stages)) + "\n")


if __name__ == "__main__":
    main()
