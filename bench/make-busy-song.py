#!/usr/bin/env python3
"""Writes a type-0 General MIDI song of steady, typical load: a piano playing
four-note chords on every beat, a bass, a string pad, and drums in eighths,
at 120 beats a minute for the number of seconds asked (60 by default)."""
import struct
import sys

TICKS = 480  # per quarter note


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def song(seconds):
    events = []  # (tick, order, bytes)
    beats = seconds * 2
    events += [(0, 0, bytes([0xC0, 0])), (0, 0, bytes([0xC1, 33])), (0, 0, bytes([0xC2, 48]))]
    chords = [[60, 64, 67, 72], [57, 60, 64, 69], [53, 57, 60, 65], [55, 59, 62, 67]]
    for beat in range(beats):
        tick = beat * TICKS
        chord = chords[(beat // 4) % 4]
        for key in chord:
            events += [(tick, 1, bytes([0x90, key, 80])), (tick + TICKS - 20, 0, bytes([0x80, key, 0]))]
        bass = chord[0] - 24
        events += [(tick, 1, bytes([0x91, bass, 90])), (tick + TICKS - 40, 0, bytes([0x81, bass, 0]))]
        if beat % 4 == 0:
            for key in chord[:3]:
                events += [(tick, 1, bytes([0x92, key - 12, 60])), (tick + 4 * TICKS - 10, 0, bytes([0x82, key - 12, 0]))]
        for half in (0, TICKS // 2):
            events += [(tick + half, 1, bytes([0x99, 42, 70])), (tick + half + 60, 0, bytes([0x89, 42, 0]))]
        drum = 36 if beat % 2 == 0 else 38
        events += [(tick, 1, bytes([0x99, drum, 100])), (tick + 120, 0, bytes([0x89, drum, 0]))]
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray(b"\x00\xFF\x51\x03\x07\xA1\x20")  # 500000 us a quarter
    now = 0
    for tick, _, data in events:
        track += vlq(tick - now) + data
        now = tick
    track += vlq(TICKS) + b"\xFF\x2F\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS) + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: make-busy-song.py OUT.mid [SECONDS]")
    with open(sys.argv[1], "wb") as out:
        out.write(song(int(sys.argv[2]) if len(sys.argv) > 2 else 60))
