#!/usr/bin/env python3
"""Writes the equaliser and band-bank references (tests/dsp/reference/equaliser.txt).

Run by hand after a change of the cases below, with Debian's python3-scipy:
    /usr/bin/python3 tests/dsp/make_equaliser_reference.py
The tests never run this script; they read its committed output.

Each band is the float32 cookbook design of make_cook_reference.py; the
responses come from scipy in double precision: the equaliser's bands in
series (lfilter one after the other, freqz multiplied), the bank's band
passes side by side, each scaled by its gain, summed.
Records, at 48 kHz:
  "case eq <name>" with "bands" (quads: band index, f, q, gain dB; band 0 is
  the low cut, a high pass with Q 1; band 1 the high shelf with Q 1; the
  others peaking), "freqs", "mag" and "impulse";
  "case bank <name>" with "freq" (the frequency array), "q", "gain", "count"
  (the bands that run), "bank" (the bank size), "freqs", "mag" and "impulse".
"""
import importlib.util
import math
import os

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference", "equaliser.txt")
FS = 48000.0
IR_LENGTH = 256

spec = importlib.util.spec_from_file_location("cook", os.path.join(HERE, "make_cook_reference.py"))
cook = importlib.util.module_from_spec(spec)
spec.loader.exec_module(cook)

EQ_CASES = [
    ("lowcut", [(0, 80.0, 0.6, 0.0)]),
    ("shelf", [(1, 8000.0, 0.6, 6.0)]),
    ("peak", [(4, 1000.0, 2.0, 9.0)]),
    ("mix", [(0, 40.0, 0.6, 0.0), (1, 12000.0, 0.6, -4.0), (2, 250.0, 0.7, -6.0),
             (5, 2500.0, 4.0, 12.0), (7, 6300.0, 1.0, -18.0)]),
    ("ceiling", [(3, 21000.0, 3.0, 6.0), (6, 63.0, 8.0, -12.0)]),
]

# name, frequency array, Q, gain dB, bands that run, bank size
BANK_CASES = [
    ("eight", [100.0 * (i + 1) for i in range(8)], 1.0, 0.0, 8, 8),
    ("wide", [300.0, 1200.0, 5000.0, 9000.0], 0.3, -6.0, 4, 4),
    ("short", [500.0, 1500.0, 4000.0], 1.0, 0.0, 8, 8),
    ("outside", [10.0, 700.0, 30000.0, 2000.0], 0.5, 3.0, 4, 4),
]


def eq_band(band, f, q, g):
    if band == 0:
        return cook.design(1, f, 1.0, 0.0, FS)
    if band == 1:
        return cook.design(5, f, 1.0, g, FS)
    return cook.design(6, f, q, g, FS)


def db_to_gain(db):
    db = np.float32(db)
    if db == 0:
        return 1.0
    return float(np.float32(math.exp(0.115129254758358 * float(db)))) if db > -84 else 0.0


def fmt(values):
    return " ".join("%.9g" % v for v in values)


def main():
    freqs = np.geomspace(20.0, 20000.0, 24).astype(np.float32).astype(np.float64)
    imp = np.zeros(IR_LENGTH)
    imp[0] = 1
    with open(OUT, "w") as out:
        for name, bands in EQ_CASES:
            y = imp.copy()
            h = np.ones(len(freqs), dtype=complex)
            for band, f, q, g in bands:
                a0, a1, a2, b1, b2 = eq_band(band, f, q, g)
                num, den = [a0, a1, a2], [1.0, -b1, -b2]
                y = signal.lfilter(num, den, y)
                h *= signal.freqz(num, den, worN=freqs, fs=FS)[1]
            out.write("case eq %s\n" % name)
            out.write("bands %s\n" % " ".join("%r %r %r %r" % b for b in bands))
            out.write("freqs %s\n" % " ".join("%r" % v for v in freqs))
            out.write("mag %s\n" % fmt(np.abs(h)))
            out.write("impulse %s\n" % fmt(y))
        for name, farr, q, g, count, size in BANK_CASES:
            y = np.zeros(IR_LENGTH)
            h = np.zeros(len(freqs), dtype=complex)
            gain = db_to_gain(g)
            for i in range(count):
                fi = np.float32(farr[i]) if i < len(farr) else None
                if fi is not None and 20 <= fi < 22500:
                    num = cook.design(2, float(fi), float(np.float32(q) * np.float32(20)), 0.0, FS)
                else:  # out of range or past the array: the band keeps its first design
                    num = cook.design(2, 200.0, 0.6, 0.0, FS)
                a0, a1, a2, b1, b2 = num
                nn, dd = [a0, a1, a2], [1.0, -b1, -b2]
                if g > -80:
                    y += gain * signal.lfilter(nn, dd, imp)
                    h += gain * signal.freqz(nn, dd, worN=freqs, fs=FS)[1]
            out.write("case bank %s\n" % name)
            out.write("freq %s\n" % " ".join("%r" % v for v in farr))
            out.write("q %r\ngain %r\ncount %d\nbank %d\n" % (q, g, count, size))
            out.write("freqs %s\n" % " ".join("%r" % v for v in freqs))
            out.write("mag %s\n" % fmt(np.abs(h)))
            out.write("impulse %s\n" % fmt(y))


if __name__ == "__main__":
    main()
