#!/usr/bin/env python3
"""Writes resources/lock.wav, the chime played for every carrier the air scan finds.

A 150 ms two-tone chime (1 kHz, then 1.5 kHz joining after 40 ms), 16-bit mono at 22050 Hz,
with a short attack and an exponential fade so that it does not click. Standard library only;
the output is byte-for-byte reproducible.
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
DURATION = 0.150
ATTACK = 0.005
AMPLITUDE = 0.8  # of full scale; the two tones together stay well below clipping


def samples():
    n = int(RATE * DURATION)
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / ATTACK) * math.exp(-t / 0.045)
        # Fade the last 10 ms to exact silence.
        env *= min(1.0, (DURATION - t) / 0.010)
        low = math.sin(2 * math.pi * 1000.0 * t)
        high = math.sin(2 * math.pi * 1500.0 * t) if t >= 0.040 else 0.0
        high *= min(1.0, max(0.0, (t - 0.040) / ATTACK)) * math.exp(-(t - 0.040) / 0.050) * 1.6
        yield int(round(32767 * AMPLITUDE * env * (0.6 * low + 0.4 * high)))


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "lock.wav")
    frames = b"".join(struct.pack("<h", max(-32768, min(32767, s))) for s in samples())
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    print(out)


if __name__ == "__main__":
    main()
