#!/usr/bin/python3
# Writes ilda/format0.ild, format1.ild, format2.ild, format4.ild and
# format5.ild with struct alone, straight from the format's layout: a 32-byte
# header ("ILDA", three zero bytes, the format, name and company of 8 bytes,
# then big-endian record count, number, total frames, projector, a zero byte)
# and the records. The last record of each frame has the last-point bit 0x80
# set, which readers ignore; 0x40 is the blanking bit.
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ilda")
LAST, BLANK = 0x80, 0x40


def header(fmt, records, number, total, name=b"tarvo", company=b"tests"):
    return b"ILDA" + bytes(3) + bytes([fmt]) + name.ljust(8, b"\0") + company.ljust(8, b"\0") + \
        struct.pack(">HHHBB", records, number, total, 0, 0)


def section(fmt, number, total, records):
    body = b""
    for r in records:
        if fmt == 0:
            body += struct.pack(">hhhBB", *r)
        elif fmt == 1:
            body += struct.pack(">hhBB", *r)
        elif fmt == 2:
            body += struct.pack(">BBB", *r)
        elif fmt == 4:
            x, y, z, status, red, green, blue = r
            body += struct.pack(">hhhBBBB", x, y, z, status, blue, green, red)
        else:
            x, y, status, red, green, blue = r
            body += struct.pack(">hhBBBB", x, y, status, blue, green, red)
    return header(fmt, len(records), number, total) + body


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


os.makedirs(HERE, exist_ok=True)
# Corners, the centre, a blanked point and an index past the 64 colours.
write("format0.ild",
      section(0, 0, 2, [(-32768, -32768, -32768, 0, 0), (0, 0, 0, 0, 16), (32767, 32767, 32767, BLANK, 24),
                        (100, -100, 0, LAST, 200)]) +
      section(0, 1, 2, [(0, 0, 0, LAST, 56)]) + header(0, 0, 2, 2))
write("format1.ild",
      section(1, 0, 1, [(-32768, -32768, 0, 31), (0, 0, BLANK, 40), (16384, -16384, LAST, 48)]) +
      header(1, 0, 1, 1))
# A palette first (its frame-count field is nonsense), then three frames.
write("format2.ild",
      section(2, 0, 77, [(255, 0, 0), (0, 255, 0), (0, 0, 255)]) +
      section(1, 0, 3, [(0, 0, LAST, 1)]) + section(1, 1, 3, [(1, 1, 0, 2), (2, 2, LAST, 3)]) +
      section(1, 2, 3, [(3, 3, LAST, 63)]) + header(1, 0, 3, 3))
write("format4.ild",
      section(4, 0, 1, [(-32768, 32767, 0, 0, 255, 0, 0), (0, 0, -32768, BLANK, 255, 255, 255),
                        (0, 0, 16384, LAST, 1, 2, 3)]) + header(4, 0, 1, 1))
# Black with the blanking bit clear is a lit black point.
write("format5.ild",
      section(5, 0, 1, [(0, 0, 0, 0, 0, 0), (-32768, 0, BLANK, 9, 9, 9), (32767, -32768, LAST, 10, 20, 30)]) +
      header(5, 0, 1, 1))
