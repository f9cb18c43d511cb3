#!/usr/bin/env python3
"""Reads a WAV file as numpy sees it and writes its samples at 16 bits as raw little-endian words.

Usage: wav_samples.py IN.wav OUT.raw
Prints: samples channels rate max_abs. Integers keep their top 16 bits, floats are scaled by
32768, rounded half to even and clipped; 8-bit bytes b become (b - 128) * 256.
"""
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
    x = np.nan_to_num(x, nan=0.0)
    out = np.clip(np.round(x * 32768.0), -32768, 32767).astype(np.int64)
elif width == 1:
    out = (np.frombuffer(samples, dtype=np.uint8).astype(np.int64) - 128) * 256
else:
    b = np.frombuffer(samples, dtype=np.uint8).reshape(-1, width)
    out = (b[:, -1].astype(np.int8).astype(np.int64) << 8) | b[:, -2].astype(np.int64)
open(sys.argv[2], "wb").write(out.astype("<i2").tobytes())
print(len(out), channels, rate, int(np.abs(out).max()) if len(out) else 0)
