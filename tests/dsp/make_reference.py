#!/usr/bin/env python3
"""Writes the reference data that the DSP tests read (tests/dsp/reference/).

Run by hand after a change of the cases below, with Debian's python3-scipy:
    python3 tests/dsp/make_reference.py
The tests never run this script; they read its committed output.

Every record is a line "case <kind> <name> <parameters...>" followed by lines
"<key> <numbers...>": the coefficients (b0 b1 b2 a1 a2 for a biquad), the
frequencies in Hz, |H| and arg H(e^iw) there (scipy's freqz), and the first
256 samples of the impulse response (lfilter or sosfilt).
"""
import math
import os

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "reference")
IR_LENGTH = 256
LN2_HALF = 0.5 * math.log(2)
SQRT2 = math.sqrt(2)


def frequencies(fs):
    return np.geomspace(20.0, 0.45 * fs, 32)


def fmt(values):
    return " ".join("%.17g" % v for v in values)


def write_record(out, head, coeffs, fs, b, a=None, sos=None):
    f = frequencies(fs)
    impulse = np.zeros(IR_LENGTH)
    impulse[0] = 1
    if sos is not None:
        _, h = signal.sosfreqz(sos, worN=f, fs=fs)
        ir = signal.sosfilt(sos, impulse)
    else:
        _, h = signal.freqz(b, a, worN=f, fs=fs)
        ir = signal.lfilter(b, a, impulse)
    out.write("case " + head + "\n")
    if coeffs is not None:
        out.write("coef " + fmt(coeffs) + "\n")
    out.write("freq " + fmt(f) + "\n")
    out.write("mag " + fmt(np.abs(h)) + "\n")
    out.write("phase " + fmt(np.angle(h)) + "\n")
    out.write("ir " + fmt(ir) + "\n")


# Biquads: the audio-EQ cookbook forms where a type is one, with this
# library's bandwidth term; the other designs written out from their
# definitions.


def design_quantities(gain, f, bw, fs):
    A = 10 ** (gain / 40)
    w_full = 2 * math.pi * f / fs
    c, s = math.cos(w_full), math.sin(w_full)
    w0 = min(w_full, 3.141)
    alpha = s * math.sinh(LN2_HALF * math.sqrt((1 + c) / 2) * bw * w0 / s)
    K = s / (1 + c)
    return A, w0, c, s, alpha, K


def biquad(kind, gain, f, bw, fs, shape=0.0):
    A, w0, c, s, al, K = design_quantities(gain, f, bw, fs)
    A2 = A * A
    if kind == "Gain":
        b, a = [A2, 0, 0], [1, 0, 0]
    elif kind == "Peak":
        b, a = [1 + al * A, -2 * c, 1 - al * A], [1 + al / A, -2 * c, 1 - al / A]
    elif kind == "PeakA":
        b, a = [1 + A2 * al, -2 * c, 1 - A2 * al], [1 + al, -2 * c, 1 - al]
    elif kind == "Allpass":
        b, a = [A2 * (1 - al), A2 * -2 * c, A2 * (1 + al)], [1 + al, -2 * c, 1 - al]
    elif kind in ("LowShelf", "HighShelf"):
        t = 2 * math.sqrt(A) * al
        if kind == "LowShelf":
            b = [A * ((A + 1) - (A - 1) * c + t), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - t)]
            a = [(A + 1) + (A - 1) * c + t, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - t]
        else:
            b = [A * ((A + 1) + (A - 1) * c + t), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - t)]
            a = [(A + 1) - (A - 1) * c + t, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - t]
    elif kind == "LowShelfA":
        b = [1 + SQRT2 * A * K + A2 * K * K, 2 * (A2 * K * K - 1), 1 - SQRT2 * A * K + A2 * K * K]
        a = [1 + bw * K + K * K, 2 * (K * K - 1), 1 - bw * K + K * K]
    elif kind == "LowShelfB":
        b = [A * (1 + bw * K + K * K), A * 2 * (K * K - 1), A * (1 - bw * K + K * K)]
        a = [SQRT2 * K + (1 + K * K / A2) * A, A * 2 * (K * K / A2 - 1), A * (1 - SQRT2 * K / A + K * K / A2)]
    elif kind == "HighShelfA":
        b = [K * K + SQRT2 * A * K + A2, 2 * (K * K - A2), K * K - SQRT2 * A * K + A2]
        a = [1 + bw * K + K * K, 2 * (K * K - 1), 1 - bw * K + K * K]
    elif kind == "HighShelfB":
        b = [A2 * (1 + bw * K + K * K), A2 * 2 * (K * K - 1), A2 * (1 - bw * K + K * K)]
        a = [1 + SQRT2 * A * K + A2 * K * K, 2 * (A2 * K * K - 1), 1 - SQRT2 * A * K + A2 * K * K]
    elif kind == "Highcut":
        b, a = [A2 * (1 - c) / 2, A2 * (1 - c), A2 * (1 - c) / 2], [1 + al, -2 * c, 1 - al]
    elif kind == "Lowcut":
        b, a = [A2 * (1 + c) / 2, -A2 * (1 + c), A2 * (1 + c) / 2], [1 + al, -2 * c, 1 - al]
    elif kind == "Bandpass":
        b, a = [A2 * al, 0, -A2 * al], [1 + al, -2 * c, 1 - al]
    elif kind == "Notch":
        b, a = [A2, -2 * A2 * c, A2], [1 + al, -2 * c, 1 - al]
    elif kind == "Orfanidis":
        b, a = orfanidis(A, w0, s, K, bw)
    elif kind == "Shape":
        b, a = shape_filter(A, c, K, bw, shape)
    else:
        raise ValueError(kind)
    b = np.array(b, float) / a[0]
    a = np.array(a, float) / a[0]
    return b, a


