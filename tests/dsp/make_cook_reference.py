#!/usr/bin/env python3
"""Writes the cookbook filter references (tests/dsp/reference/cookfilter.txt).

Run by hand after a change of the cases below, with Debian's python3-scipy:
    /usr/bin/python3 tests/dsp/make_cook_reference.py
The tests never run this script; they read its committed output.

The design is the one of audio/dsp/uDspIIRFilter.cpp written again in numpy's
float32 arithmetic (the frequency floor of 50 Hz for low pass, band pass and
notch, the ceiling of 20 kHz, the shelf slope min(q, 1.1)); the responses
of those coefficients come from scipy: |H| by freqz at a table of
frequencies and the first 256 samples of the impulse response by lfilter.
A record is "case <type> <f> <q> <gaindb> <fs>" followed by "coeffs a0 a1
a2 b1 b2" (b1, b2 added, as the kernel keeps them), "freqs ...", "mag ..."
and "impulse ...".
"""
import math
import os

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "cookfilter.txt")
F = np.float32
IR_LENGTH = 256


def design(typ, f, q, gaindb, fs):
    f, q, gaindb = F(f), F(q), F(gaindb)
    if typ in (0, 2, 3) and f < F(50):
        f = F(50)
    if f > F(20000):
        f = F(20000)
    omega = F(float(F(2 * math.pi) * f) / fs)
    sn = F(math.sin(float(omega)))
    cs = F(math.cos(float(omega)))
    one, two = F(1), F(2)
    alpha = sn / (two * q)
    deno = one + alpha
    A = F(10.0 ** (float(gaindb) / 40.0)) if gaindb != 0 else one
    if typ in (4, 5):
        S, a = min(float(q), 1.1), float(A)
        beta = F(math.sqrt((a * a + 1) / S - (a - 1) * (a - 1)))
    if typ == 0:
        a0 = ((one - cs) / two) / deno
        a1 = (one - cs) / deno
        a2 = a0
    elif typ == 1:
        a0 = ((one + cs) / two) / deno
        a1 = -(one + cs) / deno
        a2 = a0
    elif typ == 2:
        a0 = alpha / deno
        a1 = F(0)
        a2 = -a0
    elif typ == 3:
        a0 = one / deno
        a1 = F(-2) * cs / deno
        a2 = a0
    elif typ == 4:
        deno = (A + one) + (A - one) * cs + beta * sn
        a0 = A * ((A + one) - (A - one) * cs + beta * sn) / deno
        a1 = two * A * ((A - one) - (A + one) * cs) / deno
        a2 = A * ((A + one) - (A - one) * cs - beta * sn) / deno
        b1 = two * ((A - one) + (A + one) * cs) / deno
        b2 = -((A + one) + (A - one) * cs - beta * sn) / deno
    elif typ == 5:
        deno = (A + one) - (A - one) * cs + beta * sn
        a0 = A * ((A + one) + (A - one) * cs + beta * sn) / deno
        a1 = F(-2) * A * ((A - one) + (A + one) * cs) / deno
        a2 = A * ((A + one) + (A - one) * cs - beta * sn) / deno
        b1 = F(-2) * ((A - one) - (A + one) * cs) / deno
        b2 = -((A + one) - (A - one) * cs - beta * sn) / deno
    else:
        alpha = sn / (two * q)
        deno = one + alpha / A
        a0 = (one + alpha * A) / deno
        a1 = F(-2) * cs / deno
        a2 = (one - alpha * A) / deno
        b1 = two * cs / deno
        b2 = -(one - alpha / A) / deno
    if typ <= 3:
        b1 = two * cs / deno
        b2 = -(one - alpha) / deno
    return [float(v) for v in (a0, a1, a2, b1, b2)]


def fmt(values):
    return " ".join("%.9g" % v for v in values)


def main():
    cases = []
    for fs in (44100.0, 96000.0):
        for typ in range(7):
            gains = (-24.0, 0.0, 12.0) if typ >= 4 else (0.0,)
            for f in (10.0, 440.0, 5000.0, 30000.0):
                for q in (0.3, 0.707, 4.0):
                    for g in gains:
                        cases.append((typ, f, q, g, fs))
    with open(OUT, "w") as out:
        for typ, f, q, g, fs in cases:
            a0, a1, a2, b1, b2 = design(typ, f, q, g, fs)
            num, den = [a0, a1, a2], [1.0, -b1, -b2]
            # float frequencies, as the magnitude takes them
            freqs = np.geomspace(20.0, 0.49 * fs, 16).astype(np.float32).astype(np.float64)
            _, h = signal.freqz(num, den, worN=freqs, fs=fs)
            imp = np.zeros(IR_LENGTH)
            imp[0] = 1
            ir = signal.lfilter(num, den, imp)
            out.write("case %d %r %r %r %r\n" % (typ, f, q, g, fs))
            out.write("coeffs %s\n" % " ".join("%.9g" % v for v in (a0, a1, a2, b1, b2)))
            out.write("freqs %s\n" % " ".join("%r" % v for v in freqs))
            out.write("mag %s\n" % fmt(np.abs(h)))
            out.write("impulse %s\n" % fmt(ir))


if __name__ == "__main__":
    main()
