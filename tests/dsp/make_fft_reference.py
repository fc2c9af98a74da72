#!/usr/bin/env python3
"""Writes tests/dsp/reference/fft.txt, the real-FFT reference the tests read.

Run by hand after a change of the cases below (numpy):
    python3 tests/dsp/make_fft_reference.py
The tests never run this script; they read its committed output.

For each order 0 to 15 the input is N values from a 32-bit linear congruential
generator (x = (s >> 8) / 2^23 - 1, exact in single precision, so the tests
rebuild it bit for bit). A record "case fft <order>" holds the bin numbers and
numpy.fft.rfft's real and imaginary parts there: every bin up to order 10,
129 evenly spread bins above. A record "case ifft <order>" holds, for a
spectrum drawn from the same generator (seed order + 101; a real and an
imaginary part per bin, the imaginary parts of DC and Nyquist then set to 0),
N times numpy.fft.irfft at the sample numbers listed (all up to order 10, 129
evenly spread above).
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "fft.txt")


def draws(seed, count):
    x = np.empty(count)
    s = seed
    for i in range(count):
        s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
        x[i] = (s >> 8) / float(1 << 23) - 1.0
    return x


def signal(order):
    return draws(order + 1, 1 << order)


def spectrum(order):
    n = 1 << order
    v = draws(order + 101, 2 * (n // 2 + 1))
    x = v[0::2] + 1j * v[1::2]
    x[0] = x[0].real
    x[-1] = x[-1].real
    return x


def picks(order):
    n = 1 << order
    if order <= 10:
        return list(range(n))
    return sorted({round(j * (n - 1) / 128) for j in range(129)})


def fmt(values):
    return " ".join("%.17g" % v for v in values)


def main():
    with open(OUT, "w") as out:
        for order in range(16):
            n = 1 << order
            forward = np.fft.rfft(signal(order))
            if order <= 10:
                bins = list(range(n // 2 + 1))
            else:
                bins = sorted({round(j * (n // 2) / 128) for j in range(129)})
            out.write("case fft %d\n" % order)
            out.write("bin " + " ".join(str(b) for b in bins) + "\n")
            out.write("re " + fmt(forward[bins].real) + "\n")
            out.write("im " + fmt(forward[bins].imag) + "\n")
        for order in range(16):
            n = 1 << order
            x = n * np.fft.irfft(spectrum(order), n) if n > 1 else spectrum(order).real
            at = picks(order)
            out.write("case ifft %d\n" % order)
            out.write("at " + " ".join(str(i) for i in at) + "\n")
            out.write("x " + fmt(x[at]) + "\n")


if __name__ == "__main__":
    main()
