#!/usr/bin/python3
# Writes mtc_quarter_frames.txt: the quarter-frame messages of MIDI 1.0 made
# with mido, for a generator started on a frame. Each case is a line
# "case FPS HH MM SS FF COUNT" followed by a line "bytes" and COUNT hex pairs
# (status, data): two sequences of eight, the second two frames later.
import mido

CASES = [(25, 1, 2, 3, 4), (30, 10, 20, 30, 28), (24, 23, 59, 59, 20), (29.97, 0, 0, 0, 10)]
RATE = {24: 0, 25: 1, 29.97: 2, 30: 3}


def later(fps, hh, mm, ss, ff, frames):
    per_second = 30 if fps == 29.97 else int(fps)
    ff += frames
    ss += ff // per_second
    ff %= per_second
    mm += ss // 60
    ss %= 60
    hh += mm // 60
    mm %= 60
    return hh % 24, mm, ss, ff


def sequence(fps, hh, mm, ss, ff):
    values = [ff & 15, ff >> 4, ss & 15, ss >> 4, mm & 15, mm >> 4, hh & 15, (hh >> 4) | (RATE[fps] << 1)]
    return [mido.Message('quarter_frame', frame_type=p, frame_value=v).bytes() for p, v in enumerate(values)]


with open('mtc_quarter_frames.txt', 'w') as out:
    for fps, hh, mm, ss, ff in CASES:
        msgs = sequence(fps, hh, mm, ss, ff) + sequence(fps, *later(fps, hh, mm, ss, ff, 2))
        out.write('case %s %d %d %d %d %d\n' % (fps, hh, mm, ss, ff, len(msgs)))
        out.write('bytes ' + ' '.join('%02x%02x' % (m[0], m[1]) for m in msgs) + '\n')
