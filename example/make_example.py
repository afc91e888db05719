#!/usr/bin/env python3
"""Writes example/songs.bin: a small archive holding two sequences between
filler bytes, the first with a tempo change. Run from anywhere:
    python3 example/make_example.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
import seqdata  # noqa: E402


def build():
    first = seqdata.sequence(seqdata.TUNE_EVENTS, resolution=480, tempo=500000)
    second = seqdata.sequence(b"\x00\x90\x40\x50" b"\x83\x60\x80\x40\x00" + seqdata.END_OF_TRACK,
                              resolution=96, tempo=600000, numerator=3)
    filler = bytes(range(0x20, 0x60))
    return filler + first + filler + second + filler


if __name__ == "__main__":
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "songs.bin")
    with open(path, "wb") as f:
        f.write(build())
    print(path)
