#!/usr/bin/env python3
"""Writes the magnitude responses of windowed-sinc FIR designs
(tests/dsp/reference/fir_response.txt), computed by scipy on its own: the
kernel by scipy.signal.firwin (unscaled, odd length: for an even length the
first N - 1 taps, the last one 0), the response by scipy.signal.freqz.

Run by hand after a change of the cases below, with Debian's python3-scipy:
    /usr/bin/python3 tests/dsp/make_fir_response_reference.py
The tests never run this script; they read its committed output.

A record is "case <design> <window> <N> <f1> <f2>", then "freq" (cycles per
sample) and "mag" (linear magnitudes) on the same grid.
"""
import os

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "fir_response.txt")
WINDOWS = ("blackman", "hanning", "hamming", "blackmanharris", "gaussian")
GRID = np.linspace(0, 0.5, 401)


def window(name, taps):
    if name == "hanning":
        return "hann"
    if name == "gaussian":
        # exp(-5 (2i - M)^2 / M^2) is a Gaussian of deviation M / sqrt(40).
        return ("gaussian", (taps - 1) / np.sqrt(40))
    return name


def kernel(design, name, n, f1, f2):
    taps = n if n % 2 else n - 1
    cutoff, pass_zero = {
        "lowpass": (f1, True),
        "highpass": (f2, False),
        "bandpass": ([f1, f2], False),
        "bandstop": ([f1, f2], True),
    }[design]
    h = signal.firwin(taps, cutoff, window=window(name, taps), pass_zero=pass_zero, scale=False, fs=1.0)
    return np.concatenate([h, np.zeros(n - taps)])


def main():
    # 5 kHz and 1 to 5 kHz at 48 kHz on the FIR module's 256 taps, and odd
    # and short lengths.
    cases = [(256, 1000 / 48000, 5000 / 48000), (255, 0.1, 0.3), (64, 0.15, 0.35)]
    with open(OUT, "w") as out:
        for n, f1, f2 in cases:
            for name in WINDOWS:
                for design in ("lowpass", "highpass", "bandpass", "bandstop"):
                    h = kernel(design, name, n, f1, f2)
                    _, H = signal.freqz(h, worN=GRID, fs=1.0)
                    out.write("case %s %s %d %r %r\n" % (design, name, n, f1, f2))
                    out.write("freq " + " ".join("%.9g" % f for f in GRID) + "\n")
                    out.write("mag " + " ".join("%.9g" % m for m in np.abs(H)) + "\n")


if __name__ == "__main__":
    main()
