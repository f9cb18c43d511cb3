#!/usr/bin/env python3
"""Prints what audiff prints after its banner for two files, from their samples as numpy reads them.

Usage: pair_report.py NAME1 TYPE1 WAV1 NAME2 TYPE2 WAV2 [OFFSET]
NAMEn and TYPEn are the file's name and type as the information line gives them, WAVn a WAV file
of the same samples (the file itself, or its decode written as 32-bit floats). OFFSET, when given,
is the offset that --align (over its default second) found: the offset line with the normalised
correlation there, then the figures of what is left. A pair of two 16-bit files prints its figures
as integers and %10.3f; any other pair at the samples' exact values on the 16-bit scale, as the
shortest decimal that reads back in fixed notation, %g and %10.6f.
"""
from decimal import Decimal
import math
import struct
import sys

import numpy as np


def read_wav(path):
    """The samples on the 16-bit scale (frames x channels, float64), the rate and whether 16-bit."""
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    at, fmt, body = 12, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if cid == b"fmt ":
            fmt = data[at + 8:at + 8 + size]
        elif cid == b"data":
            body = data[at + 8:at + 8 + size]
            break
        at += 8 + size + (size & 1)
    tag, channels, rate = struct.unpack("<HHI", fmt[:8])
    bits = struct.unpack("<H", fmt[14:16])[0]
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag == 3:
        x = np.frombuffer(body, dtype="<f4" if bits == 32 else "<f8").astype(np.float64)
        # sndfile-convert scales a float decode whose peak passes full scale down to it.
        assert np.abs(x).max() < 1.0, path + ": the decode reaches full scale"
        x = x * 32768.0
    else:
        assert bits == 16, path
        x = np.frombuffer(body, dtype="<i2").astype(np.float64)
    return x.reshape(-1, channels), rate, tag == 1


def shortest(value):
    text = format(Decimal(repr(float(value))), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def search_sample(value):
    """An exact value as the search takes it: rounded half away from 0, clamped to 16 bits."""
    return np.clip(np.sign(value) * np.floor(np.abs(value) + 0.5), -32768, 32767).astype(np.int64)


def correlation(a, b, k):
    x = search_sample(a).sum(axis=1)
    y = search_sample(b).sum(axis=1)
    low, high = max(0, -k), min(len(x), len(y) - k)
    if high <= low:
        return 0.0
    xs, ys = x[low:high], y[low + k:high + k]
    s, e1, e2 = int(np.dot(xs, ys)), int(np.dot(xs, xs)), int(np.dot(ys, ys))
    return float(s) / (math.sqrt(float(e1)) * math.sqrt(float(e2))) if e1 and e2 else 0.0


def frames_text(count):
    return "the first frame" if count == 1 else "the first %d frames" % count


name1, type1, wav1, name2, type2, wav2 = sys.argv[1:7]
first, _, narrow1 = read_wav(wav1)
second, _, narrow2 = read_wav(wav2)
lines = ["%s\t%s\t%d samples" % (name1, type1, first.size), "%s\t%s\t%d samples" % (name2, type2, second.size),
         "Comparing..."]
a, b = first.reshape(-1), second.reshape(-1)
if len(sys.argv) > 7:
    k = int(sys.argv[7])
    c = correlation(first, second, k)
    assert c >= 0.5, "no offset would be taken at correlation %.4f" % c
    unit = "frame" if abs(k) == 1 else "frames"
    left = ("nothing is left out" if k == 0 else
            "%s of the %s file %s left out" % (frames_text(abs(k)), "2nd" if k > 0 else "1st",
                                               "is" if abs(k) == 1 else "are"))
    lines.append("Offset %d %s (found at correlation %.4f): %s." % (k, unit, c, left))
    if k > 0:
        b = second[k:].reshape(-1)
    elif k < 0:
        a = first[-k:].reshape(-1)
if len(a) != len(b):
    lines.append("The files are of different sizes. The gap is filled with zero.")
n = max(len(a), len(b))
a = np.concatenate([a, np.zeros(n - len(a))])
b = np.concatenate([b, np.zeros(n - len(b))])
d = a - b
mean = math.fsum(d * d) / n
if narrow1 and narrow2:
    figures = ["%d" % np.abs(a).max(), "%d" % np.abs(b).max(), "%d" % np.abs(d).max(), "%g" % mean,
               "%10.3f" % math.sqrt(mean)]
else:
    figures = [shortest(np.abs(a).max()), shortest(np.abs(b).max()), shortest(np.abs(d).max()), "%g" % mean,
               "%10.6f" % math.sqrt(mean)]
lines += ["Max. abs. value in the 1st file: " + figures[0], "Max. abs. value in the 2nd file: " + figures[1],
          "Max. error: " + figures[2], "Mean square error: " + figures[3], "Root mean square error: " + figures[4]]
print("\n".join(lines))
