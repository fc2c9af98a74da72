#!/usr/bin/env python3
"""Writes the vocoder's analysis responses (tests/dsp/reference/vocoder.txt).

Run by hand after a change of the cases below, with Debian's python3-numpy:
    /usr/bin/python3 tests/dsp/make_vocoder_reference.py
The tests never run this script; they read its committed output.

Band i of the vocoder (i = 0 the top band) analyses with the chain of the
Chebyshev type 1 low-passes of bands 0..i and the high-pass of band i, each
of order 6 with 0.1 dB ripple, raised by the ripple so that the ripple band
lies between 0 and +0.1 dB. The designs are scipy's cheby1 (analogue
prototype, pre-warped, bilinear transform), written out here in numpy so
that the script runs where scipy is missing; where scipy is present the two
are checked against each other. A record is "case band <rate> <i>" followed
by "freq ..." (Hz) and "mag ..." (|H|).
"""
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "vocoder.txt")
TABLE = [100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150, 3700, 4400, 5300,
         6400, 7700, 9500]
RATIO = np.float32(1.0905077457427979)
ORDER = 6
RIPPLE = 0.1


def cheby1_zpk(order, ripple, f, btype, fs):
    """scipy.signal.cheby1(order, ripple, f, btype, fs=fs, output='zpk')."""
    eps = math.sqrt(10 ** (0.1 * ripple) - 1.0)
    mu = math.asinh(1 / eps) / order
    m = np.arange(-order + 1, order, 2)
    p = -np.sinh(mu + 1j * np.pi * m / (2 * order))
    z = np.array([], dtype=complex)
    k = np.prod(-p).real
    if order % 2 == 0:
        k = k / math.sqrt(1 + eps * eps)
    fs2 = 4.0  # twice the normalised rate 2
    wo = 4.0 * math.tan(math.pi * (2 * f / fs) / 2.0)
    if btype == "low":
        z, p, k = z * wo, p * wo, k * wo ** len(p)
    else:
        k = k * np.real(1 / np.prod(-p))
        z, p = np.zeros(len(p), dtype=complex), wo / p
    k = k * np.real(np.prod(fs2 - z) / np.prod(fs2 - p))
    z = (fs2 + z) / (fs2 - z)
    p = (fs2 + p) / (fs2 - p)
    if btype == "low":
        z = -np.ones(len(p))
    return z, p, k


def response(zpk, f, fs):
    z, p, k = zpk
    e = np.exp(1j * 2 * np.pi * f / fs)
    h = np.full(len(f), k, dtype=complex)
    for zz in z:
        h *= e - zz
    for pp in p:
        h /= e - pp
    return h * 10 ** (RIPPLE / 20)


def crosscheck(zpk, f, btype, fs):
    try:
        from scipy import signal
    except ImportError:
        return
    theirs = signal.cheby1(ORDER, RIPPLE, f, btype=btype, fs=fs, output="zpk")
    freqs = np.geomspace(20, 0.45 * fs, 50)
    _, h = signal.freqz_zpk(*theirs, worN=freqs, fs=fs)
    assert np.allclose(np.abs(h) * 10 ** (RIPPLE / 20), np.abs(response(zpk, freqs, fs)), rtol=1e-9, atol=1e-12)


def fmt(values):
    return " ".join("%.17g" % v for v in values)


def main():
    with open(OUT, "w") as out:
        for fs in (44100.0, 48000.0):
            freqs = np.geomspace(40, 0.45 * fs, 96)
            chain = np.ones(len(freqs), dtype=complex)
            for i in range(22):
                f = np.float32(TABLE[21 - i])
                f_low = min(float(np.float32(f * RATIO)), fs / 2)
                f_high = float(np.float32(f / RATIO))
                low = cheby1_zpk(ORDER, RIPPLE, f_low, "low", fs)
                high = cheby1_zpk(ORDER, RIPPLE, f_high, "high", fs)
                crosscheck(low, f_low, "low", fs)
                crosscheck(high, f_high, "high", fs)
                chain = chain * response(low, freqs, fs)
                h = chain * response(high, freqs, fs)
                out.write("case band %r %d\nfreq %s\nmag %s\n" % (fs, i, fmt(freqs), fmt(np.abs(h))))


if __name__ == "__main__":
    main()
