#!/usr/bin/env python3
"""Writes the windowed-sinc design references (tests/dsp/reference/fir.txt).

Run by hand after a change of the cases below, with Debian's python3-numpy:
    /usr/bin/python3 tests/dsp/make_fir_reference.py
The tests never run this script; they read its committed output.

Odd lengths only, where the design is the textbook one: numpy's Blackman,
Hanning and Hamming windows, and kernels made of numpy's sinc under them:
the low-pass 2fc·sinc(2fc·n), the high-pass its spectral inversion, the
band-stop a low-pass plus a high-pass, the band-pass the band-stop inverted.
A record is "case window <name> <N>" or "case <design> <name> <N> <f1> <f2>"
followed by "values ...".
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "fir.txt")
WINDOWS = {"blackman": np.blackman, "hanning": np.hanning, "hamming": np.hamming}


def lowpass(n_taps, window, fc):
    n = np.arange(n_taps) - (n_taps - 1) / 2
    return 2 * fc * np.sinc(2 * fc * n) * WINDOWS[window](n_taps)


def delta(n_taps):
    d = np.zeros(n_taps)
    d[(n_taps - 1) // 2] = 1
    return d


def highpass(n_taps, window, fc):
    return delta(n_taps) - lowpass(n_taps, window, fc)


def bandstop(n_taps, window, f1, f2):
    return lowpass(n_taps, window, f1) + highpass(n_taps, window, f2)


def bandpass(n_taps, window, f1, f2):
    return delta(n_taps) - bandstop(n_taps, window, f1, f2)


def fmt(values):
    return " ".join("%.17g" % v for v in values)


def main():
    with open(OUT, "w") as out:
        for name, w in WINDOWS.items():
            for n_taps in (3, 7, 33, 101):
                out.write("case window %s %d\nvalues %s\n" % (name, n_taps, fmt(w(n_taps))))
        for name in WINDOWS:
            for n_taps, f1, f2 in ((31, 0.1, 0.3), (65, 0.02, 0.45), (129, 0.2, 0.21)):
                out.write("case lowpass %s %d %r %r\nvalues %s\n" % (name, n_taps, f1, f2, fmt(lowpass(n_taps, name, f1))))
                out.write("case highpass %s %d %r %r\nvalues %s\n" % (name, n_taps, f1, f2, fmt(highpass(n_taps, name, f2))))
                out.write("case bandstop %s %d %r %r\nvalues %s\n" % (name, n_taps, f1, f2, fmt(bandstop(n_taps, name, f1, f2))))
                out.write("case bandpass %s %d %r %r\nvalues %s\n" % (name, n_taps, f1, f2, fmt(bandpass(n_taps, name, f1, f2))))


if __name__ == "__main__":
    main()
