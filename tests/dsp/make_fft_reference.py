#!/usr/bin/env python3
"""Writes tests/dsp/reference/fft.txt, the real-FFT reference the tests read.

Run by hand after a change of the cases below (numpy):
    python3 tests/dsp/make_fft_reference.py
The tests never run this script; they read its committed output.

For each order 0 to 15 the input is N values from a 32-bit linear congruential
generator (x = (s >> 8) / 2^23 - 1, exact in single precision, so the tests
rebuild it bit for bit). A record "case fft <order>" holds the bin numbers and
numpy.fft.rfft's real and imaginary parts there: every bin up to order 10,
129 evenly spread bins above.
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "fft.txt")


def signal(order):
    n = 1 << order
    s = order + 1
    x = np.empty(n)
    for i in range(n):
        s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
        x[i] = (s >> 8) / float(1 << 23) - 1.0
    return x


def fmt(values):
    return " ".join("%.17g" % v for v in values)


def main():
    with open(OUT, "w") as out:
        for order in range(16):
            n = 1 << order
            spectrum = np.fft.rfft(signal(order))
            if order <= 10:
                bins = list(range(n // 2 + 1))
            else:
                bins = sorted({round(j * (n // 2) / 128) for j in range(129)})
            out.write("case fft %d\n" % order)
            out.write("bin " + " ".join(str(b) for b in bins) + "\n")
            out.write("re " + fmt(spectrum[bins].real) + "\n")
            out.write("im " + fmt(spectrum[bins].imag) + "\n")


if __name__ == "__main__":
    main()
