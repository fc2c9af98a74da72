#!/usr/bin/python3
# Reference values of the grain windows for the granular player's test:
# a 2304-point grain (50 ms at 44.1 kHz in blocks of 128), at a few indexes.
# Run by hand; its output is pasted into test_grain_sample_player.cpp.
from scipy.signal import get_window
from scipy.signal.windows import blackmanharris, general_cosine

N = 2304
IDX = [0, 1, 100, 575, 576, 1151, 1152, 1700, 2303]
NUTTALL = [0.355768, 0.487396, 0.144232, 0.012604]
tables = {
    "hann": get_window("hann", N),  # periodic
    "blackmanharris": blackmanharris(N),  # symmetric: divisor N - 1
    "nuttall": general_cosine(N, NUTTALL),  # symmetric
}
for name, w in tables.items():
    print(name, ", ".join("{%d, %.9g}" % (i, w[i]) for i in IDX))