def orfanidis(A, w0, s, K, bw):
    G0, G, G2, GB2 = 1.0, A, A * A, A
    if G == G0:
        return [1, 0, 0], [1, 0, 0]
    F = 1 if G2 == G0 * G0 else (GB2 - G0 * G0) / (G2 - G0 * G0)
    dw = 2 * w0 * math.sinh(bw * LN2_HALF)
    P = (w0 * w0 - math.pi ** 2) ** 2
    Q = (math.pi * dw) ** 2
    G1 = math.sqrt(abs((G0 * G0 * P + G2 * F * Q) / (P + F * Q)))
    dW = 2 * K * math.sinh(bw * LN2_HALF * w0 / s)
    W2 = K * K * math.sqrt((G2 - G1 * G1) / (G2 - G0 * G0))
    C = dW ** 2 * abs(GB2 - G1 * G1) - 2 * W2 * (abs(GB2 - G0 * G1) - math.sqrt((GB2 - G0 ** 2) * (GB2 - G1 * G1)))
    D = 2 * W2 * (abs(G2 - G0 * G1) - math.sqrt((G2 - G0 ** 2) * (G2 - G1 * G1)))
    B = math.sqrt((C + D) / abs(G2 - GB2))
    Ah = math.sqrt((G2 * C + GB2 * D) / abs(G2 - GB2))
    b = [G1 + G0 * W2 + Ah, -2 * (G1 - G0 * W2), G1 + G0 * W2 - Ah]
    a = [1 + W2 + B, -2 * (1 - W2), 1 + W2 - B]
    return b, a


def shape_filter(A, c, K, bw, S):
    root = math.sqrt((1 + c) / 2)
    if abs(S) > 1:
        al = 2 * K * math.log(bw ** abs(S) + 1) / root
    else:
        al = 2 ** abs(S) * K * math.log(bw + 1) / root
    K2 = K * K
    g = A ** ((abs(S * S + 0.5 * S) - abs(S * S + 0.5 * S - 2)) / 2)
    if S < -1:
        r = K2 / A ** (S + 2)
        u, v = K2 * (S + 2) * A, al / g
        return [u + v + 1, 2 * (u - 1), u - v + 1], [r + 1 + al * g, 2 * (r - 1), r + 1 - al * g]
    if S > 1:
        h, v, t = A ** (2 - S), (2 - S) * A, al * g
        return [h * (K2 + t + v), 2 * h * (K2 - v), h * (v + K2 - t)], [K2 * h + 1 + t, 2 * (K2 * h - 1), K2 * h + 1 - t]
    m = A ** (2 * S) if S >= 0 else 1
    o = A ** S
    u, v = K2 * o, al * g
    t, w = K2 / o, al / g
    return [m * (t + w + 1), 2 * m * (t - 1), m * (t - w + 1)], [u + v + 1, 2 * (u - 1), u - v + 1]


BIQUAD_KINDS = ["Gain", "Peak", "PeakA", "Orfanidis", "Allpass", "LowShelf", "LowShelfA", "LowShelfB",
                "HighShelf", "HighShelfA", "HighShelfB", "Highcut", "Lowcut", "Bandpass", "Notch", "Shape"]
# gain (dB), frequency (Hz), bandwidth (octaves), sample rate (Hz)
BIQUAD_CASES = [(-12, 40, 0.5, 44100), (0, 1000, 1, 44100), (6, 5000, 2, 48000),
                (15, 15000, 0.3, 96000), (-6, 200, 3, 96000), (12, 1000, 1, 44100)]
SHAPES = [-1.5, -0.5, 0.5, 1.5]


def write_biquads():
    with open(os.path.join(OUT, "biquads.txt"), "w") as out:
        for kind in BIQUAD_KINDS:
            for i, (g, f, bw, fs) in enumerate(BIQUAD_CASES):
                shapes = [SHAPES[i % len(SHAPES)]] if kind == "Shape" else [0.0]
                for S in shapes:
                    b, a = biquad(kind, g, f, bw, fs, S)
                    if not (np.all(np.isfinite(b)) and np.all(np.isfinite(a))):
                        continue  # a design undefined at these settings
                    head = "biquad %s %r %r %r %r %r" % (kind, g, f, bw, fs, S)
                    write_record(out, head, [b[0], b[1], b[2], a[1], a[2]], fs, b, a)


# Butterworth: scipy's butter; Chebyshev type 1: cheby1 raised by the ripple,
# so that the ripple band lies between 0 and +ripple dB.
CASCADE_SETTINGS = [(1000, 44100), (12000, 96000)]


def write_cascades():
    with open(os.path.join(OUT, "cascades.txt"), "w") as out:
        for btype in ("low", "high"):
            for order in range(1, 11):
                for f, fs in CASCADE_SETTINGS:
                    sos = signal.butter(order, f, btype=btype, fs=fs, output="sos")
                    head = "butterworth %s %d %r %r 0" % (btype, order, f, fs)
                    write_record(out, head, None, fs, None, sos=sos)
            for order in range(1, 9):
                for ripple in (0.1, 1.0, 3.0):
                    for f, fs in CASCADE_SETTINGS:
                        sos = signal.cheby1(order, ripple, f, btype=btype, fs=fs, output="sos")
                        sos[0, :3] *= 10 ** (ripple / 20)
                        head = "chebyshev1 %s %d %r %r %r" % (btype, order, f, fs, ripple)
                        write_record(out, head, None, fs, None, sos=sos)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_biquads()
    write_cascades()
