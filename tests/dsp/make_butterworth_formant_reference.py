#!/usr/bin/env python3
"""Writes tests/dsp/reference/butterworth.txt and formant.txt.

Run by hand after a change of the cases below (plain python3, no packages):
    python3 tests/dsp/make_butterworth_formant_reference.py
The tests never run this script; they read its committed output.

Butterworth: the squared magnitude of a digital Butterworth filter designed
by the bilinear transform with the cut-off prewarped (what scipy.signal's
butter(n, fc, btype, fs=fs) designs) has the closed form
    |H|^2 = 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^(2n))
for the low pass and the ratio inverted for the high pass; it is written at
32 frequencies from 20 Hz to 0.45 fs, and the Linkwitz-Riley branch is its
square. Formant: the impulse response of the all-pole recursion
y[n] = c0 x[n] + sum c_k y[n-k] (lfilter([c0], [1, -c1, ..., -c10])) with
each output rounded to 32-bit float before it is fed back, the sum in the
kernel's order: the newest output's term added last to the others' tree.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference")

FORMANT = [
    [8.11044e-06, 8.943665402, -36.83889529, 92.01697887, -154.337906, 181.6233289,
     -151.8651235, 89.09614114, -35.10298511, 8.388101016, -0.923313471],
    [4.36215e-06, 8.90438318, -36.55179099, 91.05750846, -152.422234, 179.1170248,
     -149.6496211, 87.78352223, -34.60687431, 8.282228154, -0.914150747],
    [3.33819e-06, 8.893102966, -36.49532826, 90.96543286, -152.4545478, 179.4835618,
     -150.315433, 88.43409371, -34.98612086, 8.407803364, -0.932568035],
    [1.13572e-06, 8.994734087, -37.2084849, 93.22900521, -156.6929844, 184.596544,
     -154.3755513, 90.49663749, -35.58964535, 8.478996281, -0.929252233],
    [4.09431e-07, 8.997322763, -37.20218544, 93.11385476, -156.2530937, 183.7080141,
     -153.2631681, 89.59539726, -35.12454591, 8.338655623, -0.910251753],
]

BUTTERWORTH_CASES = [  # (order, corner Hz, rate Hz)
    (1, 1000, 44100), (2, 100, 48000), (3, 5000, 44100), (4, 100, 48000), (5, 440, 96000),
    (8, 1000, 48000), (11, 12000, 48000), (16, 250, 44100), (24, 3000, 96000), (32, 1000, 48000),
    (32, 8000, 44100),
]


def fmt(values):
    return " ".join("%.17g" % v for v in values)


def to_float(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def frequencies(fs):
    lo, hi = math.log(20.0), math.log(0.45 * fs)
    return [math.exp(lo + (hi - lo) * i / 31) for i in range(32)]


def butter_power(order, fc, fs, f, low):
    r = math.tan(math.pi * f / fs) / math.tan(math.pi * fc / fs)
    if not low:
        r = 1 / r
    return 1 / (1 + r ** (2 * order))


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "butterworth.txt"), "w") as out:
        for order, fc, fs in BUTTERWORTH_CASES:
            for kind in ("lowpass", "highpass"):
                f = frequencies(fs)
                out.write("case %s %d %g %g\n" % (kind, order, fc, fs))
                out.write("freq %s\n" % fmt(f))
                out.write("power %s\n" % fmt(butter_power(order, fc, fs, x, kind == "lowpass") for x in f))
    with open(os.path.join(OUT, "formant.txt"), "w") as out:
        for v, c in enumerate(FORMANT):
            mem = [0.0] * 10
            ir = []
            for n in range(256):
                x = 1.0 if n == 0 else 0.0
                m = mem
                rest = (((c[0] * x + c[2] * m[1]) + (c[3] * m[2] + c[4] * m[3]))
                        + ((c[5] * m[4] + c[6] * m[5]) + (c[7] * m[6] + c[8] * m[7]))
                        + (c[9] * m[8] + c[10] * m[9]))
                y = to_float(c[1] * m[0] + rest)
                mem = [y] + mem[:9]
                ir.append(y)
            out.write("case formant %d\n" % v)
            out.write("impulse %s\n" % fmt(ir))


if __name__ == "__main__":
    main()
