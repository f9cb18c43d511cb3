#!/usr/bin/env python3
"""Reads a WAV file as numpy sees it and writes its samples at 16 bits as raw little-endian words.

Usage: wav_samples.py IN.wav OUT.raw [EXACT.wav]
Prints: samples channels rate max_abs exact_max_abs. Integers keep their top 16 bits, floats are
scaled by 32768, rounded half to even and clipped; 8-bit bytes b become (b - 128) * 256.
EXACT.wav, when named, gets the samples' exact values on the 16-bit scale (an integer s of w bytes
is s / 256^(w - 2), a float f is f * 32768, one that is not finite 0) as a WAV file of 64-bit
floats, value / 32768; exact_max_abs is their largest magnitude as the shortest decimal that reads
back, in fixed notation.
"""
from decimal import Decimal
import struct
import sys

import numpy as np

data = open(sys.argv[1], "rb").read()
assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
at, fmt, samples = 12, None, None
while at + 8 <= len(data):
    cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
    body = data[at + 8:at + 8 + size]
    if cid == b"fmt ":
        fmt = body
    elif cid == b"data":
        samples = body if size not in (0xFFFFFFFF, 0x7FFFFFFF, 0x7FFFF000) else data[at + 8:]
        break
    at += 8 + size + (size & 1)
tag, channels, rate = struct.unpack("<HHI", fmt[:8])
bits = struct.unpack("<H", fmt[14:16])[0]
if tag == 0xFFFE:
    tag = struct.unpack("<H", fmt[24:26])[0]
width = (bits + 7) // 8
samples = samples[:len(samples) // width * width]
if tag == 3:
    x = np.frombuffer(samples, dtype="<f4" if width == 4 else "<f8").astype(np.float64)
    exact = np.where(np.isfinite(x), x, 0.0) * 32768.0
    x = np.nan_to_num(x, nan=0.0)
    out = np.clip(np.round(x * 32768.0), -32768, 32767).astype(np.int64)
elif width == 1:
    out = (np.frombuffer(samples, dtype=np.uint8).astype(np.int64) - 128) * 256
    exact = out.astype(np.float64)
else:
    b = np.frombuffer(samples, dtype=np.uint8).reshape(-1, width)
    out = (b[:, -1].astype(np.int8).astype(np.int64) << 8) | b[:, -2].astype(np.int64)
    whole = b[:, -1].astype(np.int8).astype(np.int64)
    for k in range(width - 2, -1, -1):
        whole = (whole << 8) | b[:, k].astype(np.int64)
    exact = whole.astype(np.float64) / float(256 ** (width - 2))
open(sys.argv[2], "wb").write(out.astype("<i2").tobytes())
if len(sys.argv) > 3:
    body = (exact / 32768.0).astype("<f8").tobytes()
    fmt_body = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 8, channels * 8, 64)
    open(sys.argv[3], "wb").write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt_body) + 8 + len(body)) + b"WAVE"
                                  + b"fmt " + struct.pack("<I", len(fmt_body)) + fmt_body
                                  + b"data" + struct.pack("<I", len(body)) + body)
top = float(np.abs(exact).max()) if len(exact) else 0.0
text = format(Decimal(repr(top)), "f")
if "." in text:
    text = text.rstrip("0").rstrip(".")
print(len(out), channels, rate, int(np.abs(out).max()) if len(out) else 0, text)
