#!/usr/bin/env python3
"""Writes the ladder filters' reference outputs (tests/dsp/reference/moog.txt).

Run by hand after a change of the cases below, with Debian's python3-numpy:
    /usr/bin/python3 tests/dsp/make_moog_reference.py
The tests never run this script; they read its committed output.

Both ladders are modelled sample by sample from their definition, in double
precision, with the 32-bit roundings the filters make: the saturator's and
the coefficients' exponentials take a 32-bit argument in 32-bit precision,
and every output sample is stored as a 32-bit float. A record is
"case <ladder> <parameters...>" followed by "input ..." and "output ...".
"""
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "moog.txt")
LENGTH = 3000
F32 = np.float32


def exp32(x):
    return float(np.exp(F32(x)))


def saturate(v):
    e = exp32(-2 * v)
    return -1.0 if math.isinf(e) else (1 - e) / (1 + e)


def saturating_ladder(x, freq, res, gain, vt, fs):
    e = exp32(-2 * math.pi * freq * (1 / fs))
    coefficient = (1 - e) * 2 * vt
    a = math.exp(res * math.log(10) / 20) if res > -1000 else 0.0
    gain_factor = math.exp(gain * 0.5 * math.log(10) / 20)
    scale = a * a * gain_factor
    c = coefficient * (2 * vt)
    s = 0.5 / vt
    l0 = l1 = l2 = l3 = t0 = t1 = t2 = 0.0
    y = []
    for v in x:
        u = float(v) - l3 * res
        l0 += c * (saturate(s * u) - t0)
        t0 = saturate(s * l0)
        l1 += c * (t0 - t1)
        t1 = saturate(s * l1)
        l2 += c * (t1 - t2)
        t2 = saturate(s * l2)
        l3 += c * (t2 - saturate(s * l3))
        y.append(F32(l3 * scale))
    return y


def light_ladder(x, cutoff, res, fs):
    f = 2 * cutoff / fs
    p = f * (1.6 - 0.6 * f)
    k = 2 * p - 1
    r = res * exp32((1 - p) * 1.386249)
    y1 = y2 = y3 = y4 = oldx = oldy1 = oldy2 = oldy3 = 0.0
    y = []
    for v in x:
        u = float(v) - r * y4
        y1 = p * (u + oldx) - k * y1
        y2 = p * (y1 + oldy1) - k * y2
        y3 = p * (y2 + oldy2) - k * y3
        y4 = p * (y3 + oldy3) - k * y4
        y4 = y4 - 0.166666666666666 * y4 * y4 * y4
        oldx, oldy1, oldy2, oldy3 = u, y1, y2, y3
        y.append(F32(y4))
    return y


def signal_of(amplitude, seed):
    rng = np.random.default_rng(seed)
    n = np.arange(LENGTH)
    x = 0.5 * np.sin(2 * np.pi * 220 * n / 44100) + 0.3 * np.sin(2 * np.pi * 3100 * n / 44100)
    x += 0.2 * rng.uniform(-1, 1, LENGTH)
    x[1500:1520] = 0  # a gap, then a step
    x[2000:2100] = 1
    return (amplitude * x).astype(F32)


def fmt(values):
    return " ".join("%.9g" % v for v in values)


def main():
    with open(OUT, "w") as out:
        # freq res gain vt rate amplitude
        for k, (freq, res, gain, vt, fs, amp) in enumerate(
            [(300, 1, 0, 0.49, 44100, 0.8), (2000, 3.5, 0, 0.49, 48000, 0.8), (800, 0, 6, 0.3, 44100, 3.0),
             (5000, 5, -3, 0.49, 96000, 0.5), (120, 2, 0, 0.49, 44100, 20.0)]):
            x = signal_of(amp, 10 + k)
            out.write("case saturating %r %r %r %r %r\n" % (freq, res, gain, vt, fs))
            out.write("input " + fmt(x) + "\n")
            out.write("output " + fmt(saturating_ladder(x, freq, res, gain, vt, fs)) + "\n")
        # cutoff res rate amplitude; res as the module sends it, sqrt(Q/6)
        for k, (cutoff, q, fs, amp) in enumerate(
            [(300, 6, 44100, 0.8), (2000, 3, 48000, 0.8), (8000, 5, 44100, 1.0), (60, 0, 96000, 2.0)]):
            res = float(F32(math.sqrt(q / 6)))
            x = signal_of(amp, 20 + k)
            out.write("case light %r %r %r\n" % (cutoff, res, fs))
            out.write("input " + fmt(x) + "\n")
            out.write("output " + fmt(light_ladder(x, cutoff, res, fs)) + "\n")


if __name__ == "__main__":
    main()
