#!/usr/bin/env python3
"""Writes the samples of a sound file as libsndfile decodes it when it opens the file by name
(floats on the scale of 1.0) to a WAV file of 32-bit floats, through the library itself (ctypes).

Usage: library_decode.py IN OUT.wav
sndfile-convert is no such decode: it scales a lossy decode to a peak of 1.0 when it writes floats.
"""
import ctypes
import ctypes.util
import struct
import sys

import numpy as np


class SF_INFO(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


SFM_READ = 0x10
library = ctypes.CDLL(ctypes.util.find_library("sndfile") or "libsndfile.so.1")
library.sf_open.restype = ctypes.c_void_p
library.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SF_INFO)]
library.sf_readf_float.restype = ctypes.c_int64
library.sf_readf_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_int64]
library.sf_close.argtypes = [ctypes.c_void_p]

info = SF_INFO()
handle = library.sf_open(sys.argv[1].encode(), SFM_READ, ctypes.byref(info))
assert handle, sys.argv[1] + ": the library cannot open it"
pieces = []
block = np.zeros(4096 * info.channels, dtype=np.float32)
while True:
    got = library.sf_readf_float(handle, block.ctypes.data_as(ctypes.POINTER(ctypes.c_float)), 4096)
    if got <= 0:
        break
    pieces.append(block[:got * info.channels].copy())
library.sf_close(handle)
body = (np.concatenate(pieces) if pieces else np.zeros(0, np.float32)).astype("<f4").tobytes()
channels, rate = info.channels, info.samplerate
fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
open(sys.argv[2], "wb").write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE"
                              + b"fmt " + struct.pack("<I", len(fmt)) + fmt
                              + b"data" + struct.pack("<I", len(body)) + body)
